package vandrile.legacy.value;

/**
 * A native polynomial: a list of coefficients. An object made with {@link #create()} owns its
 * polynomial and frees it with {@link #delete()}.
 */
public class PolyFunc {
    public long d_peerObj;

    public PolyFunc() {}

    public native void create();

    public native void delete();

    public native int getSize();

    public native double getCoeff(int i);

    public native void setCoeff(int i, double value);

    public native void setSize(int n);
}
