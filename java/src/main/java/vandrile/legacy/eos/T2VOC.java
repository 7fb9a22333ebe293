package vandrile.legacy.eos;

import vandrile.legacy.nmt.AttributeSet;

/**
 * The T2VOC module (water, air and one VOC). The VOC's properties live in the attribute set given,
 * not in the module; every other module method is {@link AbstractEOS}'s.
 *
 * <p>The four component-well methods declared here have no native of this class: a call raises
 * {@link UnsatisfiedLinkError}. Call them through a TMVOC object or use {@link AbstractEOS}'s.
 */
public class T2VOC extends AbstractEOS {
    public T2VOC() {}

    public native void create();

    public native double getALAM(AttributeSet set);

    public native void setALAM(AttributeSet set, double value);

    public native double getAMO(AttributeSet set);

    public native void setAMO(AttributeSet set, double value);

    public native double getCPA(AttributeSet set);

    public native void setCPA(AttributeSet set, double value);

    public native double getCPB(AttributeSet set);

    public native void setCPB(AttributeSet set, double value);

    public native double getCPC(AttributeSet set);

    public native void setCPC(AttributeSet set, double value);

    public native double getCPD(AttributeSet set);

    public native void setCPD(AttributeSet set, double value);

    public native double getDIFV0(AttributeSet set);

    public native void setDIFV0(AttributeSet set, double value);

    public native double getDIPOLM(AttributeSet set);

    public native void setDIPOLM(AttributeSet set, double value);

    public native double getFOX(AttributeSet set);

    public native void setFOX(AttributeSet set, double value);

    public native double getHENRY(AttributeSet set);

    public native void setHENRY(AttributeSet set, double value);

    public native double getOCK(AttributeSet set);

    public native void setOCK(AttributeSet set, double value);

    public native double getOMEGA(AttributeSet set);

    public native void setOMEGA(AttributeSet set, double value);

    public native double getPCRIT(AttributeSet set);

    public native void setPCRIT(AttributeSet set, double value);

    public native double getRHOREF(AttributeSet set);

    public native void setRHOREF(AttributeSet set, double value);

    public native double getSOLA(AttributeSet set);

    public native void setSOLA(AttributeSet set, double value);

    public native double getSOLB(AttributeSet set);

    public native void setSOLB(AttributeSet set, double value);

    public native double getSOLC(AttributeSet set);

    public native void setSOLC(AttributeSet set, double value);

    public native double getSOLD(AttributeSet set);

    public native void setSOLD(AttributeSet set, double value);

    public native double getTBOIL(AttributeSet set);

    public native void setTBOIL(AttributeSet set, double value);

    public native double getTCRIT(AttributeSet set);

    public native void setTCRIT(AttributeSet set, double value);

    public native double getTDENRF(AttributeSet set);

    public native void setTDENRF(AttributeSet set, double value);

    public native double getTDIFRF(AttributeSet set);

    public native void setTDIFRF(AttributeSet set, double value);

    public native double getTEXPO(AttributeSet set);

    public native void setTEXPO(AttributeSet set, double value);

    public native double getVLOA(AttributeSet set);

    public native void setVLOA(AttributeSet set, double value);

    public native double getVLOB(AttributeSet set);

    public native void setVLOB(AttributeSet set, double value);

    public native double getVLOC(AttributeSet set);

    public native void setVLOC(AttributeSet set, double value);

    public native double getVLOD(AttributeSet set);

    public native void setVLOD(AttributeSet set, double value);

    public native double getVOLCRT(AttributeSet set);

    public native void setVOLCRT(AttributeSet set, double value);

    public native double getVPA(AttributeSet set);

    public native void setVPA(AttributeSet set, double value);

    public native double getVPB(AttributeSet set);

    public native void setVPB(AttributeSet set, double value);

    public native double getVPC(AttributeSet set);

    public native void setVPC(AttributeSet set, double value);

    public native double getVPD(AttributeSet set);

    public native void setVPD(AttributeSet set, double value);

    public native double getZCRIT(AttributeSet set);

    public native void setZCRIT(AttributeSet set, double value);

    /** The VOC's name through the set's parent chain; empty when none holds one. */
    public native String getVOCName(AttributeSet set);

    public native void setVOCName(AttributeSet set, String name);

    @Override
    public native AttributeSet getCompWellAttr(AttributeSet set, int i);

    @Override
    public native void setCompWellAttr(AttributeSet set, int i, AttributeSet attrs);

    @Override
    public native boolean isCompWellDefined(AttributeSet set, int i);

    @Override
    public native void removeCompWell(AttributeSet set, int i);
}
