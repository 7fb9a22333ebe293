#include "tetrad/TetradDoc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doc/DocTestSupport.h"
#include "doc/OwningDoc.h"
#include "objdb/db_TextStream.h"
#include "support/TempDir.h"
#include "tetrad/TetradFileReader.h"
#include "tetrad/TetradTestSupport.h"
#include "values/ValueKinds.h"

namespace {

namespace C = TetradConstants;

double valueOf(Value* value) {
  double out = -1;
  EXPECT_NE(value, nullptr);
  if (value != nullptr) value->getValue(out);
  return out;
}

// A TETRAD document as the application ends with it: its model and the
// model's sets go with it.
struct Doc : TetradDoc {
  ~Doc() override {
    removeLegacyCxxData();
    delete model();
  }
};

class TetradDocTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    doctest::registerAll();
    registerValueCreators();
  }
};

TEST_F(TetradDocTest, InitGivesTheFirstMaterialAndTheGlobalDefaults) {
  Doc doc;
  EXPECT_EQ(doc.simulatorType(), 2);
  doc.init();
  ASSERT_EQ(doc.materials().count(), 1u);
  AttributeSet* material = doc.materials().at(0);
  EXPECT_STREQ(C::getMatName(material).c_str(), "Material 1");
  EXPECT_EQ(material->getParent(), nullptr);
  EXPECT_EQ(valueOf(C::getDENR(material)), 2200);
  EXPECT_EQ(valueOf(C::getPOR(material)), 0.1);
  EXPECT_EQ(valueOf(C::getFRACWID(material)), 0.001);

  AttributeSet* g = doc.getModelAttributes();
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(C::getTitle(g).c_str(), "TETRAD Analysis");
  EXPECT_EQ(C::getNGWT(g), 11);
  EXPECT_DOUBLE_EQ(C::getCTOLIT(g), 0.01);
  EXPECT_EQ(C::getANORP(g), -0.5);
  EXPECT_EQ(valueOf(C::getP(g)), 1000);
  EXPECT_EQ(C::getACTIVE(g), 1);
  EXPECT_TRUE(g->isDefined(C::KEY_CurrentOpenFileName));
  EXPECT_EQ(C::getATCLC(g, 0), 8.2);
  EXPECT_EQ(C::getATCGC(g, 0), 0.7);
  EXPECT_FALSE(g->isDefined(paramstore::IndexedKey(C::KEY_ATCLC, 1).c_str()));
  EXPECT_FALSE(g->isDefined(paramstore::IndexedKey(C::KEY_ATCGC, 1).c_str()));
}

TEST_F(TetradDocTest, MaterialsAreNumberedAndTheirListDoubles) {
  Doc doc;
  doc.init();
  std::vector<uint64_t> capacities;
  for (int i = 0; i < 3; ++i) {
    doc.createMaterial();
    capacities.push_back(doc.materials().capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint64_t>{2, 4, 4}));
  for (uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(C::getMatName(doc.materials().at(i)).c_str(), "Material " + std::to_string(i + 1));
  }
  // A material that has a name keeps it and takes no number.
  AttributeSet named;
  C::setMatName(&named, util_String("Sandstone"));
  doc.initMaterial(&named);
  EXPECT_STREQ(C::getMatName(&named).c_str(), "Sandstone");
  EXPECT_EQ(doc.materialCounter(), 4);
  EXPECT_EQ(valueOf(C::getPERMZ(&named)), 10);
}

TEST_F(TetradDocTest, DefaultsKeepWhatTheSetHolds) {
  Doc doc;
  doc.init();
  AttributeSet* g = doc.getModelAttributes();
  for (const char* key : {C::KEY_CTOLIT, C::KEY_CTOL, C::KEY_NC}) g->removeAttribute(key);
  C::setCTOL(g, 0.5);
  C::setNC(g, 3);
  C::setATCGC(g, 1, 0.25);
  doc.initDefaults();
  EXPECT_DOUBLE_EQ(C::getCTOLIT(g), 0.05);
  EXPECT_EQ(C::getCTOL(g), 0.5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(C::getATCLC(g, i), 8.2) << i;
    EXPECT_EQ(C::getBTCLC(g, i), -0.012) << i;
    EXPECT_EQ(C::getTTCGC(g, i), 0.0) << i;
  }
  EXPECT_EQ(C::getATCGC(g, 1), 0.25);
  EXPECT_FALSE(g->isDefined(paramstore::IndexedKey(C::KEY_ATCLC, 3).c_str()));
}

// Writes a document record of version 1006 (the grid still in the record),
// or of 1007 (no grid), over objects the test owns.
void writeVersion1006(const std::string& path, const std::vector<AttributeSet*>& materials,
                      ResModel* model, grid_GridRect* grid, int counter, int version = 1006) {
  db_TextStream stream(path.c_str(), db_ObjectStream::Write);
  stream.writeInt(version);
  stream.writeInt(0);
  stream.writeInt(static_cast<int32_t>(materials.size()));
  for (AttributeSet* material : materials) stream.writeRef(material);
  stream.writeRef(model);
  if (version <= 1006) stream.writeRef(grid);
  stream.writeInt(counter);
  stream.close();
}

// What a stored document of version 1006 is made of: two named materials A
// and B with the counter at 2, a model of three boxes whose regions name
// their materials under the old key (the outer region first, without one;
// then A, none, B), and a 3 x 2 x 2 grid.
struct StoredDocument {
  AttributeSet a, b;
  AttributeSet globals, outer, first, second, third;
  doctest::ModelPtr model{new ResModel()};
  std::vector<std::unique_ptr<AttributeSet>> layers;
  std::unique_ptr<grid_GridRect> grid;

  explicit StoredDocument(bool withGeometry) {
    C::setMatName(&a, util_String("Material A"));
    C::setMatName(&b, util_String("Material B"));
    model->init();
    model->setAttributes(&globals);
    if (withGeometry) {
      const std::pair<nmt::TopRegion*, AttributeSet*> boxes[] = {
          {doctest::addBox(*model, {0, 0, -30}, {10, 10, -20}), &first},
          {doctest::addBox(*model, {0, 0, -20}, {10, 10, -10}), &second},
          {doctest::addBox(*model, {0, 0, -10}, {10, 10, 5}), &third},
      };
      for (const auto& [region, set] : boxes) region->parameters = set;
      model->outerRegion()->parameters = &outer;
    }
    paramstore::set<paramstore::Kind::Set>(&first, TetradDoc::kOldRegionMaterialKey, &a);
    paramstore::set<paramstore::Kind::Set>(&third, TetradDoc::kOldRegionMaterialKey, &b);
    const double w[] = {10.0 / 3, 10.0 / 3, 10.0 / 3};
    const double h[] = {5, 5};
    const double t[] = {10, 25};
    grid = std::make_unique<grid_GridRect>(0.0, 0.0, -30.0, w, 3, h, 2, t, 2);
    grid->createCellAttributes();
    for (int id = 1; id <= grid->getNumCells(); ++id) {
      AttributeSet* set = grid->getCellById(id)->getAttributes();
      set->setParent(&globals);
      // Each cell's own material layer, over the material.
      layers.push_back(std::make_unique<AttributeSet>(&a));
      C::setMaterial(set, layers.back().get());
    }
  }
  ~StoredDocument() {
    for (nmt::TopModel* top = model->topModel(); top != nullptr; top = nullptr) {
      for (auto regions = nmt::overRegions(*top); regions.more(); regions.next())
        regions.item()->parameters = nullptr;
    }
    model->setAttributes(nullptr);
  }

  std::string write(const TempDir& dir, int version = 1006) {
    const std::string path = dir.file("stored-" + std::to_string(version) + ".vdr");
    writeVersion1006(path, {&a, &b}, model.get(), grid.get(), 2, version);
    return path;
  }
};

// The region sets of the document's model, in list order.
std::vector<AttributeSet*> regionSets(const TetradDoc& doc) {
  std::vector<AttributeSet*> sets;
  for (auto regions = nmt::overRegions(*doc.model()->topModel()); regions.more(); regions.next())
    sets.push_back(dynamic_cast<AttributeSet*>(regions.item()->parameters));
  return sets;
}

// The fixture is what StoredDocument(true) writes with MaxZFace 99 and NC 2
// in its global set.
TEST_F(TetradDocTest, ReadingAVersion1006DocumentCompletesIt) {
  TempDir dir;
  const std::string path = std::string(VANDRILE_TETRAD_FIXTURE_DIR) + "/stored-1006.vdr";
  Doc doc;
  ASSERT_EQ(doc.loadFromPath(path.c_str()), 0);
  EXPECT_EQ(doc.version(), 1006);
  ASSERT_NE(doc.grid(), nullptr);
  ASSERT_EQ(doc.materials().count(), 2u);
  AttributeSet* a = doc.materials().at(0);
  AttributeSet* b = doc.materials().at(1);
  // Named materials keep their names and take no numbers.
  EXPECT_STREQ(C::getMatName(a).c_str(), "Material A");
  EXPECT_STREQ(C::getMatName(b).c_str(), "Material B");
  EXPECT_EQ(valueOf(C::getPOR(b)), 0.1);
  EXPECT_EQ(doc.materialCounter(), 2);
  EXPECT_STREQ(C::getMatName(doc.createMaterial()).c_str(), "Material 3");

  AttributeSet* g = doc.getModelAttributes();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(C::getNC(g), 2);
  EXPECT_EQ(C::getTTCLC(g, 1), 500.0);
  // The stored MaxZFace stays; MinZFace comes from the model's box.
  Value* storedMax = C::getMaxZFace(g);
  EXPECT_EQ(valueOf(storedMax), 99.0);
  EXPECT_EQ(valueOf(C::getMinZFace(g)), -30.0);

  // Every region that names a material under the old key has it as
  // Material, though the outer region, first in the list, names none; a
  // region without one takes the material of the region before it.
  const std::vector<AttributeSet*> regions = regionSets(doc);
  ASSERT_EQ(regions.size(), 4u);
  std::vector<AttributeSet*> materials;
  for (AttributeSet* set : regions) materials.push_back(C::getMaterial(set));
  EXPECT_EQ(materials, (std::vector<AttributeSet*>{nullptr, a, a, b}));
  EXPECT_FALSE(regions[0]->isDefined(C::KEY_Material));
  // The old entries stay.
  EXPECT_TRUE(regions[1]->isDefined(TetradDoc::kOldRegionMaterialKey));

  // The read document writes its files.
  doc.writeTetradFile(dir.file("run.dat"));
  const tetradread::Intersim is =
      tetradread::readIntersim(tetradtest::readFile(dir.file("run.is")));
  EXPECT_EQ(is.arrays.at("Thickness"),
            (std::vector<double>{10, 10, 10, 10, 10, 10, 25, 25, 25, 25, 25, 25}));
  const tetradread::MainInput in =
      tetradread::readMainInput(tetradtest::readFile(dir.file("run.dat")));
  EXPECT_EQ(in.record("DIMEN").numbers, (std::vector<double>{3, 2, 2, 7500}));
  EXPECT_EQ(in.record("LIQTCON").rows.size(), 2u);

  // Read again, the numbers stay where they were. The first model is the
  // caller's to free; the values a read's sets hold are the document's, and
  // those of the first read went with the grid it replaced.
  doctest::ModelPtr first(doc.model());
  EXPECT_TRUE(doc.readValue(storedMax));
  ASSERT_EQ(doc.loadFromPath(path.c_str()), 0);
  EXPECT_EQ(doc.materialCounter(), 2);
  EXPECT_EQ(C::getMaxZFace(first->getAttributes()), nullptr);
  EXPECT_TRUE(doc.readValue(C::getMaxZFace(doc.getModelAttributes())));
  EXPECT_EQ(valueOf(C::getMaxZFace(doc.getModelAttributes())), 99.0);
}

// A record of version 1007 keeps the grid of the document it is read into,
// whose cells' own material layers still have the materials the read
// replaced as parents: those live on with the grid, and the files are
// written from what the cells name.
TEST_F(TetradDocTest, ARecordThatKeepsTheGridKeepsTheMaterialsItsCellsName) {
  TempDir dir;
  std::string older;
  std::string newest;
  {
    StoredDocument stored(true);
    older = stored.write(dir);
    newest = stored.write(dir, 1007);
  }
  OwningDoc<TetradDoc> doc;
  ASSERT_EQ(doc.loadFromPath(older.c_str()), 0);
  grid_GridRect* grid = doc.grid();
  ASSERT_NE(grid, nullptr);
  const AttributeSet* replaced = doc.materials().at(0);
  ASSERT_EQ(doc.loadFromPath(newest.c_str()), 0);
  EXPECT_EQ(doc.version(), 1007);
  ASSERT_EQ(doc.grid(), grid);
  ASSERT_EQ(doc.materials().count(), 2u);
  EXPECT_NE(doc.materials().at(0), replaced);

  AttributeSet* layer = C::getMaterial(grid->getCellById(1)->getAttributes());
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->getParent(), replaced);
  EXPECT_STREQ(C::getMatName(layer).c_str(), "Material A");
  doc.writeTetradFile(dir.file("run.dat"));
  const tetradread::Intersim is =
      tetradread::readIntersim(tetradtest::readFile(dir.file("run.is")));
  EXPECT_EQ(is.arrays.at("Thickness"),
            (std::vector<double>{10, 10, 10, 10, 10, 10, 25, 25, 25, 25, 25, 25}));

  // A record that brings its own grid frees the kept one and the retired
  // materials with it (the leak check sees what stays).
  ASSERT_EQ(doc.loadFromPath(older.c_str()), 0);
  EXPECT_NE(doc.grid(), grid);
  doc.writeIntersimFile(dir.file("again.is"));
}

TEST_F(TetradDocTest, AModelWithoutGeometryTakesItsDepthsFromTheGrid) {
  TempDir dir;
  std::string path;
  {
    StoredDocument stored(false);
    path = stored.write(dir);
  }
  Doc doc;
  ASSERT_EQ(doc.loadFromPath(path.c_str()), 0);
  AttributeSet* g = doc.getModelAttributes();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(valueOf(C::getMinZFace(g)), -30.0);
  EXPECT_EQ(valueOf(C::getMaxZFace(g)), 5.0);
}

TEST_F(TetradDocTest, ADocumentWithoutModelOrGridRefusesToWrite) {
  TempDir dir;
  TetradDoc empty;
  EXPECT_THROW(empty.writeTetradFile(dir.file("a.dat")), tetrad::TetradFileError);
  Doc doc;
  doc.init();
  EXPECT_THROW(doc.writeIntersimFile(dir.file("a.is")), tetrad::TetradFileError);
}

TEST_F(TetradDocTest, WriteRealIsTheTenColumnReal) {
  std::ostringstream out;
  TetradDoc::writeReal(out, 580);
  TetradDoc::writeReal(out, 123456.7);
  EXPECT_EQ(out.str(), "     580.0 1.235e+05");
}

}  // namespace
