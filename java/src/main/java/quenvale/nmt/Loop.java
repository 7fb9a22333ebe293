package quenvale.nmt;

/**
 * A loop of a face: one ring of its boundary. Each object made by a native has its own native
 * handle, freed by {@link #jniDelete()}; the entity itself belongs to its model. A native called
 * after the entity was removed from its model, or after the model was deleted, raises {@link
 * IllegalStateException}.
 */
public class Loop {
    public long d_peerObj;

    public Loop() {}

    public native void jniDelete();
}
