package vandrile.core;

/**
 * What the tests of the load routine read of the library's process-wide tables (library
 * vandrile_load_testsupport, loaded after the native core).
 */
final class LoadTestSupport {
    private LoadTestSupport() {}

    static void load() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_load_testsupport");
    }

    /**
     * The class name of a new object the creator table makes for the key, or null when no creator
     * is registered under it.
     */
    static native String createdClass(String key);

    /** Whether a descriptor of the command bridge is registered under the Java class name. */
    static native boolean hasDescriptor(String javaClassName);

    /** The Java class names of the scene classes' descriptors, in the order they are built. */
    static native String[] sceneClassNames();

    /** The property ids of a material channel's colour, texture, factor, fade source and source. */
    static native int[] channelKeyIds(int channel);

    /**
     * A new material's values under a channel's keys: colour r, g, b, a, factor, fade source,
     * source channel, and 1 when it holds a texture.
     */
    static native float[] channelDefaults(int channel);

    /** The light-model key's id, or -1 when its default is not the process's default model. */
    static native int lightModelKeyId();
}
