package quenvale.io.nativexfer.testclasses;

import vandrile.core.NativeLibrary;

/** Loads the native test classes of the bridge, which register themselves in vandrile_jni. */
public final class TestClassesLibrary {
    private static boolean loaded;

    private TestClassesLibrary() {}

    public static synchronized void load() {
        if (!loaded) {
            NativeLibrary.load();
            System.loadLibrary("vandrile_bridge_testclasses");
            loaded = true;
        }
    }
}
