package vandrile.legacy.grid;

import java.lang.ref.Cleaner;

/**
 * The cells of a grid in id order. The iterator owns its native walk, which goes once {@link
 * #hasNext()} answers false, when the grid is edited or destroyed, or when Java drops the
 * iterator; an iterator is good only while its grid is neither edited nor destroyed.
 */
public class CellIterator {
    /**
     * Frees the walks of iterators dropped before their end. Its thread calls the library
     * directly: freeing a walk touches nothing but the walk. (Package-visible so that a test can
     * wait for its rounds.)
     */
    static final Cleaner CLEANER = Cleaner.create();

    public long d_peerObj;

    public CellIterator() {}

    /** Made by {@link GridRect#getCellIterator()} on the handle of a new walk. */
    private CellIterator(long walk) {
        d_peerObj = walk;
        CLEANER.register(this, new Release(walk));
    }

    /** What the Cleaner runs: it must not hold the iterator, only the walk's handle. */
    private static final class Release implements Runnable {
        private final long walk;

        Release(long walk) {
            this.walk = walk;
        }

        @Override
        public void run() {
            release(walk);
        }
    }

    public native boolean hasNext();

    /** The next cell; NoSuchElementException past the last. */
    public native Cell next();

    /** Frees the walk of the handle unless it is gone already (its handle is then stale). */
    private static native void release(long walk);
}
