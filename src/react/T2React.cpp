/*
 * Keeps a reaction model's option set, its zone and component lists, the data set of each zone and
 * component pair and the mechanism lists of minerals, and moves all of it to and from an object
 * stream. read fills the containers with sets that are at first merely held, adoptRead then
 * settles which entry owns each one, and upgradeZones applies the conversions that read flagged
 * from the stored version. Pairs and mechanisms are stored by position, without keys, so read and
 * write must walk the lists in the same order and change together.
 */
#include "react/T2React.h"

#include <stdexcept>
#include <string>

#include "core/text/Log.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"

namespace {

using paramstore::Kind;

// Adjacent literals join, so the first row's key is "T2REACT_ReactConstants_MOPR1".
#define T2_GLOBAL "T2REACT_ReactConstants_"

// The defaults of the global set, in the order they are added.
struct Default {
  // Selects which one of the three value fields initDefaults uses; the other two are fillers.
  Kind kind;
  const char* key;
  int intValue;
  double doubleValue;
  const char* text;
};

constexpr Default kDefaults[] = {
    {Kind::Int, T2_GLOBAL "MOPR1", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR2", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR3", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR4", 2, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR5", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR6", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR7", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MOPR8", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "SEC_SPEC_FLAG", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "ISPIA", 2, 0, nullptr},
    {Kind::Int, T2_GLOBAL "INIBOUND", 1, 0, nullptr},
    {Kind::Int, T2_GLOBAL "ISOLVC", 5, 0, nullptr},
    {Kind::Double, T2_GLOBAL "RCOUR", 0, 0.0, nullptr},
    {Kind::Int, T2_GLOBAL "RCOUR_FLAG", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "NGAS1", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "ICHDUMP", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "KCPL", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "ICO2H20", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "NUMDR", 0, 0, nullptr},
    {Kind::Double, T2_GLOBAL "SL1MIN", 0, 1.0e-4, nullptr},
    {Kind::Double, T2_GLOBAL "D1MIN", 0, 0.0, nullptr},
    {Kind::Double, T2_GLOBAL "STIMAX", 0, 4.0, nullptr},
    {Kind::Double, T2_GLOBAL "CNFACT", 0, 1.0, nullptr},
    {Kind::String, T2_GLOBAL "THERMO_IN", 0, 0, ""},
    {Kind::String, T2_GLOBAL "THERMO_STR", 0, 0, ""},
    {Kind::String, T2_GLOBAL "OUT_ITER", 0, 0, "iter.out"},
    {Kind::String, T2_GLOBAL "OUT_PLOT", 0, 0, "plot.out"},
    {Kind::String, T2_GLOBAL "OUT_SOLID", 0, 0, "solid.out"},
    {Kind::String, T2_GLOBAL "OUT_GAS", 0, 0, "gas.out"},
    {Kind::String, T2_GLOBAL "OUT_TIME", 0, 0, "time.out"},
    {Kind::Double, T2_GLOBAL "WTIME", 0, 1.0, nullptr},
    {Kind::Double, T2_GLOBAL "WUPC", 0, 1.0, nullptr},
    {Kind::Double, T2_GLOBAL "DIFUN", 0, 0.0, nullptr},
    {Kind::Double, T2_GLOBAL "DIFUNG", 0, -1.0, nullptr},
    {Kind::Int, T2_GLOBAL "MAXITPTR", 1, 0, nullptr},
    {Kind::Double, T2_GLOBAL "TOLTR", 0, 1.0e-4, nullptr},
    {Kind::Int, T2_GLOBAL "MAXITPCH", 200, 0, nullptr},
    {Kind::Double, T2_GLOBAL "TOLCH", 0, 1.0e-4, nullptr},
    {Kind::Int, T2_GLOBAL "MAXITPAD", 30, 0, nullptr},
    {Kind::Double, T2_GLOBAL "TOLAD", 0, 1.0e-5, nullptr},
    {Kind::Double, T2_GLOBAL "TOLDC", 0, 0.0, nullptr},
    {Kind::Double, T2_GLOBAL "TOLDR", 0, 0.0, nullptr},
    {Kind::Int, T2_GLOBAL "NWTI", 10, 0, nullptr},
    {Kind::Int, T2_GLOBAL "IWCOMT", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "ICONFLAG", 0, 0, nullptr},
    {Kind::Int, T2_GLOBAL "MINFLAG", 2, 0, nullptr},
    {Kind::Int, T2_GLOBAL "IEX", 1, 0, nullptr},
    {Kind::Int, T2_GLOBAL "Restart", 0, 0, nullptr},
    {Kind::String, T2_GLOBAL "INCON_Data", 0, 0, ""},
    {Kind::String, T2_GLOBAL "INCHEM_Data", 0, 0, ""},
};
// Stops the build when a row is added or dropped without this count being changed too.
static_assert(std::size(kDefaults) == 50);

#undef T2_GLOBAL

// upgradeZones looks this key up in sets that came from a stored body, so its spelling has to
// match the stored one.
constexpr char kIcon[] = "T2REACT_Zone_ICON";
constexpr char kNameq[] = "T2REACT_Zone_NAMEQ";
constexpr char kQksat[] = "T2REACT_Zone_QKSAT";

// The smallest number of bytes a stored reference takes in either form.
constexpr size_t kMinRefBytes = 2;

// Progress lines of document reading are info records of the log.
void printLine(const std::string& text) {
  logMessage(LogSeverity::info, text);
}

}  // namespace

T2React::T2React() {
  // The first set stays in a unique_ptr until the second is allocated: if that allocation throws,
  // the destructor does not run for the unfinished object, and the pointer frees the set.
  auto globals = std::make_unique<AttributeSet>();
  nullAttr_ = new AttributeSet();
  globals_ = globals.release();
  // During construction this virtual call reaches T2React's own version, even when a derived class
  // overrides it.
  initDefaults(globals_);
}

// The body frees the two sets kept as raw pointers. The members follow in reverse order of
// declaration: mechanism lists, then the map, then the component and zone lists.
T2React::~T2React() {
  delete globals_;
  delete nullAttr_;
}

void T2React::initDefaults(AttributeSet* set) {
  set->beginMod();
  for (const Default& entry : kDefaults) {
    switch (entry.kind) {
      case Kind::Int:
        paramstore::init<Kind::Int>(set, entry.key, entry.intValue);
        break;
      case Kind::Double:
        paramstore::init<Kind::Double>(set, entry.key, entry.doubleValue);
        break;
      // String rows land here. A row of a further kind would need its own case, since the numeric
      // rows show that text can be null.
      default:
        paramstore::init<Kind::String>(set, entry.key, util_String(entry.text));
        break;
    }
  }
  set->endMod();
}

AttrList& T2React::getZones(int kind) {
  // Checked as an int, before the cast: -1 turned into a size_t would become a huge index.
  if (kind < 0 || kind >= kNumZoneKinds)
    throw std::out_of_range("zone kind " + std::to_string(kind) + " is not 0 to 7");
  return zones_[static_cast<size_t>(kind)];
}

AttrList& T2React::getChemComps(int kind) {
  if (kind < 0 || kind >= kNumCompKinds)
    throw std::out_of_range("component kind " + std::to_string(kind) + " is not 0 to 4");
  return chemComps_[static_cast<size_t>(kind)];
}

const AttrList& T2React::getZones(int kind) const {
  // Reuses the range check of the other overload, which changes nothing in the model; the result
  // is const again for the caller.
  return const_cast<T2React*>(this)->getZones(kind);
}

const AttrList& T2React::getChemComps(int kind) const {
  return const_cast<T2React*>(this)->getChemComps(kind);
}

namespace {

// The token of a set that was ever held, else null: a set never held is the
// key of no entry.
const objdb::HoldToken* tokenOf(const AttributeSet* set) {
  return set == nullptr ? nullptr : set->token();
}

}  // namespace

// Null stands for several cases alike: a zone or component that was never held, a pair without an
// entry, and an entry whose hold yields no set. Looking a pair up holds nothing and so adds no
// token.
AttributeSet* T2React::getMapEntry(AttributeSet* zone, AttributeSet* comp) const {
  const objdb::HoldToken* zoneToken = tokenOf(zone);
  const objdb::HoldToken* compToken = tokenOf(comp);
  if (zoneToken == nullptr || compToken == nullptr) return nullptr;
  auto found = mapEntries_.find({zoneToken, compToken});
  return found == mapEntries_.end() ? nullptr : found->second.entry.get();
}

void T2React::setMapEntry(AttributeSet* zone, AttributeSet* comp, AttributeSet* entry) {
  // Holding the zone and the component comes first because the key is made of their tokens, which
  // a set never held lacks. The new entry starts without ownership: a set passed in by a caller is
  // only held.
  MapEntry made{objdb::Held<AttributeSet>(zone), objdb::Held<AttributeSet>(comp),
                objdb::Held<AttributeSet>(entry), nullptr};
  // Taken before made is moved from, in either branch below.
  const TokenPair key{made.zone.token(), made.comp.token()};
  auto found = mapEntries_.find(key);
  if (found == mapEntries_.end()) {
    mapEntries_.emplace(key, std::move(made));
  } else {
    // The same set given again stays the entry's own; one it replaces goes
    // when the entry owned it.
    if (found->second.owned.get() == entry) made.owned = std::move(found->second.owned);
    // This assignment destroys the old owned pointer and with it a replaced set. Without the move
    // above, giving the same set again would free the very set being stored; upgradeZones makes
    // such calls.
    found->second = std::move(made);
  }
  sweep();
}

void T2React::removeMapEntry(AttributeSet* zone, AttributeSet* comp) {
  const objdb::HoldToken* zoneToken = tokenOf(zone);
  const objdb::HoldToken* compToken = tokenOf(comp);
  if (zoneToken != nullptr && compToken != nullptr) mapEntries_.erase({zoneToken, compToken});
}

void T2React::createAddMechs(AttributeSet* mineral) {
  objdb::Held<AttributeSet> held(mineral);
  auto& mechanisms = addMechs_[held.token()];
  // The lookup above creates an empty record for a new mineral, and its null list marks it as new.
  // A mineral that has a list keeps it, mechanisms included. The token was read before this move
  // empties held.
  if (!mechanisms.list) mechanisms = Mechanisms{std::move(held), std::make_unique<AttrList>()};
  sweep();
}

AttrList* T2React::getAddMechs(AttributeSet* mineral) const {
  const objdb::HoldToken* token = tokenOf(mineral);
  if (token == nullptr) return nullptr;
  auto found = addMechs_.find(token);
  return found == addMechs_.end() ? nullptr : found->second.list.get();
}

void T2React::removeAddMechs(AttributeSet* mineral) {
  const objdb::HoldToken* token = tokenOf(mineral);
  // A mineral never held is treated as not found, so both misses leave by the same return.
  auto found = token == nullptr ? addMechs_.end() : addMechs_.find(token);
  if (found == addMechs_.end()) return;
  found->second.list->clear();
  // The list has to be moved out before the erase, which destroys the record and whatever it still
  // owns.
  retiredMechs_.push_back(std::move(found->second.list));
  addMechs_.erase(found);
}

void T2React::sweep() {
  // Both containers count towards one threshold, so the full pass below runs only after enough
  // insertions to be worth its cost.
  if (mapEntries_.size() + addMechs_.size() < sweepAt_) return;
  // A zone or component that is gone drops the entry, since no lookup can name that pair again. An
  // entry whose own set is gone stays until its pair is set again or removed.
  std::erase_if(mapEntries_,
                [](const auto& item) { return item.second.zone.cut() || item.second.comp.cut(); });
  // Walked by hand instead of with erase_if because each list must be moved to retiredMechs_
  // before its record goes; erase returns the next position.
  for (auto at = addMechs_.begin(); at != addMechs_.end();) {
    if (!at->second.mineral.cut()) {
      ++at;
      continue;
    }
    // A Java view of the list may still be live: it finds an empty list.
    at->second.list->clear();
    retiredMechs_.push_back(std::move(at->second.list));
    at = addMechs_.erase(at);
  }
  // If 20 records remain the next sweep waits for 64, and if 100 remain it waits for 200.
  sweepAt_ = std::max<size_t>(64, 2 * (mapEntries_.size() + addMechs_.size()));
}

namespace {

// A set of a stored list: the lists never hold null, and a mineral names its
// mechanism list, so a reference to nothing is a damaged file (one naming
// another class the stream refuses already).
AttributeSet* readListed(db_ObjectStream& stream, const char* what) {
  AttributeSet* set = nullptr;
  stream.readRefAs(set);
  if (set == nullptr)
    stream.damaged(std::string("a TOUGHREACT model's ") + what + " list names no set");
  return set;
}

}  // namespace

void T2React::readLists(db_ObjectStream& stream, AttrList* lists, int capacity, const char* what) {
  int32_t count = 0;
  stream.readInt(count);
  // Every body written holds all the lists; fewer are taken as they come,
  // more cannot be held.
  if (count < 0 || count > capacity)
    stream.damaged(std::string("a TOUGHREACT model holds ") + std::to_string(count) + " " + what +
                   " lists, more than " + std::to_string(capacity));
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = 0;
    stream.readInt(size);
    // The count is weighed against the data left before the reserve below asks for memory: 1000
    // sets need at least 2000 bytes.
    stream.checkCount(size, kMinRefBytes);
    AttrList& list = lists[i];
    list.clear();
    list.reserve(static_cast<size_t>(size));
    for (int32_t k = 0; k < size; ++k) list.push_back(readListed(stream, what));
  }
}

void T2React::read(db_ObjectStream& stream) {
  int32_t version = 0;
  stream.readInt(version);
  printLine("loading TOUGHREACT model version " + std::to_string(version));

  // The stored sets replace the constructor's; the model owns them, so the
  // stream refuses a file that hands either to another owner as well.
  AttributeSet* globals = nullptr;
  stream.readOwningRefAs(globals);
  if (globals == nullptr) stream.damaged("a TOUGHREACT model holds no global set");
  // The old set goes only once its replacement is known to exist, so a refusal above leaves the
  // earlier one in place.
  delete globals_;
  globals_ = globals;
  AttributeSet* nullAttr = nullptr;
  stream.readOwningRefAs(nullAttr);
  if (nullAttr == nullptr) stream.damaged("a TOUGHREACT model holds no sentinel set");
  delete nullAttr_;
  nullAttr_ = nullAttr;

  readLists(stream, zones_.data(), kNumZoneKinds, "zone");
  readLists(stream, chemComps_.data(), kNumCompKinds, "component");

  // setMapEntry adds to whatever the map holds, so entries from before this read must go first.
  // The lists must already be filled, as the loop below takes its keys from them.
  mapEntries_.clear();
  // The stored references carry no keys; position alone tells the pair. Two zones and three
  // components take six references, the first three for the first zone, and a null one means the
  // pair has no entry. The sizes are widened before multiplying, since 100000 by 100000 pairs
  // exceed 32 bits.
  for (auto [zoneKind, compKind] : kMapPairs) {
    const AttrList& zones = zones_[static_cast<size_t>(zoneKind)];
    const AttrList& comps = chemComps_[static_cast<size_t>(compKind)];
    // One reference per pair: the product must fit the data left.
    stream.checkCount(static_cast<int64_t>(zones.size()) * static_cast<int64_t>(comps.size()),
                      kMinRefBytes);
    for (AttributeSet* zone : zones) {
      for (AttributeSet* comp : comps) {
        AttributeSet* entry = nullptr;
        stream.readRefAs(entry);
        if (entry != nullptr) setMapEntry(zone, comp, entry);
      }
    }
  }

  const AttrList& minerals = chemComps_[COMP_MINERAL];
  // Version 1001 stores no mechanisms, so its minerals get empty lists. Later versions store a
  // count and that many references for each mineral, in list order. For a version below 1001
  // neither branch runs and nothing more is read.
  if (version == 1001) {
    addMechs_.clear();
    for (AttributeSet* mineral : minerals) createAddMechs(mineral);
  } else if (version > 1001) {
    addMechs_.clear();
    for (AttributeSet* mineral : minerals) {
      createAddMechs(mineral);
      int32_t size = 0;
      stream.readInt(size);
      stream.checkCount(size, kMinRefBytes);
      // The pointer cannot be null here: createAddMechs has just made sure that the mineral has a
      // list.
      AttrList& list = *getAddMechs(mineral);
      for (int32_t k = 0; k < size; ++k) list.push_back(readListed(stream, "mechanism"));
    }
  }
  // The flags only record the work; upgradeZones does it. Version 1002 raises both, 1003 only the
  // second, and 1004 neither.
  upgradeWaterZones_ = version < 1003 ? 1 : 0;
  addNameqDefaults_ = version < 1004 ? 1 : 0;
  readUnadopted_ = true;
}

std::unordered_set<const AttributeSet*> T2React::unadoptedReadSets() const {
  // One set can be named by several lists or entries and is reported once. The global and sentinel
  // sets are not added on their own account, because the model owns them from the moment they are
  // read.
  std::unordered_set<const AttributeSet*> sets;
  if (!readUnadopted_) return sets;
  for (const AttrList& list : zones_)
    for (AttributeSet* set : list) sets.insert(set);
  for (const AttrList& list : chemComps_)
    for (AttributeSet* set : list) sets.insert(set);
  for (const auto& item : mapEntries_)
    if (AttributeSet* entry = item.second.entry.get()) sets.insert(entry);
  for (const auto& item : addMechs_)
    for (AttributeSet* set : *item.second.list) sets.insert(set);
  return sets;
}

void T2React::adoptRead(const OwnedElsewhere& elsewhere) {
  if (!readUnadopted_) return;
  // Cleared before the work starts, so a second call returns at once and cannot take a set twice.
  readUnadopted_ = false;
  // The sets the model owns already (the stream gave them to it), then each
  // one read as its first entry takes it.
  std::unordered_set<const AttributeSet*> taken{globals_, nullAttr_};
  // A set another object owns, and the model's copy of it.
  std::unordered_map<const AttributeSet*, AttributeSet*> copies;
  auto copyOf = [&](AttributeSet* set) -> AttributeSet* {
    auto found = copies.find(set);
    return found == copies.end() ? nullptr : found->second;
  };
  // Suppose a set owned elsewhere is listed twice: the first place gets a clone and owns it, the
  // second only holds that clone. A set nobody else owns is adopted at its first place and stays
  // merely held at later ones.
  auto settle = [&](AttrList& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      AttributeSet* set = list[i];
      // The test of copies comes first so that a set is cloned once, however many places name it.
      if (copies.count(set) == 0 && elsewhere(set)) {
        auto copy = std::unique_ptr<AttributeSet>(set->cloneAttributes());
        // Both records are made before the move below, which leaves copy null. Being in taken, the
        // clone is not adopted a second time if it is met again.
        copies.emplace(set, copy.get());
        taken.insert(copy.get());
        list.replaceAt(i, std::move(copy));
        continue;
      }
      if (AttributeSet* copy = copyOf(set)) {
        list.replaceHeldAt(i, copy);
        continue;
      }
      if (taken.insert(set).second) list.adoptAt(i);
    }
  };
  // The lists go before the map and the mechanisms: they have first claim on a shared set, and
  // keyOf below needs the copies made here.
  for (AttrList& list : zones_) settle(list);
  for (AttrList& list : chemComps_) settle(list);

  // The map and the mechanism lists keyed on a copied set are keyed on its
  // copy.
  auto keyOf = [&](const objdb::Held<AttributeSet>& held) {
    // Gives null when the held set is gone, the copy when there is one, and otherwise the set
    // itself. Without this, a lookup with a zone taken from a settled list would miss its entries.
    AttributeSet* set = held.get();
    AttributeSet* copy = set == nullptr ? nullptr : copyOf(set);
    return copy != nullptr ? copy : set;
  };
  // Keys cannot be changed in place in an unordered_map, so the entries are rebuilt in a fresh one
  // and swapped in.
  EntryMap entries;
  entries.reserve(mapEntries_.size());
  for (auto& item : mapEntries_) {
    AttributeSet* zone = keyOf(item.second.zone);
    AttributeSet* comp = keyOf(item.second.comp);
    AttributeSet* entry = item.second.entry.get();
    if (zone == nullptr || comp == nullptr || entry == nullptr) continue;
    MapEntry made{objdb::Held<AttributeSet>(zone), objdb::Held<AttributeSet>(comp),
                  objdb::Held<AttributeSet>(entry), nullptr};
    // An entry already copied is just held, one owned elsewhere is cloned and the clone owned
    // here, and one not yet taken is owned as it is. A set that a list or an earlier entry took
    // falls through all three and stays held.
    if (AttributeSet* copy = copyOf(entry)) {
      made.entry = objdb::Held<AttributeSet>(copy);
    } else if (elsewhere(entry)) {
      made.owned.reset(entry->cloneAttributes());
      copies.emplace(entry, made.owned.get());
      made.entry = objdb::Held<AttributeSet>(made.owned.get());
    } else if (taken.insert(entry).second) {
      made.owned.reset(entry);
    }
    const TokenPair key{made.zone.token(), made.comp.token()};
    entries.insert_or_assign(key, std::move(made));
  }
  mapEntries_.swap(entries);

  std::unordered_map<const objdb::HoldToken*, Mechanisms> mechanisms;
  mechanisms.reserve(addMechs_.size());
  for (auto& item : addMechs_) {
    AttributeSet* mineral = keyOf(item.second.mineral);
    if (mineral == nullptr) continue;
    // Uses the same copies and taken as the lists and the map, so a mechanism that already has an
    // owner there is only held here.
    settle(*item.second.list);
    objdb::Held<AttributeSet> held(mineral);
    // Read before held is moved into the record.
    const objdb::HoldToken* token = held.token();
    mechanisms.emplace(token, Mechanisms{std::move(held), std::move(item.second.list)});
  }
  addMechs_.swap(mechanisms);
}

void T2React::write(db_ObjectStream& stream) {
  // The body is stamped with the current version whatever version was read, so upgrades still
  // pending must run before writing: a later read of this body will not ask for them.
  stream.writeInt(kVersion);
  stream.writeRef(globals_);
  stream.writeRef(nullAttr_);
  stream.writeInt(kNumZoneKinds);
  for (const AttrList& list : zones_) {
    stream.writeInt(static_cast<int32_t>(list.size()));
    for (AttributeSet* set : list) stream.writeRef(set);
  }
  stream.writeInt(kNumCompKinds);
  for (const AttrList& list : chemComps_) {
    stream.writeInt(static_cast<int32_t>(list.size()));
    for (AttributeSet* set : list) stream.writeRef(set);
  }
  // A pair without an entry still writes a null reference to keep its place, as read goes by
  // position. Entries of pairs outside kMapPairs are not stored.
  for (auto [zoneKind, compKind] : kMapPairs) {
    for (AttributeSet* zone : zones_[static_cast<size_t>(zoneKind)]) {
      for (AttributeSet* comp : chemComps_[static_cast<size_t>(compKind)])
        stream.writeRef(getMapEntry(zone, comp));
    }
  }
  for (AttributeSet* mineral : chemComps_[COMP_MINERAL]) {
    const AttrList* list = getAddMechs(mineral);
    // A mineral without a list is written as a count of 0 and so reads back with an empty list
    // instead of none.
    stream.writeInt(list == nullptr ? 0 : static_cast<int32_t>(list->size()));
    if (list == nullptr) continue;
    for (AttributeSet* mechanism : *list) stream.writeRef(mechanism);
  }
}

void T2React::upgradeZones() {
  const ZoneKind waterKinds[] = {ZONE_INIT_WATER, ZONE_BC_WATER};
  if (upgradeWaterZones_ != 0) {
    printLine("converting water zones to TOUGHREACT v1.2 format");
    // Cleared before the loop, so calling upgradeZones again does not repeat the conversion.
    upgradeWaterZones_ = 0;
    for (ZoneKind kind : waterKinds) {
      for (AttributeSet* zone : zones_[kind]) {
        for (AttributeSet* species : chemComps_[COMP_PRIMARY]) {
          AttributeSet* entry = getMapEntry(zone, species);
          if (entry == nullptr) continue;
          auto* icon = dynamic_cast<const Attr<int>*>(entry->getAttribute(kIcon));
          // Only a value of 2 becomes 4. An entry where the attribute is absent or not an int is
          // left alone, as is one with another value.
          if (icon == nullptr || icon->value() != 2) continue;
          paramstore::set<Kind::Int>(entry, kIcon, 4);
          // The same set is stored again, so its entry keeps ownership. The loops walk the lists
          // and not the map, which this call may sweep.
          setMapEntry(zone, species, entry);
        }
      }
    }
  }
  // Independent of the step above: a 1003 body needs only this one, while for older bodies both
  // run, in this order.
  if (addNameqDefaults_ != 0) {
    printLine("adding default values for NAMEQ and QKSAT");
    addNameqDefaults_ = 0;
    for (ZoneKind kind : waterKinds) {
      for (AttributeSet* zone : zones_[kind]) {
        for (AttributeSet* species : chemComps_[COMP_PRIMARY]) {
          AttributeSet* entry = getMapEntry(zone, species);
          if (entry == nullptr) continue;
          entry->beginMod();
          paramstore::set<Kind::String>(entry, kNameq, util_String(""));
          paramstore::set<Kind::Double>(entry, kQksat, 0.0);
          entry->endMod();
        }
      }
    }
  }
}

void registerT2ReactCreator() {
  registerCreator<T2React>(T2React::kClassKey);
}
