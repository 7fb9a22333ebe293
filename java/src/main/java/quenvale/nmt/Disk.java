package quenvale.nmt;

/**
 * A disk of a vertex: the ring of links around one use of the vertex on one sheet. Each object
 * made by a native has its own native handle, freed by {@link #jniDelete()}; the entity itself
 * belongs to its model. A native called after the entity was removed from its model, or after the
 * model was deleted, raises {@link IllegalStateException}.
 */
public class Disk {
    public long d_peerObj;

    public Disk() {}

    public native void jniDelete();
}
