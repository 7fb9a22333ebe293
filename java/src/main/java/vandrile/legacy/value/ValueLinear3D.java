package vandrile.legacy.value;

/**
 * A native value. An object made with {@link #create()} owns its value and frees it with
 * {@link #delete()}; objects that getters return refer to values a set holds, and their delete does
 * nothing.
 */
public class ValueLinear3D {
    public long d_peerObj;

    public ValueLinear3D() {}

    public native void create();

    public native void delete();
}
