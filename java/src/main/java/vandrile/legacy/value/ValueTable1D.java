package vandrile.legacy.value;

/**
 * A native value. An object made with {@link #create()} owns its value and frees it with
 * {@link #delete()}; objects that getters return refer to values a set holds, and their delete does
 * nothing.
 */
public class ValueTable1D {
    public long d_peerObj;

    public ValueTable1D() {}

    public native void create();

    public native void delete();

    public native ValueTable1D cloneValue();

    public native double getOffset();

    public native void setOffset(double offset);

    public native double getMultiplier();

    /** The value with no coordinates; 0.0 where it is undefined. */
    public native double getValue();

    public native double getValue(double x);

    public native double getValue(double x, double y);

    public native double getValue(double x, double y, double z);

    public native void addPoint(double x, double y);

    /** The first n points of the arrays, ascending in x. */
    public native void setData(int n, double[] xs, double[] ys);

    public native int getNumPoints();

    public native double getX(int i);

    public native double getY(int i);
}
