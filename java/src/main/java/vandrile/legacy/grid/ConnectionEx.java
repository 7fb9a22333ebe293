package vandrile.legacy.grid;

/**
 * A connection of an extra cell. An object made with {@link #jniCreate()} owns its native
 * connection until {@link #jniDestroy()} or until an extra cell takes it ({@link
 * ExtraCell#addConnection}); after that it only reads it.
 */
public class ConnectionEx {
    public long d_peerObj;

    public ConnectionEx() {}

    public native void jniCreate();

    public native void jniDestroy();

    /** first and second are Cell, CellXYZ or ExtraCell objects. */
    public native void init(int index, Object first, Object second, int orientation, double area,
            double d1, double d2, double betaX, double sigmaX);

    public native int getConnectionIndex();

    /**
     * The id of the first cell: the cell's own while it lives (after a gridline deleted, that of
     * the cell it was merged into), else the id it had when its grid or extra cell freed it.
     * IllegalStateException before init.
     */
    public native int getId1();

    /** As {@link #getId1()}, for the second cell. */
    public native int getId2();

    public native int getOrientation();

    public native double getArea();

    public native double getD1();

    public native double getD2();

    public native double getBetaX();

    public native double getSigmaX();
}
