package quenvale.nmt;

/**
 * A face of a topology model: a surface bounded by loops, with a front (side 0) and a back (side
 * 1). Each object made by a native has its own native handle, freed by {@link #jniDelete()}; the
 * entity itself belongs to its model. A native called after the entity was removed from its model,
 * or after the model was deleted, raises {@link IllegalStateException}.
 */
public class Face {
    public long d_peerObj;

    public Face() {}

    public native void jniDelete();

    /** The entity's identifier, unique among the live entities of its kind. */
    public native int id();

    /** A new array with the user identifiers, in order. */
    public native int[] getIds();

    /** Replaces the user identifiers with a copy of the array. */
    public native void setIds(int[] ids);

    /** 0 for a planar face, 1 for any other surface. */
    public native int getType();

    /** Writes the face's exact box into out: minimum x, y, z, then maximum x, y, z. */
    public native void getBounds(double[] out);

    /** The region on the front side. */
    public native Region getFrontRgn();

    /** The region on the back side. */
    public native Region getBackRgn();

    /**
     * The face's triangles: element 0 a double[] of x, y, z per mesh vertex, element 1 an int[] of
     * three vertex indices per triangle. Both are null for a face that is neither planar nor
     * triangulated.
     */
    public native Object[] getMesh();
}
