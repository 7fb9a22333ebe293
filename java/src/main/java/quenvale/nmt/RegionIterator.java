package quenvale.nmt;

/**
 * The regions of a model, the outer region first. {@link #jniInit} makes the native iterator,
 * {@link #jniDelete()} frees it. The iterator is good until its model is edited: a native called
 * afterwards, or after the model was deleted, raises {@link IllegalStateException}; {@link
 * #getCurrent()} past the last item raises {@link java.util.NoSuchElementException}.
 */
public class RegionIterator {
    public long d_peerObj;

    public RegionIterator() {}

    public native void jniInit(NmtModel model);

    /** True while there is a current item. */
    public native boolean isValid();

    public native void next();

    public native void reset();

    public native Region getCurrent();

    public native void jniDelete();
}
