package quenvale.nmt;

/**
 * The loops of a face's front side. {@link #jniInit} makes the native iterator, {@link
 * #jniDelete()} frees it. The iterator is good until its model is edited: a native called
 * afterwards, or after the model was deleted, raises {@link IllegalStateException}; {@link
 * #getCurrent()} past the last item raises {@link java.util.NoSuchElementException}.
 */
public class LoopIterator {
    public long d_peerObj;

    public LoopIterator() {}

    public native void jniInit(Face face);

    /** True while there is a current item. */
    public native boolean hasNext();

    public native void next();

    public native void reset();

    public native Loop getCurrent();

    public native void jniDelete();
}
