package vandrile.core;

/** Loads the native core once per VM. */
public final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {}

    /** How often class loaders of the Java VM loaded this copy of the native core. */
    static native int loadCount();

    /** How often the Java VM unloaded this copy of the native core (its class loader collected). */
    static native int unloadCount();

    /**
     * How many process-wide services the native core held when it was last loaded, before its own
     * began: none once an earlier class loader's copy was unloaded cleanly.
     */
    static native long servicesAtLoad();

    /** How many process-wide services the native core holds now. */
    static native long serviceCount();

    /**
     * Sets the lowest severity the native core's log writes to standard error: "trace", "debug",
     * "info", "warning" (the default, unless the environment variable VANDRILE_LOG_LEVEL names
     * another), "error" or "fatal", in any case. Answers false, and changes nothing, for another
     * name. The native core writes nothing to standard output.
     */
    public static native boolean setLogLevel(String level);

    public static synchronized void load() {
        if (!loaded) {
            System.loadLibrary("vandrile_jni");
            loaded = true;
        }
    }
}
