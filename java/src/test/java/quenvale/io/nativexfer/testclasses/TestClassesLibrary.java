package quenvale.io.nativexfer.testclasses;

import vandrile.core.NativeLibrary;

/** Loads the native test classes of the bridge, which register themselves in vandrile_jni. */
public final class TestClassesLibrary {
    private static boolean loaded;

    private TestClassesLibrary() {}

    /**
     * Every native that vandrile_jni and the test classes' library declare in their tables, one
     * "class name signature static|instance" line each (class names with slashes).
     */
    public static native String[] declaredNatives();

    /**
     * Every method index of the classes registered with the bridge, as their native dispatch
     * tables declare them: one "class CONSTANT index" line each (dotted class names).
     */
    public static native String[] dispatchIndices();

    /** The number of threads that hold the bridge's services of a JNIEnv. */
    public static native int nativeImplCount();

    /** Runs native threads that each attach, dispatch an empty batch, detach and end. */
    public static native void attachDispatchDetach(int threads);

    /** Watches the native scene object of an object key, which must name one. */
    public static native void watchSceneObject(int objectKey);

    /** Whether the native scene object last watched still exists. */
    public static native boolean watchedSceneObjectAlive();

    /**
     * Decodes the picture of a NativeImage key on the calling thread as a raster object's draw
     * does (header, then pixels locked, read and unlocked): {header valid (1), claimed width,
     * claimed height, decoded (1) or refused (0), decoded width, decoded height}.
     */
    public static native int[] decodePicture(int imageKey);

    public static synchronized void load() {
        if (!loaded) {
            NativeLibrary.load();
            System.loadLibrary("vandrile_bridge_testclasses");
            loaded = true;
        }
    }
}
