package quenvale.nmt;

/**
 * The vertices along a loop, of a shell, or of a whole model. {@link #jniInit} makes the native
 * iterator, {@link #jniDelete()} frees it. The iterator is good until its model is edited: a
 * native called afterwards, or after the model was deleted, raises {@link IllegalStateException};
 * {@link #getCurrent()} past the last item raises {@link java.util.NoSuchElementException}.
 */
public class VertexIterator {
    public long d_peerObj;

    public VertexIterator() {}

    public native void jniInit(Loop loop);

    public native void jniInit(NmtModel model);

    public native void jniInit(Shell shell);

    /** Writes x, y, z of the current vertex into out. */
    public native void getCurrentLoc(double[] out);

    /** True while there is a current item. */
    public native boolean isValid();

    public native void next();

    public native void reset();

    public native Vertex getCurrent();

    public native void jniDelete();
}
