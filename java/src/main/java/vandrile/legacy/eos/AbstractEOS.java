package vandrile.legacy.eos;

import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.nmt.AttributeSet;

/**
 * A fluid-property module. An object made by a module class's {@code create()} owns its native
 * module and frees it with {@link #delete()}. Sets must not be null. Values are the value objects
 * of {@code vandrile.legacy.value}; a value that {@link #getStateVar} encodes for the simulator, or
 * that {@link #getLogicalVar} derives rather than reads (a saturation a T2VOC format implies, TMVOC's
 * constant for an index without variable), is a new value the returned object owns (free it with
 * its {@code delete()}); a value the set holds comes back as an object that owns nothing.
 */
public abstract class AbstractEOS {
    public long d_peerObj;

    protected AbstractEOS() {}

    public native void initAllVars(AttributeSet set);

    public native boolean setState(AttributeSet set, double[] x);

    public native int getNumStateVars();

    public native Object getStateVar(AttributeSet set, int i);

    public native int[] getStateVars(int mode, int format);

    public native Object getLogicalVar(AttributeSet set, int i);

    public native boolean isLogicalVarDefined(AttributeSet set, int i);

    public native void removeLogicalVar(AttributeSet set, int i);

    public native void setLogicalVar(AttributeSet set, int i, Object value);

    public native String getLogicalVarName(int i);

    public native int getNumLogicalVars();

    public native int getNumComponents();

    public native String getComponentName(int i);

    public native int getNK();

    public native int getNEQ();

    public native int getNPH();

    public native int getNB();

    public native boolean isCompBCDefined(AttributeSet set, int i);

    public native void removeCompBC(AttributeSet set, int i);

    public native AttributeSet getCompBCAttr(AttributeSet set, int i);

    public native void setCompBCAttr(AttributeSet set, int i, AttributeSet attrs);

    public native boolean isCompWellDefined(AttributeSet set, int i);

    public native void removeCompWell(AttributeSet set, int i);

    public native AttributeSet getCompWellAttr(AttributeSet set, int i);

    public native void setCompWellAttr(AttributeSet set, int i, AttributeSet attrs);

    public native boolean setDiffuseFactor(int row, int column, double value);

    public native double getDiffuseFactor(int row, int column);

    public native boolean getMolDiffusion();

    public native int getMode();

    public native void setMode(int mode);

    public native int getVarFormat(AttributeSet set);

    public native void setVarFormat(AttributeSet set, int format);

    public native boolean isVarFormatDefined(AttributeSet set);

    public native void removeVarFormat(AttributeSet set);

    /** A new object on the module's TOUGHREACT model each call, or null. */
    public native T2React getT2React();

    /**
     * Gives the module a new TOUGHREACT model, where its kind has one; the model it held before is
     * freed, and what was read through it raises {@link IllegalStateException}.
     */
    public native void createT2React();

    /**
     * Makes the model this module's (taken from the module that held it), or detaches the
     * module's model (null). The model the module held before is freed, and what was read through
     * it raises {@link IllegalStateException}. A TMVOC takes no model.
     */
    public native void setT2React(T2React model);

    public native void delete();
}
