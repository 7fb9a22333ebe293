// Who owns what a TOUGH document's read makes of its TOUGHREACT model, and
// what a document that owns its models and modules keeps of a replaced
// read. The leak checker of the sanitizer builds sees every set that no
// owner frees; the address checker every set two owners free.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ToughTestSupport.h"
#include "grid/grid_ExtraCell.h"
#include "modules/IEOS.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "objdb/Holds.h"
#include "params/ParamStore.h"
#include "react/T2React.h"
#include "resmodel/ResModel.h"
#include "support/TempDir.h"
#include "tough/OwningToughDoc.h"

namespace {

using Held = objdb::Held<AttributeSet>;
using paramstore::Kind;

std::string fixture(int version) {
  return std::string(VANDRILE_TOUGH_FIXTURE_DIR) + "/tough-" + std::to_string(version) + ".txt";
}

int load(OwningToughDoc& doc, const std::string& path) {
  int result = 1;
  toughtest::printed([&] { result = doc.loadFromPath(path.c_str()); });
  return result;
}

// The values the sets of a document's cells and materials hold from its
// file, which no set owns: the test frees them once the documents are gone.
class FileValues {
 public:
  FileValues() = default;
  FileValues(const FileValues&) = delete;
  FileValues& operator=(const FileValues&) = delete;
  ~FileValues() {
    for (Value* value : values_) delete value;
  }
  // Call before a read or delete drops what the document read.
  void take(const ToughDoc& doc) {
    for (Value* value : toughtest::cellValues(doc)) values_.insert(value);
  }

 private:
  std::unordered_set<Value*> values_;
};

T2React& reactOf(const ToughDoc& doc) {
  T2React* react = doc.module() == nullptr ? nullptr : doc.module()->getT2React();
  if (react == nullptr) throw std::logic_error("the document has no TOUGHREACT model");
  return *react;
}

class ReactOwnersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { toughtest::registerAll(); }
};

// A document saved by the library's writer (a record without a grid) whose
// EOS1 carries a TOUGHREACT model that fill gave the sets of its own (the
// sets stay the caller's): what an application saves after its edits.
template <class Fill>
void saveDocument(const std::string& path, Fill&& fill) {
  std::vector<std::unique_ptr<AttributeSet>> sets;
  auto make = [&](const char* key, const char* name) {
    sets.push_back(std::make_unique<AttributeSet>());
    paramstore::set<Kind::String>(sets.back().get(), key, util_String(name));
    return sets.back().get();
  };
  OwningToughDoc doc;
  toughtest::printed([&] { doc.init(); });
  auto* module = new EOS1();
  doc.setModule(module);
  auto* react = new T2React();
  module->setT2React(react);
  fill(doc, *react, make);
  ASSERT_EQ(doc.saveToPath(path.c_str(), 0), 0);
}

// One initial water zone, one primary species and their entry, a mineral
// with one mechanism.
void fillModel(ToughDoc&, T2React& react,
               const std::function<AttributeSet*(const char*, const char*)>& make) {
  AttributeSet* zone = make("T2REACT_Zone_ZONE_NAME", "water1");
  AttributeSet* h2o = make("T2REACT_ChemComp_NAME", "h2o");
  AttributeSet* calcite = make("T2REACT_ChemComp_NAME", "calcite");
  react.getZones(T2React::ZONE_INIT_WATER).push_back(zone);
  react.getChemComps(T2React::COMP_PRIMARY).push_back(h2o);
  react.getChemComps(T2React::COMP_MINERAL).push_back(calcite);
  AttributeSet* entry = make("T2REACT_Zone_NAMEQ", "entry");
  paramstore::set<Kind::Int>(entry, "T2REACT_Zone_ICON", 2);
  react.setMapEntry(zone, h2o, entry);
  react.createAddMechs(calcite);
  react.getAddMechs(calcite)->push_back(make("T2REACT_ChemComp_NAME", "mechanism"));
}

TEST_F(ReactOwnersTest, TheModelOwnsWhatItsReadListedAndWhatTheCallerAddsStaysTheCallers) {
  TempDir dir;
  const std::string path = dir.file("react.vdr");
  saveDocument(path, fillModel);
  auto mine = std::make_unique<AttributeSet>();
  auto doc = std::make_unique<OwningToughDoc>();
  ASSERT_EQ(load(*doc, path), 0);
  T2React& react = reactOf(*doc);
  AttrList& zones = react.getZones(T2React::ZONE_INIT_WATER);
  AttrList& species = react.getChemComps(T2React::COMP_PRIMARY);
  ASSERT_EQ(zones.size(), 1u);
  ASSERT_EQ(species.size(), 1u);
  AttributeSet* zone = zones[0];
  AttributeSet* h2o = species[0];
  AttributeSet* entry = react.getMapEntry(zone, h2o);
  ASSERT_NE(entry, nullptr);
  AttributeSet* calcite = react.getChemComps(T2React::COMP_MINERAL)[0];
  AttrList* mechanisms = react.getAddMechs(calcite);
  ASSERT_NE(mechanisms, nullptr);
  ASSERT_EQ(mechanisms->size(), 1u);
  AttributeSet* mechanism = (*mechanisms)[0];
  EXPECT_TRUE(zones.owns(zone));
  EXPECT_TRUE(species.owns(h2o));
  EXPECT_TRUE(mechanisms->owns(mechanism));
  Held heldZone(zone);
  Held heldSpecies(h2o);
  Held heldEntry(entry);
  Held heldMechanism(mechanism);
  // The same entry given again (as an upgrade does) stays the map's.
  react.setMapEntry(zone, h2o, entry);
  EXPECT_FALSE(heldEntry.cut());

  // The caller's set, and a second entry of a listed set, are only held:
  // removing them frees nothing.
  Held heldMine(mine.get());
  AttrList& bc = react.getZones(T2React::ZONE_BC_WATER);
  bc.push_back(mine.get());
  bc.push_back(zone);
  EXPECT_FALSE(bc.owns(mine.get()));
  EXPECT_FALSE(bc.owns(zone));
  ASSERT_TRUE(bc.erase(1));
  ASSERT_TRUE(bc.erase(0));
  EXPECT_FALSE(heldZone.cut());
  EXPECT_FALSE(heldMine.cut());

  // An entry replaced by the caller's set goes; the caller's stays its own.
  react.setMapEntry(zone, h2o, mine.get());
  EXPECT_TRUE(heldEntry.cut());
  EXPECT_EQ(react.getMapEntry(zone, h2o), mine.get());
  // The zone's owning entry removed frees the zone, and the mineral's
  // mechanism list dropped frees its mechanism.
  ASSERT_TRUE(zones.erase(0));
  EXPECT_TRUE(heldZone.cut());
  EXPECT_TRUE(zones.empty());
  react.removeAddMechs(calcite);
  EXPECT_TRUE(heldMechanism.cut());
  EXPECT_FALSE(heldMine.cut());

  doc.reset();
  EXPECT_TRUE(heldSpecies.cut());
  EXPECT_FALSE(heldMine.cut());
}

// A model saved while it listed a document's material and one set twice:
// the read gives the model its own copy of the material, and the set
// listed twice is owned by its first entry and held by the second.
TEST_F(ReactOwnersTest, ASetTheDocumentOwnsIsCopiedForTheModelAndASetListedTwiceIsOwnedOnce) {
  TempDir dir;
  const std::string path = dir.file("shared.vdr");
  saveDocument(path, [](ToughDoc& doc, T2React& react, const auto& make) {
    fillModel(doc, react, make);
    AttributeSet* zone = react.getZones(T2React::ZONE_INIT_WATER)[0];
    AttributeSet* h2o = react.getChemComps(T2React::COMP_PRIMARY)[0];
    AttributeSet* material = doc.materials().at(0);
    react.getZones(T2React::ZONE_BC_WATER).push_back(material);
    react.getZones(T2React::ZONE_LINEARKD).push_back(zone);
    // The zone's entry given to the material's pair as well.
    react.setMapEntry(material, h2o, react.getMapEntry(zone, h2o));
  });

  auto doc = std::make_unique<OwningToughDoc>();
  ASSERT_EQ(load(*doc, path), 0);
  T2React& react = reactOf(*doc);
  AttributeSet* material = doc->materials().at(0);
  AttrList& bc = react.getZones(T2React::ZONE_BC_WATER);
  ASSERT_EQ(bc.size(), 1u);
  AttributeSet* copy = bc[0];
  EXPECT_NE(copy, material);
  EXPECT_TRUE(bc.owns(copy));
  EXPECT_TRUE(copy->isDefined("TOUGH_MATNAME"));
  AttributeSet* zone = react.getZones(T2React::ZONE_INIT_WATER)[0];
  AttrList& kd = react.getZones(T2React::ZONE_LINEARKD);
  ASSERT_EQ(kd.size(), 1u);
  EXPECT_EQ(kd[0], zone);
  EXPECT_FALSE(kd.owns(zone));
  EXPECT_TRUE(react.getZones(T2React::ZONE_INIT_WATER).owns(zone));
  // The map is keyed on the copy; one entry set serves both pairs.
  AttributeSet* h2o = react.getChemComps(T2React::COMP_PRIMARY)[0];
  AttributeSet* entry = react.getMapEntry(zone, h2o);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(react.getMapEntry(copy, h2o), entry);
  EXPECT_EQ(react.getMapEntry(material, h2o), nullptr);

  // The copy goes with its list, the material stays the document's.
  Held heldCopy(copy);
  Held heldMaterial(material);
  ASSERT_TRUE(bc.erase(0));
  EXPECT_TRUE(heldCopy.cut());
  EXPECT_FALSE(heldMaterial.cut());
  doc.reset();
  EXPECT_TRUE(heldMaterial.cut());
}

// A model saved while it listed an extra cell's set: the read gives the
// extra cell that set as its own before the model settles what it listed, so
// the model gets a copy, and each set goes with its own owner.
TEST_F(ReactOwnersTest, AnExtraCellsSetListedByTheModelIsCopiedForTheModel) {
  TempDir dir;
  const std::string path = dir.file("extra.vdr");
  saveDocument(path, [](ToughDoc& doc, T2React& react, const auto& make) {
    fillModel(doc, react, make);
    auto* extra = new grid_ExtraCell(doc.getModelAttributes());
    doc.appendExtraCell(extra);
    react.getZones(T2React::ZONE_BC_WATER).push_back(extra->getAttributes());
  });

  auto doc = std::make_unique<OwningToughDoc>();
  ASSERT_EQ(load(*doc, path), 0);
  ASSERT_EQ(doc->getExtraCellCount(), 1);
  grid_ExtraCell* extra = doc->extraCellAt(0);
  AttributeSet* own = extra->getAttributes();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(extra->ownsAttributes());
  AttrList& bc = reactOf(*doc).getZones(T2React::ZONE_BC_WATER);
  ASSERT_EQ(bc.size(), 1u);
  AttributeSet* copy = bc[0];
  EXPECT_NE(copy, own);
  EXPECT_TRUE(bc.owns(copy));

  Held heldOwn(own);
  Held heldCopy(copy);
  ASSERT_TRUE(bc.erase(0));
  EXPECT_TRUE(heldCopy.cut());
  EXPECT_FALSE(heldOwn.cut());
  doc.reset();
  EXPECT_TRUE(heldOwn.cut());
}

// A read frees the model and module it replaced there, unless the read kept
// the grid that the replaced model's regions gave their sets to: that model
// goes with the grid.
TEST_F(ReactOwnersTest, AReadFreesTheModelAndModuleItReplacedOrKeepsThemWithTheGridItKept) {
  TempDir dir;
  FileValues values;
  OwningToughDoc doc;
  auto reload = [&](const std::string& path) {
    values.take(doc);
    return load(doc, path);
  };
  // The module's model shows when the module goes.
  auto moduleModel = [&] {
    doc.module()->createT2React();
    return Held(reactOf(doc).getGlobals());
  };
  ASSERT_EQ(load(doc, fixture(1005)), 0);
  ASSERT_NE(doc.grid(), nullptr);
  Held firstGlobals(doc.getModelAttributes());
  Held firstModule = moduleModel();
  ASSERT_EQ(reload(fixture(1005)), 0);
  EXPECT_TRUE(firstGlobals.cut());
  EXPECT_TRUE(firstModule.cut());

  // A record without a grid keeps the document's grid, whose cells still
  // take their parameters from the regions of the model it replaces.
  const grid_GridRect* grid = doc.grid();
  Held keptGlobals(doc.getModelAttributes());
  Held keptModule = moduleModel();
  ASSERT_EQ(reload(fixture(1007)), 0);
  ASSERT_EQ(doc.grid(), grid);
  EXPECT_FALSE(keptGlobals.cut());
  EXPECT_FALSE(keptModule.cut());
  // A failed read replaces nothing.
  Held current(doc.getModelAttributes());
  EXPECT_EQ(reload(dir.file("missing.vdr")), 1);
  EXPECT_FALSE(current.cut());
  // A read that replaces the grid frees what was kept for it.
  ASSERT_EQ(reload(fixture(1005)), 0);
  EXPECT_TRUE(keptGlobals.cut());
  EXPECT_TRUE(keptModule.cut());
  EXPECT_TRUE(current.cut());
  values.take(doc);
}

}  // namespace
