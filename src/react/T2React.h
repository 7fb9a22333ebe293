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
#include "react/AttrList.h"

class db_ObjectStream;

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
