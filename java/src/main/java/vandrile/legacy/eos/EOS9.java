package vandrile.legacy.eos;

import vandrile.legacy.nmt.AttributeSet;

public class EOS9 extends AbstractEOS {
    public EOS9() {}

    public native void create();

    /** The module's reference set; the module keeps it. */
    public native AttributeSet getRefco();

    public native double getWaterProperty(int index);

    public native boolean isDefinedWaterProperty(int index);

    public native void removeWaterProperty(int index);

    public native void setWaterProperty(int index, double value);
}
