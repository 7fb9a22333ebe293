package quenvale.nmt;

/**
 * A shell of a region: one connected boundary. Each object made by a native has its own native
 * handle, freed by {@link #jniDelete()}; the entity itself belongs to its model. A native called
 * after the entity was removed from its model, or after the model was deleted, raises {@link
 * IllegalStateException}.
 */
public class Shell {
    public long d_peerObj;

    public Shell() {}

    public native void jniDelete();
}
