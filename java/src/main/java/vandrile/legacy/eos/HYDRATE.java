package vandrile.legacy.eos;

import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.PolyFunc;

/**
 * The HYDRATE module. Its parameters live in the set given, by number; a number without a
 * parameter raises IndexOutOfBoundsException. A polynomial given to {@link #setPolyFuncParam} is
 * held by the set, not owned: keep the object that owns it alive while the set holds it.
 */
public class HYDRATE extends AbstractEOS {
    public HYDRATE() {}

    public native void create();

    public native double getDoubleParam(AttributeSet set, int n);

    public native int getIntParam(AttributeSet set, int n);

    /** The polynomial held under the number, or null. */
    public native PolyFunc getPolyFuncParam(AttributeSet set, int n);

    public native String getStringParam(AttributeSet set, int n);

    public native void setDoubleParam(AttributeSet set, int n, double value);

    public native void setIntParam(AttributeSet set, int n, int value);

    public native void setPolyFuncParam(AttributeSet set, int n, PolyFunc poly);

    public native void setStringParam(AttributeSet set, int n, String value);

    public native int getDiffOpt();

    public native void setDiffOpt(int option);
}
