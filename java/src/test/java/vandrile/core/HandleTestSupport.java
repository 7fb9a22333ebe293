package vandrile.core;

/**
 * What the tests of native ownership read of the library's handle table (library
 * vandrile_load_testsupport, loaded after the native core): whether the native objects that Java
 * objects held are still there.
 */
public final class HandleTestSupport {
    private HandleTestSupport() {}

    public static void load() {
        LoadTestSupport.load();
    }

    /**
     * How many of the handles (values of d_peerObj) still name a native object: one removed, and
     * so freed, no longer does.
     */
    public static native int liveHandles(long[] handles);
}
