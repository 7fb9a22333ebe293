package vandrile.legacy.nmt;

/**
 * A native attribute set. An object made with {@link #create()} owns its native set and frees it
 * with {@link #destroy()}; objects that getters return refer to sets owned elsewhere, and their
 * destroy does nothing.
 */
public class AttributeSet {
    public long d_peerObj;

    public AttributeSet() {}

    public native void create();

    public native void destroy();
}
