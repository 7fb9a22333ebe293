package quenvale.nmt;

/**
 * The shells of a region. {@link #jniInit} makes the native iterator, {@link #jniDelete()} frees
 * it. The iterator is good until its model is edited: a native called afterwards, or after the
 * model was deleted, raises {@link IllegalStateException}; {@link #getCurrent()} past the last
 * item raises {@link java.util.NoSuchElementException}.
 */
public class ShellIterator {
    public long d_peerObj;

    public ShellIterator() {}

    public native void jniInit(Region region);

    /** True while there is a current item. */
    public native boolean hasNext();

    public native void next();

    public native void reset();

    public native Shell getCurrent();

    public native void jniDelete();
}
