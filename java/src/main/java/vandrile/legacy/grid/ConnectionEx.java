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

    public native int getId1();

    public native int getId2();

    public native int getOrientation();

    public native double getArea();

    public native double getD1();

    public native double getD2();

    public native double getBetaX();

    public native double getSigmaX();
}
