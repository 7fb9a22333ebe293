package quenvale.nmt;

/**
 * A topology model. {@link #jniInit()} gives the object a new model with its outer region, which
 * the object owns until {@link #jniDelete()}. Once the model is deleted, every native of its
 * entities and iterators raises {@link IllegalStateException}.
 */
public class NmtModel {
    public long d_peerObj;

    public NmtModel() {}

    public native void jniInit();

    public native void jniDelete();

    /** The outer (unbounded) region, or null when the model has none. */
    public native Region getOuterRegion();
}
