package quenvale.nmt;

/**
 * An edge of a topology model. Its curve runs from its tail (parameter 0) to its head (parameter
 * 1). Each object made by a native has its own native handle, freed by {@link #jniDelete()}; the
 * entity itself belongs to its model. A native called after the entity was removed from its model,
 * or after the model was deleted, raises {@link IllegalStateException}.
 */
public class Edge {
    public long d_peerObj;

    public Edge() {}

    public native void jniDelete();

    /** The entity's identifier, unique among the live entities of its kind. */
    public native int id();

    /** A new array with the user identifiers, in order. */
    public native int[] getIds();

    /** Replaces the user identifiers with a copy of the array. */
    public native void setIds(int[] ids);

    /** The vertex at the curve's end (parameter 1). */
    public native Vertex head();

    /** The vertex at the curve's start (parameter 0). */
    public native Vertex tail();

    /**
     * Writes x, y, z of the head vertex into out when which is not 0, of the tail vertex when it
     * is 0.
     */
    public native void getVertexLoc(int which, double[] out);

    /** 0 for a straight edge, 1 for any other curve. */
    public native int getType();

    /**
     * The edge as points x, y, z, in the order of the curve's parameter for every kind of curve:
     * the tail vertex first, then a polyline's interior points, the head vertex last (a straight
     * edge gives its tail, then its head). Null, with a line on standard error, for a curve that
     * is neither straight nor a polyline.
     */
    public native double[] getCoords();
}
