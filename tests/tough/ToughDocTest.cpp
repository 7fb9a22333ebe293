#include "tough/ToughDoc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "ToughTestSupport.h"
#include "modules/BrineModules.h"
#include "modules/T2voc.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "params/ParamStore.h"
#include "support/TempDir.h"

namespace toughdoctest {

using paramstore::Kind;
using toughtest::Doc;

class ToughDocTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { toughtest::registerAll(); }
};

int intOf(AttributeSet* set, const char* key) {
  return paramstore::get<Kind::Int>(set, key);
}
double doubleOf(AttributeSet* set, const char* key) {
  return paramstore::get<Kind::Double>(set, key);
}
std::string stringOf(AttributeSet* set, const char* key) {
  return paramstore::get<Kind::String>(set, key).c_str();
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document with a model of one box (0..10, 0..10, -40..5), its global set
// and a 2 x 2 x 2 grid over it, each cell with its own set.
void makeDocument(Doc& doc, IEOS* module) {
  doc.setModule(module);
  doc.init();
  doctest::addBox(*doc.model(), {0, 0, -40}, {10, 10, 5});
  doc.model()->setAttributes(new AttributeSet());
  ASSERT_EQ(doc.createUniformGridXYZ(2, 2, 2), 0);
  doc.initDefaults();
}

TEST_F(ToughDocTest, InitMakesTheFirstMaterialAndNoDefaultsWithoutAGlobalSet) {
  Doc doc;
  EXPECT_EQ(doc.simulatorType(), 1);
  doc.setModule(new EOS1());
  doc.init();
  ASSERT_EQ(doc.materials().count(), 1u);
  EXPECT_EQ(stringOf(doc.materials().at(0), "TOUGH_MATNAME"), "ROCK1");
  EXPECT_EQ(doc.getModelAttributes(), nullptr);
  EXPECT_EQ(doc.getExtraCellCount(), 0);
}

TEST_F(ToughDocTest, MaterialsAreNamedInFiveColumnsAndGetTheirDefaults) {
  struct Case {
    int number;
    const char* name;
  };
  const Case names[] = {{1, "ROCK1"}, {9, "ROCK9"}, {10, "ROC10"}, {11, "ROC11"}, {99, "ROC99"}};
  Doc doc;
  std::vector<AttributeSet*> made;
  for (int n = 1; n <= 99; ++n) made.push_back(doc.createMaterial());
  for (const Case& c : names) {
    SCOPED_TRACE(c.number);
    AttributeSet* m = made[static_cast<size_t>(c.number - 1)];
    EXPECT_EQ(stringOf(m, "TOUGH_MATNAME"), c.name);
    EXPECT_LE(stringOf(m, "TOUGH_MATNAME").size(), 5u);
    EXPECT_EQ(m->getParent(), nullptr);
  }
  // A hundredth name would not fit the simulator's five columns.
  EXPECT_THROW(doc.createMaterial(), std::length_error);
  EXPECT_EQ(doc.materials().count(), 99u);
  EXPECT_EQ(doc.materialCounter(), 99);

  struct Default {
    const char* key;
    double value;
  };
  const Default doubles[] = {
      {"TOUGH_DROK", 2600.0},     {"TOUGH_POR", 0.1},       {"TOUGH_POR_DEFAULT", 0.1},
      {"TOUGH_PERMZ", 1e-13},     {"TOUGH_CWET", 2.0},      {"TOUGH_CDRY", 2.0},
      {"TOUGH_FRACPERMY", 6e-15}, {"TOUGH_FRACCWET", 2.1},  {"TOUGH_FRACCDRY", 2.1},
      {"TOUGH_RP1", 0.2},         {"TOUGH_RP2", 0.1},       {"TOUGH_RP3", 0.9},
      {"TOUGH_RP4", 0.7},         {"TOUGH_RP7", 0.0},       {"TOUGH_FRACSPHT", 1000.0},
      {"TOUGH_Sicecr", 0.05},     {"TOUGH_FRACxpice", 3.0}, {"TOUGH_FRACFOC", 0.0},
  };
  const Default ints[] = {{"TOUGH_NAD", 0},         {"TOUGH_IRP", 1},
                          {"TOUGH_ConDryEqWet", 1}, {"TOUGH_FRACIRP", 0},
                          {"TOUGH_FRACICP", 0},     {"TOUGH_FRACConDryEqWet", 1},
                          {"TOUGH_RPCUSTOM", 0},    {"TOUGH_FRACCPCUSTOM", 0}};
  AttributeSet* m = made[0];
  for (const Default& d : doubles) EXPECT_EQ(doubleOf(m, d.key), d.value) << d.key;
  for (const Default& d : ints) EXPECT_EQ(intOf(m, d.key), d.value) << d.key;
  EXPECT_TRUE(m->isDefined("TOUGH_MatDescr"));
  EXPECT_EQ(stringOf(m, "TOUGH_MatDescr"), "");
}

TEST_F(ToughDocTest, CapillaryPressureDefaultFollowsTheModule) {
  struct Case {
    const char* what;
    std::function<IEOS*()> make;
    int icp;
  };
  const Case cases[] = {
      {"none", [] { return static_cast<IEOS*>(nullptr); }, 8},
      {"EOS3", [] { return static_cast<IEOS*>(new EOS3()); }, 8},
      {"T2VOC", [] { return static_cast<IEOS*>(new T2VOC()); }, 9},
      {"TMVOC", [] { return static_cast<IEOS*>(new TMVOC()); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    doc.setModule(c.make());
    EXPECT_EQ(intOf(doc.createMaterial(), "TOUGH_ICP"), c.icp);
  }
}

TEST_F(ToughDocTest, DefaultsNeedAModuleAndAGlobalSetAndKeepWhatTheSetHolds) {
  struct Case {
    const char* what;
    std::function<IEOS*()> make;
    const char* zprocs;
    int mop14, mop19;
  };
  const Case cases[] = {
      {"EOS9", [] { return static_cast<IEOS*>(new EOS9()); }, "Z0", 0, 0},
      {"EOS3", [] { return static_cast<IEOS*>(new EOS3()); }, "Z1", 0, 0},
      {"HYDRATE", [] { return static_cast<IEOS*>(new HYDRATE()); }, "Z1", 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    doc.init();
    auto* g = new AttributeSet();
    doc.model()->setAttributes(g);
    paramstore::set<Kind::Double>(g, "TOUGH_GF", 1.5);
    doc.initDefaults();
    EXPECT_FALSE(g->isDefined("TOUGH_TITLE")) << "no module, no defaults";
    doc.setModule(c.make());
    doc.initDefaults();
    EXPECT_EQ(doubleOf(g, "TOUGH_GF"), 1.5);
    EXPECT_EQ(stringOf(g, "TOUGH_TITLE"), "TOUGH2 Analysis");
    EXPECT_EQ(stringOf(g, "TOUGH_ZPROCS"), c.zprocs);
    EXPECT_EQ(intOf(g, "TOUGH_MOP14"), c.mop14);
    EXPECT_EQ(intOf(g, "TOUGH_MOP19"), c.mop19);
    EXPECT_EQ(intOf(g, "TOUGH_MOP08"), 1);
    EXPECT_EQ(intOf(g, "TOUGH_MOP21"), 3);
    for (const char* none : {"TOUGH_MOP13", "TOUGH_MOP22", "TOUGH_MOP23"})
      EXPECT_FALSE(g->isDefined(none)) << none;
    EXPECT_EQ(doubleOf(g, "TOUGH_TIMAX"), 315360000.0);
    EXPECT_EQ(doubleOf(g, "TOUGH_V2"), -0.2774);
    EXPECT_EQ(doubleOf(g, "TOUGH_GravNZ"), -1.0);
    EXPECT_EQ(doubleOf(g, "TOUGH_PAR2"), 10.0);
    EXPECT_FALSE(g->isDefined("TOUGH_PAR3"));
    EXPECT_EQ(doubleOf(g, "TOUGH_VOL35"), 0.0);
    EXPECT_FALSE(g->isDefined("TOUGH_VOL36"));
    EXPECT_EQ(stringOf(g, "TOUGH_MINCTYPE"), "THRED");
    EXPECT_EQ(doubleOf(g, "TOUGH_GcePatm"), 101325.0);
    EXPECT_EQ(intOf(g, "TOUGH_GCeWtConstant"), 1);
    Value* pmx = paramstore::get<Kind::Value>(g, "TOUGH_PMX");
    double value = 0.0;
    ASSERT_NE(pmx, nullptr);
    EXPECT_EQ(pmx->getValue(value), 0);
    EXPECT_EQ(value, 1.0);
    // Given again, nothing changes: the same value stays.
    doc.initDefaults();
    EXPECT_EQ(paramstore::get<Kind::Value>(g, "TOUGH_PMX"), pmx);
    EXPECT_EQ(intOf(doc.materials().at(0), "TOUGH_CPCUSTOM"), 0);
  }
}

TEST_F(ToughDocTest, ComponentSourcesAreLimitedOverTheGridCells) {
  struct Case {
    int sources;
    bool allowed;
  };
  for (const Case& c : {Case{0, true}, Case{24, true}, Case{25, true}, Case{26, false}}) {
    SCOPED_TRACE(c.sources);
    Doc doc;
    makeDocument(doc, new EOS3());
    IEOS* module = doc.module();
    // Spread over the cells and the component indices 0 .. 2 + 3.
    const int cells = doc.grid()->getNumCells();
    std::vector<std::unique_ptr<AttributeSet>> sources;
    for (int s = 0; s < c.sources; ++s) {
      AttributeSet* set = doc.grid()->getCellById(s % cells + 1)->getAttributes();
      sources.push_back(std::make_unique<AttributeSet>());
      module->setCompBCAttr(set, s / cells, sources.back().get());
    }
    EXPECT_EQ(doc.canAddComponentBC(1), c.allowed);
    EXPECT_TRUE(doc.canAddComponentBC(0));
    EXPECT_TRUE(doc.canAddComponentBC(2));
    // Extra cells are not counted.
    auto* extra = new grid_ExtraCell(doc.getModelAttributes());
    doc.appendExtraCell(extra);
    std::unique_ptr<AttributeSet> more(new AttributeSet());
    module->setCompBCAttr(extra->getAttributes(), 0, more.get());
    EXPECT_EQ(doc.canAddComponentBC(1), c.allowed);
  }
  Doc bare;
  EXPECT_TRUE(bare.canAddComponentBC(1));
}

TEST_F(ToughDocTest, AllCellsAreTheGridCellsThenTheExtraCells) {
  Doc doc;
  makeDocument(doc, new EOS1());
  for (int e = 0; e < 2; ++e) {
    auto* extra = new grid_ExtraCell(doc.getModelAttributes());
    extra->setId(doc.grid()->getNumCells() + 1 + e);
    doc.appendExtraCell(extra);
  }
  grid_AllCellIter cells(&doc);
  EXPECT_EQ(cells.count(), 10);
  std::vector<int> ids;
  for (cells.reset(); cells.isValid(); cells.advance()) ids.push_back(cells.currentId());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(cells.cellAt(8), doc.extraCellAt(0));
  EXPECT_EQ(cells.cellAt(3), doc.grid()->getCellById(4));
  EXPECT_EQ(cells.cellAt(10), nullptr);
  EXPECT_EQ(doc.getExtraCell(9), doc.extraCellAt(0));
  EXPECT_EQ(doc.getExtraCell(10), doc.extraCellAt(1));
  for (int outside : {8, 11, 0, -1}) EXPECT_EQ(doc.getExtraCell(outside), nullptr) << outside;
}

TEST_F(ToughDocTest, ASavedDocumentReadsBackEqual) {
  TempDir dir;
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form);
    auto save = [form](ToughDoc& doc, const std::string& path) {
      if (form == 0) {
        db_TextStream stream(path.c_str(), db_ObjectStream::Write);
        return doc.saveToStream(stream, 0);
      }
      db_BinaryStream stream(path.c_str(), db_ObjectStream::Write);
      return doc.saveToStream(stream, 0);
    };
    auto load = [form](ToughDoc& doc, const std::string& path) {
      if (form == 0) {
        db_TextStream stream(path.c_str(), db_ObjectStream::Read);
        return doc.loadFromStream(stream);
      }
      db_BinaryStream stream(path.c_str(), db_ObjectStream::Read);
      return doc.loadFromStream(stream);
    };
    Doc doc;
    auto* module = new ECO2N();
    module->setMode(3);
    module->createT2React();
    makeDocument(doc, module);
    doc.createMaterial();
    for (int e = 0; e < 3; ++e) {
      auto* extra = new grid_ExtraCell(doc.getModelAttributes());
      extra->setId(9 + e);
      extra->setX3(-50.0 - e);
      doc.appendExtraCell(extra);
    }
    const std::string first = dir.file("first");
    const std::string second = dir.file("second");
    ASSERT_EQ(save(doc, first), 0);

    Doc read;
    read.readFromFile = true;
    std::string out = toughtest::printed([&] { ASSERT_EQ(load(read, first), 0); });
    // A record of 1007 keeps the grid of the document it is read into: a new
    // document has none.
    EXPECT_EQ(out,
              "File Version: 1007\n\nReadModel: 0\nloading TOUGHREACT model version 1004\n"
              "\nError! Grid is null.");
    auto* again = dynamic_cast<ECO2N*>(read.module());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getMode(), 3);
    EXPECT_NE(again->getT2React(), nullptr);
    ASSERT_EQ(read.getExtraCellCount(), 3);
    for (int e = 0; e < 3; ++e) {
      EXPECT_EQ(read.extraCellAt(e)->getId(), 9 + e);
      EXPECT_EQ(read.extraCellAt(e)->getX3(), -50.0 - e);
    }
    ASSERT_EQ(read.materials().count(), 2u);
    EXPECT_EQ(stringOf(read.materials().at(1), "TOUGH_MATNAME"), "ROCK2");
    EXPECT_EQ(read.materialCounter(), 2);
    ASSERT_NE(read.getModelAttributes(), nullptr);
    EXPECT_EQ(stringOf(read.getModelAttributes(), "TOUGH_TITLE"), "TOUGH2 Analysis");
    ASSERT_EQ(save(read, second), 0);

    // Read again into the same document: the cells of the first read go (the
    // model and module are the caller's). A set read back may list its
    // entries in another order than the set that was written, so the files
    // are compared by what they hold: the same size, and the same document.
    std::unordered_set<Value*> firstValues;
    toughtest::valuesOf(read.getModelAttributes(), firstValues);
    doctest::ModelPtr firstModel(read.model());
    std::unique_ptr<IEOS> firstModule(read.module());
    toughtest::printed([&] { ASSERT_EQ(load(read, second), 0); });
    EXPECT_EQ(read.getExtraCellCount(), 3);
    const std::string third = dir.file("third");
    ASSERT_EQ(save(read, third), 0);
    EXPECT_EQ(bytesOf(third).size(), bytesOf(second).size());
    ASSERT_NE(dynamic_cast<ECO2N*>(read.module()), nullptr);
    EXPECT_EQ(read.module()->getMode(), 3);
    EXPECT_EQ(read.materials().count(), 2u);
    EXPECT_EQ(read.extraCellAt(2)->getX3(), -52.0);
    firstModel.reset();
    for (Value* value : firstValues)
      if (!read.madeValue(value)) delete value;
  }
}

}  // namespace toughdoctest
