package vandrile.legacy.eos;

import vandrile.legacy.nmt.AttributeSet;

/**
 * The TMVOC module (water, non-condensible gases and any number of VOCs). Its values live in the
 * attribute sets given; VOCs are named by stable ids, NCGs by their numbers 4 to 11. A value given to
 * {@link #setP} ... {@link #setSn} (or {@link #setLogicalVar}) is kept by the set: the object it came
 * from no longer owns it, and its delete frees nothing.
 *
 * <p>{@link #getDiffuseFactor}, {@link #setDiffuseFactor}, {@link #getStateVar}, {@link
 * #isStateVarDefined}, {@link #removeStateVar} and {@link #setStateVar} have no native of this
 * class: a call raises {@link UnsatisfiedLinkError}.
 */
public class TMVOC extends AbstractEOS {
    public TMVOC() {}

    public native void create();

    /** Adds a VOC with the lowest free id and its keys in the set; answers the id. */
    public native int addVOC(AttributeSet set);

    public native void removeVOC(AttributeSet set, int id);

    public native int getNumVOCs(AttributeSet set);

    public native int getNumActiveVOC();

    /** The id at a position of the VOC list; a position outside raises IndexOutOfBoundsException. */
    public native int getActiveID(AttributeSet set, int position);

    /** 12 + the id's position in the VOC list, or -1 for an id not in use. */
    public native int getVOCCompNum(int id);

    public native boolean getNCGActive(AttributeSet set, int ncg);

    public native void setNCGActive(AttributeSet set, int ncg, boolean on);

    public native int getNumNCGs();

    public native boolean getIsothermal();

    public native void setIsothermal(boolean on);

    public native void setMolDiffusion(boolean on);

    public native String getVOCName(AttributeSet set, int id);

    public native void setVOCName(AttributeSet set, int id, String name);

    public native double getVOCMolFrac(AttributeSet set, int id);

    public native boolean isDefinedVOCMolFrac(AttributeSet set, int id);

    public native void removeVOCMolFrac(AttributeSet set, int id);

    public native void setVOCMolFrac(AttributeSet set, int id, double fraction);

    public native double getNCGMolFrac(AttributeSet set, int ncg);

    public native boolean isDefinedNCGMolFrac(AttributeSet set, int ncg);

    public native void removeNCGMolFrac(AttributeSet set, int ncg);

    public native void setNCGMolFrac(AttributeSet set, int ncg, double fraction);

    public native double getDiffuseFactorSTD(AttributeSet set, int component, int phase);

    public native double getDiffuseFactorNCG(AttributeSet set, int ncg, int phase);

    public native double getDiffuseFactorVOC(AttributeSet set, int id, int phase);

    public native void setDiffuseFactorSTD(AttributeSet set, int component, int phase, double factor);

    public native void setDiffuseFactorNCG(AttributeSet set, int ncg, int phase, double factor);

    public native void setDiffuseFactorVOC(AttributeSet set, int id, int phase, double factor);

    public native int getIE1(AttributeSet set);

    public native int getIE2(AttributeSet set);

    public native int getIE3(AttributeSet set);

    public native void setIE1(AttributeSet set, int value);

    public native void setIE2(AttributeSet set, int value);

    public native void setIE3(AttributeSet set, int value);

    public native boolean isDefinedIE1(AttributeSet set);

    public native boolean isDefinedIE2(AttributeSet set);

    public native boolean isDefinedIE3(AttributeSet set);

    public native boolean isDefinedAMRES(AttributeSet set);

    public native double getAMRES(AttributeSet set);

    public native void setAMRES(AttributeSet set, double value);

    public native double getALAM(AttributeSet set, int id);

    public native void setALAM(AttributeSet set, int id, double value);

    public native double getAMO(AttributeSet set, int id);

    public native void setAMO(AttributeSet set, int id, double value);

    public native double getCPA(AttributeSet set, int id);

    public native void setCPA(AttributeSet set, int id, double value);

    public native double getCPB(AttributeSet set, int id);

    public native void setCPB(AttributeSet set, int id, double value);

    public native double getCPC(AttributeSet set, int id);

    public native void setCPC(AttributeSet set, int id, double value);

    public native double getCPD(AttributeSet set, int id);

    public native void setCPD(AttributeSet set, int id, double value);

    public native double getDIFV0(AttributeSet set, int id);

    public native void setDIFV0(AttributeSet set, int id, double value);

    public native double getDIPOLM(AttributeSet set, int id);

    public native void setDIPOLM(AttributeSet set, int id, double value);

    public native double getFOX(AttributeSet set, int id);

    public native void setFOX(AttributeSet set, int id, double value);

    public native double getOCK(AttributeSet set, int id);

    public native void setOCK(AttributeSet set, int id, double value);

    public native double getOMEGA(AttributeSet set, int id);

    public native void setOMEGA(AttributeSet set, int id, double value);

    public native double getPCRIT(AttributeSet set, int id);

    public native void setPCRIT(AttributeSet set, int id, double value);

    public native double getRHOREF(AttributeSet set, int id);

    public native void setRHOREF(AttributeSet set, int id, double value);

    public native double getSOLA(AttributeSet set, int id);

    public native void setSOLA(AttributeSet set, int id, double value);

    public native double getSOLB(AttributeSet set, int id);

    public native void setSOLB(AttributeSet set, int id, double value);

    public native double getSOLC(AttributeSet set, int id);

    public native void setSOLC(AttributeSet set, int id, double value);

    public native double getSOLD(AttributeSet set, int id);

    public native void setSOLD(AttributeSet set, int id, double value);

    public native double getTBOIL(AttributeSet set, int id);

    public native void setTBOIL(AttributeSet set, int id, double value);

    public native double getTCRIT(AttributeSet set, int id);

    public native void setTCRIT(AttributeSet set, int id, double value);

    public native double getTDENRF(AttributeSet set, int id);

    public native void setTDENRF(AttributeSet set, int id, double value);

    public native double getTDIFRF(AttributeSet set, int id);

    public native void setTDIFRF(AttributeSet set, int id, double value);

    public native double getTEXPO(AttributeSet set, int id);

    public native void setTEXPO(AttributeSet set, int id, double value);

    public native double getVLOA(AttributeSet set, int id);

    public native void setVLOA(AttributeSet set, int id, double value);

    public native double getVLOB(AttributeSet set, int id);

    public native void setVLOB(AttributeSet set, int id, double value);

    public native double getVLOC(AttributeSet set, int id);

    public native void setVLOC(AttributeSet set, int id, double value);

    public native double getVLOD(AttributeSet set, int id);

    public native void setVLOD(AttributeSet set, int id, double value);

    public native double getVOLCRT(AttributeSet set, int id);

    public native void setVOLCRT(AttributeSet set, int id, double value);

    public native double getVPA(AttributeSet set, int id);

    public native void setVPA(AttributeSet set, int id, double value);

    public native double getVPB(AttributeSet set, int id);

    public native void setVPB(AttributeSet set, int id, double value);

    public native double getVPC(AttributeSet set, int id);

    public native void setVPC(AttributeSet set, int id, double value);

    public native double getVPD(AttributeSet set, int id);

    public native void setVPD(AttributeSet set, int id, double value);

    public native double getZCRIT(AttributeSet set, int id);

    public native void setZCRIT(AttributeSet set, int id, double value);

    public native Object getP(AttributeSet set);

    public native void setP(AttributeSet set, Object value);

    public native void removeP(AttributeSet set);

    public native Object getT(AttributeSet set);

    public native void setT(AttributeSet set, Object value);

    public native void removeT(AttributeSet set);

    public native Object getSg(AttributeSet set);

    public native void setSg(AttributeSet set, Object value);

    public native void removeSg(AttributeSet set);

    public native Object getSw(AttributeSet set);

    public native void setSw(AttributeSet set, Object value);

    public native void removeSw(AttributeSet set);

    public native Object getSn(AttributeSet set);

    public native void setSn(AttributeSet set, Object value);

    public native void removeSn(AttributeSet set);

    public native boolean isDefinedP(AttributeSet set);

    public native boolean isDefinedT(AttributeSet set);

    public native boolean isDefinedSg(AttributeSet set);

    public native boolean isDefinedSw(AttributeSet set);

    @Override
    public native AttributeSet getCompBCAttr(AttributeSet set, int i);

    @Override
    public native AttributeSet getCompWellAttr(AttributeSet set, int i);

    @Override
    public native void setCompWellAttr(AttributeSet set, int i, AttributeSet attrs);

    @Override
    public native void delete();

    @Override
    public native String getComponentName(int i);

    @Override
    public native Object getLogicalVar(AttributeSet set, int i);

    @Override
    public native String getLogicalVarName(int i);

    @Override
    public native boolean getMolDiffusion();

    @Override
    public native int getNB();

    @Override
    public native int getNEQ();

    @Override
    public native int getNK();

    @Override
    public native int getNPH();

    @Override
    public native int getNumComponents();

    @Override
    public native int getNumLogicalVars();

    @Override
    public native int getNumStateVars();

    @Override
    public native int getVarFormat(AttributeSet set);

    @Override
    public native void initAllVars(AttributeSet set);

    @Override
    public native boolean isCompBCDefined(AttributeSet set, int i);

    @Override
    public native boolean isCompWellDefined(AttributeSet set, int i);

    @Override
    public native boolean isLogicalVarDefined(AttributeSet set, int i);

    @Override
    public native void removeCompBC(AttributeSet set, int i);

    @Override
    public native void removeCompWell(AttributeSet set, int i);

    @Override
    public native void removeLogicalVar(AttributeSet set, int i);

    @Override
    public native void setCompBCAttr(AttributeSet set, int i, AttributeSet attrs);

    @Override
    public native void setLogicalVar(AttributeSet set, int i, Object value);

    @Override
    public native boolean setState(AttributeSet set, double[] x);

    @Override
    public native void setVarFormat(AttributeSet set, int format);

    @Override
    public native double getDiffuseFactor(int row, int column);

    @Override
    public native boolean setDiffuseFactor(int row, int column, double value);

    @Override
    public native Object getStateVar(AttributeSet set, int i);

    public native boolean isStateVarDefined(AttributeSet set, int i);

    public native void removeStateVar(AttributeSet set, int i);

    public native void setStateVar(AttributeSet set, int i, Object value);
}
