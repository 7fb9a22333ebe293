package vandrile.legacy.grid;

/**
 * The cells of a grid in id order. The native state goes once {@link #hasNext()} answers false;
 * an iterator is good only while its grid is neither edited nor destroyed.
 */
public class CellIterator {
    public long d_peerObj;

    public CellIterator() {}

    public native boolean hasNext();

    /** The next cell; NoSuchElementException past the last. */
    public native Cell next();
}
