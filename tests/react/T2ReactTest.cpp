/*
 * Checks the TOUGHREACT model by building it in memory, writing it to an object file in binary or
 * text form, reading it back and comparing the two by names and icons, since pointers differ after
 * a read. Models only refer to their sets, so a holder frees them: it makes the sets of a model
 * under test and adopts those a read brought in. Older layouts come from a subclass that writes
 * its own body, and damaged files from a stream that swaps one reference. The creators have to be
 * registered before a file is read.
 */
#include "react/T2React.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_TextStream.h"
#include "params/ParamStore.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using paramstore::Kind;

// Tests that read files call this first. More than one test does so, so in a single process the
// registrations are repeated and have to bear that.
void registerAll() {
  registerObjdbCreators();
  registerAttributeCreators();
  registerT2ReactCreator();
}

constexpr char kName[] = "T2REACT_ChemComp_NAME";
constexpr char kZoneName[] = "T2REACT_Zone_ZONE_NAME";
constexpr char kIcon[] = "T2REACT_Zone_ICON";

// The component name is tried first and the zone name second, so a set with both answers its
// component name. The cast gives null for an attribute of another type as well as for a null one,
// and either way the next key is tried.
std::string nameOf(AttributeSet* set) {
  if (set == nullptr) return "<null>";
  auto* name = dynamic_cast<const Attr<util_String>*>(set->getAttribute(kName));
  if (name == nullptr) name = dynamic_cast<const Attr<util_String>*>(set->getAttribute(kZoneName));
  return name == nullptr ? "<unnamed>" : name->value().c_str();
}

// The sets a model refers to without owning them; the test owns them.
class Sets {
 public:
  // The pointer handed out is borrowed: the set lives as long as this holder, so a model that
  // refers to it should be gone by then.
  AttributeSet* make(const char* key, const char* name) {
    auto* set = new AttributeSet();
    paramstore::set<Kind::String>(set, key, util_String(name));
    owned_.emplace_back(set);
    return set;
  }
  AttributeSet* zone(const char* name) { return make(kZoneName, name); }
  AttributeSet* comp(const char* name) { return make(kName, name); }
  // A negative icon leaves the attribute undefined, which is not the same as icon 0: entry(-1) has
  // a name only, while entry(0) stores the value 0.
  AttributeSet* entry(int icon) {
    auto* set = make(kName, "entry");
    if (icon >= 0) paramstore::set<Kind::Int>(set, kIcon, icon);
    return set;
  }
  // Takes over every set a model read from a file refers to.
  void adopt(T2React& model) {
    // One set can be reached by several routes, and two owners of one pointer would free it twice.
    // The record lasts for this call only, so adopting the same model a second time would still
    // take its sets twice.
    std::unordered_set<AttributeSet*> seen;
    auto take = [&](AttributeSet* set) {
      if (set != nullptr && seen.insert(set).second) owned_.emplace_back(set);
    };
    for (int k = 0; k < T2React::kNumZoneKinds; ++k)
      for (AttributeSet* set : model.getZones(k)) take(set);
    for (int k = 0; k < T2React::kNumCompKinds; ++k) {
      for (AttributeSet* set : model.getChemComps(k)) take(set);
    }
    // Every zone is tried against every component of every kind, not just the pairs a file stores,
    // so no entry is left without an owner. Pairs without an entry answer null, which take()
    // ignores.
    for (int k = 0; k < T2React::kNumZoneKinds; ++k) {
      for (AttributeSet* zone : model.getZones(k)) {
        for (int c = 0; c < T2React::kNumCompKinds; ++c)
          for (AttributeSet* comp : model.getChemComps(c)) take(model.getMapEntry(zone, comp));
      }
    }
    // Mechanism lists are looked up for minerals alone, and one without a list answers null. The
    // sets in a list need an owner here, while the list itself stays with the model.
    for (AttributeSet* mineral : model.getChemComps(T2React::COMP_MINERAL)) {
      if (AttrList* list = model.getAddMechs(mineral)) {
        for (AttributeSet* set : *list) take(set);
      }
    }
  }

 private:
  std::vector<std::unique_ptr<AttributeSet>> owned_;
};

// The messages the log printed while the action ran, at every severity.
template <class F>
std::string captureOut(F&& action) {
  // The capture lasts until the function returns, so the messages are gathered while it is still
  // in place.
  LogCapture capture;
  action();
  return capture.messages();
}

// A model filled with two water zones, a mineral zone, a gas zone, two
// primary species, a mineral with two mechanisms and a gas.
struct Filled {
  // The order of these members matters. The pointers below are initialized by calls on the holder,
  // so it must come first, and as members are destroyed in reverse, the model goes before the sets
  // it refers to.
  Sets sets;
  T2React model;
  AttributeSet* init1 = sets.zone("init1");
  AttributeSet* bc1 = sets.zone("bc1");
  AttributeSet* minZone = sets.zone("min1");
  AttributeSet* gasZone = sets.zone("gas1");
  AttributeSet* kdZone = sets.zone("kd1");
  AttributeSet* h = sets.comp("h+");
  AttributeSet* ca = sets.comp("ca+2");
  AttributeSet* calcite = sets.comp("calcite");
  AttributeSet* co2 = sets.comp("co2(g)");

  Filled() {
    model.getZones(T2React::ZONE_INIT_WATER).push_back(init1);
    model.getZones(T2React::ZONE_BC_WATER).push_back(bc1);
    model.getZones(T2React::ZONE_MINERAL).push_back(minZone);
    model.getZones(T2React::ZONE_GAS).push_back(gasZone);
    model.getZones(T2React::ZONE_LINEARKD).push_back(kdZone);
    model.getChemComps(T2React::COMP_PRIMARY).push_back(h);
    model.getChemComps(T2React::COMP_PRIMARY).push_back(ca);
    model.getChemComps(T2React::COMP_MINERAL).push_back(calcite);
    model.getChemComps(T2React::COMP_GAS).push_back(co2);
    // The icons are chosen for the upgrade test: in a water zone 2 is to become 4, 3 is to stay
    // and a missing icon is to stay missing, while the 2 under the linear Kd zone must not change.
    model.setMapEntry(init1, h, sets.entry(2));
    model.setMapEntry(init1, ca, sets.entry(3));
    model.setMapEntry(bc1, h, sets.entry(-1));
    model.setMapEntry(bc1, ca, sets.entry(2));
    // Only h gets an entry in this zone. The pair with ca is left without one, so a round trip
    // also covers a stored pair that has no entry.
    model.setMapEntry(kdZone, h, sets.entry(2));
    model.setMapEntry(minZone, calcite, sets.entry(0));
    model.setMapEntry(gasZone, co2, sets.entry(0));
    // A pair outside the stored pairs lives only in memory.
    model.setMapEntry(gasZone, h, sets.entry(0));
    // The list has to be created first: without it getAddMechs answers null and the calls below
    // would go through a null pointer.
    model.createAddMechs(calcite);
    model.getAddMechs(calcite)->push_back(sets.comp("mech-a"));
    model.getAddMechs(calcite)->push_back(sets.comp("mech-b"));
  }
};

// Writes the model as one object file and reads it back; the caller's sets
// take over what the read model refers to.
std::unique_ptr<T2React> roundTrip(T2React& model, db_FileForm form, Sets& sets,
                                   std::string* printed = nullptr) {
  TempDir dir;
  const std::string path = dir.file("react.obj");
  writeObjectFile(path.c_str(), &model, form);
  db_Persistent* read = nullptr;
  // Only the read runs under the capture, so the text handed back holds nothing the writing may
  // have logged.
  std::string out = captureOut([&] { read = readObjectFile(path.c_str(), form); });
  if (printed != nullptr) *printed = out;
  auto* back = dynamic_cast<T2React*>(read);
  EXPECT_NE(back, nullptr);
  // An object of another class is deleted through its base pointer and null is returned, so
  // callers check the result before they use it.
  if (back == nullptr) {
    delete read;
    return nullptr;
  }
  // From here the caller's holder frees the sets and the returned pointer frees the model. Callers
  // declare the holder before the model, so the model is destroyed first.
  sets.adopt(*back);
  return std::unique_ptr<T2React>(back);
}

TEST(T2ReactTest, NewModelHoldsExactlyTheDefaultsAndNothingElse) {
  T2React model;
  const AttributeSetBuf& globals = model.getGlobals()->buffer();
  // The total catches a default added or dropped that the tables below do not name. Adding a
  // default to the model means changing this count, here and in the other tests that use it.
  EXPECT_EQ(globals.size(), 50u);
  struct IntCase {
    const char* name;
    int value;
  };
  // Only the first element names its type. The type of the whole list is deduced from it, and the
  // remaining braces are built to match.
  for (auto [name, value] : {IntCase{"MOPR4", 2},
                             {"ISPIA", 2},
                             {"INIBOUND", 1},
                             {"ISOLVC", 5},
                             {"MAXITPTR", 1},
                             {"MAXITPCH", 200},
                             {"MAXITPAD", 30},
                             {"NWTI", 10},
                             {"MINFLAG", 2},
                             {"IEX", 1},
                             {"Restart", 0},
                             {"MOPR8", 0}}) {
    const std::string key = std::string("T2REACT_ReactConstants_") + name;
    // The cast checks the stored type along with the presence: a default kept as a double under
    // this key would give null and stop the test here, before the value is read.
    auto* attribute = dynamic_cast<const Attr<int>*>(globals.find(key.c_str()));
    ASSERT_NE(attribute, nullptr) << key;
    EXPECT_EQ(attribute->value(), value) << key;
  }
  struct DoubleCase {
    const char* name;
    double value;
  };
  for (auto [name, value] : {DoubleCase{"SL1MIN", 1e-4},
                             {"STIMAX", 4.0},
                             {"CNFACT", 1.0},
                             {"DIFUNG", -1.0},
                             {"TOLAD", 1e-5},
                             {"RCOUR", 0.0},
                             {"WUPC", 1.0}}) {
    const std::string key = std::string("T2REACT_ReactConstants_") + name;
    auto* attribute = dynamic_cast<const Attr<double>*>(globals.find(key.c_str()));
    ASSERT_NE(attribute, nullptr) << key;
    // Exact comparison is meant: a default has to be the very double its literal gives, with no
    // tolerance for rounding.
    EXPECT_EQ(attribute->value(), value) << key;
  }
  auto* plot =
      dynamic_cast<const Attr<util_String>*>(globals.find("T2REACT_ReactConstants_OUT_PLOT"));
  ASSERT_NE(plot, nullptr);
  EXPECT_STREQ(plot->value().c_str(), "plot.out");
  auto* incon =
      dynamic_cast<const Attr<util_String>*>(globals.find("T2REACT_ReactConstants_INCON_Data"));
  ASSERT_NE(incon, nullptr);
  EXPECT_STREQ(incon->value().c_str(), "");
  // Zone references and the print flag belong to cells, not to the globals.
  EXPECT_EQ(globals.find("T2REACT_ReactConstants_ZONE_INIT_WATER"), nullptr);
  EXPECT_EQ(globals.find("T2REACT_ReactConstants_IWCOM"), nullptr);

  EXPECT_EQ(model.getNullAttr()->buffer().size(), 0u);
  for (int k = 0; k < T2React::kNumZoneKinds; ++k) EXPECT_TRUE(model.getZones(k).empty());
  for (int k = 0; k < T2React::kNumCompKinds; ++k) EXPECT_TRUE(model.getChemComps(k).empty());
  // The literal 8 has to lie outside the zone kinds, so it must change if a kind with that index
  // is ever added.
  EXPECT_THROW(model.getZones(8), std::out_of_range);
  EXPECT_THROW(model.getChemComps(-1), std::out_of_range);
}

TEST(T2ReactTest, DefaultsFillOnlyWhatTheSetItselfLacks) {
  T2React model;
  constexpr char kMopr4[] = "T2REACT_ReactConstants_MOPR4";
  AttributeSet own;
  paramstore::set<Kind::Int>(&own, kMopr4, 7);
  model.initDefaults(&own);
  EXPECT_EQ(paramstore::get<Kind::Int>(&own, kMopr4), 7);
  // The value already present is kept and not added again: one attribute was set by hand, so 49
  // defaults make up the 50.
  EXPECT_EQ(own.buffer().size(), 50u);

  // The child is built on a set that holds 7 for this key, yet has no value of its own. It must
  // get the default 2, which shows that a value found only in the parent does not count as
  // present.
  AttributeSet child(&own);
  model.initDefaults(&child);
  EXPECT_TRUE(child.isDefined(kMopr4));
  EXPECT_EQ(paramstore::get<Kind::Int>(&child, kMopr4), 2);
}

TEST(T2ReactTest, AssociationsReplaceKeepAndDrop) {
  Sets sets;
  T2React model;
  AttributeSet* zone = sets.zone("z");
  AttributeSet* comp = sets.comp("c");
  AttributeSet* first = sets.entry(1);
  AttributeSet* second = sets.entry(2);
  model.setMapEntry(zone, comp, first);
  // Setting a pair again replaces its entry. The first entry is not lost, as the holder still owns
  // it, and it is used again below.
  model.setMapEntry(zone, comp, second);
  EXPECT_EQ(model.getMapEntry(zone, comp), second);
  // The pair is ordered, zone then component. Swapped arguments find nothing, and removing the
  // swapped pair leaves the real one alone.
  EXPECT_EQ(model.getMapEntry(comp, zone), nullptr);
  model.removeMapEntry(comp, zone);
  EXPECT_EQ(model.getMapEntry(zone, comp), second);
  model.removeMapEntry(zone, comp);
  EXPECT_EQ(model.getMapEntry(zone, comp), nullptr);

  EXPECT_EQ(model.getAddMechs(comp), nullptr);
  model.createAddMechs(comp);
  AttrList* list = model.getAddMechs(comp);
  ASSERT_NE(list, nullptr);
  list->push_back(first);
  // Creating a list that exists must change nothing: the same pointer comes back and still holds
  // its one set. A fresh list would leave earlier pointers dangling.
  model.createAddMechs(comp);
  EXPECT_EQ(model.getAddMechs(comp), list);
  EXPECT_EQ(list->size(), 1u);
  model.removeAddMechs(comp);
  EXPECT_EQ(model.getAddMechs(comp), nullptr);
  // Removing a list that is already gone has to be harmless; the test passes if this call simply
  // returns.
  model.removeAddMechs(comp);
}

TEST(T2ReactTest, BodyRoundTripRestoresListsEntriesAndMechanismsInBothForms) {
  registerAll();
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    Filled filled;
    // The default is 2, so reading 9 back proves that the value came from the file and was not
    // filled in by the new model's defaults.
    paramstore::set<Kind::Int>(filled.model.getGlobals(), "T2REACT_ReactConstants_MOPR4", 9);
    // Declared before the model that is read, so that the sets outlive it at the end of each pass.
    Sets readSets;
    std::string printed;
    std::unique_ptr<T2React> back = roundTrip(filled.model, form, readSets, &printed);
    ASSERT_NE(back, nullptr);
    // The whole log is compared, so a current file must give the version line and nothing about an
    // upgrade.
    EXPECT_EQ(printed, "loading TOUGHREACT model version 1004\n");
    EXPECT_FALSE(back->pendingWaterZoneUpgrade());
    EXPECT_FALSE(back->pendingNameqDefaults());
    EXPECT_EQ(paramstore::get<Kind::Int>(back->getGlobals(), "T2REACT_ReactConstants_MOPR4"), 9);
    EXPECT_EQ(back->getGlobals()->buffer().size(), 50u);

    auto names = [](const AttrList& list) {
      std::vector<std::string> out;
      for (AttributeSet* set : list) out.push_back(nameOf(set));
      return out;
    };
    for (int k = 0; k < T2React::kNumZoneKinds; ++k)
      EXPECT_EQ(names(back->getZones(k)), names(filled.model.getZones(k))) << k;
    for (int k = 0; k < T2React::kNumCompKinds; ++k)
      EXPECT_EQ(names(back->getChemComps(k)), names(filled.model.getChemComps(k))) << k;

    // Every stored pair's entry, by its ICON; the pair outside the stored
    // ones is gone.
    auto icon = [](AttributeSet* entry) {
      // Three outcomes share one int: -2 for no entry, -1 for an entry without an icon, and
      // otherwise the icon itself. A lost entry can thus be told from a lost attribute.
      return entry == nullptr          ? -2
             : entry->isDefined(kIcon) ? paramstore::get<Kind::Int>(entry, kIcon)
                                       : -1;
    };
    AttrList& primary = back->getChemComps(T2React::COMP_PRIMARY);
    AttributeSet* init1 = back->getZones(T2React::ZONE_INIT_WATER)[0];
    AttributeSet* bc1 = back->getZones(T2React::ZONE_BC_WATER)[0];
    AttributeSet* kd = back->getZones(T2React::ZONE_LINEARKD)[0];
    AttributeSet* gas = back->getZones(T2React::ZONE_GAS)[0];
    EXPECT_EQ(icon(back->getMapEntry(init1, primary[0])), 2);
    EXPECT_EQ(icon(back->getMapEntry(init1, primary[1])), 3);
    EXPECT_EQ(icon(back->getMapEntry(bc1, primary[0])), -1);
    EXPECT_EQ(icon(back->getMapEntry(bc1, primary[1])), 2);
    EXPECT_EQ(icon(back->getMapEntry(kd, primary[0])), 2);
    // This pair is among the stored ones but never had an entry, so it must come back as none and
    // not as an empty set.
    EXPECT_EQ(icon(back->getMapEntry(kd, primary[1])), -2);
    EXPECT_NE(back->getMapEntry(back->getZones(T2React::ZONE_MINERAL)[0],
                                back->getChemComps(T2React::COMP_MINERAL)[0]),
              nullptr);
    EXPECT_NE(back->getMapEntry(gas, back->getChemComps(T2React::COMP_GAS)[0]), nullptr);
    EXPECT_EQ(back->getMapEntry(gas, primary[0]), nullptr);

    AttrList* mechs = back->getAddMechs(back->getChemComps(T2React::COMP_MINERAL)[0]);
    ASSERT_NE(mechs, nullptr);
    EXPECT_EQ(names(*mechs), (std::vector<std::string>{"mech-a", "mech-b"}));
  }
}

// Writes the body of an older version: the lists and entries as every
// version holds them, the mechanism lists from 1002 on.
class OlderT2React : public T2React {
 public:
  // By default the body is well formed for its version. More zone lists than there are kinds, or a
  // first size of 0 or above, make it wrong in just that one place.
  explicit OlderT2React(int version, int zoneLists = kNumZoneKinds, int firstSize = -1)
      : version_(version), zoneLists_(zoneLists), firstSize_(firstSize) {}
  // The order is the format: version, the two sets of the model, zone lists, component lists, pair
  // entries, then mechanism lists. Each list is preceded by its size, and moving any step would
  // shift all that follows.
  void write(db_ObjectStream& stream) override {
    stream.writeInt(version_);
    stream.writeRef(getGlobals());
    stream.writeRef(getNullAttr());
    stream.writeInt(zoneLists_);
    for (int k = 0; k < zoneLists_; ++k) {
      // An index past the last kind wraps round to the first, so a surplus list is still made of
      // real sets and only the number of lists is wrong.
      const AttrList& list = getZones(k % kNumZoneKinds);
      // Only the stated size can be false. The loop below still writes the sets the list really
      // has.
      stream.writeInt(k == 0 && firstSize_ >= 0 ? firstSize_ : static_cast<int32_t>(list.size()));
      for (AttributeSet* set : list) stream.writeRef(set);
    }
    stream.writeInt(kNumCompKinds);
    for (int k = 0; k < kNumCompKinds; ++k) {
      const AttrList& list = getChemComps(k);
      stream.writeInt(static_cast<int32_t>(list.size()));
      for (AttributeSet* set : list) stream.writeRef(set);
    }
    // Entries carry no key: a reader can place them only by their position, zone in the outer loop
    // and component in the inner. A pair without an entry is therefore written as a null reference
    // and not left out.
    for (auto [zoneKind, compKind] : kMapPairs) {
      for (AttributeSet* zone : getZones(zoneKind))
        for (AttributeSet* comp : getChemComps(compKind)) stream.writeRef(getMapEntry(zone, comp));
    }
    if (version_ < 1002) return;
    for (AttributeSet* mineral : getChemComps(COMP_MINERAL)) {
      const AttrList* list = getAddMechs(mineral);
      // A mineral without a list writes a size of 0, which keeps the lists of later minerals in
      // step.
      stream.writeInt(list == nullptr ? 0 : static_cast<int32_t>(list->size()));
      if (list != nullptr)
        for (AttributeSet* set : *list) stream.writeRef(set);
    }
  }

 private:
  int version_;
  int zoneLists_;
  // The size stated for the first zone list, when not its own.
  int firstSize_;
};

// Fills an older writer like Filled's model.
void fill(OlderT2React& older, Filled& filled) {
  // The older model refers to the same sets as the filled one, so the filled one has to outlive
  // it.
  for (int k = 0; k < T2React::kNumZoneKinds; ++k) older.getZones(k) = filled.model.getZones(k);
  for (int k = 0; k < T2React::kNumCompKinds; ++k)
    older.getChemComps(k) = filled.model.getChemComps(k);
  // Only the stored pairs are copied, as the writer asks for no others, and pairs without an entry
  // are passed over.
  for (auto [zoneKind, compKind] : T2React::kMapPairs) {
    for (AttributeSet* zone : older.getZones(zoneKind))
      for (AttributeSet* comp : older.getChemComps(compKind))
        if (AttributeSet* entry = filled.model.getMapEntry(zone, comp))
          older.setMapEntry(zone, comp, entry);
  }
  older.createAddMechs(filled.calcite);
  *older.getAddMechs(filled.calcite) = *filled.model.getAddMechs(filled.calcite);
}

TEST(T2ReactTest, OlderBodiesSetTheirUpgradesAndTheUpgradesRunOnce) {
  registerAll();
  struct Case {
    int version;
    bool water;
    bool nameq;
    size_t mechanisms;
    const char* upgradeLines;
  };
  // Versions below 1003 need the water zone conversion and all three need the NAMEQ defaults.
  // Version 1001 stores no mechanisms, hence its 0, while the others bring back both.
  const Case cases[] = {
      {1001, true, true, 0,
       "converting water zones to TOUGHREACT v1.2 format\nadding default values for NAMEQ and "
       "QKSAT\n"},
      {1002, true, true, 2,
       "converting water zones to TOUGHREACT v1.2 format\nadding default values for NAMEQ and "
       "QKSAT\n"},
      {1003, false, true, 2, "adding default values for NAMEQ and QKSAT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Filled filled;
    OlderT2React older(c.version);
    fill(older, filled);
    Sets readSets;
    std::string printed;
    std::unique_ptr<T2React> back = roundTrip(older, db_FileForm::Text, readSets, &printed);
    ASSERT_NE(back, nullptr);
    // Reading only notes which upgrades are due. The upgrade lines must not appear until
    // upgradeZones is called below.
    EXPECT_EQ(printed, "loading TOUGHREACT model version " + std::to_string(c.version) + "\n");
    EXPECT_EQ(back->pendingWaterZoneUpgrade(), c.water);
    EXPECT_EQ(back->pendingNameqDefaults(), c.nameq);
    AttrList* mechs = back->getAddMechs(back->getChemComps(T2React::COMP_MINERAL)[0]);
    // Even version 1001, which stores no mechanism lists, must give its mineral a list: an empty
    // one and not null.
    ASSERT_NE(mechs, nullptr);
    EXPECT_EQ(mechs->size(), c.mechanisms);

    EXPECT_EQ(captureOut([&] { back->upgradeZones(); }), c.upgradeLines);
    // The first call clears what was pending, so a second one finds nothing to do and logs
    // nothing.
    EXPECT_EQ(captureOut([&] { back->upgradeZones(); }), "");

    AttrList& primary = back->getChemComps(T2React::COMP_PRIMARY);
    AttributeSet* init1 = back->getZones(T2React::ZONE_INIT_WATER)[0];
    AttributeSet* bc1 = back->getZones(T2React::ZONE_BC_WATER)[0];
    AttributeSet* kd = back->getZones(T2React::ZONE_LINEARKD)[0];
    // What an icon stored as 2 should read now: 4 for versions 1001 and 1002, whose water zones
    // are converted, and still 2 for 1003.
    const int two = c.water ? 4 : 2;
    EXPECT_EQ(paramstore::get<Kind::Int>(back->getMapEntry(init1, primary[0]), kIcon), two);
    EXPECT_EQ(paramstore::get<Kind::Int>(back->getMapEntry(init1, primary[1]), kIcon), 3);
    EXPECT_EQ(paramstore::get<Kind::Int>(back->getMapEntry(bc1, primary[1]), kIcon), two);
    // The conversion changes an icon that is there but does not create one. The same entry does
    // gain NAMEQ, as checked below.
    EXPECT_FALSE(back->getMapEntry(bc1, primary[0])->isDefined(kIcon));
    // Only water zones are upgraded.
    EXPECT_EQ(paramstore::get<Kind::Int>(back->getMapEntry(kd, primary[0]), kIcon), 2);
    EXPECT_TRUE(back->getMapEntry(bc1, primary[0])->isDefined("T2REACT_Zone_NAMEQ"));
    EXPECT_EQ(
        paramstore::get<Kind::Double>(back->getMapEntry(init1, primary[1]), "T2REACT_Zone_QKSAT"),
        0.0);
    // The defaults, like the conversion, go to water zone entries only, so this one stays without
    // them.
    EXPECT_FALSE(back->getMapEntry(kd, primary[0])->isDefined("T2REACT_Zone_NAMEQ"));
  }
}

TEST(T2ReactTest, StoredListCountsBeyondTheKindsOrTheDataAreRefused) {
  registerAll();
  TempDir dir;
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    Filled filled;
    // The version is the current one, so the surplus zone list is all that is wrong and the
    // refusal can be put down to it.
    OlderT2React tooMany(1004, T2React::kNumZoneKinds + 1);
    fill(tooMany, filled);
    const std::string path = dir.file("many.obj");
    writeObjectFile(path.c_str(), &tooMany, form);
    // The delete matters only if the read wrongly succeeds: the model is then freed and the
    // missing exception reported. The capture keeps the log lines of the read out of the test
    // output.
    captureOut([&] { EXPECT_THROW(delete readObjectFile(path.c_str(), form), db_FileError); });
  }

  // A list size far beyond the data left is refused before anything is made.
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    Filled filled;
    // The first list says 100000000 sets but is followed by the single one it holds, init1.
    // Reserving room for the stated size before checking it against the data would ask for a huge
    // block.
    OlderT2React huge(1004, T2React::kNumZoneKinds, 100000000);
    fill(huge, filled);
    const std::string path = dir.file("huge.obj");
    writeObjectFile(path.c_str(), &huge, form);
    captureOut([&] { EXPECT_THROW(delete readObjectFile(path.c_str(), form), db_FileError); });
  }
}

// Writes a valid file in which one reference is another: every reference to
// `from` is written as one to `to` (null for none). The model refers to each
// of its sets once, so one stored reference changes.
template <class Form>
class OneRefChanged final : public Form {
 public:
  OneRefChanged(const std::string& path, db_Persistent* from, db_Persistent* to)
      : Form(path.c_str(), db_ObjectStream::Write), from_(from), to_(to) {}
  // References are matched by address, so a null `from` would match every null reference written.
  // The qualified call goes to the real stream; an unqualified one would call this override again
  // without end.
  void writeRef(db_Persistent* object) override { Form::writeRef(object == from_ ? to_ : object); }

 private:
  db_Persistent* from_;
  db_Persistent* to_;
};

void writeWithOneRefChanged(const std::string& path, db_FileForm form, T2React& model,
                            db_Persistent* from, db_Persistent* to) {
  // Taking the base class by rvalue reference lets one body serve both temporaries below, and the
  // model's references still reach the override through the base.
  auto write = [&](db_ObjectStream&& stream) {
    // The root passes through the override as well, so `from` must never be the model itself.
    stream.writeRef(&model);
    stream.close();
  };
  if (form == db_FileForm::Binary)
    write(OneRefChanged<db_BinaryStream>(path, from, to));
  else
    write(OneRefChanged<db_TextStream>(path, from, to));
}

// A stored model whose lists name nothing, or an object of another class, is
// a damaged file: the read raises the file error and frees all it made (the
// leak checker watches). An entry of a (zone, component) pair may be null: the
// pair has none.
TEST(T2ReactTest, StoredReferencesNamingNothingOrAnotherClassAreRefused) {
  registerAll();
  TempDir dir;
  enum class Target { Mineral, Zone, Species, Mechanism, MineralEntry };
  struct Case {
    const char* name;
    Target target;
    bool toModel;  // names the model itself (another class) instead of nothing
    bool refused;
  };
  const Case cases[] = {
      {"a mineral naming nothing", Target::Mineral, false, true},
      {"a mineral naming the model", Target::Mineral, true, true},
      {"a zone naming nothing", Target::Zone, false, true},
      {"a primary species naming nothing", Target::Species, false, true},
      {"a mechanism naming nothing", Target::Mechanism, false, true},
      {"a mechanism naming the model", Target::Mechanism, true, true},
      {"a pair's entry naming the model", Target::MineralEntry, true, true},
      {"a pair's entry naming nothing", Target::MineralEntry, false, false},
  };
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (form == db_FileForm::Binary ? " binary" : " text"));
      Filled filled;
      AttributeSet* target = nullptr;
      // Each target is a set the filled model refers to in one place, and none is null, so the
      // swap touches exactly one stored reference.
      switch (c.target) {
        case Target::Mineral:
          target = filled.calcite;
          break;
        case Target::Zone:
          target = filled.bc1;
          break;
        case Target::Species:
          target = filled.ca;
          break;
        case Target::Mechanism:
          // The last mechanism is taken, mech-b, so the reader has already accepted mech-a when it
          // meets the bad reference and has more to free.
          target = filled.model.getAddMechs(filled.calcite)->back();
          break;
        case Target::MineralEntry:
          target = filled.model.getMapEntry(filled.minZone, filled.calcite);
          break;
      }
      const std::string path = dir.file("changed.obj");
      writeWithOneRefChanged(path, form, filled.model, target, c.toModel ? &filled.model : nullptr);
      if (c.refused) {
        captureOut([&] { EXPECT_THROW(delete readObjectFile(path.c_str(), form), db_FileError); });
        continue;
      }
      db_Persistent* read = nullptr;
      captureOut([&] { read = readObjectFile(path.c_str(), form); });
      std::unique_ptr<T2React> back(dynamic_cast<T2React*>(read));
      ASSERT_NE(back, nullptr);
      Sets readSets;
      readSets.adopt(*back);
      EXPECT_EQ(back->getMapEntry(back->getZones(T2React::ZONE_MINERAL)[0],
                                  back->getChemComps(T2React::COMP_MINERAL)[0]),
                nullptr);
      // In the layout the older writer uses, mechanism lists follow the pair entries. Finding both
      // mechanisms shows that the null entry used up its place and did not shift what comes after.
      EXPECT_EQ(back->getAddMechs(back->getChemComps(T2React::COMP_MINERAL)[0])->size(), 2u);
    }
  }
}

}  // namespace
