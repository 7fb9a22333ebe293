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

    /**
     * The region holding the point: the only region found there, else the first one found that is
     * not the outer region (a point on a face lies in the regions on both sides). Null when no
     * region is found, and for a model that was deleted.
     */
    public native Region findRegion(double x, double y, double z);

    /** The id of the region {@link #findRegion} answers; -1 when it answers null. */
    public native int findRegionId(double x, double y, double z);

    /**
     * A point inside a region of this model, as x, y, z; null when none can be found. A region of
     * another model raises {@link IllegalArgumentException}.
     */
    public native double[] findPointInRegion(Region region);
}
