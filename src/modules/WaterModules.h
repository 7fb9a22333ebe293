#pragma once

// The water modules EOS1 to EOS9: water with a tracer (EOS1), CO2 (EOS2), air
// (EOS3, EOS4), hydrogen (EOS5), brine and air (EOS7), brine, radionuclides
// and air (EOS7R), and water alone under saturated and unsaturated
// conditions (EOS9).
//
// The modules differ only in data, so one class, WaterEOS, serves all of
// them from the module's row of the table below: names and defaults, counts
// by mode, the variable formats with the encoding of each primary variable,
// the import cases, the old keys, the stored form (tag, fields, the older
// bodies it reads), the module's own field and its records. Each row is also
// a class, WaterModule<row> (EOS1 = WaterModule<moduletable::kEos1>, ...),
// so that a module's creator, its Java natives and a dynamic_cast know it.
//
// One mapping rules both directions: for every values a module's setState
// accepts, getStateVar of each primary variable afterwards evaluates to the
// value given, in the mode the values were written for.

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>

#include "modules/AbstractEOS.h"
#include "params/ToughConstants.h"

class AttributeSet;
class WaterEOS;

namespace moduletable {

// The counts of one mode; a column of a row's `fixed` counts that is not -1
// holds in every mode.
struct ModeCounts {
  int nk = -1;
  int neq = -1;
  int nb = -1;
  int stateVars = -1;
};

struct LogicalVar {
  const char* name = nullptr;
  double initial = 0.0;
};

// The logical variable a primary variable is (0: none), and how the
// simulator reads it: multiplier × (offset + the stored value). An encoded
// slot tells the simulator the format by the number itself (Sg + 10, a
// negative capillary pressure).
struct Slot {
  int var = 0;
  double offset = 0.0;
  double multiplier = 1.0;
  constexpr bool encoded() const { return offset != 0.0 || multiplier != 1.0; }
};
constexpr Slot plus10(int var) {
  return {var, 10.0, 1.0};
}
constexpr Slot plus50(int var) {
  return {var, 50.0, 1.0};
}
constexpr Slot negated(int var) {
  return {var, 0.0, -1.0};
}
// X1 .. X6 of one variable format.
using FormatRow = std::array<Slot, 6>;

// A test of one imported value: X<x> (1-based) within low .. high, each end
// open or closed; x 0 always holds.
struct Range {
  int x = 0;
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool lowOpen = false;
  bool highOpen = false;
};
constexpr Range always() {
  return {};
}
constexpr Range within(int x, double low, double high) {
  return {x, low, high, false, false};
}
constexpr Range between(int x, double low, double high) {
  return {x, low, high, true, true};
}
constexpr Range below(int x, double limit) {
  return {x, -std::numeric_limits<double>::infinity(), limit, false, true};
}
constexpr Range above(int x, double limit) {
  return {x, limit, std::numeric_limits<double>::infinity(), true, false};
}

// One case of setState: values whose tests hold are of the format, and each
// Xi is stored, decoded, as the logical variable of slot i of the format.
// The first case that holds decides; with none the import is refused.
struct ImportCase {
  Range test = {};
  int format = 0;
  // The number of values the case takes; 0 for any the row accepts.
  int count = 0;
  // A second test that must hold as well (the brine modules tell their
  // formats by X2 and X3 together).
  Range also = {};
};

// With fewer values than the row's most, or a mode whose NK is not `nk`,
// primary variable `slot` is logical variable `var` (EOS7R: without air, X5
// is the temperature). Slot 0: no such rule.
struct Shortened {
  int nk = 0;
  int slot = 0;
  int var = 0;
  // The slot is that variable whatever the format, even one outside the
  // table, once the mode gives a known NK below nk (T2VOC without air).
  bool anyFormat = false;
};

// The old keys: "<prefix>VarFormat", "<prefix>X1" .., and the source and well
// sets "<prefix>SOURCE0" .., "<prefix>WELL0" ..; no prefix for none.
struct LegacyKeys {
  const char* prefix = nullptr;
  int variables = 0;
  int sources = 0;
  int wells = 0;
};

// The items of a stored body after its tag.
enum class Step : uint8_t {
  End,        // the body ends
  Base,       // the base body of AbstractEOS
  Mode,       // an int: the mode
  TagIsMode,  // the tag read was the mode (bodies without a tag)
  Diffusion,  // an int flag: when not 0 the mode rises by the row's diffusion step
  Table,      // the diffusion table, rows × columns doubles
  Option,     // an int: the module option
  Reference,  // an object reference: the module's own reference set
  Unused,     // an int that nothing uses
};
// The body that follows a tag within low .. high; the first form that holds
// reads, and with none nothing follows the tag.
struct BodyForm {
  int32_t low = 0;
  int32_t high = 0;
  std::array<Step, 4> steps = {};
};

// The module's own field beside the AbstractEOS data.
enum class OwnField : uint8_t {
  None,
  BrineOption,   // EOS7: an int option selecting the SELEC record's content
  ReferenceSet,  // EOS9: an owned set of reference properties
};
struct ReferenceProperty {
  const char* key = nullptr;
  bool given = false;  // whether a new module's set holds it
  double initial = 0.0;
};

// A record of the simulator input file, from the global parameters.
using RecordWriter = std::ostream& (*)(WaterEOS& module, AttributeSet* globals, std::ostream& out);

// One module. Every field has a default, so a row names only what it has.
struct Row {
  const char* classKey = nullptr;
  std::span<const char* const> components = {};
  std::span<const LogicalVar> variables = {};
  // 0: as many phases as components in each mode.
  int phases = 0;
  int diffusionRows = 0;
  int diffusionColumns = 0;
  int initialMode = 0;
  ModeCounts fixed = {};
  std::span<const ModeCounts> modes = {};

  std::span<const FormatRow> formats = {};
  // Slot 1 of a format serves every primary-variable number (EOS9).
  bool everyNumber = false;
  Shortened shortened = {};
  int minValues = 0;
  int maxValues = 0;
  std::span<const ImportCase> imports = {};
  // With MOP19 = 1 in the set's chain the import follows mop19Imports, and
  // the primary variables mop19Formats when it is not empty.
  bool followsMop19 = false;
  std::span<const FormatRow> mop19Formats = {};
  std::span<const ImportCase> mop19Imports = {};

  LegacyKeys legacy = {};
  bool attachesT2React = false;

  int32_t tag = 0;
  std::array<Step, 3> written = {};
  std::span<const BodyForm> bodies = {};
  int diffusionStep = 0;
  OwnField field = OwnField::None;
  std::span<const ReferenceProperty> reference = {};
  const char* referenceName = nullptr;

  RecordWriter selec = nullptr;
};

std::ostream& writeEos7Selec(WaterEOS& module, AttributeSet* globals, std::ostream& out);
std::ostream& writeEos7RSelec(WaterEOS& module, AttributeSet* globals, std::ostream& out);
std::ostream& writeEwasgSelec(WaterEOS& module, AttributeSet* globals, std::ostream& out);
std::ostream& writeEco2nSelec(WaterEOS& module, AttributeSet* globals, std::ostream& out);

// The rows --------------------------------------------------------------------

inline constexpr double kAtmosphere = 101300.0;
inline constexpr ModeCounts kByMode = {};
inline constexpr int32_t kAnyTag = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kLastTag = std::numeric_limits<int32_t>::max();
using enum Step;

// Water and one gas (EOS1, EOS2): mode and table, or the mode alone.
inline constexpr BodyForm kGasBodies[] = {
    {1002, 1002, {Base}},
    {1001, 1001, {Mode, Table}},
    {kAnyTag, kLastTag, {TagIsMode}},
};
// Older bodies carry a diffusion flag that raises the mode (EOS3, EOS5, EOS7R).
inline constexpr BodyForm kFlaggedBodies[] = {
    {1002, 1002, {Base}},
    {1001, 1001, {Mode, Diffusion, Table}},
    {kAnyTag, kLastTag, {TagIsMode, Diffusion}},
};

inline constexpr const char* kEos1Components[] = {"Water", "Tracer"};
inline constexpr LogicalVar kEos1Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"Fraction of Tracer", 0.0},
};
inline constexpr ModeCounts kEos1Modes[] = {{1, 2, 6, 2}, {1, 1, 6, 2}, {2, 3, 6, 3}, {2, 3, 8, 3}};
inline constexpr FormatRow kEos1Formats[] = {
    {{{1}, {2}, {4}}}, {{{1}, {3}, {4}}}, {{{2}, {3}, {4}}}};
inline constexpr ImportCase kEos1Imports[] = {
    {below(1, 374.15), 2},
    {above(2, 1.5), 0},
    {always(), 1},
};
inline constexpr Row kEos1 = {
    .classKey = "class EOS1",
    .components = kEos1Components,
    .variables = kEos1Vars,
    .phases = 2,
    .diffusionRows = 2,
    .diffusionColumns = 2,
    .fixed = kByMode,
    .modes = kEos1Modes,
    .formats = kEos1Formats,
    .minValues = 2,
    .maxValues = 3,
    .imports = kEos1Imports,
    .legacy = {"TOUGH_EOS1_", 3, 6, 4},
    .attachesT2React = true,
    .tag = 1002,
    .written = {Base},
    .bodies = kGasBodies,
};

inline constexpr const char* kEos2Components[] = {"Water", "CO2"};
inline constexpr LogicalVar kEos2Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"CO2 Partial Pressure", 0.0},
};
inline constexpr ModeCounts kEos2Modes[] = {{2, 3, 6, 3}, {2, 3, 8, 3}};
inline constexpr FormatRow kEos2Formats[] = {{{{1}, {2}, {4}}}, {{{1}, {3}, {4}}}};
inline constexpr ImportCase kEos2Imports[] = {
    {below(2, 1.5), 1},
    {always(), 0},
};
inline constexpr Row kEos2 = {
    .classKey = "class EOS2",
    .components = kEos2Components,
    .variables = kEos2Vars,
    .phases = 2,
    .diffusionRows = 2,
    .diffusionColumns = 2,
    .fixed = {2, 3, -1, 3},
    .modes = kEos2Modes,
    .formats = kEos2Formats,
    .minValues = 3,
    .maxValues = 3,
    .imports = kEos2Imports,
    .legacy = {"TOUGH_EOS2_", 3, 6, 4},
    .attachesT2React = true,
    .tag = 1002,
    .written = {Base},
    .bodies = kGasBodies,
};

// EOS5 is EOS3 with hydrogen for air, down to the logical-variable names and
// the old keys.
inline constexpr const char* kEos3Components[] = {"Water", "Air"};
inline constexpr const char* kEos5Components[] = {"Water", "Hydrogen"};
inline constexpr LogicalVar kEos3Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"Air Mass Fraction", 0.0},
};
inline constexpr ModeCounts kEos3Modes[] = {{2, 2, 6, 3}, {2, 3, 6, 3}, {2, 2, 8, 3}, {2, 3, 8, 3}};
inline constexpr FormatRow kEos3Formats[] = {{{{1}, {4}, {2}}}, {{{1}, plus10(3), {2}}}};
inline constexpr ImportCase kEos3Imports[] = {
    {within(2, 0.0, 1.0), 0},
    {within(2, 10.0, 11.0), 1},
};
// With MOP19 = 1 the simulator reads (P, T, X) single-phase and (P, Sg, T)
// two-phase, Sg not encoded.
inline constexpr FormatRow kEos3Mop19Formats[] = {{{{1}, {2}, {4}}}, {{{1}, {3}, {2}}}};
inline constexpr ImportCase kEos3Mop19Imports[] = {
    {within(2, 0.0, 1.0), 1},
    {always(), 0},
};
inline constexpr Row kEos3 = {
    .classKey = "class EOS3",
    .components = kEos3Components,
    .variables = kEos3Vars,
    .phases = 2,
    .diffusionRows = 2,
    .diffusionColumns = 2,
    .initialMode = 1,
    .fixed = {2, -1, -1, 3},
    .modes = kEos3Modes,
    .formats = kEos3Formats,
    .minValues = 3,
    .maxValues = 3,
    .imports = kEos3Imports,
    .followsMop19 = true,
    .mop19Formats = kEos3Mop19Formats,
    .mop19Imports = kEos3Mop19Imports,
    .legacy = {"TOUGH_EOS3_", 3, 6, 4},
    .attachesT2React = true,
    .tag = 1002,
    .written = {Base},
    .bodies = kFlaggedBodies,
    .diffusionStep = 2,
};
inline constexpr Row kEos5 = [] {
  Row row = kEos3;
  row.classKey = "class EOS5";
  row.components = kEos5Components;
  return row;
}();

// EOS4 has no old keys and imports nothing with MOP19 = 1.
inline constexpr LogicalVar kEos4Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"Air Partial Pressure", 0.0},
    {"Gas Phase Pressure", kAtmosphere},
};
inline constexpr ModeCounts kEos4Modes[] = {{2, 3, 6, 3}, {1, 2, 6, 3}, {2, 3, 8, 3}, {1, 2, 8, 3}};
inline constexpr FormatRow kEos4Formats[] = {{{{1}, {2}, {4}}}, {{{5}, {3}, {4}}}};
inline constexpr ImportCase kEos4Imports[] = {
    {within(2, 0.0, 1.0), 1},
    {above(2, 1.0), 0},
};
inline constexpr BodyForm kEos4Bodies[] = {{1001, 1001, {Base}}};
inline constexpr Row kEos4 = {
    .classKey = "class EOS4",
    .components = kEos3Components,
    .variables = kEos4Vars,
    .phases = 2,
    .diffusionRows = 2,
    .diffusionColumns = 2,
    .fixed = {-1, -1, -1, 3},
    .modes = kEos4Modes,
    .formats = kEos4Formats,
    .minValues = 3,
    .maxValues = 3,
    .imports = kEos4Imports,
    .followsMop19 = true,
    .attachesT2React = true,
    .tag = 1001,
    .written = {Base},
    .bodies = kEos4Bodies,
};

inline constexpr const char* kEos7Components[] = {"Water", "Brine", "Air"};
inline constexpr LogicalVar kEos7Vars[] = {
    {"Pressure", kAtmosphere},    {"Temperature", 250.0},     {"Gas Saturation", 0.0},
    {"Brine Mass Fraction", 0.0}, {"Air Mass Fraction", 0.0},
};
inline constexpr ModeCounts kEos7Modes[] = {{3, 3, 6, 4}, {3, 4, 6, 4}, {2, 2, 6, 4}, {2, 3, 6, 4},
                                            {3, 3, 8, 4}, {3, 4, 8, 4}, {2, 2, 8, 4}, {2, 3, 8, 4}};
inline constexpr FormatRow kEos7Formats[] = {{{{1}, {4}, {5}, {2}}}, {{{1}, {4}, plus10(3), {2}}}};
inline constexpr ImportCase kEos7Imports[] = {
    {within(3, 0.0, 1.0), 0},
    {within(3, 10.0, 11.0), 1},
};
// Bodies up to 1000 start with the mode; 1002 and later ones before 1003
// carry the brine option after the flag.
inline constexpr BodyForm kEos7Bodies[] = {
    {1003, 1003, {Option, Base}},
    {kAnyTag, 1000, {TagIsMode, Diffusion}},
    {1001, 1001, {Mode, Diffusion, Table}},
    {1002, kLastTag, {Mode, Diffusion, Option, Table}},
};
inline constexpr Row kEos7 = {
    .classKey = "class EOS7",
    .components = kEos7Components,
    .variables = kEos7Vars,
    .phases = 2,
    .diffusionRows = 3,
    .diffusionColumns = 2,
    .fixed = {-1, -1, -1, 4},
    .modes = kEos7Modes,
    .formats = kEos7Formats,
    .minValues = 4,
    .maxValues = 4,
    .imports = kEos7Imports,
    .legacy = {"TOUGH_EOS7_", 4, 7, 5},
    .tag = 1003,
    .written = {Option, Base},
    .bodies = kEos7Bodies,
    .diffusionStep = 4,
    .field = OwnField::BrineOption,
    .selec = writeEos7Selec,
};

// Six primary variables when air is a component (NK 5), five without it. The
// format tells single-phase from two-phase conditions, and only the variable
// that differs between the two formats can decide it: X5 with six values
// (air mass fraction in 0..1, or gas saturation + 10 in 10..11). With five
// values X5 is the temperature in both formats, so no value decides: the
// set gets format 0 and X5 is taken as the temperature whatever its value.
// Likewise only a gas saturation is encoded (+10), never a temperature.
inline constexpr const char* kEos7RComponents[] = {"Water", "Brine", "Radionuclide 1",
                                                   "Radionuclide 2", "Air"};
inline constexpr LogicalVar kEos7RVars[] = {
    {"Pressure", kAtmosphere},    {"Temperature", 25.0},   {"Gas Saturation", 0.0},
    {"Brine Mass Fraction", 0.0}, {"Radionuclide 1", 0.0}, {"Radionuclide 2", 0.0},
    {"Air Mass Fraction", 0.0},
};
inline constexpr ModeCounts kEos7RModes[] = {{5, 5, 6, 6}, {5, 6, 6, 6}, {4, 4, 6, 5},
                                             {4, 5, 6, 5}, {5, 5, 8, 6}, {5, 6, 8, 6},
                                             {4, 4, 8, 5}, {4, 5, 8, 5}};
inline constexpr FormatRow kEos7RFormats[] = {{{{1}, {4}, {5}, {6}, {7}, {2}}},
                                              {{{1}, {4}, {5}, {6}, plus10(3), {2}}}};
inline constexpr ImportCase kEos7RImports[] = {
    {always(), 0, 5},
    {within(5, 0.0, 1.0), 0, 6},
    {within(5, 10.0, 11.0), 1, 6},
};
inline constexpr Row kEos7R = {
    .classKey = "class EOS7R",
    .components = kEos7RComponents,
    .variables = kEos7RVars,
    .phases = 2,
    .diffusionRows = 5,
    .diffusionColumns = 2,
    .fixed = kByMode,
    .modes = kEos7RModes,
    .formats = kEos7RFormats,
    .shortened = {5, 5, 2},
    .minValues = 5,
    .maxValues = 6,
    .imports = kEos7RImports,
    .legacy = {"TOUGH_EOS7R_", 6, 9, 6},
    .tag = 1002,
    .written = {Base},
    .bodies = kFlaggedBodies,
    .diffusionStep = 4,
    .selec = writeEos7RSelec,
};

// Water alone; the format says which single logical variable every primary
// variable is: water pressure, water saturation, or the capillary pressure
// (written negative). The reference set holds reference water properties
// under rock keys of the TOUGH parameter store, with the material name REFCO.
inline constexpr const char* kEos9Components[] = {"Water"};
inline constexpr LogicalVar kEos9Vars[] = {
    {"Water Pressure", kAtmosphere},
    {"Water Saturation", 0.0},
    {"Capilary Pressure", 100000.0},
};
inline constexpr FormatRow kEos9Formats[] = {{{{1}}}, {{{2}}}, {{negated(3)}}};
inline constexpr ImportCase kEos9Imports[] = {
    {above(1, kAtmosphere), 0},
    {between(1, 0.0, 1.0), 1},
    {below(1, 0.0), 2},
};
inline constexpr BodyForm kEos9Bodies[] = {
    {1002, 1002, {Reference, Base}},
    {1001, 1001, {Mode, Table, Reference}},
};
inline constexpr ReferenceProperty kEos9Reference[] = {
    {ToughConstants::KEY_DROK, true, 101300.0},
    {ToughConstants::KEY_POR, true, 15.0},
    {ToughConstants::KEY_PERMX, true, 1000.0},
    {ToughConstants::KEY_PERMY, true, 0.001},
    {ToughConstants::KEY_PERMZ, true, 0.0},
    {ToughConstants::KEY_CWET},
    {ToughConstants::KEY_SPHT},
};
inline constexpr Row kEos9 = {
    .classKey = "class EOS9",
    .components = kEos9Components,
    .variables = kEos9Vars,
    .phases = 1,
    .diffusionRows = 1,
    .diffusionColumns = 1,
    .fixed = {1, 1, 6, 1},
    .formats = kEos9Formats,
    .everyNumber = true,
    .minValues = 1,
    .maxValues = 1,
    .imports = kEos9Imports,
    .legacy = {"TOUGH_EOS9_", 1, 5, 3},
    .attachesT2React = true,
    .tag = 1002,
    .written = {Reference, Base},
    .bodies = kEos9Bodies,
    .field = OwnField::ReferenceSet,
    .reference = kEos9Reference,
    .referenceName = "REFCO",
};

}  // namespace moduletable

// The one module class: every operation reads the module's row.
class WaterEOS : public AbstractEOS {
 public:
  explicit WaterEOS(const moduletable::Row& row);
  // Frees the reference set, then the AbstractEOS part.
  ~WaterEOS() override;

  const char* className() const override { return row_->classKey; }

  // The body of the row's tag and written steps; reading takes the body form
  // of the tag read, and a mode whose counts the row does not give (the
  // counts would answer -1) fails the read with db_FileError.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;

  void initAllVars(AttributeSet* set) override;
  bool setState(AttributeSet* set, const double* x, int n) override;
  int getNumStateVars() override { return count(&moduletable::ModeCounts::stateVars); }
  Value* getStateVar(AttributeSet* set, int i) override;
  util_String getLogicalVarName(int i) override;
  int getNumLogicalVars() override { return static_cast<int>(row_->variables.size()); }
  int getNumComponentNames() override { return static_cast<int>(row_->components.size()); }
  util_String getComponentName(int i) override;
  int getNK() override { return count(&moduletable::ModeCounts::nk); }
  int getNEQ() override { return count(&moduletable::ModeCounts::neq); }
  int getNPH() override { return row_->phases > 0 ? row_->phases : getNK(); }
  int getNB() override { return count(&moduletable::ModeCounts::nb); }
  bool getMolDiffusion() override { return getNB() == 8; }
  void createT2React() override;
  int stateVarIndex(AttributeSet* set, int i) override { return slotOf(set, i).var; }
  // The row's SELEC record from the document's global parameters; nothing
  // for a row without one.
  std::ostream& writeSELEC(VandrileDoc* doc, std::ostream& out) override;

  // The module option of a row with OwnField::BrineOption (0 at creation,
  // any int kept); 0 and unused elsewhere.
  int option() const { return option_; }
  void setOption(int option) { option_ = option; }

  // The reference set of a row with OwnField::ReferenceSet, owned by the
  // module; null elsewhere. Properties by index into the row's reference
  // keys: an index outside them reads 0.0 and false and changes nothing.
  AttributeSet* referenceSet() const { return reference_; }
  double referenceProperty(int index) const;
  bool isReferencePropertyDefined(int index) const;
  void removeReferenceProperty(int index);
  void setReferenceProperty(int index, double value);

 protected:
  void convertOwnLegacyKeys(AttributeSet* set) override;
  // The body form of the tag read, without the check of the mode.
  void readBody(db_ObjectStream& stream);

 private:
  int count(int moduletable::ModeCounts::*column);
  // The slot of primary variable i under the set's format; var -1 when there
  // is none.
  moduletable::Slot slotOf(AttributeSet* set, int i);
  void readSteps(db_ObjectStream& stream, int32_t tag, std::span<const moduletable::Step> steps);
  void readReference(db_ObjectStream& stream);
  const char* referenceKey(int index) const;

  const moduletable::Row* row_;
  int32_t option_ = 0;
  AttributeSet* reference_ = nullptr;
};

// A module of the table as a class of its own; the names of its own field's
// operations are those of its Java class.
template <const moduletable::Row& R>
class WaterModule final : public WaterEOS {
 public:
  static constexpr const char* kClassKey = R.classKey;
  static constexpr int kNumWaterProperties = static_cast<int>(R.reference.size());

  WaterModule() : WaterEOS(R) {}

  int getBrineProps() const requires(R.field == moduletable::OwnField::BrineOption) {
    return option();
  }
  void setBrineProps(int option) requires(R.field == moduletable::OwnField::BrineOption) {
    setOption(option);
  }

  AttributeSet* getRefco() const requires(R.field == moduletable::OwnField::ReferenceSet) {
    return referenceSet();
  }
  double getWaterProperty(int index) const
      requires(R.field == moduletable::OwnField::ReferenceSet) {
    return referenceProperty(index);
  }
  bool isDefinedWaterProperty(int index) const
      requires(R.field == moduletable::OwnField::ReferenceSet) {
    return isReferencePropertyDefined(index);
  }
  void removeWaterProperty(int index) requires(R.field == moduletable::OwnField::ReferenceSet) {
    removeReferenceProperty(index);
  }
  void setWaterProperty(int index,
                        double value) requires(R.field == moduletable::OwnField::ReferenceSet) {
    setReferenceProperty(index, value);
  }
};

using EOS1 = WaterModule<moduletable::kEos1>;
using EOS2 = WaterModule<moduletable::kEos2>;
using EOS3 = WaterModule<moduletable::kEos3>;
using EOS4 = WaterModule<moduletable::kEos4>;
using EOS5 = WaterModule<moduletable::kEos5>;
using EOS7 = WaterModule<moduletable::kEos7>;
using EOS7R = WaterModule<moduletable::kEos7R>;
using EOS9 = WaterModule<moduletable::kEos9>;

// Registers the creators of the modules of the table (the water modules,
// T2VOC and the brine modules) under their class keys.
void registerWaterModuleCreators();
