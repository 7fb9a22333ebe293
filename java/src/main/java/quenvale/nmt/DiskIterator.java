package quenvale.nmt;

/**
 * The disks of every use of a vertex, those of its first use first. {@link #jniInit} makes the
 * native iterator, {@link #jniDelete()} frees it. The iterator is good until its model is edited:
 * a native called afterwards, or after the model was deleted, raises {@link
 * IllegalStateException}; {@link #getCurrent()} past the last item raises {@link
 * java.util.NoSuchElementException}.
 */
public class DiskIterator {
    public long d_peerObj;

    public DiskIterator() {}

    public native void jniInit(Vertex vertex);

    /** True while there is a current item. */
    public native boolean hasNext();

    public native void next();

    public native void reset();

    public native Disk getCurrent();

    public native void jniDelete();
}
