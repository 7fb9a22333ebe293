/*
 * Extends the table-driven water module with what a single VOC needs: keyed chemical properties,
 * implied saturations, a short import form and the CHEMP record. Values live in the AttributeSet
 * passed in, under the keys of kProperties, and this code adds no fields of its own. WaterEOS does
 * the general work; the overrides here handle their special cases first and then delegate.
 * writeCHEMP reads the same prefixed keys back from the model's global set.
 */
#include "modules/T2voc.h"

#include <stdexcept>
#include <string>

#include "modules/ModuleRecords.h"
#include "modules/ValueEncoding.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"
#include "values/ValueKinds.h"

namespace {

using paramstore::Kind;

}  // namespace

// Indexed directly by Property, so the rows must stay in enum order: a row out of place would give
// one property another's key and default.
const T2VOC::PropertyRow T2VOC::kProperties[kNumProperties] = {
    {"TOUGH_T2VOC_HENRY", 0.0},      {"TOUGH_T2VOC_NAME", 0.0},       {"TOUGH_T2VOC_TCRIT", 508.1},
    {"TOUGH_T2VOC_PCRIT", 47.0},     {"TOUGH_T2VOC_ZCRIT", 0.232},    {"TOUGH_T2VOC_OMEGA", 0.304},
    {"TOUGH_T2VOC_DIPOLM", 2.9},     {"TOUGH_T2VOC_TBOIL", 329.2},    {"TOUGH_T2VOC_VPA", -7.45514},
    {"TOUGH_T2VOC_VPB", 1.202},      {"TOUGH_T2VOC_VPC", -2.43926},   {"TOUGH_T2VOC_VPD", -3.3559},
    {"TOUGH_T2VOC_AMO", 58.08},      {"TOUGH_T2VOC_CPA", 6.301},      {"TOUGH_T2VOC_CPB", 0.2606},
    {"TOUGH_T2VOC_CPC", -0.0001253}, {"TOUGH_T2VOC_CPD", 2.038e-08},  {"TOUGH_T2VOC_RHOREF", 790.0},
    {"TOUGH_T2VOC_TDENRF", 293.0},   {"TOUGH_T2VOC_DIFV0", 9.81e-06}, {"TOUGH_T2VOC_TDIFRF", 293.0},
    {"TOUGH_T2VOC_TEXPO", 1.95},     {"TOUGH_T2VOC_VLOA", 0.0},       {"TOUGH_T2VOC_VLOB", 0.0},
    {"TOUGH_T2VOC_VLOC", 0.32},      {"TOUGH_T2VOC_VLOD", 298.1},     {"TOUGH_T2VOC_VOLCRT", 209.0},
    {"TOUGH_T2VOC_SOLA", 0.0},       {"TOUGH_T2VOC_SOLB", 0.0},       {"TOUGH_T2VOC_SOLC", 0.0},
    {"TOUGH_T2VOC_SOLD", 0.0},       {"TOUGH_T2VOC_OCK", 0.0},        {"TOUGH_T2VOC_FOX", 0.001},
    {"TOUGH_T2VOC_ALAM", 0.0},
};

// Guards the table index and keeps NAME, whose value is a string, from being read or written as a
// double.
const char* T2VOC::numericKey(Property p) {
  if (p < HENRY || p >= kNumProperties || p == NAME)
    throw std::invalid_argument("T2VOC has no numeric property " + std::to_string(p));
  return kProperties[p].key;
}

double T2VOC::getProperty(AttributeSet* set, Property p) {
  return paramstore::get<Kind::Double>(set, numericKey(p));
}

void T2VOC::setProperty(AttributeSet* set, Property p, double value) {
  paramstore::set<Kind::Double>(set, numericKey(p), value);
}

util_String T2VOC::getVOCName(AttributeSet* set) {
  return paramstore::get<Kind::String>(set, kProperties[NAME].key);
}

void T2VOC::setVOCName(AttributeSet* set, const util_String& name) {
  paramstore::set<Kind::String>(set, kProperties[NAME].key, name);
}

// Starts at TCRIT, index 2, because initAllVars handles HENRY and NAME itself.
void T2VOC::initVOCProperties(AttributeSet* set) {
  paramstore::requireSet(set).beginMod();
  try {
    for (int p = TCRIT; p < kNumProperties; ++p)
      paramstore::init<Kind::Double>(set, kProperties[p].key, kProperties[p].initial);
  } catch (...) {
    // beginMod needs its endMod on the failing path too, before the exception goes on.
    set->endMod();
    throw;
  }
  set->endMod();
}

void T2VOC::initAllVars(AttributeSet* set) {
  paramstore::requireSet(set).beginMod();
  try {
    WaterEOS::initAllVars(set);
    paramstore::init<Kind::Double>(set, kProperties[HENRY].key, kProperties[HENRY].initial);
    paramstore::init<Kind::String>(set, kProperties[NAME].key, util_String(kDefaultName));
    // Opens a second modification bracket inside this one, so the brackets must nest.
    initVOCProperties(set);
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

bool T2VOC::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n == 3 && getNK() == 2) {
    // Three values {1e5, 0.5, 25} become {1e5, 0.5, 0.0, 25}: the temperature moves to the last
    // place, where the four-value form has it.
    const double padded[4] = {x[0], x[1], 0.0, x[2]};
    return WaterEOS::setState(set, padded, 4);
  }
  // Without air the simulator has three primary variables, X3 the
  // temperature: four values name a slot the mode does not have, and what
  // they would store could not be read back as given.
  if (n != 4 || getNK() == 2) return false;
  return WaterEOS::setState(set, x, n);
}

Value* T2VOC::getLogicalVar(AttributeSet* set, int i) {
  const int format = getVarFormat(set);
  if (format == 0 && i == 4) return new ValueConst(1.0);
  if ((format == 0 || format == 1) && i == 3) return new ValueConst(0.0);
  // Format 2 stores water but not gas, so gas is derived: water 0.3 gives gas 0.7. Without a water
  // value there is nothing to derive from, and the answer is null.
  if (format == 2 && i == 3) {
    Value* water = WaterEOS::getLogicalVar(set, 4);
    return water != nullptr ? encodeValue(*water, -1.0, -1.0) : nullptr;
  }
  return WaterEOS::getLogicalVar(set, i);
}

std::ostream& T2VOC::writeCHEMP(VandrileDoc* doc, std::ostream& out) {
  const moduletable::ModuleParams params(moduletable::recordParameters(doc, "CHEMP"),
                                         kPropertyPrefix);
  moduletable::StreamRecord record(out);
  record.writer().write(moduletable::kChempHeader, params);
  for (const records::Record& line : moduletable::kChempProperties)
    record.writer().write(line, params);
  return record.finish();
}
