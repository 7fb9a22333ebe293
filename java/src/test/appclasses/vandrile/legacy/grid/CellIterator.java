package vandrile.legacy.grid;

/** The cell iterator as the application declares it: no constructor or release of its walk. */
public class CellIterator {
    public long d_peerObj;

    public native boolean hasNext();

    public native Cell next();
}
