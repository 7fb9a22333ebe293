package vandrile.core;

/** Loads the native core once per VM. */
public final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {}

    public static synchronized void load() {
        if (!loaded) {
            System.loadLibrary("vandrile_jni");
            loaded = true;
        }
    }
}
