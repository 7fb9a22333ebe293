package vandrile.legacy.core;

import vandrile.legacy.nmt.AttributeSet;

/** The material iterator as the application declares it: no delete of its own. */
public class MaterialIterator {
    public long d_peerObj;

    public native boolean hasNext();

    public native AttributeSet next();

    public native int getCount();
}
