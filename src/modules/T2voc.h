#pragma once

// The module of water, air and one volatile organic compound (VOC) in up to
// three phases. It is a row of the water modules' table (names, counts by
// mode, formats with the encoding of X2 or X3, the import cases, old keys,
// stored forms) and adds what the table has no column for: the saturations
// a format implies rather than stores, the three-value import of the modes
// without air, the VOC's chemical properties in the model's global set, and
// the CHEMP record.

#include "modules/WaterModules.h"

namespace moduletable {

inline constexpr const char* kT2vocComponents[] = {"Water", "Air", "VOC"};
inline constexpr LogicalVar kT2vocVars[] = {
    {"Pressure", kAtmosphere},     {"Temperature", 25.0},           {"Gas Saturation", 0.0},
    {"Water Saturation", 0.0},     {"Air Mass Frac in Water", 0.0}, {"VOC Mole Frac in Water", 0.0},
    {"VOC Mole Frac in Gas", 0.0},
};
inline constexpr ModeCounts kT2vocModes[] = {
    {3, 3, 6, 4}, {3, 4, 6, 4}, {2, 2, 6, 3}, {2, 3, 6, 3}};
// X2 or X3 tells the simulator the format: an air mass fraction + 50 (formats
// 0 and 1), a gas saturation + 10 (format 3), else a VOC mole fraction in the
// gas (format 2). Without air (NK 2) X3 is the temperature in every format,
// as the simulator reads it: never encoded.
inline constexpr FormatRow kT2vocFormats[] = {
    {{{1}, plus50(5), {6}, {2}}},
    {{{1}, {4}, plus50(5), {2}}},
    {{{1}, {4}, {7}, {2}}},
    {{{1}, {4}, plus10(3), {2}}},
};
inline constexpr ImportCase kT2vocImports[] = {
    {within(2, 50.0, 60.0), 0},
    {within(3, 50.0, 60.0), 1},
    {within(3, 0.0, 1.0), 2},
    {within(3, 10.0, 20.0), 3},
};
// Older bodies carry an int between the mode and the table that nothing uses.
inline constexpr BodyForm kT2vocBodies[] = {
    {1002, 1002, {Base}},
    {1001, 1001, {Mode, Unused, Table}},
};
inline constexpr Row kT2voc = {
    .classKey = "class T2VOC",
    .components = kT2vocComponents,
    .variables = kT2vocVars,
    .phases = 3,
    .diffusionRows = 3,
    .diffusionColumns = 3,
    .fixed = {-1, -1, 6, -1},
    .modes = kT2vocModes,
    .formats = kT2vocFormats,
    .shortened = {3, 3, 2, true},
    .minValues = 4,
    .maxValues = 4,
    .imports = kT2vocImports,
    .legacy = {"TOUGH_T2VOC_", 4, 7, 5},
    .tag = 1002,
    .written = {Base},
    .bodies = kT2vocBodies,
};

}  // namespace moduletable

class T2VOC final : public WaterEOS {
 public:
  static constexpr const char* kClassKey = moduletable::kT2voc.classKey;
  static constexpr const char* kPropertyPrefix = "TOUGH_T2VOC_";

  // The VOC's properties, in the order of the key table.
  enum Property : int {
    HENRY,
    NAME,
    TCRIT,
    PCRIT,
    ZCRIT,
    OMEGA,
    DIPOLM,
    TBOIL,
    VPA,
    VPB,
    VPC,
    VPD,
    AMO,
    CPA,
    CPB,
    CPC,
    CPD,
    RHOREF,
    TDENRF,
    DIFV0,
    TDIFRF,
    TEXPO,
    VLOA,
    VLOB,
    VLOC,
    VLOD,
    VOLCRT,
    SOLA,
    SOLB,
    SOLC,
    SOLD,
    OCK,
    FOX,
    ALAM,
    kNumProperties
  };
  struct PropertyRow {
    const char* key;
    double initial;  // acetone's
  };
  // Every property but NAME is a double; NAME's row holds no default.
  static const PropertyRow kProperties[kNumProperties];
  static constexpr const char* kDefaultName = "Acetone (STD)";

  T2VOC() : WaterEOS(moduletable::kT2voc) {}

  // The row's defaults, then HENRY, NAME and the chemical properties where
  // the set itself lacks them.
  void initAllVars(AttributeSet* set) override;
  // Four values, or three in the modes without air (X3 then reads as 0.0
  // and the third value is the temperature).
  bool setState(AttributeSet* set, const double* x, int n) override;
  int getNumStateVars() override { return getNK() == 2 ? 3 : 4; }
  // The saturations a format implies are new values owned by the caller:
  // format 0 water 1 and gas 0, format 1 gas 0, format 2 gas = 1 - water.
  Value* getLogicalVar(AttributeSet* set, int i) override;
  // The CHEMP record from the model's global set, seven lines, no blank line
  // after them.
  std::ostream& writeCHEMP(VandrileDoc* doc, std::ostream& out) override;

  // A double property through the set's parent chain (absent: 0.0); NAME
  // raises std::invalid_argument here and is read with getVOCName.
  double getProperty(AttributeSet* set, Property p);
  void setProperty(AttributeSet* set, Property p, double value);
  util_String getVOCName(AttributeSet* set);
  void setVOCName(AttributeSet* set, const util_String& name);
  // The chemical properties TCRIT to ALAM the set itself lacks get their
  // defaults.
  void initVOCProperties(AttributeSet* set);

 private:
  static const char* numericKey(Property p);
};
