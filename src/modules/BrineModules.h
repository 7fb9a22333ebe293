#pragma once

// The modules of water with dissolved and precipitated salt (NaCl) and a gas:
// EWASG (a non-condensible gas), its older form ECO2 (the gas is CO2) and
// ECO2N (water, NaCl, CO2), which replaces ECO2: a document that still holds
// an ECO2 converts it to an ECO2N when it is read.
//
// They are rows of the water modules' table: four primary variables, four
// variable formats told apart by X2 and X3 together (a solid saturation + 10
// in X2, a gas saturation + 10 in X3), counts by mode. What the table has no
// column for is here: the module parameters in the model's global set, which
// initAllVars resets, the SELEC record that writes them, a stored ECO2's
// older modes, and the conversion of an ECO2 into an ECO2N.
//
// None of the three ever kept its data under old keys: upgradeLegacyKeys
// does nothing, not even give the root of the chain its defaults.

#include <span>

#include "modules/WaterModules.h"

namespace moduletable {

inline constexpr const char* kEwasgComponents[] = {"Water", "NaCl", "NCG"};
inline constexpr const char* kEco2Components[] = {"Water", "NaCl", "CO2"};
inline constexpr LogicalVar kEwasgVars[] = {
    {"Pressure", kAtmosphere},   {"Temperature", 25.0},   {"Gas Saturation", 0.0},
    {"Salt Mass Fraction", 0.0}, {"Salt Solid Sat", 0.0}, {"NCG Mass Fraction", 0.0},
};
inline constexpr LogicalVar kEco2Vars[] = {
    {"Pressure", kAtmosphere},   {"Temperature", 25.0},   {"Gas Saturation", 0.0},
    {"Salt Mass Fraction", 0.0}, {"Salt Solid Sat", 0.0}, {"CO2 Mass Fraction", 0.0},
};
// In ECO2N variables 5 and 6 are the other way round from EWASG and ECO2.
inline constexpr int kEco2nGas = 5;
inline constexpr int kEco2nSolid = 6;
inline constexpr LogicalVar kEco2nVars[] = {
    {"Pressure", kAtmosphere},   {"Temperature", 25.0},      {"Gas Saturation", 0.0},
    {"Salt Mass Fraction", 0.0}, {"CO2 Mass Fraction", 0.0}, {"Solid Saturation", 0.0},
};

// Modes 4 to 7 are modes 0 to 3 with molecular diffusion (NB 8).
inline constexpr ModeCounts kEwasgModes[] = {{3, 3, 6, 4}, {3, 4, 6, 4}, {2, 2, 6, 4},
                                             {2, 3, 6, 4}, {3, 3, 8, 4}, {3, 4, 8, 4},
                                             {2, 2, 8, 4}, {2, 3, 8, 4}};
inline constexpr ModeCounts kEco2nModes[] = {
    {3, 3, 6, 4}, {3, 4, 6, 4}, {3, 3, 8, 4}, {3, 4, 8, 4}};

// Formats: 0 single phase, 1 single phase with solid salt, 2 two phases,
// 3 two phases with solid salt.
inline constexpr FormatRow kEwasgFormats[] = {
    {{{1}, {4}, {6}, {2}}},
    {{{1}, plus10(5), {6}, {2}}},
    {{{1}, {4}, plus10(3), {2}}},
    {{{1}, plus10(5), plus10(3), {2}}},
};
inline constexpr FormatRow kEco2nFormats[] = {
    {{{1}, {4}, {kEco2nGas}, {2}}},
    {{{1}, plus10(kEco2nSolid), {kEco2nGas}, {2}}},
    {{{1}, {4}, plus10(3), {2}}},
    {{{1}, plus10(kEco2nSolid), plus10(3), {2}}},
};
inline constexpr ImportCase kBrineImports[] = {
    {within(2, 0.0, 1.0), 0, 0, within(3, 0.0, 1.0)},
    {within(2, 10.0, 11.0), 1, 0, within(3, 0.0, 1.0)},
    {within(2, 0.0, 1.0), 2, 0, within(3, 10.0, 11.0)},
    {within(2, 10.0, 11.0), 3, 0, within(3, 10.0, 11.0)},
};
// A tag of 1001 is followed by the base body; any other ends the body.
inline constexpr BodyForm kBrineBodies[] = {{1001, 1001, {Base}}};

inline constexpr Row kEwasg = {
    .classKey = "class EWASG",
    .components = kEwasgComponents,
    .variables = kEwasgVars,
    .diffusionRows = 3,
    .diffusionColumns = 3,
    .initialMode = 1,
    .fixed = {-1, -1, -1, 4},
    .modes = kEwasgModes,
    .formats = kEwasgFormats,
    .minValues = 4,
    .maxValues = 4,
    .imports = kBrineImports,
    .tag = 1001,
    .written = {Base},
    .bodies = kBrineBodies,
    .selec = writeEwasgSelec,
};
inline constexpr Row kEco2 = [] {
  Row row = kEwasg;
  row.classKey = "class ECO2";
  row.components = kEco2Components;
  row.variables = kEco2Vars;
  row.attachesT2React = true;
  return row;
}();
inline constexpr Row kEco2n = {
    .classKey = "class ECO2N",
    .components = kEco2Components,
    .variables = kEco2nVars,
    .phases = 3,
    .diffusionRows = 3,
    .diffusionColumns = 3,
    .initialMode = 1,
    .fixed = {3, -1, -1, 4},
    .modes = kEco2nModes,
    .formats = kEco2nFormats,
    .minValues = 4,
    .maxValues = 4,
    .imports = kBrineImports,
    .attachesT2React = true,
    .tag = 1001,
    .written = {Base},
    .bodies = kBrineBodies,
    .selec = writeEco2nSelec,
};

}  // namespace moduletable

// What the three modules share: their parameters, each an Attr<double> of
// the global parameter set under one key of the module's list.
class BrineEOS : public WaterEOS {
 public:
  // Format 0, the defaults of the logical variables the set itself lacks,
  // and every parameter of the module set to 0.0, in one modification.
  void initAllVars(AttributeSet* set) override;
  void upgradeLegacyKeys(AttributeSet*) override {}

 protected:
  BrineEOS(const moduletable::Row& row, std::span<const char* const> parameters)
      : WaterEOS(row), parameters_(parameters) {}

  // The double under the key of `index` through the set's parent chain; 0.0
  // for an index outside the list or an absent key.
  static double parameter(std::span<const char* const> keys, AttributeSet* set, int index);
  // Stores the value under the key of `index`, replacing; an index outside
  // the list does nothing.
  static void setParameter(std::span<const char* const> keys, AttributeSet* set, int index,
                           double value);

 private:
  std::span<const char* const> parameters_;
};

class EWASG : public BrineEOS {
 public:
  static constexpr const char* kClassKey = moduletable::kEwasg.classKey;
  // Parameter i (0 to 7) is "TOUGH_EWASG_<i>".
  static constexpr const char* kParameters[] = {"TOUGH_EWASG_0", "TOUGH_EWASG_1", "TOUGH_EWASG_2",
                                                "TOUGH_EWASG_3", "TOUGH_EWASG_4", "TOUGH_EWASG_5",
                                                "TOUGH_EWASG_6", "TOUGH_EWASG_7"};

  EWASG() : BrineEOS(moduletable::kEwasg, kParameters) {}

  // The parameters do not use a module: the set is the one the user edits.
  static double getParam(AttributeSet* set, int index) {
    return parameter(kParameters, set, index);
  }
  static void setParam(AttributeSet* set, int index, double value) {
    setParameter(kParameters, set, index, value);
  }

 protected:
  explicit EWASG(const moduletable::Row& row) : BrineEOS(row, kParameters) {}
};

// EWASG with CO2 for the gas; kept only to read older documents. Its stored
// modes 2, 3, 6 and 7 read as 0, 1, 4 and 5; other modes stay, whatever they
// are, and the conversion into an ECO2N decides about them.
class ECO2 final : public EWASG {
 public:
  static constexpr const char* kClassKey = moduletable::kEco2.classKey;

  ECO2() : EWASG(moduletable::kEco2) {}
  void read(db_ObjectStream& stream) override;
};

class ECO2N final : public BrineEOS {
 public:
  static constexpr const char* kClassKey = moduletable::kEco2n.classKey;
  enum Parameter : int { IE11, IE12, IE13, IE14, IE15, FE1, FE2 };
  static constexpr const char* kParameters[] = {"TOUGH_ECO2N_IE11_KEY", "TOUGH_ECO2N_IE12_KEY",
                                                "TOUGH_ECO2N_IE13_KEY", "TOUGH_ECO2N_IE14_KEY",
                                                "TOUGH_ECO2N_IE15_KEY", "TOUGH_ECO2N_FE1_KEY",
                                                "TOUGH_ECO2N_FE2_KEY"};

  ECO2N() : BrineEOS(moduletable::kEco2n, kParameters) {}

  // The conversion of an older ECO2 whose document keeps its parameters in
  // `globals`: the mode (0, 1, 4, 5 become 0, 1, 2, 3; any other prints a
  // line and becomes 1), the parameters the two modules share copied into
  // ECO2N's keys, and the legacy module's TOUGHREACT model, which moves to
  // the new module (the legacy module no longer holds it). The table is new
  // (zeros). The document then converts each of its sets with convertSet.
  ECO2N(ECO2& legacy, AttributeSet* globals);

  // Brings one set an ECO2 filled into ECO2N's form: a format 0 to 3 the set
  // itself holds is stored again (the formats keep their numbers), and the
  // set's own logical variables 5 and 6 change places, since they mean the
  // CO2 mass fraction and the solid saturation the other way round. A set
  // without either is not touched.
  void convertSet(AttributeSet* set);

  static double getParam(AttributeSet* set, int index) {
    return parameter(kParameters, set, index);
  }
  static void setParam(AttributeSet* set, int index, double value) {
    setParameter(kParameters, set, index, value);
  }
};
