package vandrile.legacy.eos;

import vandrile.legacy.nmt.AttributeSet;

/** The EWASG module; its parameters (0 to 7) live in the set given. */
public class EWASG extends AbstractEOS {
    public EWASG() {}

    public native void create();

    public native double getParam(AttributeSet set, int index);

    public native void setParam(AttributeSet set, int index, double value);
}
