/*
 * Keeps the numeric parameters of the brine modules as doubles in attribute sets, under keys
 * picked by index, and writes them as SELEC records. ECO2 data reaches ECO2N in steps: reading
 * folds the ECO2 modes, then the ECO2N constructor maps the mode, copies parameters to their new
 * indices and takes over the attached model. Edits that span several entries are bracketed by
 * beginMod and endMod, also when an error passes through.
 */
#include "modules/BrineModules.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/text/Log.h"
#include "modules/ModuleRecords.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"
#include "valuebase/Value.h"

namespace {

// Null marks an index outside the list: parameter then reads 0.0 and setParameter stores nothing,
// so such an index raises no error.
const char* keyOf(std::span<const char* const> keys, int index) {
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return nullptr;
  return keys[static_cast<size_t>(index)];
}

// A whole-number parameter kept as a double, truncated toward zero; a value
// no int64 holds (NaN, or beyond its range) writes as 0 rather than as what
// an out-of-range conversion would give.
int64_t wholeNumber(double value) {
  // Just under 2^63 (about 9.223e18), so the cast is defined for each value let through: 2.9 gives
  // 2, -2.9 gives -2, 1e19 gives 0.
  constexpr double kLimit = 9.2e18;
  if (!std::isfinite(value) || value <= -kLimit || value >= kLimit) return 0;
  return static_cast<int64_t>(value);
}

double param(AttributeSet* g, const char* key) {
  return paramstore::get<paramstore::Kind::Double>(g, key);
}

}  // namespace

double BrineEOS::parameter(std::span<const char* const> keys, AttributeSet* set, int index) {
  const char* key = keyOf(keys, index);
  return key == nullptr ? 0.0 : param(set, key);
}

void BrineEOS::setParameter(std::span<const char* const> keys, AttributeSet* set, int index,
                            double value) {
  if (const char* key = keyOf(keys, index))
    paramstore::set<paramstore::Kind::Double>(set, key, value);
}

// The base defaults go in first, then each key in parameters_ becomes 0.0, replacing a value it
// already held.
void BrineEOS::initAllVars(AttributeSet* set) {
  paramstore::requireSet(set).beginMod();
  try {
    WaterEOS::initAllVars(set);
    for (const char* key : parameters_) paramstore::set<paramstore::Kind::Double>(set, key, 0.0);
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

// Modes 2, 3, 6 and 7 each drop by 2, so 6 becomes 4. The ECO2N constructor maps only 0, 1, 4 and
// 5 and would treat the unfolded ones as unknown.
void ECO2::read(db_ObjectStream& stream) {
  readBody(stream);
  switch (getMode()) {
    case 2:
      setMode(0);
      break;
    case 3:
      setMode(1);
      break;
    case 6:
      setMode(4);
      break;
    case 7:
      setMode(5);
      break;
    default:
      break;
  }
}

ECO2N::ECO2N(ECO2& legacy, AttributeSet* globals) : ECO2N() {
  switch (legacy.getMode()) {
    case 0:
      setMode(0);
      break;
    case 1:
      setMode(1);
      break;
    case 4:
      setMode(2);
      break;
    case 5:
      setMode(3);
      break;
    default:
      logMessage(LogSeverity::warning,
                 "Unknown mode option in legacy EOS.  Using default (NON-ISOTHERMAL).");
      setMode(1);
      break;
  }
  AttributeSet& g = paramstore::requireSet(globals);
  g.beginMod();
  try {
    // Each integer goes to the index with the same place in the SELEC line: EWASG parameter 2 and
    // IE11 both fill columns 51 to 55, and 3 and IE14 both fill 66 to 70.
    setParam(&g, IE11, EWASG::getParam(&g, 2));
    setParam(&g, IE14, EWASG::getParam(&g, 3));
    setParam(&g, IE15, EWASG::getParam(&g, 4));
    setParam(&g, FE1, EWASG::getParam(&g, 6));
    setParam(&g, FE2, EWASG::getParam(&g, 7));
  } catch (...) {
    g.endMod();
    throw;
  }
  g.endMod();
  // This moves the model: the legacy module's link becomes null, so destroying that module does
  // not free it.
  setT2React(legacy.getT2React());
}

// Exchanges the gas and solid entries. A second call would swap them back, so a set must be
// converted only once.
void ECO2N::convertSet(AttributeSet* set) {
  AttributeSet& own = paramstore::requireSet(set);
  const paramstore::IndexedKey gasKey(kVarPrefix, moduletable::kEco2nGas);
  const paramstore::IndexedKey solidKey(kVarPrefix, moduletable::kEco2nSolid);
  const bool format = own.isDefined(kFormatKey);
  const bool gas = own.isDefined(gasKey.c_str());
  const bool solid = own.isDefined(solidKey.c_str());
  if (!format && !gas && !solid) return;
  // The entries are the set's own (isDefined looks at the set alone): they
  // change keys, each held or owned as it was (an owned one that other
  // sets' buffers share as well stays theirs, and the moved one owns a copy).
  own.beginMod();
  // Holds this function's own reference to a new entry and releases it on every way out, errors
  // included.
  struct Moved {
    Attribute* attribute = nullptr;
    ~Moved() {
      if (attribute != nullptr) attribute->release();
    }
  } toSolid, toGas;
  // A variable of another kind than a value (only a damaged file holds one)
  // moves as an empty value, as a lookup of the variable reads it.
  auto moved = [&](const paramstore::IndexedKey& from, const paramstore::IndexedKey& to) {
    Attribute* held = own.buffer().find(from.c_str());
    if (dynamic_cast<Attr<Value*>*>(held) != nullptr) return held->renamed(util_String(to.c_str()));
    return static_cast<Attribute*>(new Attr<Value*>(util_String(to.c_str()), nullptr));
  };
  try {
    // Both new entries are built before either key is touched, since each one's target key is the
    // other's source.
    if (gas) toSolid.attribute = moved(gasKey, solidKey);
    if (solid) toGas.attribute = moved(solidKey, gasKey);
    if (format) {
      const int value = paramstore::get<paramstore::Kind::Int>(set, kFormatKey);
      if (value >= 0 && value <= 3) setVarFormat(set, value);
    }
    // The old keys go before the adds; removing them afterwards would take out the entries just
    // moved.
    own.removeAttribute(gasKey.c_str());
    own.removeAttribute(solidKey.c_str());
    if (toSolid.attribute != nullptr) own.addAttribute(toSolid.attribute);
    if (toGas.attribute != nullptr) own.addAttribute(toGas.attribute);
  } catch (...) {
    own.endMod();
    throw;
  }
  own.endMod();
}

// The records ----------------------------------------------------------------

std::ostream& moduletable::writeEwasgSelec(WaterEOS&, AttributeSet* g, std::ostream& out) {
  auto ie = [g](int index) { return wholeNumber(EWASG::getParam(g, index)); };
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(kSelecHeader.heading);
  w.integer(1, 5);
  // By the widths passed, parameter 1 fills columns 46 to 50 and 2 fills 51 to 55; after ten
  // blanks, 3 starts at column 66.
  w.field({}, 40);
  w.integer(ie(1), 5);
  w.integer(ie(2), 5);
  w.field({}, 10);
  w.integer(ie(3), 5);
  w.integer(ie(4), 5);
  w.integer(ie(5), 5);
  w.endLine();
  w.real(EWASG::getParam(g, 6));
  w.real(EWASG::getParam(g, 7));
  w.endLine();
  return record.finish();
}

std::ostream& moduletable::writeEco2nSelec(WaterEOS&, AttributeSet* g, std::ostream& out) {
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(kSelecHeader.heading);
  w.integer(1, 5);
  // Five blanks more than in writeEwasgSelec, so IE11 starts at column 51.
  w.field({}, 45);
  for (int index : {ECO2N::IE11, ECO2N::IE12, ECO2N::IE13, ECO2N::IE14, ECO2N::IE15})
    w.integer(wholeNumber(ECO2N::getParam(g, index)), 5);
  w.endLine();
  w.real(ECO2N::getParam(g, ECO2N::FE1));
  w.real(ECO2N::getParam(g, ECO2N::FE2));
  w.endLine();
  return record.finish();
}
