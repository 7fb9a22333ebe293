package vandrile.core;

/**
 * The leak account of the call-sequence test (library vandrile_load_testsupport): the bytes the
 * sanitizer's allocator holds for blocks the library allocated on a joined thread (a frame of the
 * allocation's stack is the library's) and nobody freed yet. A thread's
 * account comes back to where it was once what it made in between is freed, whatever the VM's
 * other threads allocate meanwhile. Without the address sanitizer there is no account.
 */
public final class NativeAllocations {
    private NativeAllocations() {}

    /** A thread's account when it has none (no sanitizer, not joined, or the table overflowed). */
    public static final long NONE = Long.MIN_VALUE;

    /**
     * Joins the calling thread to the account (loading the test library first); false when this
     * build has no account to keep.
     */
    public static boolean joinThisThread() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_load_testsupport");
        return join();
    }

    private static native boolean join();

    /**
     * The live bytes the library allocated on the calling thread since it joined, or {@link
     * #NONE}.
     */
    public static native long threadBytes();

    /** The serial of the last block followed; blocks allocated later have greater ones. */
    public static native long serialNow();

    /**
     * How many of the calling thread's blocks allocated after serial are still live; where up to
     * most of them were allocated (the oldest first) goes to standard error.
     */
    public static native long blocksSince(long serial, int most);

    /**
     * The part of {@link #threadBytes} the library's own code allocated: the blocks whose
     * allocation the library called for directly (the C and C++ run-times aside), not those a
     * library it called allocated for itself (the GL driver's, X's and the fonts' caches).
     */
    public static native long threadOwnBytes();

    /** {@link #blocksSince} of the blocks {@link #threadOwnBytes} counts. */
    public static native long ownBlocksSince(long serial, int most);
}
