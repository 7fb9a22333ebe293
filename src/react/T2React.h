#pragma once

// The reactive-chemistry model a fluid-property module carries for the
// reactive-transport simulator: the global reaction options, the chemical
// components and zones by kind, the data of each (zone, component) pair and
// the extra dissolution mechanisms of kinetic minerals.
//
// The model owns its global set, the sentinel set of "no zone", the list
// objects and the sets a read of it made (once its reader settled them,
// adoptRead): each such set is owned by the first list, map entry or
// mechanism list that names it, recorded there, and goes when that entry is
// removed or replaced or with the model. A set the Java application adds is
// only held (objdb/Holds.h), as is any second entry of an owned set: a set
// freed by its owner leaves every list it was in, and the entries of the map
// and the mechanism lists keyed on it go.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objdb/AttributeSet.h"
#include "objdb/Holds.h"
#include "objdb/db_Persistent.h"

class db_ObjectStream;

// A list of attribute sets that holds them, or owns those given to it with
// adopt. A set freed by its owner is no longer in the list; a set the list
// owns goes when its entry is removed (with any other entry of it), when the
// list is cleared or assigned, and with the list. A copy holds what the list
// holds or owns. The list drops such entries in one
// pass at its first read after any hold in the process was cut
// (objdb::cutsSoFar), never on a read that follows no cut: a read costs O(1)
// while nothing is freed, and an index loop or a list built set by set stays
// linear. size(), operator[], at(), begin() and end() all read the list as
// that pass left it, in whichever order they are called.
//
// A walk reads the list by position and skips a set freed while it is under
// way; it never reads past the list, even when the list drops entries during
// the walk (a set freed on another thread, a read of the same list inside the
// walk), though the walk may then miss a set that followed the dropped ones.
class AttrList {
 public:
  using Entries = std::vector<objdb::Held<AttributeSet>>;

  class const_iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = AttributeSet*;
    const_iterator() = default;
    AttributeSet* operator*() const { return list_->entries_[index_].get(); }
    const_iterator& operator++() {
      ++index_;
      skipCut();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    // Every iterator past the list's last entry is its end.
    bool operator==(const const_iterator& other) const {
      const bool done = atEnd();
      const bool otherDone = other.atEnd();
      return done || otherDone ? done == otherDone : index_ == other.index_;
    }

   private:
    friend class AttrList;
    const_iterator(const AttrList* list, size_t index) : list_(list), index_(index) { skipCut(); }
    bool atEnd() const { return list_ == nullptr || index_ >= list_->entries_.size(); }
    void skipCut() {
      while (!atEnd() && list_->entries_[index_].cut()) ++index_;
    }

    const AttrList* list_ = nullptr;
    size_t index_ = 0;
  };

  size_t size() const {
    refresh();
    return entries_.size();
  }
  bool empty() const { return size() == 0; }
  // The set at the index, which must be below size().
  AttributeSet* operator[](size_t index) const {
    refresh();
    return entries_[index].get();
  }
  // The set at the index, or null when the index is not below size().
  AttributeSet* at(size_t index) const {
    refresh();
    return index < entries_.size() ? entries_[index].get() : nullptr;
  }
  // The first and last sets; the list must not be empty.
  AttributeSet* front() const { return (*this)[0]; }
  AttributeSet* back() const { return (*this)[size() - 1]; }
  const_iterator begin() const {
    refresh();
    return const_iterator(this, 0);
  }
  const_iterator end() const {
    refresh();
    return const_iterator(this, entries_.size());
  }

  void push_back(AttributeSet* set) { entries_.emplace_back(set); }
  // Appends a set that the list owns from now on; it must be owned by
  // nothing else.
  void adopt(std::unique_ptr<AttributeSet> set);
  // Makes the list the owner of the set of the entry at the index (below
  // size()), which nothing else may own.
  void adoptAt(size_t index);
  // Puts a set in place of the entry at the index (below size()): one the
  // list owns from now on, or one it only holds. The set the entry named
  // stays (the list must not own it).
  void replaceAt(size_t index, std::unique_ptr<AttributeSet> set);
  void replaceHeldAt(size_t index, AttributeSet* set);
  // Whether the list owns the set.
  bool owns(const AttributeSet* set) const { return owned_.sets.count(set) != 0; }
  // Removes the entry at the index, freeing its set when the list owns it;
  // false (and nothing removed) when the index is not below size().
  bool erase(size_t index);
  // Removes every entry and frees the sets the list owns.
  void clear() {
    entries_.clear();
    owned_.freeAll();
  }
  void reserve(size_t count) { entries_.reserve(count); }

 private:
  void refresh() const {
    const uint64_t cuts = objdb::cutsSoFar();
    if (cuts != seenCuts_) dropCut(cuts);
  }
  // Drops the entries whose set is gone; cuts is the count read before.
  void dropCut(uint64_t cuts) const;

  // The sets a list owns, each also in its entries. Only the list frees them
  // (when it goes, is cleared or assigned), so no entry of one is ever cut
  // while it is here. A copy of a list holds what the list owns.
  struct OwnedSets {
    OwnedSets() = default;
    OwnedSets(const OwnedSets&) noexcept {}
    OwnedSets(OwnedSets&& other) noexcept : sets(std::move(other.sets)) { other.sets.clear(); }
    OwnedSets& operator=(const OwnedSets& other) {
      if (this != &other) freeAll();
      return *this;
    }
    OwnedSets& operator=(OwnedSets&& other) noexcept {
      if (this == &other) return *this;
      freeAll();
      sets.swap(other.sets);
      return *this;
    }
    ~OwnedSets() { freeAll(); }
    void freeAll() noexcept;

    std::unordered_set<const AttributeSet*> sets;
  };

  mutable Entries entries_;
  OwnedSets owned_;
  // objdb::cutsSoFar() when the list last dropped its cut entries.
  mutable uint64_t seenCuts_ = 0;
};

class T2React : public db_Persistent {
 public:
  static constexpr const char* kClassKey = "class T2React";
  static constexpr int32_t kVersion = 1004;

  enum ZoneKind : int {
    ZONE_INIT_WATER,
    ZONE_BC_WATER,
    ZONE_MINERAL,
    ZONE_GAS,
    ZONE_PERM_POR,
    ZONE_SURFACE,
    ZONE_LINEARKD,
    ZONE_CATION,
  };
  static constexpr int kNumZoneKinds = 8;

  enum CompKind : int { COMP_PRIMARY, COMP_AQUEOUS, COMP_MINERAL, COMP_GAS, COMP_SURFACE };
  static constexpr int kNumCompKinds = 5;

  // The (zone kind, component kind) pairs whose entries are stored, in the
  // order the stored form holds them.
  static constexpr std::array<std::pair<int, int>, 5> kMapPairs = {{
      {ZONE_INIT_WATER, COMP_PRIMARY},
      {ZONE_BC_WATER, COMP_PRIMARY},
      {ZONE_LINEARKD, COMP_PRIMARY},
      {ZONE_MINERAL, COMP_MINERAL},
      {ZONE_GAS, COMP_GAS},
  }};

  // A global set with its defaults, an empty sentinel set, empty lists.
  T2React();
  T2React(const T2React&) = delete;
  T2React& operator=(const T2React&) = delete;
  // Frees the global and sentinel sets, the lists and the sets the lists,
  // map entries and mechanism lists own.
  ~T2React() override;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
  void afterRead(int) override {}

  // Adds each default reaction option the set itself lacks.
  virtual void initDefaults(AttributeSet* set);

  AttributeSet* getGlobals() const { return globals_; }
  AttributeSet* getNullAttr() const { return nullAttr_; }

  // The list of a zone kind (0-7) or component kind (0-4); std::out_of_range
  // for any other kind.
  AttrList& getZones(int kind);
  AttrList& getChemComps(int kind);
  const AttrList& getZones(int kind) const;
  const AttrList& getChemComps(int kind) const;

  AttributeSet* getMapEntry(AttributeSet* zone, AttributeSet* comp) const;
  void setMapEntry(AttributeSet* zone, AttributeSet* comp, AttributeSet* entry);
  void removeMapEntry(AttributeSet* zone, AttributeSet* comp);

  // Gives the mineral an empty mechanism list unless it has one.
  void createAddMechs(AttributeSet* mineral);
  // The mineral's mechanism list, or null.
  AttrList* getAddMechs(AttributeSet* mineral) const;
  // Drops the mineral's list. The list object itself, emptied, lives as long
  // as the model, so a Java wrapper still on it finds an empty list rather
  // than freed memory.
  void removeAddMechs(AttributeSet* mineral);

  // Whether a set is owned by another object than the model.
  using OwnedElsewhere = std::function<bool(const AttributeSet*)>;
  // The sets the last read put in the lists, map and mechanism lists that
  // the model does not own yet; empty once adoptRead ran.
  std::unordered_set<const AttributeSet*> unadoptedReadSets() const;
  // Takes the sets the last read listed as the model's own. A stream owns
  // what it reads until it hands the read over, so a reader calls this once
  // the stream closed successfully; a model whose read is never settled only
  // holds what it read. The first list entry, map entry or mechanism list
  // entry (lists first, in the order stored) that names a set owns it; a set
  // that elsewhere says another object owns (a file saved after such a set
  // was put in a list, or a damaged one) is replaced by a copy the model
  // owns, in its lists and map keys alike.
  // Runs once per read.
  void adoptRead(const OwnedElsewhere& elsewhere);

  // Runs the upgrades an older body asked for; prints what it does.
  void upgradeZones();

  bool pendingWaterZoneUpgrade() const { return upgradeWaterZones_ != 0; }
  bool pendingNameqDefaults() const { return addNameqDefaults_ != 0; }

 private:
  // Entries are keyed on the tokens of their zone and component, never on
  // their addresses, which a freed set leaves to the next one.
  using TokenPair = std::pair<const objdb::HoldToken*, const objdb::HoldToken*>;
  struct PairHash {
    size_t operator()(const TokenPair& key) const noexcept {
      const auto a = reinterpret_cast<uintptr_t>(key.first);
      const auto b = reinterpret_cast<uintptr_t>(key.second);
      return static_cast<size_t>(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
    }
  };
  struct MapEntry {
    objdb::Held<AttributeSet> zone;
    objdb::Held<AttributeSet> comp;
    objdb::Held<AttributeSet> entry;
    // The entry's set when this entry owns it, else null.
    std::unique_ptr<AttributeSet> owned;
  };
  using EntryMap = std::unordered_map<TokenPair, MapEntry, PairHash>;
  struct Mechanisms {
    objdb::Held<AttributeSet> mineral;
    std::unique_ptr<AttrList> list;
  };

  // Drops the entries and mechanism lists whose sets are gone, once the map
  // has grown to twice its size after the last sweep.
  void sweep();

  void readLists(db_ObjectStream& stream, AttrList* lists, int capacity, const char* what);

  AttributeSet* globals_ = nullptr;
  AttributeSet* nullAttr_ = nullptr;
  std::array<AttrList, kNumZoneKinds> zones_;
  std::array<AttrList, kNumCompKinds> chemComps_;
  EntryMap mapEntries_;
  std::unordered_map<const objdb::HoldToken*, Mechanisms> addMechs_;
  size_t sweepAt_ = 64;
  std::vector<std::unique_ptr<AttrList>> retiredMechs_;
  int32_t upgradeWaterZones_ = 0;
  int32_t addNameqDefaults_ = 0;
  // Set by read until adoptRead settles what it read.
  bool readUnadopted_ = false;
};

// Registers the creator of T2React under its class key.
void registerT2ReactCreator();
