package vandrile.legacy.eos;

import vandrile.legacy.nmt.AttributeSet;

/** The ECO2N module; its parameters (0 to 6) live in the set given. */
public class ECO2N extends AbstractEOS {
    public ECO2N() {}

    public native void create();

    public native double getParam(AttributeSet set, int index);

    public native void setParam(AttributeSet set, int index, double value);
}
