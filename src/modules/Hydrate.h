#pragma once

#include <memory>

// The module of water and methane with gas hydrate, in equilibrium or formed
// and dissociated kinetically, optionally with an inhibitor dissolved in the
// water, in up to four phases.
//
// Its shape differs from the water modules' table: the mode is a bit set
// (1: equilibrium, 2: the hydrate is a mass component, 8: an inhibitor), the
// variable format is given, never derived from imported values, and picks
// the primary variables from one table for equilibrium and one for kinetic
// modes, with the inhibitor inserted before the last; the module keeps 20
// parameters under numbered keys, three of them polynomials; and its stored
// body is the base body followed by its diffusion option, with no tag of its
// own.

#include <cstdint>

#include "modules/AbstractEOS.h"

class PolyFunc;

class HYDRATE final : public AbstractEOS {
 public:
  static constexpr const char* kClassKey = "class HYDRATE";
  static constexpr int kEquilibrium = 1;
  static constexpr int kHydrateComponent = 2;
  static constexpr int kInhibitor = 8;
  // Primary variables of the largest mode; getStateVarIdsForMode writes at
  // most this many.
  static constexpr int kMaxStateVars = 5;

  HYDRATE();

  const char* className() const override { return kClassKey; }
  // The base body, then the diffusion option.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;

  void initAllVars(AttributeSet* set) override;
  // n must be the number of primary variables of the mode; the values are
  // stored under the set's format (the values do not choose it).
  bool setState(AttributeSet* set, const double* x, int n) override;
  int getNumStateVarsForMode(int mode) override;
  int getNumStateVars() override { return getNumStateVarsForMode(getMode()); }
  util_String getLogicalVarName(int i) override;
  int getNumLogicalVars() override { return 10; }
  int getNumComponentNames() override { return 4; }
  util_String getComponentName(int i) override;
  int getNK() override;
  int getNEQ() override;
  int getNPH() override;
  int getNB() override { return 0; }
  int getAuxCount() override { return 3; }
  util_String getModeName() override;
  bool getMolDiffusion() override { return diffusionOption_ == 2; }
  // Fills kMaxStateVars entries at most: -1 for the mode's primary variables,
  // then the logical variables of the format.
  void getStateVarIdsForMode(int* ids, int mode, int format) override;
  int stateVarIndex(AttributeSet* set, int i) override;
  std::ostream& writeHYDRATE(VandrileDoc* doc, std::ostream& out) override;

  // The diffusion option: 2 turns molecular diffusion on, 1 puts the
  // inhibitor's diffusion coefficient in the HYDRATE record.
  int getDiffOpt() const { return diffusionOption_; }
  void setDiffOpt(int option) { diffusionOption_ = option; }

  // The key of parameter number n; numbers without a parameter (1, 6, 8, 10,
  // 19 and any outside 0-24) raise std::out_of_range, so that they never
  // reach one attribute of an empty name that unrelated numbers would share.
  static const char* paramKey(int n);
  // The parameters through the set's parent chain (absent: 0, 0.0, null or
  // the empty string); the setters store them in the set itself. The
  // polynomial is held, never owned.
  double getDoubleParam(AttributeSet* set, int n);
  int getIntParam(AttributeSet* set, int n);
  PolyFunc* getPolyFuncParam(AttributeSet* set, int n);
  util_String getStringParam(AttributeSet* set, int n);
  void setDoubleParam(AttributeSet* set, int n, double value);
  void setIntParam(AttributeSet* set, int n, int value);
  // Holds the polynomial without owning it: freed by its owner, it reads as
  // absent.
  void setPolyFuncParam(AttributeSet* set, int n, PolyFunc* value);
  // Stores a polynomial the set owns from now on.
  void givePolyFuncParam(AttributeSet* set, int n, std::unique_ptr<PolyFunc> value);
  void setStringParam(AttributeSet* set, int n, const util_String& value);

  // The parameter numbers.
  enum Param : int {
    TCRIT = 0,
    NCOM = 2,
    NAMEG = 3,
    HYDRN = 4,
    MOLF = 5,
    ATHC = 7,
    BSPH = 9,
    DRHO = 11,
    TMAXOFF = 12,
    CMAXOFF = 13,
    MWINHIB = 14,
    DINHIB = 15,
    HINHSOL = 16,
    DIFCOINH = 17,
    FEQOPTION = 18,
    ACTIVEN = 20,
    INRATEK = 21,
    AREAFACTOR = 22,
    DIFF0 = 23,
    FOR = 24,
  };

 private:
  int32_t diffusionOption_ = 0;
};

void registerHydrateCreator();
