#include <gtest/gtest.h>
#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DocTestSupport.h"
#include "core/text/Message.h"
#include "doc/OwningDoc.h"
#include "grid/grid_Grid.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_Progress.h"
#include "objdb/db_TextStream.h"
#include "support/TempDir.h"
#include "values/ValueKinds.h"

namespace {

using doctest::ModelPtr;
using doctest::TestDoc;

// The document fixture: two boxes whose regions carry material sets, the
// model's global set, three materials, and (in the older records) a grid
// of 4 x 1 x 1 cells over the model, each cell with the set its region gave.
struct Fixture {
  static constexpr double kPorosity[2] = {0.1, 0.3};

  // A document with its state: materials, model and grid.
  static void fill(TestDoc& doc) {
    doc.init();
    ResModel& model = *doc.model();
    auto* globals = new AttributeSet();
    ToughConstants::setP0(globals, 1.5e5);
    model.setAttributes(globals);
    const Point3d lows[2] = {{0, 0, 0}, {2, 0, 0}};
    for (int k = 0; k < 2; ++k) {
      nmt::TopRegion* region = doctest::addBox(model, lows[k], lows[k] + Vector(1, 1, 1));
      auto* set = new AttributeSet();
      ToughConstants::setPOR(set, kPorosity[k]);
      region->parameters = set;
    }
    doc.createMaterial();
    AttributeSet* named = doc.createMaterial();
    ToughConstants::setMATNAME(named, util_String("SAND1"));
  }
};

class DocumentFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { doctest::registerAll(); }
  void SetUp() override {
    previous_ = setMessageSink([this](const Message& m) { messages_.push_back(m.text()); });
  }
  void TearDown() override { setMessageSink(previous_); }

  // Writes the record of an older version (1001 to 1006) with the grid.
  static void writeOlder(const std::string& path, const VandrileDoc& doc, int version) {
    db_TextStream stream(path.c_str(), db_ObjectStream::Write);
    stream.writeInt(version);
    if (version >= 1006) stream.writeInt(0);
    stream.writeInt(static_cast<int32_t>(doc.materials().count()));
    for (uint64_t i = 0; i < doc.materials().count(); ++i) stream.writeRef(doc.materials().at(i));
    stream.writeRef(doc.model());
    stream.writeRef(doc.grid());
    stream.writeInt(doc.materialCounter());
    stream.close();
  }

  static std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // What a loaded document holds, in comparable form.
  struct State {
    int materials = 0;
    int counter = 0;
    std::string secondName;
    double p0 = 0;
    int faces = 0;
    std::vector<double> regionPorosity;
    std::vector<double> cellPorosity;
    bool operator==(const State&) const = default;
  };
  static State stateOf(const VandrileDoc& doc) {
    State s;
    s.materials = static_cast<int>(doc.materials().count());
    s.counter = doc.materialCounter();
    if (doc.materials().count() > 1)
      s.secondName = ToughConstants::getMATNAME(doc.materials().at(1)).c_str();
    if (AttributeSet* g = doc.getModelAttributes()) s.p0 = ToughConstants::getP0(g);
    if (ResModel* m = doc.model()) {
      for (auto faces = nmt::overFaces(*m->topModel()); faces.more(); faces.next()) ++s.faces;
      for (auto regions = nmt::overRegions(*m->topModel()); regions.more(); regions.next()) {
        if (auto* set = dynamic_cast<AttributeSet*>(regions.item()->parameters))
          s.regionPorosity.push_back(ToughConstants::getPOR(set));
      }
    }
    if (grid_GridRect* g = doc.grid()) {
      for (int id = 1; id <= g->getNumCells(); ++id) {
        AttributeSet* set = g->getCellById(id)->getAttributes();
        s.cellPorosity.push_back(set != nullptr ? ToughConstants::getPOR(set) : -1.0);
      }
    }
    return s;
  }

  TempDir dir_;
  std::vector<std::string> messages_;
  MessageSink previous_;
};

TEST_F(DocumentFileTest, SavedDocumentLoadsWithTheSameModelMaterialsAndParameters) {
  TestDoc doc;
  Fixture::fill(doc);
  const std::string path = dir_.file("doc.txt");
  ASSERT_EQ(doc.saveToPath(path.c_str(), 7), 0);

  TestDoc loaded;
  ASSERT_EQ(loaded.loadFromPath(path.c_str()), 0);
  EXPECT_EQ(loaded.version(), 1007);
  EXPECT_EQ(stateOf(loaded), stateOf(doc));
  // The model read is whole: indexed, with its outer region and tolerance.
  ASSERT_NE(loaded.model(), nullptr);
  EXPECT_TRUE(loaded.model()->outerRegion());
  EXPECT_GT(loaded.model()->pointTolerance(), 0.0);
  EXPECT_NE(loaded.model()->regionAttributesAt(0.5, 0.5, 0.5), nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DocumentFileTest, OlderRecordsCarryTheGridAndReadToOneState) {
  TestDoc doc;
  Fixture::fill(doc);
  ASSERT_EQ(doc.createUniformGridXYZ(6, 1, 1), 0);
  // Cells of the two boxes took their regions' sets as parents; the cells
  // between them lie in the outer region.
  const State original = stateOf(doc);
  EXPECT_EQ(original.cellPorosity, (std::vector<double>{0.1, 0.1, 0, 0, 0.3, 0.3}));

  State first;
  for (int version : {1005, 1006, 1001}) {
    SCOPED_TRACE(version);
    const std::string path = dir_.file("v" + std::to_string(version) + ".txt");
    writeOlder(path, doc, version);
    TestDoc loaded;
    ASSERT_EQ(loaded.loadFromPath(path.c_str()), 0);
    EXPECT_EQ(loaded.version(), version);
    EXPECT_EQ(stateOf(loaded), original);
  }
}

TEST_F(DocumentFileTest, TheNewestRecordKeepsTheGridTheDocumentHas) {
  TestDoc source;
  Fixture::fill(source);
  const std::string path = dir_.file("doc.txt");
  ASSERT_EQ(source.saveToPath(path.c_str(), 0), 0);

  TestDoc doc;
  Fixture::fill(doc);
  ASSERT_EQ(doc.createUniformGridXYZ(2, 2, 2), 0);
  grid_GridRect* grid = doc.grid();
  // Reading drops the model the document held; its holder frees it.
  ModelPtr previous(doc.model());
  ASSERT_EQ(doc.loadFromPath(path.c_str()), 0);
  EXPECT_EQ(doc.grid(), grid);
}

TEST_F(DocumentFileTest, UnknownVersionsAndDamagedRecordsAreRefusedWithTheDocumentKept) {
  TestDoc good;
  Fixture::fill(good);
  const std::string path = dir_.file("doc.txt");
  ASSERT_EQ(good.saveToPath(path.c_str(), 0), 0);
  const std::string bytes = bytesOf(path);
  // The tag is the first number after the header line.
  const size_t tag = bytes.find("1007");
  ASSERT_NE(tag, std::string::npos);

  TestDoc doc;
  Fixture::fill(doc);
  const State before = stateOf(doc);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"version 42", bytes.substr(0, tag) + "  42" + bytes.substr(tag + 4)},
      {"version 1008", bytes.substr(0, tag) + "1008" + bytes.substr(tag + 4)},
      {"version 1000", bytes.substr(0, tag) + "1000" + bytes.substr(tag + 4)},
      {"cut in the model", bytes.substr(0, bytes.size() / 2)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    writeBytes(path, c.bytes);
    EXPECT_EQ(doc.loadFromPath(path.c_str()), 1);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(stateOf(doc), before);
  }
  EXPECT_EQ(doc.loadFromPath(dir_.file("missing.txt").c_str()), 1);
  EXPECT_EQ(stateOf(doc), before);
}

// Counts the reports; raises db_Stopped at report stopAt (0: never).
struct ProgressCount : db_ProgressListener {
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  size_t stopAt = 0;
  void progress(uint64_t done, uint64_t total) override {
    reports.emplace_back(done, total);
    if (reports.size() == stopAt) throw db_Stopped("stopped");
  }
};

TEST_F(DocumentFileTest, LoadsAndSavesReportProgressAndStopWithTheDocumentKept) {
  TestDoc doc;
  Fixture::fill(doc);
  ASSERT_EQ(doc.createUniformGridXYZ(40, 20, 10), 0);
  const std::string path = dir_.file("large.txt");
  writeOlder(path, doc, 1006);
  const uint64_t size = std::filesystem::file_size(path);

  ProgressCount loading;
  TestDoc loaded;
  loaded.setProgressListener(&loading);
  ASSERT_EQ(loaded.loadFromPath(path.c_str()), 0);
  ASSERT_GE(loading.reports.size(), size / 16384 - 1);
  EXPECT_EQ(loading.reports.back().first, loading.reports.back().second);
  EXPECT_EQ(stateOf(loaded), stateOf(doc));

  // Stopped half-way: answers 1 without a message, the document as it was.
  TestDoc kept;
  Fixture::fill(kept);
  const State before = stateOf(kept);
  ProgressCount stopping;
  stopping.stopAt = loading.reports.size() / 2;
  kept.setProgressListener(&stopping);
  EXPECT_EQ(kept.loadFromPath(path.c_str()), 1);
  EXPECT_EQ(stopping.reports.size(), stopping.stopAt);
  EXPECT_EQ(stateOf(kept), before);
  EXPECT_TRUE(messages_.empty());

  // The newest record holds no grid: many materials make a large one.
  for (int i = 0; i < 4000; ++i) ToughConstants::setPOR(doc.createMaterial(), i * 1e-4);
  ProgressCount saving;
  doc.setProgressListener(&saving);
  const std::string saved = dir_.file("saved.txt");
  ASSERT_EQ(doc.saveToPath(saved.c_str(), 0), 0);
  EXPECT_GE(saving.reports.size(), std::filesystem::file_size(saved) / 16384 - 1);
  TestDoc reloaded;
  ASSERT_EQ(reloaded.loadFromPath(saved.c_str()), 0);
  EXPECT_EQ(reloaded.materials().count(), doc.materials().count());

  // A save stopped half-way leaves a file that no load takes.
  ProgressCount stopSave;
  stopSave.stopAt = saving.reports.size() / 2;
  doc.setProgressListener(&stopSave);
  EXPECT_EQ(doc.saveToPath(saved.c_str(), 0), 1);
  EXPECT_TRUE(messages_.empty());
  doc.setProgressListener(nullptr);
  EXPECT_EQ(kept.loadFromPath(saved.c_str()), 1);
  EXPECT_EQ(stateOf(kept), before);
}

// Every prefix of a document with a grid, and bytes changed at random: a
// load either succeeds or answers 1, and (under the address sanitizer)
// leaks and frees nothing twice.
TEST_F(DocumentFileTest, PrefixesAndChangedBytesFailCleanly) {
  TestDoc doc;
  Fixture::fill(doc);
  ASSERT_EQ(doc.createUniformGridXYZ(2, 1, 1), 0);
  const std::string path = dir_.file("doc.txt");
  writeOlder(path, doc, 1006);
  const std::string bytes = bytesOf(path);
  const std::string damaged = dir_.file("damaged.txt");

  // The file's last line end may go: the record is whole without it.
  const size_t whole = bytes.find_last_not_of('\n') + 1;
  for (size_t n = 0; n < whole; ++n) {
    writeBytes(damaged, bytes.substr(0, n));
    TestDoc loaded;
    ASSERT_EQ(loaded.loadFromPath(damaged.c_str()), 1) << "prefix of " << n << " bytes";
  }
  std::mt19937 random(20261215);
  int loadedWhole = 0;
  for (int k = 0; k < 300; ++k) {
    std::string changed = bytes;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      const size_t at = random() % changed.size();
      changed[at] = "0123456789- \n.e"[random() % 15];
    }
    writeBytes(damaged, changed);
    TestDoc loaded;
    if (loaded.loadFromPath(damaged.c_str()) == 0) ++loadedWhole;
  }
  // Some changes hit only numbers of values; most break the structure.
  EXPECT_LT(loadedWhole, 300);
}

}  // namespace

namespace {

// A document whose grid's cells hold a material itself (not a set of their
// own) reads an older record, which replaces both its grid and its
// materials: the material goes once, with the replaced materials.
TEST_F(DocumentFileTest, ReplacedGridCellsHoldingAMaterialItselfFreeItOnce) {
  TestDoc source;
  Fixture::fill(source);
  ASSERT_EQ(source.createUniformGridXYZ(2, 1, 1), 0);
  const std::string path = dir_.file("v1006.txt");
  writeOlder(path, source, 1006);

  TestDoc doc;
  Fixture::fill(doc);
  ASSERT_EQ(doc.createUniformGridXYZ(2, 1, 1), 0);
  grid_GridRect* grid = doc.grid();
  ASSERT_FALSE(grid->ownsCellAttributes());
  grid_Cell* cell = grid->getCellById(1);
  ASSERT_TRUE(cell->ownsAttributes());
  // The set the cell owned is the caller's once the cell holds another.
  delete cell->adoptAttributes(nullptr);
  cell->setAttributes(doc.materials().at(0));

  ModelPtr previous(doc.model());
  ASSERT_EQ(doc.loadFromPath(path.c_str()), 0);
  EXPECT_NE(doc.grid(), grid);
  EXPECT_EQ(doc.materials().count(), source.materials().count());
}

}  // namespace

namespace {

// A plain document that makes materials, owning its models as a Java
// document object does.
class MaterialDoc : public VandrileDoc {
 public:
  AttributeSet* createMaterial() override {
    auto* material = new AttributeSet();
    appendMaterial(material);
    return material;
  }
};

// Deleting a document frees the models it read or made and everything they
// hold, including a model a later load replaced while the document kept its
// grid (whose cells still take their parameters from that model's regions).
// The address sanitizer's leak check finds what is left.
TEST_F(DocumentFileTest, ADocumentThatOwnsItsModelsFreesThemAll) {
  TestDoc source;
  Fixture::fill(source);
  ASSERT_EQ(source.createUniformGridXYZ(3, 1, 1), 0);
  const std::string older = dir_.file("v1006.txt");
  writeOlder(older, source, 1006);
  const std::string newest = dir_.file("v1007.txt");
  ASSERT_EQ(source.saveToPath(newest.c_str(), 0), 0);

  auto doc = std::make_unique<OwningDoc<MaterialDoc>>();
  doc->init();
  ASSERT_EQ(doc->loadFromPath(older.c_str()), 0);
  ResModel* first = doc->model();
  ASSERT_EQ(doc->loadFromPath(newest.c_str()), 0);
  EXPECT_NE(doc->model(), first);
  ASSERT_NE(doc->grid(), nullptr);
  // The kept grid's cells still reach the replaced model's region sets.
  EXPECT_EQ(ToughConstants::getPOR(doc->grid()->getCellById(1)->getAttributes()), 0.1);
  EXPECT_EQ(doc->loadFromPath(dir_.file("missing.txt").c_str()), 1);
  doc.reset();
}

}  // namespace

namespace {

// A document with the TOUGH material keys: the set it makes for a cell owns
// a material layer under TOUGH_Material.
class LayeredDoc : public TestDoc {
 public:
  int simulatorType() const override { return 1; }
};

AttributeSet* layerOf(const grid_Cell* cell) {
  return ToughConstants::getMaterial(cell->getAttributes());
}

bool ownsLayer(const grid_Cell* cell) {
  const auto* entry = dynamic_cast<const Attr<AttributeSet*>*>(
      cell->getAttributes()->buffer().find(ToughConstants::KEY_Material));
  return entry != nullptr && entry->owns();
}

// The cells own the sets the document made for them and those sets their
// layers; a split's copy owns a layer of its own, a copy even of a set only
// held under the material key, which (another owner's) is never freed by the
// document, through edits, a new grid and the document's delete. The sanitizer build reports
// any set freed twice or read after its free.
TEST_F(DocumentFileTest, CellsOwnTheSetsMadeForThemAndTheDocumentFreesNothingElse) {
  AttributeSet foreign;
  ToughConstants::setPOR(&foreign, 0.42);
  {
    LayeredDoc doc;
    Fixture::fill(doc);
    ASSERT_EQ(doc.createUniformGridXYZ(4, 1, 1), 0);
    grid_GridRect* grid = doc.grid();
    for (int id = 1; id <= grid->getNumCells(); ++id) {
      EXPECT_TRUE(grid->getCellById(id)->ownsAttributes()) << id;
      EXPECT_TRUE(ownsLayer(grid->getCellById(id))) << id;
    }
    AttributeSet* firstLayer = layerOf(grid->getCellById(1));
    ASSERT_EQ(grid->insertGridline(0, 0, 0.5), 0);
    grid_Cell* copy = grid->getCellById(2);
    EXPECT_TRUE(copy->ownsAttributes());
    EXPECT_TRUE(ownsLayer(copy));
    EXPECT_NE(layerOf(copy), firstLayer) << "the copy's layer is its own";
    EXPECT_EQ(layerOf(copy)->getParent(), firstLayer->getParent());

    // The material key of one cell holds another owner's set; the split
    // gives the new cell a copy of it that the new set owns.
    ToughConstants::setMaterial(grid->getCellById(3)->getAttributes(), &foreign);
    ASSERT_EQ(grid->insertGridline(0, 2, 0.5), 0);
    EXPECT_EQ(layerOf(grid->getCellById(3)), &foreign);
    EXPECT_NE(layerOf(grid->getCellById(4)), &foreign);
    EXPECT_TRUE(ownsLayer(grid->getCellById(4)));
    EXPECT_EQ(ToughConstants::getPOR(layerOf(grid->getCellById(4))), 0.42);
    ASSERT_EQ(grid->deleteGridline(0, 1), 0);
    ASSERT_EQ(grid->deleteGridline(0, 2), 0);
    ASSERT_EQ(doc.createUniformGridXYZ(3, 1, 1), 0);
    ToughConstants::setMaterial(doc.grid()->getCellById(1)->getAttributes(), &foreign);
  }
  EXPECT_EQ(ToughConstants::getPOR(&foreign), 0.42);
}

// What an edit drops goes at once: the sets and layers a document's cells
// own are counted through the buffer they share with a reference set (sets
// of equal contents share one), and 1,000 splits and merges, and 1,000 sets
// given in place of the cells' own, leave the count where it was.
TEST_F(DocumentFileTest, SplitsMergesAndSetsGivenKeepNothingTheyDrop) {
  LayeredDoc doc;
  Fixture::fill(doc);
  ASSERT_EQ(doc.createUniformGridXYZ(4, 1, 1), 0);
  grid_GridRect* grid = doc.grid();
  AttributeSet reference;
  reference.addDouble(util_String("MARK"), 1.0);
  for (int id = 1; id <= grid->getNumCells(); ++id) {
    AttributeSet* set = grid->getCellById(id)->getAttributes();
    set->addDouble(util_String("MARK"), 1.0);
    layerOf(grid->getCellById(id))->addDouble(util_String("MARK"), 1.0);
  }
  const int32_t counted = reference.buffer().refCount();
  ASSERT_EQ(counted, 1 + 4) << "the layers share the reference's buffer";
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(grid->insertGridline(0, i % 4, 0.5), 0);
    ASSERT_EQ(grid->deleteGridline(0, i % 4 + 1), 0);
  }
  EXPECT_EQ(reference.buffer().refCount(), counted) << "splits and merges kept copies";
  for (int i = 0; i < 1000; ++i) {
    grid_Cell* cell = grid->getCellById(i % 4 + 1);
    AttributeSet* given = cell->getAttributes()->cloneAttributes();
    delete cell->adoptAttributes(given);
  }
  EXPECT_EQ(reference.buffer().refCount(), counted) << "the sets given in place kept the old ones";
}

// An older record whose cells share a set, share a material layer, hold a
// material and hold another cell's set as their layer: the read gives each
// set and layer one owner (a shared one is copied for the later cell), the
// cells read as before, and edits and the document's delete free each once.
TEST_F(DocumentFileTest, AReadGivesEverySetOfItsGridOneOwner) {
  LayeredDoc source;
  Fixture::fill(source);
  ASSERT_EQ(source.createUniformGridXYZ(4, 1, 1), 0);
  grid_GridRect* grid = source.grid();
  grid_Cell* cells[4];
  for (int k = 0; k < 4; ++k) cells[k] = grid->getCellById(k + 1);
  // Cells 1 and 2 share cell 1's set.
  delete cells[1]->adoptAttributes(nullptr);
  cells[1]->setAttributes(cells[0]->getAttributes());
  // Cell 3 holds cell 4's layer as its own layer.
  ToughConstants::setPOR(layerOf(cells[3]), 0.25);
  ToughConstants::setMaterial(cells[2]->getAttributes(), layerOf(cells[3]));
  const std::string path = dir_.file("shared.txt");
  writeOlder(path, source, 1006);
  // A fourth cell holding a material as its set.
  delete cells[3]->adoptAttributes(nullptr);
  cells[3]->setAttributes(source.materials().at(1));
  const std::string withMaterial = dir_.file("material.txt");
  writeOlder(withMaterial, source, 1006);
  cells[3]->setAttributes(nullptr);

  for (const std::string& file : {path, withMaterial}) {
    SCOPED_TRACE(file);
    LayeredDoc doc;
    ASSERT_EQ(doc.loadFromPath(file.c_str()), 0);
    grid_GridRect* read = doc.grid();
    ASSERT_EQ(read->getNumCells(), 4);
    grid_Cell* c[4];
    for (int k = 0; k < 4; ++k) c[k] = read->getCellById(k + 1);
    EXPECT_TRUE(c[0]->ownsAttributes());
    EXPECT_TRUE(c[1]->ownsAttributes());
    EXPECT_NE(c[0]->getAttributes(), c[1]->getAttributes()) << "a shared set is copied";
    EXPECT_TRUE(ownsLayer(c[0]));
    EXPECT_TRUE(ownsLayer(c[1]));
    EXPECT_NE(layerOf(c[0]), layerOf(c[1]));
    if (file == withMaterial) {
      EXPECT_FALSE(c[3]->ownsAttributes()) << "a material is its list's";
      EXPECT_TRUE(doc.materials().holds(c[3]->getAttributes()));
    } else {
      EXPECT_TRUE(ownsLayer(c[2]));
      EXPECT_EQ(ToughConstants::getPOR(layerOf(c[2])), 0.25);
      EXPECT_TRUE(ownsLayer(c[3]));
      EXPECT_NE(layerOf(c[3]), layerOf(c[2])) << "a shared layer is copied";
      EXPECT_EQ(ToughConstants::getPOR(layerOf(c[3])), 0.25);
    }
    ASSERT_EQ(read->insertGridline(0, 1, 0.5), 0);
    ASSERT_EQ(read->deleteGridline(0, 1), 0);
    ASSERT_EQ(read->deleteGridline(0, 2), 0);
    // A second read replaces the grid the first one settled.
    ModelPtr previous(doc.model());
    ASSERT_EQ(doc.loadFromPath(file.c_str()), 0);
  }
}

}  // namespace

namespace {

template <class P>
void hold(AttributeSet* set, const char* name, P* target) {
  auto* attribute = new Attr<P*>(util_String(name), target);
  set->addAttribute(attribute);
  attribute->release();
}

AttributeSet* heldSet(const AttributeSet* set, const char* name) {
  const auto* held = dynamic_cast<const Attr<AttributeSet*>*>(set->getAttribute(name));
  return held != nullptr ? held->value() : nullptr;
}

double heldValue(const AttributeSet* set, const char* name) {
  const auto* held = dynamic_cast<const Attr<Value*>*>(set->getAttribute(name));
  double out = -1.0;
  if (held != nullptr && held->value() != nullptr) held->value()->getValue(out);
  return out;
}

// A document's model written alone by the library's writer and read back
// as readNativeObject reads it (no document): once the read is settled the
// model owns what its sets hold, each once, and its free as a ResMod frees
// it (removeLegacyCxxData, then the model) leaves nothing. Both regions hold
// one material (which holds a value and a set of its own), one region's set
// holds the other's and has a material as parent, the global set holds a
// value. The sanitizer build reports a set or value left or freed twice.
TEST_F(DocumentFileTest, AModelReadAloneOwnsTheSetsAndValuesItsSetsHold) {
  registerValueCreators();
  const auto rate = std::make_unique<ValueConst>(2.5);
  const auto inner = std::make_unique<AttributeSet>();
  ToughConstants::setPOR(inner.get(), 0.4);
  TestDoc source;
  Fixture::fill(source);
  AttributeSet* material = source.materials().at(1);
  ToughConstants::setMATNAME(material, util_String("SHARED"));
  hold<Value>(material, "Rate", rate.get());
  hold<AttributeSet>(material, "Inner", inner.get());
  std::vector<AttributeSet*> regionSets;
  for (auto regions = nmt::overRegions(*source.model()->topModel()); regions.more();
       regions.next()) {
    if (auto* set = dynamic_cast<AttributeSet*>(regions.item()->parameters))
      regionSets.push_back(set);
  }
  ASSERT_EQ(regionSets.size(), 2u);
  for (AttributeSet* set : regionSets) hold<AttributeSet>(set, "Material", material);
  hold<AttributeSet>(regionSets[0], "Other", regionSets[1]);
  regionSets[1]->setParent(source.materials().at(0));
  hold<Value>(source.getModelAttributes(), "Rate", rate.get());
  const std::string path = dir_.file("model.vbin");
  {
    db_BinaryStream stream(path.c_str(), db_ObjectStream::Write);
    stream.writeRef(source.model());
    stream.close();
  }

  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "as read");
    db_Persistent* root = nullptr;
    {
      db_BinaryStream stream(path.c_str(), db_ObjectStream::Read);
      stream.readRef(root);
      stream.close();
    }
    auto* read = dynamic_cast<ResModel*>(root);
    ASSERT_NE(read, nullptr);
    std::vector<AttributeSet*> sets;
    for (auto regions = nmt::overRegions(*read->topModel()); regions.more(); regions.next()) {
      if (auto* set = dynamic_cast<AttributeSet*>(regions.item()->parameters)) sets.push_back(set);
    }
    ASSERT_EQ(sets.size(), 2u);
    VandrileDoc::settleModelRead(*read);
    AttributeSet* readMaterial = heldSet(sets[0], "Material");
    ASSERT_NE(readMaterial, nullptr);
    EXPECT_EQ(heldSet(sets[1], "Material"), readMaterial) << "a shared material stays shared";
    EXPECT_EQ(heldSet(sets[0], "Other"), sets[1]);
    EXPECT_STREQ(ToughConstants::getMATNAME(readMaterial).c_str(), "SHARED");
    EXPECT_EQ(ToughConstants::getPOR(heldSet(readMaterial, "Inner")), 0.4);
    EXPECT_EQ(heldValue(readMaterial, "Rate"), 2.5);
    EXPECT_EQ(heldValue(read->getAttributes(), "Rate"), 2.5);
    ASSERT_NE(sets[1]->getParent(), nullptr);
    if (edited) {
      // Sets that drop what they held leave it to the model, which frees it.
      sets[0]->removeAttribute("Material");
      sets[1]->removeAttribute("Material");
    }
    TestDoc holder;
    holder.setModel(read);
  }
}

}  // namespace
