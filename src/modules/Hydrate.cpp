/*
 * Implements the gas hydrate module: the mode selects the counts and one of two format tables, and
 * mode and format together decide which logical variables the primary variables X1, X2, ... stand
 * for. setState and stateVarIndex both take that mapping from getStateVarIdsForMode, so imports
 * and lookups agree. Parameters live in the attribute set handed in, under keys found by number,
 * while the diffusion option is a member of the module and is stored with it. writeHYDRATE reads
 * both; without the defaults of initAllVars in the model's global set, absent parameters are
 * written as zeros and an empty gas name.
 */
#include "modules/Hydrate.h"

#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "modules/ModuleRecords.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "valuebase/PolyFunc.h"
#include "values/ValueKinds.h"

namespace {

using paramstore::Kind;

struct HydrateMode {
  int mode;
  int nk;
  int neq;
  int nph;
  int stateVars;
};
// Mode 13 is 1 + 4 + 8, equilibrium with an inhibitor. Against mode 5 the inhibitor adds one to
// nk, neq and stateVars: 2, 3, 3 become 3, 4, 4. stateVars must stay within kMaxStateVars, the
// size of the id buffers in setState and stateVarIndex.
constexpr HydrateMode kHydrateModes[] = {
    {5, 2, 3, 4, 3},
    {6, 3, 4, 4, 4},
    {13, 3, 4, 4, 4},
    {14, 4, 5, 4, 5},
};

// Matches the whole mode number, not its bits, so mode 7 has no row. The callers turn the null
// into a count of 0.
const HydrateMode* hydrateCounts(int mode) {
  for (const HydrateMode& counts : kHydrateModes)
    if (counts.mode == mode) return &counts;
  return nullptr;
}

struct HydrateVar {
  const char* name;
  double initial;
};
// The position plus one is the logical variable's number, which the format tables below use.
// Reordering the rows would change what those tables mean; adding one also needs getNumLogicalVars
// changed.
constexpr HydrateVar kHydrateVars[] = {
    {"Pressure (Pa)", 101300.0},
    {"Gas Pressure (Pa)", 101300.0},
    {"Temperature (C)", 25.0},
    {"Mass Fraction of CH4 Dissolved in the Aqueous Phase", 0.0},
    {"Mass Fraction of CH4 Dissolved in the Gas Phase", 0.0},
    {"Liquid Saturation", 0.0},
    {"Gas Saturation", 0.0},
    {"Hydrate Saturation", 0.0},
    {"Ice Saturation", 0.0},
    {"Mass Fraction of Inhibitor in the Aqueous Phase", 0.0},
};

// The logical variables of X1, X2, ... by variable format, before the
// inhibitor is inserted.
constexpr int kEquilibriumFormats[][3] = {
    {2, 5, 3}, {1, 4, 3}, {2, 6, 3}, {2, 9, 3}, {1, 6, 3}, {1, 9, 3},
    {7, 6, 3}, {2, 6, 7}, {1, 6, 3}, {7, 9, 3}, {7, 6, 9},
};
// Formats 6 and 7 have the same variables here, as formats 4 and 8 do in the equilibrium table, so
// the primary variables alone cannot tell the format.
constexpr int kKineticFormats[][4] = {
    {2, 5, 8, 3}, {1, 4, 8, 3}, {2, 6, 8, 3}, {2, 7, 8, 3}, {1, 6, 4, 3}, {1, 9, 8, 3},
    {2, 6, 7, 3}, {2, 6, 7, 3}, {1, 9, 6, 3}, {2, 7, 9, 3}, {2, 6, 7, 9},
};
// Both format tables must have this many rows, since the one bound check in getStateVarIdsForMode
// serves both.
constexpr int kNumFormats = 11;
constexpr int kInhibitorVar = 10;

// The keys by parameter number; null for a number without a parameter.
constexpr const char* kParamKeys[] = {
    "TOUGH_HYDRATE_TCRIT",
    nullptr,
    "TOUGH_HYDRATE_NCOM",
    "TOUGH_HYDRATE_NAMEG",
    "TOUGH_HYDRATE_HYDRN",
    "TOUGH_HYDRATE_MOLF",
    nullptr,
    "TOUGH_HYDRATE_ATHC",
    nullptr,
    "TOUGH_HYDRATE_BSPH",
    nullptr,
    "TOUGH_HYDRATE_DRHO",
    "TOUGH_HYDRATE_TMAXOFF",
    "TOUGH_HYDRATE_CMAXOFF",
    "TOUGH_HYDRATE_MWINHIB",
    "TOUGH_HYDRATE_DINHIB",
    "TOUGH_HYDRATE_HINHSOL",
    "TOUGH_HYDRATE_DIFCOINH",
    "TOUGH_HYDRATE_FEQOPTION",
    nullptr,
    "TOUGH_HYDRATE_ACTIVEN",
    "TOUGH_HYDRATE_INRATEK",
    "TOUGH_HYDRATE_AREAFACTOR",
    "TOUGH_HYDRATE_DIFF0",
    "TOUGH_HYDRATE_FOR",
};

}  // namespace

HYDRATE::HYDRATE() : AbstractEOS(4, 4, 5) {}

// The range is tested before the table is read, and a gap in the numbering fails like a number
// outside it: 7 gives the ATHC key, while 1 and 25 throw.
const char* HYDRATE::paramKey(int n) {
  if (n < 0 || n >= static_cast<int>(std::size(kParamKeys)) ||
      kParamKeys[static_cast<size_t>(n)] == nullptr)
    throw std::out_of_range("HYDRATE has no parameter number " + std::to_string(n));
  return kParamKeys[static_cast<size_t>(n)];
}

double HYDRATE::getDoubleParam(AttributeSet* set, int n) {
  return paramstore::get<Kind::Double>(set, paramKey(n));
}

int HYDRATE::getIntParam(AttributeSet* set, int n) {
  return paramstore::get<Kind::Int>(set, paramKey(n));
}

// The cast gives null both for an absent key and for an attribute of another type, so callers must
// be ready for null.
PolyFunc* HYDRATE::getPolyFuncParam(AttributeSet* set, int n) {
  const char* key = paramKey(n);
  auto* held = dynamic_cast<const Attr<PolyFunc*>*>(paramstore::requireSet(set).getAttribute(key));
  return held != nullptr ? held->value() : nullptr;
}

util_String HYDRATE::getStringParam(AttributeSet* set, int n) {
  return paramstore::get<Kind::String>(set, paramKey(n));
}

void HYDRATE::setDoubleParam(AttributeSet* set, int n, double value) {
  paramstore::set<Kind::Double>(set, paramKey(n), value);
}

void HYDRATE::setIntParam(AttributeSet* set, int n, int value) {
  paramstore::set<Kind::Int>(set, paramKey(n), value);
}

void HYDRATE::setPolyFuncParam(AttributeSet* set, int n, PolyFunc* value) {
  const char* key = paramKey(n);
  // The polynomial the entry already owns stays the set's own.
  auto* held = dynamic_cast<const Attr<PolyFunc*>*>(paramstore::requireSet(set).buffer().find(key));
  // Storing the same pointer again through a non-owning attribute would replace the owning one,
  // and the polynomial would be freed while the set still refers to it.
  if (held != nullptr && held->owns() && held->value() == value) return;
  auto* attribute = new Attr<PolyFunc*>(util_String(key), value);
  paramstore::requireSet(set).addAttribute(attribute);
  attribute->release();
}

// The key is resolved before value.release(), so a bad parameter number throws while the
// unique_ptr still owns the polynomial.
void HYDRATE::givePolyFuncParam(AttributeSet* set, int n, std::unique_ptr<PolyFunc> value) {
  const char* key = paramKey(n);
  auto* attribute = Attr<PolyFunc*>::owning(util_String(key), value.release());
  // Drops this function's own reference on return and also when addAttribute throws.
  struct Release {
    Attribute* attribute;
    ~Release() { attribute->release(); }
  } release{attribute};
  paramstore::requireSet(set).addAttribute(attribute);
}

void HYDRATE::setStringParam(AttributeSet* set, int n, const util_String& value) {
  paramstore::set<Kind::String>(set, paramKey(n), value);
}

int HYDRATE::getNumStateVarsForMode(int mode) {
  const HydrateMode* counts = hydrateCounts(mode);
  return counts != nullptr ? counts->stateVars : 0;
}

int HYDRATE::getNK() {
  const HydrateMode* counts = hydrateCounts(getMode());
  return counts != nullptr ? counts->nk : 0;
}

int HYDRATE::getNEQ() {
  const HydrateMode* counts = hydrateCounts(getMode());
  return counts != nullptr ? counts->neq : 0;
}

int HYDRATE::getNPH() {
  const HydrateMode* counts = hydrateCounts(getMode());
  return counts != nullptr ? counts->nph : 0;
}

util_String HYDRATE::getModeName() {
  return util_String((getMode() & kEquilibrium) != 0 ? "HYDRATE-EQUILIBRIUM" : "HYDRATE-KINETIC");
}

util_String HYDRATE::getLogicalVarName(int i) {
  if (i < 1 || i > getNumLogicalVars()) return util_String();
  return util_String(kHydrateVars[static_cast<size_t>(i - 1)].name);
}

// Component 3 depends on the mode: mode 13 has Water, CH4, Inhibitor, while mode 14 has Water,
// CH4, Hydrate, Inhibitor.
util_String HYDRATE::getComponentName(int i) {
  switch (i) {
    case 1:
      return util_String("Water");
    case 2:
      return util_String("CH4");
    case 3:
      return util_String((getMode() & kHydrateComponent) != 0 ? "Hydrate" : "Inhibitor");
    case 4:
      return util_String("Inhibitor");
    default:
      return util_String();
  }
}

// The caller's array needs room for the 3 or 4 ids of the table row plus one with an inhibitor. A
// format outside 0 to 10 leaves the -1 entries in place of the row.
void HYDRATE::getStateVarIdsForMode(int* ids, int mode, int format) {
  const int cleared = getNumStateVarsForMode(mode);
  for (int k = 0; k < cleared; ++k) ids[k] = -1;
  const bool equilibrium = (mode & kEquilibrium) != 0;
  const int written = equilibrium ? 3 : 4;
  if (format >= 0 && format < kNumFormats) {
    const int* row = equilibrium ? kEquilibriumFormats[format] : kKineticFormats[format];
    for (int k = 0; k < written; ++k) ids[k] = row[k];
  }
  // Moves the last variable up one place and puts the inhibitor in the gap. Mode 13 with format 0
  // turns 2, 5, 3 into 2, 5, 10, 3. The last one is not always the temperature: format 7 gives 2,
  // 6, 10, 7.
  if ((mode & kInhibitor) != 0) {
    ids[written] = ids[written - 1];
    ids[written - 1] = kInhibitorVar;
  }
}

int HYDRATE::stateVarIndex(AttributeSet* set, int i) {
  if (i < 1 || i > getNumStateVars()) return -1;
  int ids[kMaxStateVars];
  getStateVarIdsForMode(ids, getMode(), getVarFormat(set));
  return ids[i - 1];
}

bool HYDRATE::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n != getNumStateVars()) return false;
  int ids[kMaxStateVars];
  getStateVarIdsForMode(ids, getMode(), getVarFormat(set));
  // The values are stored as one modification; endMod has to run on the exception path too, or the
  // set would stay inside it.
  set->beginMod();
  try {
    for (int i = 0; i < n && ids[i] >= 0; ++i)
      giveLogicalVar(set, ids[i], std::make_unique<ValueConst>(x[i]));
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
  return true;
}

void HYDRATE::initAllVars(AttributeSet* set) {
  paramstore::requireSet(set).beginMod();
  try {
    setVarFormat(set, 0);
    for (int i = 1; i <= getNumLogicalVars(); ++i)
      initLogicalVar(set, i, kHydrateVars[static_cast<size_t>(i - 1)].initial);
    // Each polynomial is a new object owned by the set, with its default in coefficient 0. Unlike
    // the logical variables, the parameters are overwritten even where the set already has them.
    // DIFF0 and FOR get no default here.
    const std::pair<Param, double> polynomials[] = {{ATHC, 0.45}, {BSPH, 2100.0}, {DRHO, 920.0}};
    for (auto [n, coefficient] : polynomials) {
      auto poly = std::make_unique<PolyFunc>(1);
      poly->setCoeff(0, coefficient);
      givePolyFuncParam(set, n, std::move(poly));
    }
    diffusionOption_ = 0;
    setDoubleParam(set, TCRIT, 0.0);
    setIntParam(set, NCOM, 1);
    setStringParam(set, NAMEG, util_String("CH4"));
    const std::pair<Param, double> reals[] = {
        {HYDRN, 6.0},      {MOLF, 1.0},      {TMAXOFF, 5.0},     {CMAXOFF, 0.01},
        {MWINHIB, 58.448}, {DINHIB, 2600.0}, {HINHSOL, 66479.0}, {DIFCOINH, 1.3e-9},
    };
    for (auto [n, value] : reals) setDoubleParam(set, n, value);
    setIntParam(set, FEQOPTION, 0);
    setDoubleParam(set, ACTIVEN, 81000.0);
    setDoubleParam(set, INRATEK, 36000.0);
    setDoubleParam(set, AREAFACTOR, 1.0);
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

void HYDRATE::read(db_ObjectStream& stream) {
  readBaseBody(stream);
  // Must follow the base body, in the same order as write, or the stream is read out of step.
  stream.readInt(diffusionOption_);
}

void HYDRATE::write(db_ObjectStream& stream) {
  AbstractEOS::write(stream);
  stream.writeInt(diffusionOption_);
}

std::ostream& HYDRATE::writeHYDRATE(VandrileDoc* doc, std::ostream& out) {
  AttributeSet* g = moduletable::recordParameters(doc, "HYDRATE");
  // Numbers without a width take the stream's own notation and precision,
  // always with the C locale's digits and decimal point.
  std::ostringstream number;
  auto plain = [&](double value) {
    number.str(std::string());
    number.copyfmt(out);
    // copyfmt also copies the width and the locale of the output stream, so both are reset after
    // it, not before.
    number.width(0);
    number.imbue(std::locale::classic());
    number << value;
    return number.str();
  };
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(moduletable::kHydrateHeader.heading);
  w.integer(1, 5);
  w.endLine();
  w.text("'" + std::string(getStringParam(g, NAMEG).c_str()) + "' " +
         plain(getDoubleParam(g, HYDRN)) + " " + plain(getDoubleParam(g, MOLF)));
  w.endLine();
  for (Param n : {ATHC, BSPH, DRHO}) {
    const PolyFunc* poly = getPolyFuncParam(g, n);
    // A missing or empty polynomial is written as one coefficient of 0.0, so each of the three
    // still takes two lines: the count, then the coefficients. The default ATHC gives 1 and then
    // 0.45.
    const int count = poly != nullptr && poly->getSize() > 0 ? poly->getSize() : 1;
    w.integer(count, 0);
    w.endLine();
    for (int k = 0; k < count; ++k)
      w.text(plain(poly != nullptr && poly->getSize() > 0 ? poly->getCoeff(k) : 0.0) + " ");
    w.endLine();
  }
  std::string line;
  for (Param n : {TMAXOFF, CMAXOFF, MWINHIB, DINHIB, HINHSOL})
    line += plain(getDoubleParam(g, n)) + " ";
  // The sixth number is written in any case; with option 0 or 2 it is 0.0, even if DIFCOINH is
  // stored.
  line += plain(diffusionOption_ == 1 ? getDoubleParam(g, DIFCOINH) : 0.0);
  w.text(line);
  w.endLine();
  w.integer(getIntParam(g, FEQOPTION), 0);
  w.endLine();
  const bool equilibrium = (getMode() & kEquilibrium) != 0;
  w.text(equilibrium ? "'EQUIL'" : "'KINET'");
  w.endLine();
  // The kinetic constants have a line of their own, which equilibrium modes leave out altogether.
  if (!equilibrium) {
    w.text(plain(getDoubleParam(g, ACTIVEN)) + " " + plain(getDoubleParam(g, INRATEK)) + " " +
           plain(getDoubleParam(g, AREAFACTOR)));
    w.endLine();
  }
  return record.finish();
}

void registerHydrateCreator() {
  registerCreator<HYDRATE>(HYDRATE::kClassKey);
}
