/*
 * Implements the water modules as one table-driven base, WaterEOS, with a small class for each
 * module. A Layout supplies names, starting values, counts by mode and the formats that say which
 * logical variable stands at each position of the state vector. setState picks a format from the
 * ranges of the incoming numbers and saves it with the values through store; getStateVar goes the
 * other way with stateVarIndex and encodingOf, so these three must agree in each module. read
 * chooses a body form by its leading tag and ends with requireKnownMode, while write uses a single
 * form.
 */
#include "legacy/eos/WaterModules.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "legacy/core/NumberWriters.h"
#include "legacy/doc/VandrileDoc.h"
#include "legacy/eos/ValueEncoding.h"
#include "legacy/eos/react/T2React.h"
#include "legacy/value/ValueKinds.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "params/ToughConstants.h"

namespace {

using ModeCounts = WaterEOS::ModeCounts;
using LogicalVar = WaterEOS::LogicalVar;
using FormatRow = WaterEOS::FormatRow;
using Layout = WaterEOS::Layout;

// A negative entry tells WaterEOS::count to take that column from the row of the current mode, so
// a layout with this value fixes none of its counts.
constexpr ModeCounts kByMode = {-1, -1, -1, -1};

// The starting pressure in the variable tables. EOS9's reference set and its setState spell the
// same number out, so a change here does not reach them.
constexpr double kAtmosphere = 101300.0;

// EOS1 ---------------------------------------------------------------------

constexpr const char* kEos1Components[] = {"Water", "Tracer"};
// The order is the numbering: format rows and store calls name these entries counted from 1, so 3
// is the gas saturation here. Moving an entry changes what stored sets mean.
constexpr LogicalVar kEos1Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"Fraction of Tracer", 0.0},
};
// The row number is the mode, which is also what files store, so new rows belong at the end.
constexpr ModeCounts kEos1Modes[] = {{1, 2, 6, 2}, {1, 1, 6, 2}, {2, 3, 6, 3}, {2, 3, 8, 3}};
// Each row lists the variables by position in the state vector: format 2 holds temperature, gas
// saturation and tracer. Positions left out are zero, which formatIndex turns into -1.
constexpr FormatRow kEos1Formats[] = {{1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
constexpr Layout kEos1 = {EOS1::kClassKey, kEos1Components, kEos1Vars, 2, kByMode, kEos1Modes,
                          kEos1Formats,    "TOUGH_EOS1_",   3,         6, 4,       true};

// EOS2 ---------------------------------------------------------------------

constexpr const char* kEos2Components[] = {"Water", "CO2"};
constexpr LogicalVar kEos2Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"CO2 Partial Pressure", 0.0},
};
// The modes differ in the third count alone, 6 or 8; the layout fixes the other three.
constexpr ModeCounts kEos2Modes[] = {{2, 3, 6, 3}, {2, 3, 8, 3}};
constexpr FormatRow kEos2Formats[] = {{1, 2, 4}, {1, 3, 4}};
constexpr Layout kEos2 = {EOS2::kClassKey,
                          kEos2Components,
                          kEos2Vars,
                          2,
                          {2, 3, -1, 3},
                          kEos2Modes,
                          kEos2Formats,
                          "TOUGH_EOS2_",
                          3,
                          6,
                          4,
                          true};

// EOS3 and EOS5 ------------------------------------------------------------

constexpr const char* kEos3Components[] = {"Water", "Air"};
constexpr const char* kEos5Components[] = {"Water", "Hydrogen"};
constexpr LogicalVar kEos3Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"Air Mass Fraction", 0.0},
};
// Rows 2 and 3 repeat rows 0 and 1 with 8 in place of 6. EOS3::read relies on this when it adds 2
// to the mode for a set diffusion flag.
constexpr ModeCounts kEos3Modes[] = {{2, 2, 6, 3}, {2, 3, 6, 3}, {2, 2, 8, 3}, {2, 3, 8, 3}};
constexpr FormatRow kEos3Formats[] = {{1, 4, 2}, {1, 3, 2}};
// With MOP19 = 1: (P, T, X) single-phase, (P, Sg, T) two-phase.
constexpr FormatRow kEos3Mop19Formats[] = {{1, 2, 4}, {1, 3, 2}};
constexpr Layout kEos3 = {EOS3::kClassKey,
                          kEos3Components,
                          kEos3Vars,
                          2,
                          {2, -1, -1, 3},
                          kEos3Modes,
                          kEos3Formats,
                          "TOUGH_EOS3_",
                          3,
                          6,
                          4,
                          true};
// Differs from kEos3 in the class key and the component names alone. The variables, counts,
// formats and even the prefix of the old keys are those of EOS3.
constexpr Layout kEos5 = {EOS5::kClassKey,
                          kEos5Components,
                          kEos3Vars,
                          2,
                          {2, -1, -1, 3},
                          kEos3Modes,
                          kEos3Formats,
                          "TOUGH_EOS3_",
                          3,
                          6,
                          4,
                          true};

// EOS4 ---------------------------------------------------------------------

constexpr LogicalVar kEos4Vars[] = {
    {"Pressure", kAtmosphere},
    {"Temperature", 25.0},
    {"Gas Saturation", 0.0},
    {"Air Partial Pressure", 0.0},
    {"Gas Phase Pressure", kAtmosphere},
};
constexpr ModeCounts kEos4Modes[] = {{2, 3, 6, 3}, {1, 2, 6, 3}, {2, 3, 8, 3}, {1, 2, 8, 3}};
// Format 1 takes its pressure from variable 5, the gas phase pressure, so storing such a state
// leaves variable 1 as it was.
constexpr FormatRow kEos4Formats[] = {{1, 2, 4}, {5, 3, 4}};
// With no prefix for old keys, convertOwnLegacyKeys does nothing and the three zeros after it are
// not used.
constexpr Layout kEos4 = {EOS4::kClassKey,
                          kEos3Components,
                          kEos4Vars,
                          2,
                          {-1, -1, -1, 3},
                          kEos4Modes,
                          kEos4Formats,
                          nullptr,
                          0,
                          0,
                          0,
                          true};

// EOS7 ---------------------------------------------------------------------

constexpr const char* kEos7Components[] = {"Water", "Brine", "Air"};
constexpr LogicalVar kEos7Vars[] = {
    {"Pressure", kAtmosphere},    {"Temperature", 250.0},     {"Gas Saturation", 0.0},
    {"Brine Mass Fraction", 0.0}, {"Air Mass Fraction", 0.0},
};
// The second four rows repeat the first four with 8 in place of 6, which is why EOS7::read adds 4
// for a set diffusion flag.
constexpr ModeCounts kEos7Modes[] = {{3, 3, 6, 4}, {3, 4, 6, 4}, {2, 2, 6, 4}, {2, 3, 6, 4},
                                     {3, 3, 8, 4}, {3, 4, 8, 4}, {2, 2, 8, 4}, {2, 3, 8, 4}};
// Position 3 tells the formats apart: the air mass fraction in format 0, the gas saturation in
// format 1. Temperature comes last in both.
constexpr FormatRow kEos7Formats[] = {{1, 4, 5, 2}, {1, 4, 3, 2}};
constexpr Layout kEos7 = {EOS7::kClassKey,
                          kEos7Components,
                          kEos7Vars,
                          2,
                          {-1, -1, -1, 4},
                          kEos7Modes,
                          kEos7Formats,
                          "TOUGH_EOS7_",
                          4,
                          7,
                          5,
                          false};

// EOS7R --------------------------------------------------------------------

constexpr const char* kEos7RComponents[] = {"Water", "Brine", "Radionuclide 1", "Radionuclide 2",
                                            "Air"};
constexpr LogicalVar kEos7RVars[] = {
    {"Pressure", kAtmosphere},    {"Temperature", 25.0},   {"Gas Saturation", 0.0},
    {"Brine Mass Fraction", 0.0}, {"Radionuclide 1", 0.0}, {"Radionuclide 2", 0.0},
    {"Air Mass Fraction", 0.0},
};
// Rows with the first count 4 are the modes without air. As in EOS7, the second half repeats the
// first with 8 for 6, so the diffusion step is 4.
constexpr ModeCounts kEos7RModes[] = {{5, 5, 6, 6}, {5, 6, 6, 6}, {4, 4, 6, 5}, {4, 5, 6, 5},
                                      {5, 5, 8, 6}, {5, 6, 8, 6}, {4, 4, 8, 5}, {4, 5, 8, 5}};
// X5 with air as a component; without it X5 is the temperature.
constexpr FormatRow kEos7RFormats[] = {{1, 4, 5, 6, 7, 2}, {1, 4, 5, 6, 3, 2}};
constexpr Layout kEos7R = {EOS7R::kClassKey, kEos7RComponents, kEos7RVars, 2, kByMode, kEos7RModes,
                           kEos7RFormats,    "TOUGH_EOS7R_",   6,          9, 6,       false};

// EOS9 ---------------------------------------------------------------------

constexpr const char* kEos9Components[] = {"Water"};
constexpr LogicalVar kEos9Vars[] = {
    {"Water Pressure", kAtmosphere},
    {"Water Saturation", 0.0},
    {"Capilary Pressure", 100000.0},
};
// The module has one state variable, so a format names the same variable at all six positions, in
// line with the format + 1 of EOS9::stateVarIndex.
constexpr FormatRow kEos9Formats[] = {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}};
// All four counts are fixed, so the mode rows can be empty: count answers before it looks at the
// mode, and requireKnownMode accepts any mode.
constexpr Layout kEos9 = {EOS9::kClassKey,
                          kEos9Components,
                          kEos9Vars,
                          1,
                          {1, 1, 6, 1},
                          {},
                          kEos9Formats,
                          "TOUGH_EOS9_",
                          1,
                          5,
                          3,
                          true};

// The position here is the property index of the accessors, and the first five line up with the
// starting values in the constructor. Reordering the keys would silently exchange properties.
constexpr const char* kWaterPropertyKeys[EOS9::kNumWaterProperties] = {
    ToughConstants::KEY_DROK,  ToughConstants::KEY_POR,   ToughConstants::KEY_PERMX,
    ToughConstants::KEY_PERMY, ToughConstants::KEY_PERMZ, ToughConstants::KEY_CWET,
    ToughConstants::KEY_SPHT,
};

// A NaN fails each comparison and would slip into a final else: EOS2 would store it as a
// temperature in format 0. The callers check n first, so the loop stays within the count they
// accept.
bool allFinite(const double* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

// Both ends belong to the range, so 1.0 is still a plain fraction and 10.0 is the shifted
// saturation 0.
bool within(double x, double low, double high) {
  return x >= low && x <= high;
}

// The global parameter set of the document's model, which the records read.
AttributeSet* recordParameters(VandrileDoc* doc, const char* record) {
  if (doc == nullptr) throw std::invalid_argument(std::string(record) + ": no document");
  AttributeSet* set = doc->getModelAttributes();
  if (set == nullptr)
    throw std::invalid_argument(std::string(record) + ": the document's model has no parameters");
  return set;
}

// Lines of the simulator input file end as the simulator's own platform
// writes them, with CR LF, and flush like std::endl.
std::ostream& endLine(std::ostream& out) {
  // Both characters are written by hand, so the stream must not translate line ends itself.
  out << "\r\n";
  return out.flush();
}

constexpr char kSelecHeader[] =
    "SELEC----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8";

// An old body's diffusion flag raises the mode by `step` when set.
void readDiffusionFlag(db_ObjectStream& stream, WaterEOS& module, int32_t mode, int step) {
  // The flag is consumed even when it is 0. With step 2, mode 1 and a set flag give mode 3.
  int32_t flag = 0;
  stream.readInt(flag);
  module.setMode(flag != 0 ? mode + step : mode);
}

}  // namespace

// WaterEOS -----------------------------------------------------------------

WaterEOS::WaterEOS(const Layout& layout, int rows, int columns, int mode)
    : AbstractEOS(rows, columns, mode), layout_(&layout) {}

// A fixed count wins over the mode's row. An unknown mode answers -1 where the count is not fixed.
int WaterEOS::count(int ModeCounts::*column) {
  if (layout_->fixed.*column >= 0) return layout_->fixed.*column;
  const int mode = getMode();
  if (mode < 0 || mode >= static_cast<int>(layout_->modes.size())) return -1;
  return layout_->modes[static_cast<size_t>(mode)].*column;
}

// Called at the end of each read, once the mode is final. The mode matters if at least one count
// depends on it; otherwise any value passes.
void WaterEOS::requireKnownMode(db_ObjectStream& stream) {
  const ModeCounts& fixed = layout_->fixed;
  if (fixed.nk >= 0 && fixed.neq >= 0 && fixed.nb >= 0 && fixed.stateVars >= 0) return;
  const int mode = getMode();
  if (mode >= 0 && mode < static_cast<int>(layout_->modes.size())) return;
  stream.damaged(std::string(className()) + " with the unknown mode " + std::to_string(mode));
}

// Puts the set into format 0 and gives each variable of the layout its starting value, as one
// modification.
void WaterEOS::initAllVars(AttributeSet* set) {
  paramstore::requireSet(set).beginMod();
  try {
    setVarFormat(set, 0);
    int i = 1;
    for (const LogicalVar& variable : layout_->variables)
      initLogicalVar(set, i++, variable.initial);
  } catch (...) {
    // The modification is closed before the failure travels on, so that beginMod and endMod stay
    // paired.
    set->endMod();
    throw;
  }
  set->endMod();
}

util_String WaterEOS::getLogicalVarName(int i) {
  if (i < 1 || i > getNumLogicalVars()) return util_String();
  return util_String(layout_->variables[static_cast<size_t>(i - 1)].name);
}

util_String WaterEOS::getComponentName(int i) {
  if (i < 1 || i > getNumComponentNames()) return util_String();
  return util_String(layout_->components[static_cast<size_t>(i - 1)]);
}

// Both numbers are checked before the table is read. In EOS2, format 1 and position 2 give 3, the
// gas saturation, while position 4 is an empty place and gives -1.
int WaterEOS::formatIndex(int format, int i) const {
  if (format < 0 || format >= static_cast<int>(layout_->formats.size()) || i < 1 || i > 6)
    return -1;
  const int index = layout_->formats[static_cast<size_t>(format)][static_cast<size_t>(i - 1)];
  return index > 0 ? index : -1;
}

int WaterEOS::stateVarIndex(AttributeSet* set, int i) {
  return formatIndex(getVarFormat(set), i);
}

// Answers the variable in the form the state vector uses. Where encodingOf reports no change the
// base class answers; otherwise the stored value is encoded again, undoing what setState did.
Value* WaterEOS::getStateVar(AttributeSet* set, int i) {
  // These neutral values matter because each encodingOf override sets just one of the two.
  double offset = 0.0;
  double multiplier = 1.0;
  if (!encodingOf(set, i, offset, multiplier)) return AbstractEOS::getStateVar(set, i);
  Value* stored = getLogicalVar(set, stateVarIndex(set, i));
  return stored == nullptr ? nullptr : encodeValue(*stored, offset, multiplier);
}

void WaterEOS::createT2React() {
  if (layout_->attachesT2React) setT2React(new T2React());
}

void WaterEOS::convertOwnLegacyKeys(AttributeSet* set) {
  if (layout_->legacyPrefix == nullptr) return;
  convertLegacyKeys(set, layout_->legacyPrefix, layout_->legacyVariables, layout_->legacySources,
                    layout_->legacyWells);
}

// Variables missing from the list are not touched here. The pairs follow the state vector's order,
// not the variable numbers, so they can be compared with the format rows.
void WaterEOS::store(AttributeSet* set, int format,
                     std::initializer_list<std::pair<int, double>> values) {
  set->beginMod();
  try {
    setVarFormat(set, format);
    for (auto [index, value] : values) setLogicalVar(set, index, new ValueConst(value));
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

// EOS1 ---------------------------------------------------------------------

EOS1::EOS1() : WaterEOS(kEos1, 2, 2, 0) {}

// The numbers themselves choose the format. A first value below 374.15 is a temperature: {200,
// 0.4} goes to format 2. Otherwise it is a pressure and the second value decides: {1e6, 180} is
// format 0 with a temperature, {1e6, 0.4} is format 1 with a gas saturation.
bool EOS1::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if ((n != 2 && n != 3) || !allFinite(x, n)) return false;
  const double tracer = n == 3 ? x[2] : 0.0;
  if (x[0] < 374.15) {
    // With two values the tracer is not written, so the set keeps the fraction it had.
    if (n == 3)
      store(set, 2, {{2, x[0]}, {3, x[1]}, {4, tracer}});
    else
      store(set, 2, {{2, x[0]}, {3, x[1]}});
  } else if (x[1] > 1.5) {
    if (n == 3)
      store(set, 0, {{1, x[0]}, {2, x[1]}, {4, tracer}});
    else
      store(set, 0, {{1, x[0]}, {2, x[1]}});
  } else {
    if (n == 3)
      store(set, 1, {{1, x[0]}, {3, x[1]}, {4, tracer}});
    else
      store(set, 1, {{1, x[0]}, {3, x[1]}});
  }
  return true;
}

// Tag 1002 leads the form that write produces and 1001 a form of mode and table.
void EOS1::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  if (tag == 1002) {
    readBaseBody(stream);
  } else if (tag == 1001) {
    int32_t mode = 0;
    stream.readInt(mode);
    setMode(mode);
    readTable(stream);
  } else {
    // Without a known tag the number just read is the mode itself, from 0 to 3. Anything else is
    // caught by requireKnownMode below.
    setMode(tag);
  }
  requireKnownMode(stream);
}

void EOS1::write(db_ObjectStream& stream) {
  stream.writeInt(1002);
  AbstractEOS::write(stream);
}

// EOS2 ---------------------------------------------------------------------

EOS2::EOS2() : WaterEOS(kEos2, 2, 2, 0) {}

// A second value below 1.5 is a gas saturation, anything else a temperature. Three finite numbers
// are therefore accepted whatever their size.
bool EOS2::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n != 3 || !allFinite(x, n)) return false;
  if (x[1] < 1.5)
    store(set, 1, {{1, x[0]}, {3, x[1]}, {4, x[2]}});
  else
    store(set, 0, {{1, x[0]}, {2, x[1]}, {4, x[2]}});
  return true;
}

void EOS2::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  if (tag == 1002) {
    readBaseBody(stream);
  } else if (tag == 1001) {
    int32_t mode = 0;
    stream.readInt(mode);
    setMode(mode);
    readTable(stream);
  } else {
    // As in EOS1, an untagged body starts with its mode, here 0 or 1.
    setMode(tag);
  }
  requireKnownMode(stream);
}

void EOS2::write(db_ObjectStream& stream) {
  stream.writeInt(1002);
  AbstractEOS::write(stream);
}

// EOS3 and EOS5 ------------------------------------------------------------

EOS3::EOS3() : EOS3(kEos3) {}
// The last argument is the starting mode. EOS3 and EOS5 start in mode 1, the other modules in mode
// 0.
EOS3::EOS3(const Layout& layout) : WaterEOS(layout, 2, 2, 1) {}
EOS5::EOS5() : EOS3(kEos5) {}

// MOP19 decides how the second value is read. Normally 0 to 1 is an air mass fraction and 10 to 11
// a gas saturation with 10 added, so {1e5, 10.25, 25} stores the saturation 0.25. A value such as
// 5 fits neither range and is refused with the set unchanged.
bool EOS3::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n != 3 || !allFinite(x, n)) return false;
  if (ToughConstants::getMOP19(set) == 1) {
    // With MOP19 = 1 the same range means a gas saturation without the shift, and any other value
    // is a temperature.
    if (within(x[1], 0.0, 1.0))
      store(set, 1, {{1, x[0]}, {3, x[1]}, {2, x[2]}});
    else
      store(set, 0, {{1, x[0]}, {2, x[1]}, {4, x[2]}});
    return true;
  }
  if (within(x[1], 0.0, 1.0)) {
    store(set, 0, {{1, x[0]}, {4, x[1]}, {2, x[2]}});
  } else if (within(x[1], 10.0, 11.0)) {
    store(set, 1, {{1, x[0]}, {3, x[1] - 10.0}, {2, x[2]}});
  } else {
    return false;
  }
  return true;
}

// With MOP19 = 1 format 0 has the temperature at position 2, where the usual row has the air mass
// fraction. The limit of 3 keeps to the places those rows fill.
int EOS3::stateVarIndex(AttributeSet* set, int i) {
  if (ToughConstants::getMOP19(set) != 1) return WaterEOS::stateVarIndex(set, i);
  const int format = getVarFormat(set);
  if (format < 0 || format >= static_cast<int>(std::size(kEos3Mop19Formats)) || i < 1 || i > 3)
    return -1;
  return kEos3Mop19Formats[static_cast<size_t>(format)][static_cast<size_t>(i - 1)];
}

// Mirrors the subtraction in setState: the saturation at position 2 of format 1 gets its 10 back,
// except with MOP19 = 1, where it was stored unshifted.
bool EOS3::encodingOf(AttributeSet* set, int i, double& offset, double&) {
  if (i != 2 || getVarFormat(set) != 1 || ToughConstants::getMOP19(set) == 1) return false;
  offset = 10.0;
  return true;
}

void EOS3::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  if (tag == 1002) {
    readBaseBody(stream);
  } else if (tag == 1001) {
    int32_t mode = 0;
    stream.readInt(mode);
    // The flag stands between the mode and the table, so it has to be read at this point.
    readDiffusionFlag(stream, *this, mode, 2);
    readTable(stream);
  } else {
    readDiffusionFlag(stream, *this, tag, 2);
  }
  requireKnownMode(stream);
}

void EOS3::write(db_ObjectStream& stream) {
  stream.writeInt(1002);
  AbstractEOS::write(stream);
}

// EOS4 ---------------------------------------------------------------------

EOS4::EOS4() : WaterEOS(kEos4, 2, 2, 0) {}

// MOP19 = 1 is refused before anything is stored. Otherwise 0 to 1 is a gas saturation and
// anything larger a temperature, which leaves negative second values to be refused.
bool EOS4::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n != 3 || !allFinite(x, n) || ToughConstants::getMOP19(set) == 1) return false;
  if (within(x[1], 0.0, 1.0)) {
    store(set, 1, {{5, x[0]}, {3, x[1]}, {4, x[2]}});
  } else if (x[1] > 1.0) {
    store(set, 0, {{1, x[0]}, {2, x[1]}, {4, x[2]}});
  } else {
    return false;
  }
  return true;
}

void EOS4::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  // Here 1001 marks the full body that write produces, whereas in the other modules it marks a
  // form with a separate table. After any other tag nothing more is read and the mode stays as it
  // was.
  if (tag == 1001) readBaseBody(stream);
  requireKnownMode(stream);
}

void EOS4::write(db_ObjectStream& stream) {
  stream.writeInt(1001);
  AbstractEOS::write(stream);
}

// EOS7 ---------------------------------------------------------------------

EOS7::EOS7() : WaterEOS(kEos7, 3, 2, 0) {}

// The third value selects the format: 0 to 1 is an air mass fraction, 10 to 11 a gas saturation
// plus 10. {1e5, 0.1, 10.25, 25} is stored in format 1 with the saturation 0.25 and the
// temperature 25.
bool EOS7::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n != 4 || !allFinite(x, n)) return false;
  if (within(x[2], 0.0, 1.0)) {
    store(set, 0, {{1, x[0]}, {4, x[1]}, {5, x[2]}, {2, x[3]}});
  } else if (within(x[2], 10.0, 11.0)) {
    store(set, 1, {{1, x[0]}, {4, x[1]}, {3, x[2] - 10.0}, {2, x[3]}});
  } else {
    return false;
  }
  return true;
}

// Restores the 10 that setState took off, at position 3 and in format 1 alone; in format 0 that
// position holds a mass fraction.
bool EOS7::encodingOf(AttributeSet* set, int i, double& offset, double&) {
  if (i != 3 || getVarFormat(set) != 1) return false;
  offset = 10.0;
  return true;
}

// Tag 1003 leads the form that write produces, with the brine option ahead of the base body. A
// number up to 1000 is the mode of an untagged body.
void EOS7::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  if (tag == 1003) {
    stream.readInt(brineProps_);
    readBaseBody(stream);
  } else if (tag <= 1000) {
    readDiffusionFlag(stream, *this, tag, 4);
  } else {
    int32_t mode = 0;
    stream.readInt(mode);
    readDiffusionFlag(stream, *this, mode, 4);
    // A body tagged 1001 holds no brine option, so brineProps_ keeps its value; reading one there
    // would put the table out of step.
    if (tag > 1001) stream.readInt(brineProps_);
    readTable(stream);
  }
  requireKnownMode(stream);
}

void EOS7::write(db_ObjectStream& stream) {
  stream.writeInt(1003);
  stream.writeInt(brineProps_);
  AbstractEOS::write(stream);
}

std::ostream& EOS7::writeSELEC(VandrileDoc* doc, std::ostream& out) {
  // Fetched before any output, so a missing document or parameter set throws while the stream is
  // still untouched.
  AttributeSet* g = recordParameters(doc, "SELEC");
  out << kSelecHeader;
  endLine(out);
  writeInt5(out, 2);
  endLine(out);
  // An option outside 0 to 2 ends the block with one blank line. The known options go on to two
  // data lines and a closing blank one, and a data line without values stays blank to hold its
  // place.
  if (brineProps_ < 0 || brineProps_ > 2) return endLine(out);
  if (brineProps_ == 1) writeToughReal(out, -1.0);
  if (brineProps_ == 2) {
    writeToughReal(out, ToughConstants::getP0(g));
    writeToughReal(out, ToughConstants::getT0(g));
    writeToughReal(out, ToughConstants::getBDENS(g));
  }
  endLine(out);
  if (brineProps_ == 2) {
    writeToughReal(out, ToughConstants::getV1(g));
    writeToughReal(out, ToughConstants::getV2(g));
    writeToughReal(out, ToughConstants::getV3(g));
  }
  endLine(out);
  return endLine(out);
}

// EOS7R --------------------------------------------------------------------

EOS7R::EOS7R() : WaterEOS(kEos7R, 5, 2, 0) {}

// Five values mean a state without air, six a state with it. With six, the fifth value is an air
// mass fraction from 0 to 1 or a gas saturation plus 10, and other values are refused.
bool EOS7R::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if ((n != 5 && n != 6) || !allFinite(x, n)) return false;
  // The fifth value is the temperature here and has no range check: 10.5 means a temperature of
  // 10.5, not a shifted saturation.
  if (n == 5) {
    store(set, 0, {{1, x[0]}, {4, x[1]}, {5, x[2]}, {6, x[3]}, {2, x[4]}});
  } else if (within(x[4], 0.0, 1.0)) {
    store(set, 0, {{1, x[0]}, {4, x[1]}, {5, x[2]}, {6, x[3]}, {7, x[4]}, {2, x[5]}});
  } else if (within(x[4], 10.0, 11.0)) {
    store(set, 1, {{1, x[0]}, {4, x[1]}, {5, x[2]}, {6, x[3]}, {3, x[4] - 10.0}, {2, x[5]}});
  } else {
    return false;
  }
  return true;
}

// Without air, position 5 holds the temperature whatever the format says. The test for a positive
// index keeps an unknown format at -1.
int EOS7R::stateVarIndex(AttributeSet* set, int i) {
  const int index = formatIndex(getVarFormat(set), i);
  if (i == 5 && index > 0 && getNK() != 5) return 2;
  return index;
}

// The last condition leaves out the modes without air, where position 5 is the temperature and
// must not be shifted by 10.
bool EOS7R::encodingOf(AttributeSet* set, int i, double& offset, double&) {
  if (i != 5 || getVarFormat(set) != 1 || stateVarIndex(set, i) != 3) return false;
  offset = 10.0;
  return true;
}

void EOS7R::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  if (tag == 1002) {
    readBaseBody(stream);
  } else if (tag == 1001) {
    int32_t mode = 0;
    stream.readInt(mode);
    // A set flag moves the mode into the second half of the table: mode 2 becomes 6, where the
    // third count is 8 instead of 6.
    readDiffusionFlag(stream, *this, mode, 4);
    readTable(stream);
  } else {
    readDiffusionFlag(stream, *this, tag, 4);
  }
  requireKnownMode(stream);
}

void EOS7R::write(db_ObjectStream& stream) {
  stream.writeInt(1002);
  AbstractEOS::write(stream);
}

std::ostream& EOS7R::writeSELEC(VandrileDoc* doc, std::ostream& out) {
  AttributeSet* g = recordParameters(doc, "SELEC");
  const bool diffusion = getMolDiffusion();
  out << kSelecHeader;
  endLine(out);
  writeInt5(out, 6);
  endLine(out);
  writeToughReal(out, ToughConstants::getP0(g));
  writeToughReal(out, ToughConstants::getT0(g));
  writeToughReal(out, ToughConstants::getBDENS(g));
  endLine(out);
  writeToughReal(out, ToughConstants::getV1(g));
  writeToughReal(out, ToughConstants::getV2(g));
  writeToughReal(out, ToughConstants::getV3(g));
  endLine(out);
  endLine(out);
  // With molecular diffusion on, this line stays blank; otherwise it carries six explicit zeros.
  if (!diffusion)
    for (int k = 0; k < 6; ++k) writeToughReal(out, 0.0);
  endLine(out);
  // The three arrays share one index, so entry k of each belongs to the same radionuclide. The
  // first two pairs of getters number the nuclides 3 and 4, the last pair 1 and 2.
  const double halfLives[] = {ToughConstants::getXHALF3(g), ToughConstants::getXHALF4(g)};
  const double weights[] = {ToughConstants::getXMW3(g), ToughConstants::getXMW4(g)};
  const double henry[] = {ToughConstants::getHCRN1(g), ToughConstants::getHCRN2(g)};
  for (int k = 0; k < 2; ++k) {
    writeToughReal(out, halfLives[k]);
    writeToughReal(out, weights[k]);
    if (diffusion) {
      // Twenty blanks take the place of the two zeros in the other branch, so the values that
      // follow keep their columns.
      out << std::string(20, ' ');
    } else {
      writeToughReal(out, 0.0);
      writeToughReal(out, 0.0);
    }
    out << std::string(20, ' ');
    writeToughReal(out, henry[k]);
    endLine(out);
  }
  return endLine(out);
}

// EOS9 ---------------------------------------------------------------------

EOS9::EOS9() : WaterEOS(kEos9, 1, 1, 0) {
  // The unique_ptr owns the set while it is being filled, so a failure on the way frees it. The
  // raw member takes over at the end, and the destructor deletes it.
  auto refco = std::make_unique<AttributeSet>();
  refco->beginMod();
  // The values go to the first five keys. The last two properties get none and are left to
  // setWaterProperty.
  const double initial[] = {101300.0, 15.0, 1000.0, 0.001, 0.0};
  for (int index = 0; index < 5; ++index)
    refco->addDouble(util_String(kWaterPropertyKeys[index]), initial[index]);
  ToughConstants::setMATNAME(refco.get(), util_String("REFCO"));
  refco->endMod();
  refco_ = refco.release();
}

EOS9::~EOS9() {
  // Pointers to the set end with the module, and likewise when readRefco replaces it.
  delete refco_;
}

// One number carries its own meaning: above 101300 it is a pressure, strictly between 0 and 1 a
// water saturation, and below 0 a capillary pressure stored with its sign turned, so -5000 is kept
// as 5000. Zero and the values from 1 to 101300 are refused.
bool EOS9::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n != 1 || !allFinite(x, n)) return false;
  if (x[0] > 101300.0)
    store(set, 0, {{1, x[0]}});
  else if (x[0] > 0.0 && x[0] < 1.0)
    store(set, 1, {{2, x[0]}});
  else if (x[0] < 0.0)
    store(set, 2, {{3, -x[0]}});
  else
    return false;
  return true;
}

int EOS9::stateVarIndex(AttributeSet* set, int i) {
  const int format = getVarFormat(set);
  if (format < 0 || format > 2 || i < 1) return -1;
  // Formats 0, 1 and 2 stand for variables 1, 2 and 3; the position plays no part once it is at
  // least 1.
  return format + 1;
}

// Turns the sign of a capillary pressure back: the stored 5000 is answered as -5000, which
// setState would accept again.
bool EOS9::encodingOf(AttributeSet* set, int, double&, double& multiplier) {
  if (getVarFormat(set) != 2) return false;
  multiplier = -1.0;
  return true;
}

double EOS9::getWaterProperty(int index) const {
  if (index < 0 || index >= kNumWaterProperties) return 0.0;
  return paramstore::get<paramstore::Kind::Double>(refco_, kWaterPropertyKeys[index]);
}

bool EOS9::isDefinedWaterProperty(int index) const {
  if (index < 0 || index >= kNumWaterProperties) return false;
  return refco_->isDefined(kWaterPropertyKeys[index]);
}

void EOS9::removeWaterProperty(int index) {
  if (index < 0 || index >= kNumWaterProperties) return;
  refco_->removeAttribute(kWaterPropertyKeys[index]);
}

void EOS9::setWaterProperty(int index, double value) {
  if (index < 0 || index >= kNumWaterProperties) return;
  refco_->addDouble(util_String(kWaterPropertyKeys[index]), value);
}

void EOS9::readRefco(db_ObjectStream& stream) {
  // The module owns its reference set: the stream refuses a file that hands
  // it to another owner as well.
  AttributeSet* refco = nullptr;
  // Read into a local first, so that a failing read leaves the module with the set it had.
  stream.readOwningRefAs(refco);
  if (refco == nullptr) stream.damaged("an EOS9 module holds no reference set");
  delete refco_;
  refco_ = refco;
}

// The place of the reference set depends on the tag: ahead of the base body under 1002, after the
// table under 1001. After any other tag nothing more is read.
void EOS9::read(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  if (tag == 1002) {
    readRefco(stream);
    readBaseBody(stream);
  } else if (tag == 1001) {
    int32_t mode = 0;
    stream.readInt(mode);
    setMode(mode);
    readTable(stream);
    readRefco(stream);
  }
  requireKnownMode(stream);
}

void EOS9::write(db_ObjectStream& stream) {
  stream.writeInt(1002);
  // The reference set goes ahead of the base body, where the 1002 branch of read expects it.
  stream.writeRef(refco_);
  AbstractEOS::write(stream);
}

void registerWaterModuleCreators() {
  registerCreator<EOS1>(EOS1::kClassKey);
  registerCreator<EOS2>(EOS2::kClassKey);
  registerCreator<EOS3>(EOS3::kClassKey);
  registerCreator<EOS4>(EOS4::kClassKey);
  // EOS5 needs its own entry although it runs EOS3's code, because its key differs and its
  // constructor installs its own layout.
  registerCreator<EOS5>(EOS5::kClassKey);
  registerCreator<EOS7>(EOS7::kClassKey);
  registerCreator<EOS7R>(EOS7R::kClassKey);
  registerCreator<EOS9>(EOS9::kClassKey);
}
