#pragma once

// The water modules EOS1 to EOS9: water with a tracer (EOS1), CO2 (EOS2), air
// (EOS3, EOS4), hydrogen (EOS5), brine and air (EOS7), brine, radionuclides
// and air (EOS7R), and water alone under saturated and unsaturated
// conditions (EOS9). They differ in the data of their layouts (names,
// defaults, counts by mode, formats, old keys); WaterEOS serves all of them
// from a layout, and each module adds its import of primary variables, its
// stored form and its records.
//
// One mapping rules both directions: for every values a module's setState
// accepts, getStateVar of each primary variable afterwards evaluates to the
// value given, in the mode the values were written for.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "legacy/eos/AbstractEOS.h"

class AttributeSet;

class WaterEOS : public AbstractEOS {
 public:
  // The counts of one mode; a column of the layout's `fixed` row that is not
  // -1 holds in every mode.
  struct ModeCounts {
    int nk;
    int neq;
    int nb;
    int stateVars;
  };
  struct LogicalVar {
    const char* name;
    double initial;
  };
  // Logical variable of X1 .. X6 per format; 0 where there is none.
  using FormatRow = std::array<int, 6>;
  struct Layout {
    const char* classKey;
    std::span<const char* const> components;
    std::span<const LogicalVar> variables;
    int phases;
    ModeCounts fixed;
    std::span<const ModeCounts> modes;
    std::span<const FormatRow> formats;
    // The module's old keys: "<prefix>VarFormat", "<prefix>X1" .., and the
    // source and well sets "<prefix>SOURCE0" .., "<prefix>WELL0" ..; no
    // prefix for a module without old keys.
    const char* legacyPrefix;
    int legacyVariables;
    int legacySources;
    int legacyWells;
    bool attachesT2React;
  };

  const char* className() const override { return layout_->classKey; }

  void initAllVars(AttributeSet* set) override;
  int getNumStateVars() override { return count(&ModeCounts::stateVars); }
  Value* getStateVar(AttributeSet* set, int i) override;
  util_String getLogicalVarName(int i) override;
  int getNumLogicalVars() override { return static_cast<int>(layout_->variables.size()); }
  int getNumComponentNames() override { return static_cast<int>(layout_->components.size()); }
  util_String getComponentName(int i) override;
  int getNK() override { return count(&ModeCounts::nk); }
  int getNEQ() override { return count(&ModeCounts::neq); }
  int getNPH() override { return layout_->phases; }
  int getNB() override { return count(&ModeCounts::nb); }
  bool getMolDiffusion() override { return getNB() == 8; }
  void createT2React() override;
  int stateVarIndex(AttributeSet* set, int i) override;

 protected:
  WaterEOS(const Layout& layout, int rows, int columns, int mode);

  // The encoding of primary variable i under the set's format: true, with
  // the offset and multiplier, when the simulator reads it encoded.
  virtual bool encodingOf(AttributeSet*, int, double&, double&) { return false; }
  void convertOwnLegacyKeys(AttributeSet* set) override;

  // The logical variable of primary variable i in a row of the layout.
  int formatIndex(int format, int i) const;
  // Stores the format, then each (logical variable, value) as a new constant.
  void store(AttributeSet* set, int format, std::initializer_list<std::pair<int, double>> values);
  // Ends a module's read: a mode whose counts the layout does not give (the
  // counts would answer -1) fails the read with db_FileError.
  void requireKnownMode(db_ObjectStream& stream);

 private:
  int count(int ModeCounts::*column);

  const Layout* layout_;
};

class EOS1 : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS1";
  EOS1();
  bool setState(AttributeSet* set, const double* x, int n) override;
  bool getMolDiffusion() override { return getNK() == 2 && getNB() == 8; }
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
};

class EOS2 : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS2";
  EOS2();
  bool setState(AttributeSet* set, const double* x, int n) override;
  bool getMolDiffusion() override { return getMode() == 1; }
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
};

// With MOP19 = 1 (looked up through the set's chain) the simulator reads the
// single-phase state as (P, T, X) and the two-phase state as (P, Sg, T) with
// Sg not encoded; import and primary variables follow the same convention.
class EOS3 : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS3";
  EOS3();
  bool setState(AttributeSet* set, const double* x, int n) override;
  int stateVarIndex(AttributeSet* set, int i) override;
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;

 protected:
  explicit EOS3(const Layout& layout);
  bool encodingOf(AttributeSet* set, int i, double& offset, double& multiplier) override;
};

class EOS4 : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS4";
  EOS4();
  bool setState(AttributeSet* set, const double* x, int n) override;
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
};

class EOS5 : public EOS3 {
 public:
  static constexpr const char* kClassKey = "class EOS5";
  EOS5();
};

class EOS7 : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS7";
  EOS7();
  bool setState(AttributeSet* set, const double* x, int n) override;
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  std::ostream& writeSELEC(VandrileDoc* doc, std::ostream& out) override;

  // Selects the content of the SELEC record: 0 none, 1 the reference
  // conditions of the brine, 2 its given properties; any int is kept.
  int getBrineProps() const { return brineProps_; }
  void setBrineProps(int option) { brineProps_ = option; }

 protected:
  bool encodingOf(AttributeSet* set, int i, double& offset, double& multiplier) override;

 private:
  int32_t brineProps_ = 0;
};

// Six primary variables when air is a component (NK 5), five without it. The
// format tells single-phase from two-phase conditions, and only the variable
// that differs between the two formats can decide it: X5 with six values
// (air mass fraction in 0..1, or gas saturation + 10 in 10..11). With five
// values X5 is the temperature in both formats, so no value decides: the
// set gets format 0 and X5 is taken as the temperature whatever its value.
// Likewise only a gas saturation is encoded (+10), never a temperature.
class EOS7R : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS7R";
  EOS7R();
  bool setState(AttributeSet* set, const double* x, int n) override;
  int stateVarIndex(AttributeSet* set, int i) override;
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  std::ostream& writeSELEC(VandrileDoc* doc, std::ostream& out) override;

 protected:
  bool encodingOf(AttributeSet* set, int i, double& offset, double& multiplier) override;
};

// Water alone; the format says which single logical variable every primary
// variable is: water pressure, water saturation, or the capillary pressure
// (written negative). The reference set holds reference water properties
// under rock keys of the TOUGH parameter store, with the material name REFCO.
class EOS9 : public WaterEOS {
 public:
  static constexpr const char* kClassKey = "class EOS9";
  static constexpr int kNumWaterProperties = 7;

  EOS9();
  ~EOS9() override;
  bool setState(AttributeSet* set, const double* x, int n) override;
  bool getMolDiffusion() override { return false; }
  int stateVarIndex(AttributeSet* set, int i) override;
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;

  // Owned by the module.
  AttributeSet* getRefco() const { return refco_; }
  // Indexes outside 0 to 6 read 0.0 and false and change nothing.
  double getWaterProperty(int index) const;
  bool isDefinedWaterProperty(int index) const;
  void removeWaterProperty(int index);
  void setWaterProperty(int index, double value);

 protected:
  bool encodingOf(AttributeSet* set, int i, double& offset, double& multiplier) override;

 private:
  void readRefco(db_ObjectStream& stream);

  AttributeSet* refco_ = nullptr;
};

// Registers the creators of the water modules under their class keys.
void registerWaterModuleCreators();
