import vandrile.core.NativeLibrary;

/** Loads the native core and exercises what it offers so far. */
public final class Example {
    public static void main(String[] args) {
        NativeLibrary.load();
        System.out.println("vandrile_jni loaded");
    }
}
