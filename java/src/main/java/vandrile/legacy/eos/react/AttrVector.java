package vandrile.legacy.eos.react;

import vandrile.legacy.nmt.AttributeSet;

/** A list of attribute sets of a TOUGHREACT model; it owns neither the list nor the sets. */
public class AttrVector {
    public long d_peerObj;

    public AttrVector() {}

    public native void add(AttributeSet set);

    public native AttributeSet get(int index);

    public native void remove(int index);

    public native int size();
}
