/*
 * Manages a module whose component list can change while a document is edited, and turns it into
 * state values, a stored body and input records. Two kinds of state work together: the NCG mask,
 * VOC list and flags belong to the module, while the numbers and names live in attribute sets
 * under composed keys. The mask and list fix the length and layout of the array setState takes, so
 * components and the set's format must be chosen before it is called. Accessors compose a key and
 * pass it to paramstore; the record writers read through those accessors or the same keys.
 */
#include "modules/Tmvoc.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "modules/ModuleRecords.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "values/ValueKinds.h"

namespace {

using moduletable::ModuleKey;
using paramstore::Kind;

constexpr const char* kVarFormat = "VarFormat";
constexpr const char* kLogicalKeys[] = {"P", "T", "SG", "SW", "SN"};
constexpr const char* kLogicalNames[] = {"Pressure", "Temperature", "Gas Saturation",
                                         "Water Saturation", "NAPL Saturation"};
constexpr const char* kSelecKeys[] = {"IE1", "IE2", "IE3"};
// The component number of water's diffusion factors, which initAllVars creates.
constexpr int kWaterDiffusionCode = 3;
// A VOC's component number is this plus its position in the list.
constexpr int kFirstVocComponent = 12;

// Both overloads return the key by value; callers use c_str() within the same expression or keep
// the key in a local, since the text lives in the ModuleKey.
ModuleKey tmvocKey(const char* name) {
  return ModuleKey(TMVOC::kPrefix, name);
}

ModuleKey tmvocKey(const char* name, int64_t number) {
  ModuleKey composed(TMVOC::kPrefix, name);
  composed.number(number);
  return composed;
}

// The index into the logical-variable keys; -1 outside 1 to 5.
int logicalIndex(int i) {
  return i >= 1 && i <= 5 ? i - 1 : -1;
}

// Asks about the set itself, not its parents, so a value can be readable through the chain while
// this answers false.
bool ownsKey(AttributeSet* set, const ModuleKey& k) {
  return paramstore::requireSet(set).isDefined(k.c_str());
}

void removeOwn(AttributeSet* set, const ModuleKey& k) {
  paramstore::requireSet(set).removeAttribute(k.c_str());
}

// Turns the 1-based k into a key and throws before the array is indexed: k = 1 gives IE1, while 0
// or 4 raises std::out_of_range.
const char* checkedIE(int k) {
  if (k < 1 || k > 3) throw std::out_of_range("TMVOC has no SELEC integer IE" + std::to_string(k));
  return kSelecKeys[k - 1];
}

// The set-wide bracket of a modification that ends however the body leaves.
template <class F>
void withinMod(AttributeSet* set, F&& body) {
  // requireSet comes before the try block, so a set it rejects is never given an endMod without a
  // beginMod.
  paramstore::requireSet(set).beginMod();
  try {
    body();
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

}  // namespace

// The position is the property index of getProperty and setProperty, and the text is part of the
// stored key. Renaming an entry would leave values already stored under the old key unread.
const char* const TMVOC::kProperties[kNumProperties] = {
    "TCRIT",  "PCRIT", "ZCRIT",  "OMEGA", "DIPOLM", "TBOIL", "VPA",  "VPB",
    "VPC",    "VPD",   "AMO",    "CPA",   "CPB",    "CPC",   "CPD",  "RHOREF",
    "TDENRF", "DIFV0", "TDIFRF", "TEXPO", "VLOA",   "VLOB",  "VLOC", "VLOD",
    "VOLCRT", "SOLA",  "SOLB",   "SOLC",  "SOLD",   "OCK",   "FOX",  "ALAM",
};

// Indexed by NCG number minus kFirstNcg: number 7 is entry 3, CO2.
const char* const TMVOC::kNcgNames[kLastNcg - kFirstNcg + 1] = {
    "AIR", "O2", "N2", "CO2", "CH4", "ETHANE", "ETHYLENE", "ACETYLENE"};

// Counts ---------------------------------------------------------------------

int TMVOC::getNumNCGs() const {
  // One bit stands for one NCG, so mask 9 (bits 0 and 3, AIR and CO2) counts 2. The cast is needed
  // because std::popcount takes unsigned types only.
  return std::popcount(static_cast<uint32_t>(ncgMask_) & 0xfffu);
}

int TMVOC::getNK() {
  // Water counts as 1. With no VOC and no NCG the sum would be 1, and the floor raises it to 2;
  // two VOCs with AIR give 4.
  return std::max(2, 1 + getNumVOCs() + getNumNCGs());
}

int TMVOC::getNEQ() {
  // The extra equation, for energy, is dropped when the module is isothermal: NK 4 gives 5
  // equations, or 4 when isothermal.
  return isothermal_ ? getNK() : getNK() + 1;
}

int TMVOC::getNumStateVars() {
  // The 2 stands for pressure and temperature; water has no fraction of its own. Two VOCs and AIR
  // give 5. Unlike getNK there is no floor, so an empty component list gives 2.
  return getNumVOCs() + getNumNCGs() + 2;
}

util_String TMVOC::getComponentName(int i) {
  return i == 0 ? util_String("COMP_NAME") : util_String();
}

util_String TMVOC::getLogicalVarName(int i) {
  const int k = logicalIndex(i);
  return k < 0 ? util_String() : util_String(kLogicalNames[k]);
}

// Logical variables, format, sources and wells --------------------------------

Value* TMVOC::getLogicalVar(AttributeSet* set, int i) {
  // Ownership of the result depends on the index, so a caller must know whether i lies in 1 to 5
  // before deleting what it gets.
  const int k = logicalIndex(i);
  if (k < 0) return new ValueConst(0.0);
  return paramstore::get<Kind::Value>(set, tmvocKey(kLogicalKeys[k]).c_str());
}

bool TMVOC::isLogicalVarDefined(AttributeSet* set, int i) {
  const int k = logicalIndex(i);
  return k >= 0 && ownsKey(set, tmvocKey(kLogicalKeys[k]));
}

void TMVOC::removeLogicalVar(AttributeSet* set, int i) {
  const int k = logicalIndex(i);
  // The key is removed only when the set itself holds it; an inherited value stays where it is and
  // an undefined variable is left alone.
  if (k >= 0 && ownsKey(set, tmvocKey(kLogicalKeys[k]))) removeOwn(set, tmvocKey(kLogicalKeys[k]));
}

void TMVOC::setLogicalVar(AttributeSet* set, int i, Value* value) {
  const int k = logicalIndex(i);
  if (k >= 0) paramstore::set<Kind::Value>(set, tmvocKey(kLogicalKeys[k]).c_str(), value);
}

// Unlike setLogicalVar, this passes ownership on. For an index outside 1 to 5 nothing is stored,
// and the value is deleted with the parameter.
void TMVOC::giveLogicalVar(AttributeSet* set, int i, std::unique_ptr<Value> value) {
  const int k = logicalIndex(i);
  if (k >= 0)
    paramstore::give<Kind::Value>(set, tmvocKey(kLogicalKeys[k]).c_str(), std::move(value));
}

int TMVOC::getVarFormat(AttributeSet* set) {
  return paramstore::get<Kind::Int>(set, tmvocKey(kVarFormat).c_str());
}

// The format is stored unchecked. It decides how setState reads its array, so changing it later
// does not rearrange values already stored.
void TMVOC::setVarFormat(AttributeSet* set, int format) {
  paramstore::set<Kind::Int>(set, tmvocKey(kVarFormat).c_str(), format);
}

bool TMVOC::isCompBCDefined(AttributeSet* set, int i) {
  return ownsKey(set, tmvocKey("SOURCE", i));
}

void TMVOC::removeCompBC(AttributeSet* set, int i) {
  removeOwn(set, tmvocKey("SOURCE", i));
}

AttributeSet* TMVOC::getCompBCAttr(AttributeSet* set, int i) {
  const ModuleKey k = tmvocKey("SOURCE", i);
  // The check on the set's own key comes first, so a source held only by a parent set is answered
  // with null rather than with the parent's attributes.
  if (!ownsKey(set, k)) return nullptr;
  return paramstore::get<Kind::Set>(set, k.c_str());
}

void TMVOC::setCompBCAttr(AttributeSet* set, int i, AttributeSet* attrs) {
  paramstore::set<Kind::Set>(set, tmvocKey("SOURCE", i).c_str(), attrs);
}

bool TMVOC::isCompWellDefined(AttributeSet* set, int i) {
  return ownsKey(set, tmvocKey("WELL", i));
}

void TMVOC::removeCompWell(AttributeSet* set, int i) {
  removeOwn(set, tmvocKey("WELL", i));
}

AttributeSet* TMVOC::getCompWellAttr(AttributeSet* set, int i) {
  const ModuleKey k = tmvocKey("WELL", i);
  // As for sources, only a well the set itself holds is returned.
  if (!ownsKey(set, k)) return nullptr;
  return paramstore::get<Kind::Set>(set, k.c_str());
}

void TMVOC::setCompWellAttr(AttributeSet* set, int i, AttributeSet* attrs) {
  paramstore::set<Kind::Set>(set, tmvocKey("WELL", i).c_str(), attrs);
}

// VOCs and NCGs --------------------------------------------------------------

int TMVOC::addVOC(AttributeSet* set) {
  paramstore::requireSet(set);
  int id = 0;
  while (std::find(activeIds_.begin(), activeIds_.end(), id) != activeIds_.end()) ++id;
  withinMod(set, [&] {
    activeIds_.push_back(id);
    paramstore::set<Kind::Int>(set, tmvocKey("ACTIVE_ID", id).c_str(), id);
    paramstore::set<Kind::String>(set, tmvocKey("NAME", id).c_str(), util_String("---"));
    setVOCMolFrac(set, id, 0.0);
    // These are written even for a reused id, because removeVOC leaves the diffusion keys behind;
    // without this the new VOC would take over the old one's factors.
    for (int phase = 0; phase < kNumPhases; ++phase) setDiffuseFactorVOC(set, id, phase, 0.0);
    for (const char* property : kProperties)
      paramstore::set<Kind::Double>(set, tmvocKey(property, id).c_str(), 0.0);
  });
  return id;
}

// Erasing closes the gap in the list, so later VOCs move up one position while their ids and keys
// stay. Removing id 0 from {0, 1, 2} changes the component number of id 1 from 13 to 12. The keys
// are removed even when the id is not in the list.
void TMVOC::removeVOC(AttributeSet* set, int id) {
  paramstore::requireSet(set);
  withinMod(set, [&] {
    auto at = std::find(activeIds_.begin(), activeIds_.end(), id);
    if (at != activeIds_.end()) activeIds_.erase(at);
    removeVOCMolFrac(set, id);
    removeOwn(set, tmvocKey("NAME", id));
    removeOwn(set, tmvocKey("ACTIVE_ID", id));
    for (const char* property : kProperties) removeOwn(set, tmvocKey(property, id));
  });
}

int TMVOC::getActiveID(AttributeSet*, int position) const {
  if (position < 0 || position >= getNumActiveVOC())
    throw std::out_of_range("TMVOC has no VOC at position " + std::to_string(position));
  return activeIds_[static_cast<size_t>(position)];
}

// The number follows the list position, not the id: in the list {0, 2, 1} id 2 is component 13.
// Numbers start just above the last NCG number, 11, and hold only until the list changes.
int TMVOC::getVOCCompNum(int id) const {
  auto at = std::find(activeIds_.begin(), activeIds_.end(), id);
  if (at == activeIds_.end()) return -1;
  return kFirstVocComponent + static_cast<int>(at - activeIds_.begin());
}

// NCG n sits at bit n - 4, so number 7 is tested with 8. The set is not used, which lets
// writeNCGAS pass null.
bool TMVOC::getNCGActive(AttributeSet*, int n) const {
  if (n < kFirstNcg || n > kLastNcg) return false;
  return (ncgMask_ & (1 << (n - kFirstNcg))) != 0;
}

// Only the mask changes: from 1 (AIR), switching on 7 gives 9, and switching off 4 then gives 8.
// Fractions stored in sets are kept, but getNumStateVars and the layout setState expects change at
// once.
void TMVOC::setNCGActive(AttributeSet*, int n, bool on) {
  if (n < kFirstNcg || n > kLastNcg) return;
  const int32_t bit = 1 << (n - kFirstNcg);
  ncgMask_ = on ? (ncgMask_ | bit) : (ncgMask_ & ~bit);
}

// Mole fractions and diffusion factors ---------------------------------------

double TMVOC::getNCGMolFrac(AttributeSet* set, int n) {
  return paramstore::get<Kind::Double>(set, tmvocKey("NCGFRAC", n).c_str());
}

void TMVOC::setNCGMolFrac(AttributeSet* set, int n, double value) {
  paramstore::set<Kind::Double>(set, tmvocKey("NCGFRAC", n).c_str(), value);
}

bool TMVOC::isDefinedNCGMolFrac(AttributeSet* set, int n) {
  // Looks at the set itself, while getNCGMolFrac also finds a parent's value; the two can differ
  // for a set that inherits its fraction.
  return ownsKey(set, tmvocKey("NCGFRAC", n));
}

void TMVOC::removeNCGMolFrac(AttributeSet* set, int n) {
  if (isDefinedNCGMolFrac(set, n)) removeOwn(set, tmvocKey("NCGFRAC", n));
}

double TMVOC::getVOCMolFrac(AttributeSet* set, int id) {
  return paramstore::get<Kind::Double>(set, tmvocKey("VOCFRAC", id).c_str());
}

void TMVOC::setVOCMolFrac(AttributeSet* set, int id, double value) {
  paramstore::set<Kind::Double>(set, tmvocKey("VOCFRAC", id).c_str(), value);
}

bool TMVOC::isDefinedVOCMolFrac(AttributeSet* set, int id) {
  return ownsKey(set, tmvocKey("VOCFRAC", id));
}

void TMVOC::removeVOCMolFrac(AttributeSet* set, int id) {
  if (isDefinedVOCMolFrac(set, id)) removeOwn(set, tmvocKey("VOCFRAC", id));
}

double TMVOC::getDiffuseFactorSTD(AttributeSet* set, int component, int phase) {
  // The phase comes before the component in the key: component 3 in phase 0 is read from DIFFU03.
  return paramstore::get<Kind::Double>(set, tmvocKey("DIFFU", phase).number(component).c_str());
}

void TMVOC::setDiffuseFactorSTD(AttributeSet* set, int component, int phase, double value) {
  paramstore::set<Kind::Double>(set, tmvocKey("DIFFU", phase).number(component).c_str(), value);
}

// Tries the current key and then the older one. For NCG 4 in phase 1 these are DIFFNCG1_4 and
// DIFFU140; for VOC 2 in phase 0 they are DIFFVOC0_2 and DIFFU0200.
double TMVOC::diffusionFactor(AttributeSet* set, const char* name, int phase, int64_t number,
                              int64_t oldCode) {
  const ModuleKey current = tmvocKey(name, phase).text("_").number(number);
  // Presence is tested on the attribute, not on the value: get answers 0.0 for an absent key, so a
  // stored 0.0 could not be told from a missing one and would wrongly fall back to the older key.
  if (paramstore::requireSet(set).getAttribute(current.c_str()) != nullptr)
    return paramstore::get<Kind::Double>(set, current.c_str());
  return paramstore::get<Kind::Double>(set, tmvocKey("DIFFU", phase).number(oldCode).c_str());
}

double TMVOC::getDiffuseFactorNCG(AttributeSet* set, int n, int phase) {
  return diffusionFactor(set, "DIFFNCG", phase, n, int64_t{10} * n);
}

void TMVOC::setDiffuseFactorNCG(AttributeSet* set, int n, int phase, double value) {
  // Writes the current form only. Once this key exists in the set, the getter no longer reaches
  // the older key through it.
  paramstore::set<Kind::Double>(set, tmvocKey("DIFFNCG", phase).text("_").number(n).c_str(), value);
}

double TMVOC::getDiffuseFactorVOC(AttributeSet* set, int id, int phase) {
  // The 64-bit factor makes the product 64-bit, so a large id cannot overflow int.
  return diffusionFactor(set, "DIFFVOC", phase, id, int64_t{100} * id);
}

void TMVOC::setDiffuseFactorVOC(AttributeSet* set, int id, int phase, double value) {
  paramstore::set<Kind::Double>(set, tmvocKey("DIFFVOC", phase).text("_").number(id).c_str(),
                                value);
}

// Parameters, names and properties -------------------------------------------

int TMVOC::getIE(AttributeSet* set, int k) {
  return paramstore::get<Kind::Int>(set, tmvocKey(checkedIE(k)).c_str());
}

void TMVOC::setIE(AttributeSet* set, int k, int value) {
  paramstore::set<Kind::Int>(set, tmvocKey(checkedIE(k)).c_str(), value);
}

bool TMVOC::isDefinedIE(AttributeSet* set, int k) {
  return ownsKey(set, tmvocKey(checkedIE(k)));
}

double TMVOC::getAMRES(AttributeSet* set) {
  return paramstore::get<Kind::Double>(set, tmvocKey("AMRES").c_str());
}

void TMVOC::setAMRES(AttributeSet* set, double value) {
  paramstore::set<Kind::Double>(set, tmvocKey("AMRES").c_str(), value);
}

bool TMVOC::isDefinedAMRES(AttributeSet* set) {
  return ownsKey(set, tmvocKey("AMRES"));
}

util_String TMVOC::getVOCName(AttributeSet* set, int id) {
  return paramstore::get<Kind::String>(set, tmvocKey("NAME", id).c_str());
}

void TMVOC::setVOCName(AttributeSet* set, int id, const util_String& name) {
  paramstore::set<Kind::String>(set, tmvocKey("NAME", id).c_str(), name);
}

double TMVOC::getProperty(AttributeSet* set, int property, int id) {
  // Only the property index is checked, since it indexes an array. The id merely becomes part of
  // the key, so an unknown id reads as 0.0.
  if (property < 0 || property >= kNumProperties)
    throw std::out_of_range("TMVOC has no VOC property " + std::to_string(property));
  return paramstore::get<Kind::Double>(set, tmvocKey(kProperties[property], id).c_str());
}

void TMVOC::setProperty(AttributeSet* set, int property, int id, double value) {
  if (property < 0 || property >= kNumProperties)
    throw std::out_of_range("TMVOC has no VOC property " + std::to_string(property));
  paramstore::set<Kind::Double>(set, tmvocKey(kProperties[property], id).c_str(), value);
}

// Defaults and import --------------------------------------------------------

void TMVOC::initAllVars(AttributeSet* set) {
  withinMod(set, [&] {
    paramstore::init<Kind::Int>(set, tmvocKey(kVarFormat).c_str(), 0);
    const std::pair<int, double> defaults[] = {
        {1, 101300.0}, {3, 0.0}, {4, 0.0}, {5, 0.0}, {2, 25.0}};
    for (auto [i, initial] : defaults)
      if (!isLogicalVarDefined(set, i))
        giveLogicalVar(set, i, std::make_unique<ValueConst>(initial));
    if (fresh_) {
      // The component structure is the module's, not the set's: only a new
      // module gets it here. The sets of materials and cells initialised
      // later keep the VOCs and NCGs the document has chosen.
      activeIds_.clear();
      // Bit 0 is AIR. The OR keeps any NCG already selected on the new module before this call.
      ncgMask_ |= 1;
      isothermal_ = false;
      fresh_ = false;
    }
    for (int n = kFirstNcg; n <= kLastNcg; ++n) setNCGMolFrac(set, n, 0.0);
    for (int phase = 0; phase < kNumPhases; ++phase)
      setDiffuseFactorSTD(set, kWaterDiffusionCode, phase, 0.0);
    for (int n = kFirstNcg; n <= kLastNcg; ++n)
      for (int phase = 0; phase < kNumPhases; ++phase) setDiffuseFactorNCG(set, n, phase, 0.0);
    for (const char* ie : kSelecKeys) paramstore::init<Kind::Int>(set, tmvocKey(ie).c_str(), 0);
    paramstore::init<Kind::Double>(set, tmvocKey("AMRES").c_str(), 0.0);
  });
}

bool TMVOC::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  // The length is checked before anything is stored, so a rejected array leaves the set unchanged.
  // The expected length follows the current mask and VOC list.
  if (n != getNumStateVars()) return false;
  const int format = getVarFormat(set);
  const int vocs = getNumVOCs();
  withinMod(set, [&] {
    // The values made here are the set's own: each goes when replaced.
    auto give = [&](int i, double x) { giveLogicalVar(set, i, std::make_unique<ValueConst>(x)); };
    give(1, x[0]);
    // The temperature is last in every format, whatever the number of components.
    give(2, x[n - 1]);
    // Formats 3 and 5 put the water saturation in the place before the temperature, and format 4
    // puts the NAPL saturation there.
    if (format == 3 || format == 5) give(4, x[n - 2]);
    if (format == 4) give(5, x[n - 2]);
    // Format 6 carries two saturations: gas in the first VOC's place and water before the
    // temperature.
    if (format == 6) {
      give(3, x[1]);
      give(4, x[n - 2]);
    }
    // Leaves only the lambda: for an unknown format pressure and temperature are already stored,
    // and setState still answers true.
    if (format < 0 || format > 6) return;
    // In format 6 x[1] is the gas saturation, so the loop skips the first VOC, whose stored
    // fraction stays as it was.
    for (int k = format == 6 ? 1 : 0; k < vocs; ++k)
      setVOCMolFrac(set, activeIds_[static_cast<size_t>(k)], x[1 + k]);
    // In formats 3 to 6 the last selected NCG's place holds a saturation.
    const int limit = format <= 2 ? getNumNCGs() : getNumNCGs() - 1;
    int s = 0;
    // Unselected NCGs take no place in x, so s counts the selected ones in ascending number. With
    // two VOCs, AIR and CO2, n is 6: AIR is x[3] and CO2 is x[4]. In format 3 the limit is 1, so
    // x[4] is taken only as the water saturation.
    for (int number = kFirstNcg; number <= kLastNcg && s < limit; ++number) {
      if (!getNCGActive(set, number)) continue;
      setNCGMolFrac(set, number, x[vocs + 1 + s]);
      ++s;
    }
  });
  return true;
}

// Stored form ----------------------------------------------------------------

void TMVOC::write(db_ObjectStream& stream) {
  stream.writeInt(kVersion);
  stream.writeInt(molDiffusion_ ? 1 : 0);
  stream.writeInt(ncgMask_);
  stream.writeInt(static_cast<int32_t>(activeIds_.size()));
  stream.writeInt(isothermal_ ? 1 : 0);
  stream.writeInt(static_cast<int32_t>(activeIds_.size()));
  for (int32_t id : activeIds_) stream.writeInt(id);
}

void TMVOC::read(db_ObjectStream& stream) {
  int32_t version = 0;
  stream.readInt(version);
  // The module keeps its defaults here, and fresh_ stays true, so the next initAllVars still gives
  // it a component structure.
  if (version < kVersion) return;
  int32_t diffusion = 0;
  int32_t mask = 0;
  int32_t count = 0;
  int32_t isothermal = 0;
  int32_t n = 0;
  stream.readInt(diffusion);
  stream.readInt(mask);
  stream.readInt(count);
  stream.readInt(isothermal);
  stream.readInt(n);
  // The count must be the list: the records and the import index the list
  // by it.
  if (count != n)
    stream.damaged("a TMVOC module counting " + std::to_string(count) + " VOCs with " +
                   std::to_string(n) + " ids");
  // The count is checked before it sizes the vector, since a negative n would become a huge size_t
  // in the cast.
  stream.checkCount(n);
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (int32_t& id : ids) stream.readInt(id);
  // Fields are assigned only after the whole body has been read into locals, so a read that fails
  // with an exception leaves the module as it was.
  molDiffusion_ = diffusion != 0;
  ncgMask_ = mask;
  isothermal_ = isothermal != 0;
  activeIds_ = std::move(ids);
  // The stored structure counts as chosen; otherwise the next initAllVars would clear the VOC list
  // just read.
  fresh_ = false;
}

// Records --------------------------------------------------------------------

std::ostream& TMVOC::writeSELEC(VandrileDoc* doc, std::ostream& out) {
  AttributeSet* g = moduletable::recordParameters(doc, "SELEC");
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.write(moduletable::kSelecHeader, moduletable::ModuleParams(g, kPrefix));
  for (int k = 1; k <= 3; ++k) {
    const int value = getIE(g, k);
    // Only the written number changes: an IE2 of 0 goes out as 1, while the set keeps its 0.
    w.integer(k == 2 && value == 0 ? 1 : value, 5);
  }
  w.endLine();
  // The first endLine closes the line of integers; this one makes the empty line that belongs to
  // the record.
  w.endLine();
  return record.finish();
}

std::ostream& TMVOC::writeNCGAS(VandrileDoc* doc, std::ostream& out) {
  moduletable::recordParameters(doc, "NCGAS");
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(moduletable::kNcgasHeader.heading);
  w.integer(getNumNCGs(), 5);
  w.endLine();
  // Names follow in ascending NCG number, the order in which setState takes the fractions. Mask 9
  // gives a count of 2, then AIR and CO2.
  for (int n = kFirstNcg; n <= kLastNcg; ++n) {
    if (!getNCGActive(nullptr, n)) continue;
    w.leftField(kNcgNames[n - kFirstNcg], 10);
    w.endLine();
  }
  return record.finish();
}

std::ostream& TMVOC::writeCHEMP(VandrileDoc* doc, std::ostream& out) {
  AttributeSet* g = moduletable::recordParameters(doc, "CHEMP");
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(moduletable::kChempHeader.heading);
  w.integer(getNumVOCs(), 5);
  w.endLine();
  for (int32_t id : activeIds_) {
    w.leftField(getVOCName(g, id).c_str(), 20);
    w.endLine();
    // The id completes each key, so one table of property lines serves every VOC here and also
    // T2VOC, whose keys carry no id.
    const moduletable::ModuleParams params(g, kPrefix, id);
    for (const records::Record& line : moduletable::kChempProperties) w.write(line, params);
  }
  return record.finish();
}

// Registers under the same key className answers, which ties the stored class name to this type.
void registerTmvocCreator() {
  registerCreator<TMVOC>(TMVOC::kClassKey);
}
