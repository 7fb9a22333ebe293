package quenvale.nmt;

/**
 * A vertex of a topology model. Each object made by a native has its own native handle, freed by
 * {@link #jniDelete()}; the entity itself belongs to its model. A native called after the entity
 * was removed from its model, or after the model was deleted, raises {@link
 * IllegalStateException}.
 */
public class Vertex {
    public long d_peerObj;

    public Vertex() {}

    public native void jniDelete();

    /** The entity's identifier, unique among the live entities of its kind. */
    public native int id();

    /** A new array with the user identifiers, in order. */
    public native int[] getIds();

    /** Replaces the user identifiers with a copy of the array. */
    public native void setIds(int[] ids);

    public native double getX();

    public native double getY();

    public native double getZ();
}
