package vandrile.core;

/**
 * What the tests of native ownership read of the library's handle table (library
 * vandrile_load_testsupport, loaded after the native core): whether the native objects that Java
 * objects held are still there, and on which thread a grid was freed while a walk's free was held.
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

    /**
     * Holds the next walk of a CellIterator freed on the calling thread in the walk's deleter,
     * until {@link #letHeldWalkGo()}; walks freed on other threads pass. From now on until then,
     * each thread counts the grids it frees ({@link #gridsFreedHere()}).
     */
    public static native void holdNextWalkFreedHere();

    /**
     * Waits, for at most 10 s, until the walk's free is held; whether it was. On a timeout the
     * hold is let go, so that a free that reaches it later passes.
     */
    public static native boolean awaitHeldWalk();

    /** Lets the held walk be freed; grids are no longer counted. */
    public static native void letHeldWalkGo();

    /** How many grids that grid objects owned were freed on the calling thread while counted. */
    public static native int gridsFreedHere();

    /** The address of a live handle's native object; 0 for a stale handle. */
    public static native long addressOf(long handle);

    /**
     * Whether the native object that was at the address (from {@link #addressOf}) is freed: 1 when
     * its memory is poisoned as freed, 0 when not, -1 in a build without the address sanitizer.
     */
    public static native int isFreed(long address);
}
