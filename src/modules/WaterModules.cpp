/*
 * Runs the water modules from constant rows that are checked at compile time; one class answers
 * counts, names, imports, primary variables and stored bodies by looking into its row. The mode
 * selects the counts, while the variable format kept in the parameter set selects the slots.
 * setState picks a format from the numbers given and stores them decoded; slotOf and getStateVar
 * go the other way through the same slots. Reading picks a body form by the leading tag.
 */
#include "modules/WaterModules.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "doc/VandrileDoc.h"
#include "modules/BrineModules.h"
#include "modules/ModuleRecords.h"
#include "modules/T2voc.h"
#include "modules/ValueEncoding.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "react/T2React.h"
#include "values/ValueKinds.h"

namespace {

using moduletable::ImportCase;
using moduletable::ModeCounts;
using moduletable::OwnField;
using moduletable::Range;
using moduletable::Row;
using moduletable::Slot;
using moduletable::Step;

// Whether every case imports into a format of the table: its tested value is
// one it always has, and each value it takes has a logical variable.
consteval bool importsFit(const Row& row, std::span<const ImportCase> cases,
                          std::span<const moduletable::FormatRow> formats) {
  for (const ImportCase& c : cases) {
    if (c.format < 0 || static_cast<size_t>(c.format) >= formats.size()) return false;
    // A case with count 0 serves any accepted number of values, so slots must exist up to
    // maxValues, while a test may look no further than minValues: with 2 to 3 values, X3 may be
    // absent.
    const int values = c.count != 0 ? c.count : row.maxValues;
    const int tested = c.count != 0 ? c.count : row.minValues;
    if (c.test.x < 0 || c.test.x > tested || c.also.x < 0 || c.also.x > tested) return false;
    const moduletable::FormatRow& slots = formats[static_cast<size_t>(c.format)];
    for (int i = 1; i <= values; ++i)
      if (slots[static_cast<size_t>(row.everyNumber ? 0 : i - 1)].var <= 0) return false;
  }
  return true;
}

// Whether the steps of a body name only fields the row has.
consteval bool stepsFit(const Row& row, std::span<const Step> steps) {
  for (Step step : steps) {
    if (step == Step::Option && row.field != OwnField::BrineOption) return false;
    if (step == Step::Reference && row.field != OwnField::ReferenceSet) return false;
    if (step == Step::Diffusion && row.diffusionStep == 0) return false;
  }
  return true;
}

// What a row must hold for WaterEOS to serve it; checked when the library is
// compiled.
consteval bool sound(const Row& row) {
  if (row.classKey == nullptr || row.diffusionRows < 1 || row.diffusionColumns < 1) return false;
  if (row.minValues < 1 || row.maxValues < row.minValues || row.maxValues > 6) return false;
  if (!importsFit(row, row.imports, row.formats)) return false;
  if (!importsFit(row, row.mop19Imports, row.mop19Formats.empty() ? row.formats : row.mop19Formats))
    return false;
  // A written body holds the base body and the module's own fields only.
  for (Step step : row.written)
    if (step != Step::End && step != Step::Base && step != Step::Option && step != Step::Reference)
      return false;
  if (!stepsFit(row, row.written)) return false;
  for (const moduletable::BodyForm& form : row.bodies)
    if (form.low > form.high || !stepsFit(row, form.steps)) return false;
  // Keys without a set would make the property methods use a null reference_, so a row has both or
  // neither.
  return (row.field == OwnField::ReferenceSet) == !row.reference.empty();
}

// Every row of the table, once: its data is checked when compiled and its
// class's creator registered at start-up.
template <const Row&... Rows>
struct RowList {
  static_assert((sound(Rows) && ...));
  static void registerCreators() { (registerCreator<WaterModule<Rows>>(Rows.classKey), ...); }
};
using WaterRows =
    RowList<moduletable::kEos1, moduletable::kEos2, moduletable::kEos3, moduletable::kEos4,
            moduletable::kEos5, moduletable::kEos7, moduletable::kEos7R, moduletable::kEos9>;
// T2VOC and the brine modules are classes of their own over their rows.
static_assert(sound(moduletable::kT2voc));
static_assert(sound(moduletable::kEwasg) && sound(moduletable::kEco2) &&
              sound(moduletable::kEco2n));

// A case whose tests are always() would accept a NaN or an infinity, so setState screens the
// values here first.
bool allFinite(const double* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

bool holds(const Range& test, const double* x) {
  // This return must come first: with x 0 the index below would be -1.
  if (test.x == 0) return true;
  const double v = x[test.x - 1];
  const bool aboveLow = test.lowOpen ? v > test.low : v >= test.low;
  const bool belowHigh = test.highOpen ? v < test.high : v <= test.high;
  return aboveLow && belowHigh;
}

// The mode raised by a diffusion flag. A mode read from a file may be any
// int: the sum wraps instead of overflowing, and the read then refuses the
// mode as unknown.
int32_t raised(int32_t mode, int step) {
  return static_cast<int32_t>(static_cast<uint32_t>(mode) + static_cast<uint32_t>(step));
}

}  // namespace

WaterEOS::WaterEOS(const Row& row)
    : AbstractEOS(row.diffusionRows, row.diffusionColumns, row.initialMode), row_(&row) {
  if (row.field != OwnField::ReferenceSet) return;
  // The unique_ptr frees the set if a call below throws, which the destructor of a half-built
  // module would not do.
  auto reference = std::make_unique<AttributeSet>();
  reference->beginMod();
  for (const moduletable::ReferenceProperty& property : row.reference)
    if (property.given) reference->addDouble(util_String(property.key), property.initial);
  ToughConstants::setMATNAME(reference.get(), util_String(row.referenceName));
  reference->endMod();
  reference_ = reference.release();
}

WaterEOS::~WaterEOS() {
  delete reference_;
}

int WaterEOS::count(int ModeCounts::*column) {
  // A fixed count wins over the mode's. EOS3 in mode 3 takes NK 2 from the fixed counts but NEQ 3
  // and NB 8 from the mode's entry. An unknown mode gives -1 for columns that are not fixed.
  if (row_->fixed.*column >= 0) return row_->fixed.*column;
  const int mode = getMode();
  if (mode < 0 || mode >= static_cast<int>(row_->modes.size())) return -1;
  return row_->modes[static_cast<size_t>(mode)].*column;
}

void WaterEOS::initAllVars(AttributeSet* set) {
  // beginMod and endMod must pair up, so the catch block closes the change before passing the
  // exception on.
  paramstore::requireSet(set).beginMod();
  try {
    setVarFormat(set, 0);
    int i = 1;
    for (const moduletable::LogicalVar& variable : row_->variables)
      initLogicalVar(set, i++, variable.initial);
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

util_String WaterEOS::getLogicalVarName(int i) {
  if (i < 1 || i > getNumLogicalVars()) return util_String();
  return util_String(row_->variables[static_cast<size_t>(i - 1)].name);
}

util_String WaterEOS::getComponentName(int i) {
  if (i < 1 || i > getNumComponentNames()) return util_String();
  return util_String(row_->components[static_cast<size_t>(i - 1)]);
}

// Chooses the format table, then the slot. The MOP19 choice must match the one in setState, or
// values would be read back through slots other than those they were stored by.
Slot WaterEOS::slotOf(AttributeSet* set, int i) {
  std::span<const moduletable::FormatRow> formats = row_->formats;
  if (row_->followsMop19 && !row_->mop19Formats.empty() && ToughConstants::getMOP19(set) == 1)
    formats = row_->mop19Formats;
  const moduletable::Shortened& shortened = row_->shortened;
  // EOS7R in mode 2 has NK 4 instead of 5, so its X5 is variable 2 rather than 7. For a row
  // without the rule, slot is 0 and can match i = 0 here; the i < 1 checks further down still
  // answer -1.
  const bool shortenedSlot =
      i == shortened.slot && getNK() != shortened.nk && (!shortened.anyFormat || getNK() >= 0);
  if (shortenedSlot && shortened.anyFormat) return {shortened.var};
  const int format = getVarFormat(set);
  if (format < 0 || format >= static_cast<int>(formats.size())) return {-1};
  const moduletable::FormatRow& slots = formats[static_cast<size_t>(format)];
  if (row_->everyNumber) {
    Slot slot = slots[0];
    if (i < 1) slot.var = -1;
    return slot;
  }
  if (i < 1 || i > static_cast<int>(slots.size()) || slots[static_cast<size_t>(i - 1)].var <= 0)
    return {-1};
  if (shortenedSlot) return {shortened.var};
  return slots[static_cast<size_t>(i - 1)];
}

Value* WaterEOS::getStateVar(AttributeSet* set, int i) {
  const Slot slot = slotOf(set, i);
  Value* stored = getLogicalVar(set, slot.var);
  // Ownership differs by slot: a plain slot returns the pointer getLogicalVar gave, an encoded one
  // a new value that the caller owns. encodeValue throws for a kind that cannot carry the
  // encoding.
  if (!slot.encoded() || stored == nullptr) return stored;
  return encodeValue(*stored, slot.offset, slot.multiplier);
}

bool WaterEOS::setState(AttributeSet* set, const double* x, int n) {
  paramstore::requireSet(set);
  if (n < row_->minValues || n > row_->maxValues || !allFinite(x, n)) return false;
  const bool mop19 = row_->followsMop19 && ToughConstants::getMOP19(set) == 1;
  // The order of the cases decides. For EOS1, X1 below 374.15 gives format 2 whatever X2 is;
  // otherwise (101300, 25) gives format 0 as 25 is above 1.5, and (101300, 0.5) falls through to
  // format 1.
  for (const ImportCase& c : mop19 ? row_->mop19Imports : row_->imports) {
    if ((c.count != 0 && c.count != n) || !holds(c.test, x) || !holds(c.also, x)) continue;
    const auto& formats = mop19 && !row_->mop19Formats.empty() ? row_->mop19Formats : row_->formats;
    const moduletable::FormatRow& slots = formats[static_cast<size_t>(c.format)];
    set->beginMod();
    try {
      setVarFormat(set, c.format);
      for (int i = 1; i <= n; ++i) {
        Slot slot = slots[static_cast<size_t>(row_->everyNumber ? 0 : i - 1)];
        // The rule goes by the number of values here but by NK in slotOf, so the mode must suit
        // the values for them to read back. Five EOS7R values store X5 as variable 2, without an
        // offset.
        if (i == row_->shortened.slot && n < row_->maxValues) slot = {row_->shortened.var};
        const double value = x[i - 1];
        // Inverts multiplier × (offset + value): an EOS3 X2 of 10.3 falls in 10 to 11 and is
        // stored as about 0.3 in variable 3; an EOS9 X1 of -2000 is stored as 2000.
        giveLogicalVar(set, slot.var,
                       std::make_unique<ValueConst>(
                           slot.encoded() ? value / slot.multiplier - slot.offset : value));
      }
    } catch (...) {
      set->endMod();
      throw;
    }
    set->endMod();
    return true;
  }
  return false;
}

void WaterEOS::createT2React() {
  if (row_->attachesT2React) setT2React(new T2React());
}

void WaterEOS::convertOwnLegacyKeys(AttributeSet* set) {
  const moduletable::LegacyKeys& legacy = row_->legacy;
  if (legacy.prefix == nullptr) return;
  convertLegacyKeys(set, legacy.prefix, legacy.variables, legacy.sources, legacy.wells);
}

void WaterEOS::write(db_ObjectStream& stream) {
  stream.writeInt(row_->tag);
  // The order must equal that of the body form that reads the row's tag: EOS9 writes 1002, the
  // reference set, then the base body, and its 1002 form reads them so. A changed layout needs a
  // new tag and form.
  for (Step step : row_->written) {
    if (step == Step::Base) AbstractEOS::write(stream);
    if (step == Step::Option) stream.writeInt(option_);
    if (step == Step::Reference) stream.writeRef(reference_);
  }
}

void WaterEOS::readBody(db_ObjectStream& stream) {
  int32_t tag = 0;
  stream.readInt(tag);
  // The first matching form wins, so catch-all ranges come after the exact tags. An EOS3 body
  // starting with 1 reaches the last form: 1 is the mode itself, and a nonzero flag after it
  // raises it by 2 to mode 3.
  for (const moduletable::BodyForm& form : row_->bodies) {
    if (tag < form.low || tag > form.high) continue;
    readSteps(stream, tag, form.steps);
    break;
  }
}

void WaterEOS::read(db_ObjectStream& stream) {
  readBody(stream);
  const ModeCounts& fixed = row_->fixed;
  // With four fixed counts, as in EOS9, no count depends on the mode and any mode is accepted.
  // EOS3 has entries for modes 0 to 3, so 4 is reported as damage.
  if (fixed.nk >= 0 && fixed.neq >= 0 && fixed.nb >= 0 && fixed.stateVars >= 0) return;
  const int mode = getMode();
  if (mode >= 0 && mode < static_cast<int>(row_->modes.size())) return;
  stream.damaged(std::string(className()) + " with the unknown mode " + std::to_string(mode));
}

void WaterEOS::readSteps(db_ObjectStream& stream, int32_t tag, std::span<const Step> steps) {
  for (Step step : steps) {
    switch (step) {
      case Step::End:
        return;
      case Step::Base:
        readBaseBody(stream);
        break;
      case Step::Mode: {
        int32_t mode = 0;
        stream.readInt(mode);
        setMode(mode);
        break;
      }
      case Step::TagIsMode:
        setMode(tag);
        break;
      case Step::Diffusion: {
        int32_t flag = 0;
        stream.readInt(flag);
        // The flag raises the mode set by an earlier step, so Mode or TagIsMode must precede
        // Diffusion in a form.
        if (flag != 0) setMode(raised(getMode(), row_->diffusionStep));
        break;
      }
      case Step::Table:
        readTable(stream);
        break;
      case Step::Option:
        stream.readInt(option_);
        break;
      case Step::Reference:
        readReference(stream);
        break;
      case Step::Unused: {
        int32_t unused = 0;
        stream.readInt(unused);
        break;
      }
    }
  }
}

void WaterEOS::readReference(db_ObjectStream& stream) {
  // The module owns its reference set: the stream refuses a file that hands
  // it to another owner as well.
  AttributeSet* reference = nullptr;
  stream.readOwningRefAs(reference);
  if (reference == nullptr)
    stream.damaged(std::string("an ") + (row_->classKey + 6) + " module holds no reference set");
  delete reference_;
  reference_ = reference;
}

// Guards the property methods below: a row without a reference set has no keys, so each index
// gives null and reference_, null there too, is not touched.
const char* WaterEOS::referenceKey(int index) const {
  if (index < 0 || index >= static_cast<int>(row_->reference.size())) return nullptr;
  return row_->reference[static_cast<size_t>(index)].key;
}

double WaterEOS::referenceProperty(int index) const {
  const char* key = referenceKey(index);
  return key == nullptr ? 0.0 : paramstore::get<paramstore::Kind::Double>(reference_, key);
}

bool WaterEOS::isReferencePropertyDefined(int index) const {
  const char* key = referenceKey(index);
  return key != nullptr && reference_->isDefined(key);
}

void WaterEOS::removeReferenceProperty(int index) {
  if (const char* key = referenceKey(index)) reference_->removeAttribute(key);
}

void WaterEOS::setReferenceProperty(int index, double value) {
  if (const char* key = referenceKey(index)) reference_->addDouble(util_String(key), value);
}

std::ostream& WaterEOS::writeSELEC(VandrileDoc* doc, std::ostream& out) {
  if (row_->selec == nullptr) return out;
  return row_->selec(*this, moduletable::recordParameters(doc, "SELEC"), out);
}

// The records ----------------------------------------------------------------

std::ostream& moduletable::writeEos7Selec(WaterEOS& module, AttributeSet* g, std::ostream& out) {
  const int option = module.option();
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(kSelecHeader.heading);
  w.integer(2, 5);
  w.endLine();
  // An option other than 0, 1 or 2 ends the record after one empty line. Option 0 leaves three
  // empty lines, option 1 puts -1.0 on the first of them, and option 2 fills the first two with
  // three numbers each.
  if (option < 0 || option > 2) {
    w.endLine();
    return record.finish();
  }
  if (option == 1) w.real(-1.0);
  if (option == 2) {
    w.real(ToughConstants::getP0(g));
    w.real(ToughConstants::getT0(g));
    w.real(ToughConstants::getBDENS(g));
  }
  w.endLine();
  if (option == 2) {
    w.real(ToughConstants::getV1(g));
    w.real(ToughConstants::getV2(g));
    w.real(ToughConstants::getV3(g));
  }
  w.endLine();
  w.endLine();
  return record.finish();
}

std::ostream& moduletable::writeEos7RSelec(WaterEOS& module, AttributeSet* g, std::ostream& out) {
  const bool diffusion = module.getMolDiffusion();
  moduletable::StreamRecord record(out);
  records::RecordWriter& w = record.writer();
  w.comment(kSelecHeader.heading);
  w.integer(6, 5);
  w.endLine();
  w.real(ToughConstants::getP0(g));
  w.real(ToughConstants::getT0(g));
  w.real(ToughConstants::getBDENS(g));
  w.endLine();
  w.real(ToughConstants::getV1(g));
  w.real(ToughConstants::getV2(g));
  w.real(ToughConstants::getV3(g));
  w.endLine();
  w.endLine();
  if (!diffusion)
    for (int k = 0; k < 6; ++k) w.real(0.0);
  w.endLine();
  const double halfLives[] = {ToughConstants::getXHALF3(g), ToughConstants::getXHALF4(g)};
  const double weights[] = {ToughConstants::getXMW3(g), ToughConstants::getXMW4(g)};
  const double henry[] = {ToughConstants::getHCRN1(g), ToughConstants::getHCRN2(g)};
  for (int k = 0; k < 2; ++k) {
    w.real(halfLives[k]);
    w.real(weights[k]);
    if (diffusion) {
      // One blank field of 20 takes the place of the two zeros written without diffusion, so the
      // items after it keep their order.
      w.field({}, 20);
    } else {
      w.real(0.0);
      w.real(0.0);
    }
    w.field({}, 20);
    w.real(henry[k]);
    w.endLine();
  }
  w.endLine();
  return record.finish();
}

void registerWaterModuleCreators() {
  WaterRows::registerCreators();
  // These four are separate classes over their rows and so are not in WaterRows; a row served by
  // WaterModule belongs in that list instead.
  registerCreator<T2VOC>(T2VOC::kClassKey);
  registerCreator<EWASG>(EWASG::kClassKey);
  registerCreator<ECO2>(ECO2::kClassKey);
  registerCreator<ECO2N>(ECO2N::kClassKey);
}
