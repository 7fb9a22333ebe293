package quenvale.nmt;

/**
 * The edges around a disk, along a loop, or of a whole model. {@link #jniInit} makes the native
 * iterator, {@link #jniDelete()} frees it. The iterator is good until its model is edited: a
 * native called afterwards, or after the model was deleted, raises {@link IllegalStateException};
 * {@link #getCurrent()} past the last item raises {@link java.util.NoSuchElementException}.
 */
public class EdgeIterator {
    public long d_peerObj;

    public EdgeIterator() {}

    public native void jniInit(Disk disk);

    public native void jniInit(Loop loop);

    public native void jniInit(NmtModel model);

    /** True while there is a current item. */
    public native boolean isValid();

    public native void next();

    public native void reset();

    public native Edge getCurrent();

    public native void jniDelete();
}
