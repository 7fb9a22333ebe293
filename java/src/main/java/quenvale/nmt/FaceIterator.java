package quenvale.nmt;

/**
 * The faces around a disk or an edge, of a shell, or of a whole model. {@link #jniInit} makes the
 * native iterator, {@link #jniDelete()} frees it. The iterator is good until its model is edited:
 * a native called afterwards, or after the model was deleted, raises {@link
 * IllegalStateException}; {@link #getCurrent()} past the last item raises {@link
 * java.util.NoSuchElementException}.
 */
public class FaceIterator {
    public long d_peerObj;

    public FaceIterator() {}

    public native void jniInit(Disk disk);

    public native void jniInit(Edge edge);

    public native void jniInit(NmtModel model);

    public native void jniInit(Shell shell);

    /** 1 when the current face is met on its back side (side 1), else 0. */
    public native int getOrient();

    /** True while there is a current item. */
    public native boolean isValid();

    public native void next();

    public native void reset();

    public native Face getCurrent();

    public native void jniDelete();
}
