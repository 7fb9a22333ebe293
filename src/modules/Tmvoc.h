#pragma once

// The module of water, non-condensible gases (NCGs) and any number of
// volatile organic compounds (VOCs) in three phases. It implements IEOS
// directly: it has no diffusion table, mode or TOUGHREACT model, and keeps
// every value under keys of its own, "TOUGH_TMVOC_" followed by a name and
// numbers. Its components follow the data it holds: water, the NCGs a bit
// mask selects (NCG numbers 4 to 11: AIR, O2, N2, CO2, CH4, ETHANE, ETHYLENE,
// ACETYLENE) and the VOCs added, each named in its keys by a stable id.
//
// It writes the SELEC, NCGAS and CHEMP records of the TOUGH input file.
//
// Keys are composed on the stack (ModuleKey), so keyed operations may run on
// several threads for different sets; the module's own data (mask, VOC list,
// flags) is not locked.

#include <cstdint>
#include <vector>

#include "modules/IEOS.h"

class TMVOC final : public IEOS {
 public:
  static constexpr const char* kClassKey = "class TMVOC";
  static constexpr const char* kPrefix = "TOUGH_TMVOC_";
  static constexpr int32_t kVersion = 1000;
  static constexpr int kFirstNcg = 4;
  static constexpr int kLastNcg = 11;
  static constexpr int kNumPhases = 3;
  static constexpr int kNumProperties = 32;
  // The chemical properties of a VOC, in the order addVOC creates them and
  // the CHEMP record writes them.
  static const char* const kProperties[kNumProperties];
  static const char* const kNcgNames[kLastNcg - kFirstNcg + 1];

  TMVOC() = default;
  TMVOC(const TMVOC&) = delete;
  TMVOC& operator=(const TMVOC&) = delete;
  ~TMVOC() override = default;

  const char* className() const override { return kClassKey; }
  // The body: version 1000, molecular diffusion, NCG mask, the VOC count,
  // isothermal, the number of ids and the ids. A count that is not the
  // number of ids fails the read with db_FileError; an older version ends
  // the body after the version.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  void afterRead(int) override {}

  // Gives the set its defaults (format and logical variables where the set
  // itself lacks them; mole and diffusion factors 0.0; the SELEC integers
  // and AMRES where lacking). The first call on a new module also sets its
  // component structure (AIR selected, not isothermal); later calls, for the
  // sets of materials and cells, leave the module's VOCs and NCGs alone.
  void initAllVars(AttributeSet* set) override;
  // n must be getNumStateVars; the set's format lays the values out: P, the
  // VOC fractions in list order, the selected NCGs' fractions, T (formats 3
  // to 6 put saturations in some of those places).
  bool setState(AttributeSet* set, const double* x, int n) override;
  int getNumStateVarsForMode(int) override { return 0; }
  int getNumStateVars() override;
  Value* getStateVar(AttributeSet*, int) override { return nullptr; }
  void setStateVar(AttributeSet*, int, Value*) override {}
  bool isStateVarDefined(AttributeSet*, int) override { return false; }
  void removeStateVar(AttributeSet*, int) override {}
  // Logical variables 1 to 5: P, T, SG, SW, SN. The set holds each value
  // without owning it, as every attribute does: replacing or removing one
  // never deletes the value another set or the Java side may still hold.
  // getLogicalVar of another index answers a new constant 0.0 owned by the
  // caller.
  Value* getLogicalVar(AttributeSet* set, int i) override;
  bool isLogicalVarDefined(AttributeSet* set, int i) override;
  void removeLogicalVar(AttributeSet* set, int i) override;
  void setLogicalVar(AttributeSet* set, int i, Value* value) override;
  void giveLogicalVar(AttributeSet* set, int i, std::unique_ptr<Value> value) override;
  util_String getLogicalVarName(int i) override;
  int getNumLogicalVars() override { return 5; }
  int getNumComponents() override { return getNK(); }
  // -1: the document then sees source kinds 0 to 2 only.
  int getNumComponentNames() override { return -1; }
  util_String getComponentName(int i) override;
  int getNK() override;
  int getNEQ() override;
  int getNPH() override { return kNumPhases; }
  int getNB() override { return molDiffusion_ ? 8 : 6; }
  int getAuxCount() override { return 0; }
  util_String getModeName() override { return util_String(); }
  bool isCompBCDefined(AttributeSet* set, int i) override;
  void removeCompBC(AttributeSet* set, int i) override;
  AttributeSet* getCompBCAttr(AttributeSet* set, int i) override;
  void setCompBCAttr(AttributeSet* set, int i, AttributeSet* attrs) override;
  bool isCompWellDefined(AttributeSet* set, int i) override;
  void removeCompWell(AttributeSet* set, int i) override;
  AttributeSet* getCompWellAttr(AttributeSet* set, int i) override;
  void setCompWellAttr(AttributeSet* set, int i, AttributeSet* attrs) override;
  bool setDiffuseFactor(int, int, double) override { return false; }
  double getDiffuseFactor(int, int) override { return 0.0; }
  bool getMolDiffusion() override { return molDiffusion_; }
  void getStateVarIdsForMode(int*, int, int) override {}
  int getMode() override { return -1; }
  void setMode(int) override {}
  int getVarFormat(AttributeSet* set) override;
  void setVarFormat(AttributeSet* set, int format) override;
  bool isVarFormatDefined(AttributeSet*) override { return false; }
  void removeVarFormat(AttributeSet*) override {}
  std::ostream& writeHYDRATE(VandrileDoc*, std::ostream& out) override { return out; }
  // SELEC: the three integers IE1 to IE3 (an IE2 of 0 written as 1) and an
  // empty line.
  std::ostream& writeSELEC(VandrileDoc* doc, std::ostream& out) override;
  // CHEMP: the VOC count, then per VOC in list order its name and seven
  // lines of properties.
  std::ostream& writeCHEMP(VandrileDoc* doc, std::ostream& out) override;
  // NCGAS: the count of selected NCGs and their names.
  std::ostream& writeNCGAS(VandrileDoc* doc, std::ostream& out) override;
  void upgradeLegacyKeys(AttributeSet*) override {}
  T2React* getT2React() override { return nullptr; }
  void createT2React() override {}
  void setT2React(T2React*) override {}

  // The VOC list. addVOC gives the lowest id not in use and creates its keys
  // (id, name "---", mole fraction, diffusion factors, properties);
  // removeVOC drops the id from the list when it is in use and removes the
  // keys of the id the set holds, diffusion factors aside. The count always
  // equals the list.
  int addVOC(AttributeSet* set);
  void removeVOC(AttributeSet* set, int id);
  int getNumVOCs() const { return static_cast<int>(activeIds_.size()); }
  int getNumActiveVOC() const { return static_cast<int>(activeIds_.size()); }
  // The id at a position of the list; a position outside it raises
  // std::out_of_range.
  int getActiveID(AttributeSet* set, int position) const;
  // 12 + the position of the id in the list; -1 for an id not in use.
  int getVOCCompNum(int id) const;
  const std::vector<int32_t>& activeIds() const { return activeIds_; }

  // NCG numbers 4 to 11; others are never selected and change nothing.
  bool getNCGActive(AttributeSet* set, int n) const;
  void setNCGActive(AttributeSet* set, int n, bool on);
  int getNumNCGs() const;
  int32_t ncgMask() const { return ncgMask_; }

  bool getIsothermal() const { return isothermal_; }
  void setIsothermal(bool on) { isothermal_ = on; }
  void setMolDiffusion(bool on) { molDiffusion_ = on; }

  Value* getP(AttributeSet* set) { return getLogicalVar(set, 1); }
  Value* getT(AttributeSet* set) { return getLogicalVar(set, 2); }
  Value* getSg(AttributeSet* set) { return getLogicalVar(set, 3); }
  Value* getSw(AttributeSet* set) { return getLogicalVar(set, 4); }
  Value* getSn(AttributeSet* set) { return getLogicalVar(set, 5); }
  void setP(AttributeSet* set, Value* v) { setLogicalVar(set, 1, v); }
  void setT(AttributeSet* set, Value* v) { setLogicalVar(set, 2, v); }
  void setSg(AttributeSet* set, Value* v) { setLogicalVar(set, 3, v); }
  void setSw(AttributeSet* set, Value* v) { setLogicalVar(set, 4, v); }
  void setSn(AttributeSet* set, Value* v) { setLogicalVar(set, 5, v); }
  bool isDefinedP(AttributeSet* set) { return isLogicalVarDefined(set, 1); }
  bool isDefinedT(AttributeSet* set) { return isLogicalVarDefined(set, 2); }
  bool isDefinedSg(AttributeSet* set) { return isLogicalVarDefined(set, 3); }
  bool isDefinedSw(AttributeSet* set) { return isLogicalVarDefined(set, 4); }
  void removeP(AttributeSet* set) { removeLogicalVar(set, 1); }
  void removeT(AttributeSet* set) { removeLogicalVar(set, 2); }
  void removeSg(AttributeSet* set) { removeLogicalVar(set, 3); }
  void removeSw(AttributeSet* set) { removeLogicalVar(set, 4); }
  void removeSn(AttributeSet* set) { removeLogicalVar(set, 5); }

  // Mole fractions by NCG number or VOC id (absent: 0.0).
  double getNCGMolFrac(AttributeSet* set, int n);
  void setNCGMolFrac(AttributeSet* set, int n, double value);
  bool isDefinedNCGMolFrac(AttributeSet* set, int n);
  void removeNCGMolFrac(AttributeSet* set, int n);
  double getVOCMolFrac(AttributeSet* set, int id);
  void setVOCMolFrac(AttributeSet* set, int id, double value);
  bool isDefinedVOCMolFrac(AttributeSet* set, int id);
  void removeVOCMolFrac(AttributeSet* set, int id);

  // Diffusion factors of a component in phase 0 to 2, by component number
  // ("DIFFU" + phase + number), NCG number ("DIFFNCG" + phase + "_" +
  // number) or VOC id ("DIFFVOC" + phase + "_" + id), so that no NCG, VOC
  // and component share a key. Documents of an earlier build kept the NCGs
  // and VOCs under "DIFFU" with the codes 10 × number and 100 × id; a
  // getter reads that key when the set chain holds no key of the current
  // form. Absent: 0.0.
  double getDiffuseFactorSTD(AttributeSet* set, int component, int phase);
  void setDiffuseFactorSTD(AttributeSet* set, int component, int phase, double value);
  double getDiffuseFactorNCG(AttributeSet* set, int n, int phase);
  void setDiffuseFactorNCG(AttributeSet* set, int n, int phase, double value);
  double getDiffuseFactorVOC(AttributeSet* set, int id, int phase);
  void setDiffuseFactorVOC(AttributeSet* set, int id, int phase, double value);

  // The SELEC integers (k = 1 to 3) and AMRES; absent: 0 and 0.0.
  int getIE(AttributeSet* set, int k);
  void setIE(AttributeSet* set, int k, int value);
  bool isDefinedIE(AttributeSet* set, int k);
  double getAMRES(AttributeSet* set);
  void setAMRES(AttributeSet* set, double value);
  bool isDefinedAMRES(AttributeSet* set);

  // A VOC's name (absent: the empty string) and its properties by index
  // into kProperties (absent: 0.0; an index outside raises
  // std::out_of_range).
  util_String getVOCName(AttributeSet* set, int id);
  void setVOCName(AttributeSet* set, int id, const util_String& name);
  double getProperty(AttributeSet* set, int property, int id);
  void setProperty(AttributeSet* set, int property, int id, double value);

 private:
  double diffusionFactor(AttributeSet* set, const char* key, int phase, int64_t number,
                         int64_t oldCode);

  bool molDiffusion_ = false;
  bool isothermal_ = false;
  // Whether neither initAllVars nor read has given the module its
  // component structure yet.
  bool fresh_ = true;
  int32_t ncgMask_ = 0;
  std::vector<int32_t> activeIds_;
};

void registerTmvocCreator();
