package vandrile.legacy.core;

import vandrile.legacy.nmt.AttributeSet;

/**
 * A walk over the materials a document held when it was made. This object owns the walk: {@link
 * #jniDelete()} frees it (so does the document's deletion).
 */
public class MaterialIterator {
    public long d_peerObj;

    public MaterialIterator() {}

    public native boolean hasNext();

    /** The next material (a view); {@link java.util.NoSuchElementException} past the last. */
    public native AttributeSet next();

    public native int getCount();

    public native void jniDelete();
}
