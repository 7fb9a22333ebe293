/*
 * Stores a fluid module's variables, formats, sources and wells as keyed entries of attribute
 * sets, while the module itself holds the diffusion table, the mode and the TOUGHREACT model.
 * Calls for a primary variable go through stateVarIndex to a logical index, which the key prefix
 * turns into the entry's key. A process-wide map under one lock records the holder of each
 * attached model, so a model can change modules without ending up with two owners. Old documents
 * are converted one set at a time, and stored bodies are read and written in one fixed order.
 */
#include "modules/AbstractEOS.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/util/Runtime.h"
#include "modules/ValueEncoding.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "react/T2React.h"
#include "values/ValueKinds.h"

namespace {

using paramstore::IndexedKey;
using paramstore::Kind;

// The chain from the set up to its root; a chain that loops back on itself
// ends before the repeat.
std::vector<AttributeSet*> chainOf(AttributeSet* set) {
  std::vector<AttributeSet*> chain;
  std::unordered_set<AttributeSet*> seen;
  // insert reports false for a set already seen, so a chain A, B, A returns A, B. A null start
  // gives an empty chain.
  for (AttributeSet* at = set; at != nullptr && seen.insert(at).second; at = at->getParent())
    chain.push_back(at);
  return chain;
}

// Which module holds each attached model. Process-wide, a service of the
// runtime made on first use; modules of different documents may be used on
// different threads.
struct Holders {
  std::mutex lock;
  std::unordered_map<T2React*, AbstractEOS*> byModel;
};

Holders& holders() {
  static constinit runtime::Service<Holders> instance(runtime::Stage::Objects);
  return instance.get();
}

}  // namespace

// Entries start at 0. The dimensions are fixed here, and a stored body does not carry them, so it
// must be read by a module built with the same ones.
AbstractEOS::AbstractEOS(int rows, int columns, int mode)
    : rows_(rows),
      columns_(columns),
      table_(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0.0),
      mode_(mode) {}

// Drops the map entry before the model is deleted, so no entry is left for a freed address that a
// later model could reuse. The lock ends with the block, so the model's destructor runs without
// it.
AbstractEOS::~AbstractEOS() {
  if (t2react_ != nullptr) {
    Holders& all = holders();
    std::lock_guard<std::mutex> guard(all.lock);
    auto held = all.byModel.find(t2react_);
    if (held != all.byModel.end() && held->second == this) all.byModel.erase(held);
  }
  delete t2react_;
}

// Null only detaches. The replaced model is left without an owner, so a caller that means to free
// it must keep its pointer from before the call, as readBaseBody does.
void AbstractEOS::setT2React(T2React* model) {
  if (model == t2react_) return;
  Holders& all = holders();
  std::lock_guard<std::mutex> guard(all.lock);
  if (t2react_ != nullptr) {
    auto held = all.byModel.find(t2react_);
    if (held != all.byModel.end() && held->second == this) all.byModel.erase(held);
  }
  if (model != nullptr) {
    // try_emplace leaves an existing entry as it is and reports added as false. The earlier
    // holder's link is then cleared; if it stayed set, both destructors would delete the same
    // model.
    auto [held, added] = all.byModel.try_emplace(model, this);
    if (!added) {
      held->second->t2react_ = nullptr;
      held->second = this;
    }
  }
  t2react_ = model;
}

AbstractEOS* AbstractEOS::holderOf(const T2React* model) {
  if (model == nullptr) return nullptr;
  Holders& all = holders();
  std::lock_guard<std::mutex> guard(all.lock);
  auto held = all.byModel.find(const_cast<T2React*>(model));
  return held == all.byModel.end() ? nullptr : held->second;
}

// The index depends on the format in force for the set, so the same i can reach another EOS_VAR_
// entry once the format changes.
Value* AbstractEOS::getStateVar(AttributeSet* set, int i) {
  return getLogicalVar(set, stateVarIndex(set, i));
}

bool AbstractEOS::isStateVarDefined(AttributeSet* set, int i) {
  return isLogicalVarDefined(set, stateVarIndex(set, i));
}

void AbstractEOS::removeStateVar(AttributeSet* set, int i) {
  removeLogicalVar(set, stateVarIndex(set, i));
}

Value* AbstractEOS::getLogicalVar(AttributeSet* set, int i) {
  return paramstore::get<Kind::Value>(set, IndexedKey(kVarPrefix, i).c_str());
}

bool AbstractEOS::isLogicalVarDefined(AttributeSet* set, int i) {
  return paramstore::requireSet(set).isDefined(IndexedKey(kVarPrefix, i).c_str());
}

void AbstractEOS::removeLogicalVar(AttributeSet* set, int i) {
  paramstore::requireSet(set).removeAttribute(IndexedKey(kVarPrefix, i).c_str());
}

void AbstractEOS::setLogicalVar(AttributeSet* set, int i, Value* value) {
  paramstore::set<Kind::Value>(set, IndexedKey(kVarPrefix, i).c_str(), value);
}

void AbstractEOS::giveLogicalVar(AttributeSet* set, int i, std::unique_ptr<Value> value) {
  paramstore::give<Kind::Value>(set, IndexedKey(kVarPrefix, i).c_str(), std::move(value));
}

bool AbstractEOS::isCompBCDefined(AttributeSet* set, int i) {
  return paramstore::requireSet(set).isDefined(IndexedKey(kSourcePrefix, i).c_str());
}

void AbstractEOS::removeCompBC(AttributeSet* set, int i) {
  paramstore::requireSet(set).removeAttribute(IndexedKey(kSourcePrefix, i).c_str());
}

AttributeSet* AbstractEOS::getCompBCAttr(AttributeSet* set, int i) {
  return paramstore::get<Kind::Set>(set, IndexedKey(kSourcePrefix, i).c_str());
}

void AbstractEOS::setCompBCAttr(AttributeSet* set, int i, AttributeSet* attrs) {
  paramstore::set<Kind::Set>(set, IndexedKey(kSourcePrefix, i).c_str(), attrs);
}

bool AbstractEOS::isCompWellDefined(AttributeSet* set, int i) {
  return paramstore::requireSet(set).isDefined(IndexedKey(kWellPrefix, i).c_str());
}

void AbstractEOS::removeCompWell(AttributeSet* set, int i) {
  paramstore::requireSet(set).removeAttribute(IndexedKey(kWellPrefix, i).c_str());
}

AttributeSet* AbstractEOS::getCompWellAttr(AttributeSet* set, int i) {
  return paramstore::get<Kind::Set>(set, IndexedKey(kWellPrefix, i).c_str());
}

void AbstractEOS::setCompWellAttr(AttributeSet* set, int i, AttributeSet* attrs) {
  paramstore::set<Kind::Set>(set, IndexedKey(kWellPrefix, i).c_str(), attrs);
}

// Row and column are checked separately because a column that is too large could still fall inside
// the vector: with 3 columns, (0, 3) would be position 3, which belongs to (1, 0).
bool AbstractEOS::setDiffuseFactor(int row, int column, double value) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
    throw std::out_of_range("diffusion factor (" + std::to_string(row) + ", " +
                            std::to_string(column) + ") lies outside the table of " +
                            std::to_string(rows_) + " x " + std::to_string(columns_));
  // Row-major: with 3 columns, row 1 and column 2 give 1 * 3 + 2 = 5. write emits the vector in
  // this order and readTable expects it.
  table_[static_cast<size_t>(row * columns_ + column)] = value;
  return true;
}

double AbstractEOS::getDiffuseFactor(int row, int column) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
    throw std::out_of_range("diffusion factor (" + std::to_string(row) + ", " +
                            std::to_string(column) + ") lies outside the table of " +
                            std::to_string(rows_) + " x " + std::to_string(columns_));
  return table_[static_cast<size_t>(row * columns_ + column)];
}

int AbstractEOS::getVarFormat(AttributeSet* set) {
  return paramstore::get<Kind::Int>(set, kFormatKey);
}

void AbstractEOS::setVarFormat(AttributeSet* set, int format) {
  paramstore::set<Kind::Int>(set, kFormatKey, format);
}

bool AbstractEOS::isVarFormatDefined(AttributeSet* set) {
  return paramstore::requireSet(set).isDefined(kFormatKey);
}

void AbstractEOS::removeVarFormat(AttributeSet* set) {
  paramstore::requireSet(set).removeAttribute(kFormatKey);
}

// A value held by a parent does not count, so the set gets its own constant even then.
void AbstractEOS::initLogicalVar(AttributeSet* set, int i, double x) {
  if (isLogicalVarDefined(set, i)) return;
  giveLogicalVar(set, i, std::make_unique<ValueConst>(x));
}

void AbstractEOS::upgradeLegacyKeys(AttributeSet* set) {
  const std::vector<AttributeSet*> chain = chainOf(&paramstore::requireSet(set));
  // When the chain loops, its last set still has a parent, and the test below then withholds the
  // defaults.
  AttributeSet* root = chain.back();
  // A root that holds a format of the current form was converted before:
  // defaults again would put format 0 over the format its old key gave it.
  if (root->getParent() == nullptr && !root->isDefined(kFormatKey)) initAllVars(root);
  // Parents go first because a set without its own format is read under an inherited one:
  // stateVarIndex can place its variables correctly only after the parent's old format has moved.
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) convertOwnLegacyKeys(*at);
}

// Variables count from 1, sources and wells from 0: for prefix P and two of each, the keys are
// PX1, PX2, PSOURCE0, PSOURCE1, PWELL0 and PWELL1.
void AbstractEOS::convertLegacyKeys(AttributeSet* set, const char* prefix, int variables,
                                    int sources, int wells) {
  const std::string base(prefix);
  const std::string formatKey = base + "VarFormat";
  const std::string sourceText = base + "SOURCE";
  const std::string wellText = base + "WELL";
  // Most sets of a converted document (every cell after the first under a
  // material) hold no old key: they are looked at, not copied.
  bool any = set->isDefined(formatKey.c_str());
  std::vector<std::string> varKeys;
  // Unlike the two loops after it, this one runs on after a hit, because the conversion below
  // needs varKeys complete.
  for (int n = 1; n <= variables; ++n) {
    varKeys.push_back(base + "X" + std::to_string(n));
    any = any || set->isDefined(varKeys.back().c_str());
  }
  for (int i = 0; i < sources && !any; ++i)
    any = set->isDefined(IndexedKey(sourceText.c_str(), i).c_str());
  for (int i = 0; i < wells && !any; ++i)
    any = set->isDefined(IndexedKey(wellText.c_str(), i).c_str());
  if (!any) return;

  set->beginMod();
  try {
    convertLegacyFormat(set, formatKey.c_str());
    for (int n = 1; n <= variables; ++n)
      convertLegacyVar(set, varKeys[static_cast<size_t>(n - 1)].c_str(), n);
    for (int i = 0; i < sources; ++i) {
      IndexedKey old(sourceText.c_str(), i);
      auto* held = dynamic_cast<const Attr<AttributeSet*>*>(set->getAttribute(old.c_str()));
      // getAttribute can answer from a parent, while isDefined asks this set alone, so inherited
      // entries are not copied down. An entry of another type fails the cast and stays under its
      // old key.
      if (held == nullptr || !set->isDefined(old.c_str())) continue;
      setCompBCAttr(set, i, held->value());
      // Removed only after the new entry is stored, so an error in storing leaves the data under
      // the old key.
      set->removeAttribute(old.c_str());
    }
    for (int i = 0; i < wells; ++i) {
      IndexedKey old(wellText.c_str(), i);
      auto* held = dynamic_cast<const Attr<AttributeSet*>*>(set->getAttribute(old.c_str()));
      if (held == nullptr || !set->isDefined(old.c_str())) continue;
      setCompWellAttr(set, i, held->value());
      set->removeAttribute(old.c_str());
    }
  } catch (...) {
    set->endMod();
    throw;
  }
  set->endMod();
}

// Without this test, a set lacking the old key would be given an explicit format that hides the
// one it inherits.
void AbstractEOS::convertLegacyFormat(AttributeSet* set, const char* oldKey) {
  if (!set->isDefined(oldKey)) return;
  setVarFormat(set, paramstore::get<Kind::Int>(set, oldKey));
  set->removeAttribute(oldKey);
}

void AbstractEOS::convertLegacyVar(AttributeSet* set, const char* oldKey, int i) {
  if (!set->isDefined(oldKey)) return;
  auto* held = dynamic_cast<const Attr<Value*>*>(set->getAttribute(oldKey));
  // convertLegacyKeys passes the number from the old key, so X2 asks for the place of primary
  // variable 2.
  const int index = stateVarIndex(set, i);
  // A variable the converted format has no place for stays under its old
  // key rather than being dropped.
  if (held == nullptr || index < 0) return;
  set->beginMod();
  setLogicalVar(set, index, held->value());
  set->removeAttribute(oldKey);
  set->endMod();
}

void AbstractEOS::readTable(db_ObjectStream& stream) {
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      double value = 0.0;
      stream.readDouble(value);
      setDiffuseFactor(row, column, value);
    }
  }
}

// Bodies of other versions end after the table. Reading a flag from them would consume data that
// belongs to whatever follows in the stream.
void AbstractEOS::readBaseBody(db_ObjectStream& stream) {
  int32_t version = 0;
  stream.readInt(version);
  stream.readInt(mode_);
  readTable(stream);
  if (version != kBaseVersion) return;
  int32_t flag = 0;
  stream.readInt(flag);
  if (flag == 0) return;
  // The module owns its model: the stream refuses a file that hands it to
  // another owner as well.
  T2React* model = nullptr;
  stream.readOwningRefAs(model);
  // setT2React does not free what it replaces, so the old pointer is kept and deleted once neither
  // the link nor the map refers to it.
  T2React* before = t2react_;
  setT2React(model);
  delete before;
}

void AbstractEOS::read(db_ObjectStream& stream) {
  readBaseBody(stream);
}

// The order must match readBaseBody. The current version is always written, so the flag is always
// present: 0 alone, or 1 followed by the model reference.
void AbstractEOS::write(db_ObjectStream& stream) {
  stream.writeInt(kBaseVersion);
  stream.writeInt(mode_);
  for (double value : table_) stream.writeDouble(value);
  stream.writeInt(t2react_ != nullptr ? 1 : 0);
  if (t2react_ != nullptr) stream.writeRef(t2react_);
}
