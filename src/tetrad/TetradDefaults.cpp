/*
 * Fills a new global or material set from constant tables, leaving any key the set already defines
 * untouched, and looks up the same numbers by key. The order of the tables matters: a later entry
 * may read what an earlier one stored. Constant values are created on the heap and owned by the
 * caller's list, while the sets receive plain pointers to them.
 */
#include "tetrad/TetradDefaults.h"

#include <stdexcept>
#include <string>

#include "objdb/AttributeSet.h"
#include "values/ValueKinds.h"

namespace tetrad {

namespace {

template <size_t N>
const Default* find(const Default (&table)[N], std::string_view key) {
  for (const Default& entry : table)
    if (key == entry.key) return &entry;
  return nullptr;
}

void give(AttributeSet* set, const Default& entry, MadeValues& made, const char* key) {
  if (set->isDefined(key)) return;
  switch (entry.kind) {
    case DefaultKind::Int:
      paramstore::set<paramstore::Kind::Int>(set, key, static_cast<int>(entry.number));
      break;
    case DefaultKind::Double:
      paramstore::set<paramstore::Kind::Double>(set, key, entry.number);
      break;
    case DefaultKind::String:
      paramstore::set<paramstore::Kind::String>(set, key, util_String(entry.text));
      break;
    case DefaultKind::Value:
      // Growing the list moves the owning pointers, not the values, so addresses stored earlier
      // stay valid.
      made.push_back(std::make_unique<ValueConst>(entry.number));
      paramstore::set<paramstore::Kind::Value>(set, key, made.back().get());
      break;
    case DefaultKind::TenthOfCtol:
      // Reads the set, not the table: with CTOL already 0.5 this stores 0.05, with the default 0.1
      // it stores 0.01. CTOL must therefore come earlier in the table.
      paramstore::set<paramstore::Kind::Double>(set, key, TetradConstants::getCTOL(set) / 10);
      break;
  }
}

template <size_t N>
void giveAll(AttributeSet* set, const Default (&table)[N], MadeValues& made) {
  for (const Default& entry : table) give(set, entry, made, entry.key);
}

template <size_t N>
void giveComponent(AttributeSet* set, const Default (&table)[N], int index, MadeValues& made) {
  for (const Default& entry : table)
    give(set, entry, made, paramstore::IndexedKey(entry.key, index).c_str());
}

}  // namespace

void initGlobalDefaults(AttributeSet* globals, MadeValues& made) {
  AttributeSet& set = paramstore::requireSet(globals);
  set.beginMod();
  try {
    giveAll(&set, kGlobalDefaults, made);
    // Read only after the first table has supplied NC; a set that already holds 3 gets indices 0
    // to 2.
    const int components = TetradConstants::getNC(&set);
    for (int i = 0; i < components; ++i) giveComponent(&set, kLiquidComponentDefaults, i, made);
    for (int i = 0; i < components; ++i) giveComponent(&set, kGasComponentDefaults, i, made);
    giveAll(&set, kGlobalDefaultsAfterComponents, made);
  } catch (...) {
    // Keeps beginMod paired with endMod when a default throws.
    set.endMod();
    throw;
  }
  set.endMod();
}

void initMaterialDefaults(AttributeSet* material, int number, MadeValues& made) {
  AttributeSet& set = paramstore::requireSet(material);
  TetradConstants::initMatName(&set, util_String(("Material " + std::to_string(number)).c_str()));
  giveAll(&set, kMaterialDefaults, made);
}

double defaultNumber(std::string_view key) {
  const Default* entry = find(kGlobalDefaults, key);
  if (entry == nullptr) entry = find(kGlobalDefaultsAfterComponents, key);
  if (entry == nullptr) entry = find(kMaterialDefaults, key);
  if (entry == nullptr) entry = find(kLiquidComponentDefaults, key);
  if (entry == nullptr) entry = find(kGasComponentDefaults, key);
  // A string entry carries a filler 0 as its number, which must not pass for a default.
  if (entry == nullptr || entry->kind == DefaultKind::String)
    throw std::logic_error("no numeric TETRAD default for " + std::string(key));
  if (entry->kind == DefaultKind::TenthOfCtol) return defaultNumber(TetradConstants::KEY_CTOL) / 10;
  return entry->number;
}

}  // namespace tetrad
