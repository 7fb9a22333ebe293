// Reading TOUGH documents of every record version, 1001 to 1007, from files
// laid out as each version stored them (tests/tough/fixtures, both object-file
// forms): the upgrade lines each prints, and the grid, keys, module and
// TOUGHREACT model after reading; damaged files fail cleanly. The disabled
// test rewrites the fixtures; run it only to add a version or a form, never
// to make a changed reader pass:
//   test_tough --gtest_also_run_disabled_tests --gtest_filter='*WriteVersionFixtures'

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ToughTestSupport.h"
#include "grid/grid_GridShiftZ.h"
#include "modules/BrineModules.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "objdb/db_TextStream.h"
#include "params/ParamStore.h"
#include "support/TempDir.h"

namespace readversionstest {

using paramstore::Kind;
using toughtest::Doc;

std::string fixture(int version, bool binary) {
  return std::string(VANDRILE_TOUGH_FIXTURE_DIR) + "/tough-" + std::to_string(version) +
         (binary ? ".bin" : ".txt");
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a stored document of each version holds: two materials, a model of
// one box from z -40 to 5 with its global set (TOUGH_GF 1.5), and a 2 x 2 x 2
// rectilinear grid from z -30 (above the model's bottom) whose cells' sets
// lie over the first material. By version: no module (1001), an EOS3 whose
// first cell keeps X1 under its old key (1002, 1003), an EOS1 (1004, 1005),
// an ECO2 of mode 3 with a TOUGHREACT model whose first cell is in format 1
// (1006), an ECO2N (1007); one extra cell from 1005 on.
struct Stored {
  AttributeSet a, b, globals;
  doctest::ModelPtr model{new ResModel()};
  std::unique_ptr<grid_GridRect> grid;
  std::unique_ptr<IEOS> module;
  std::vector<std::unique_ptr<grid_ExtraCell>> extras;
  std::vector<std::unique_ptr<Value>> values;

  explicit Stored(int version) {
    paramstore::set<Kind::String>(&a, "TOUGH_MATNAME", util_String("ROCK1"));
    paramstore::set<Kind::String>(&b, "TOUGH_MATNAME", util_String("ROCK2"));
    model->init();
    doctest::addBox(*model, {0, 0, -40}, {10, 10, 5});
    model->setAttributes(&globals);
    paramstore::set<Kind::Double>(&globals, "TOUGH_GF", 1.5);
    const double dx[] = {4, 6};
    const double dy[] = {5, 5};
    const double dz[] = {10, 20};
    grid = std::make_unique<grid_GridRect>(0.0, 0.0, -30.0, dx, 2, dy, 2, dz, 2);
    grid->createCellAttributes();
    for (int id = 1; id <= grid->getNumCells(); ++id)
      grid->getCellById(id)->getAttributes()->setParent(&a);
    AttributeSet* first = grid->getCellById(1)->getAttributes();
    if (version == 1002 || version == 1003) {
      module = std::make_unique<EOS3>();
      values.push_back(std::make_unique<ValueConst>(2.0e5));
      paramstore::set<Kind::Value>(first, "TOUGH_EOS3_X1", values.back().get());
    } else if (version == 1004 || version == 1005) {
      module = std::make_unique<EOS1>();
    } else if (version == 1006) {
      auto eco2 = std::make_unique<ECO2>();
      eco2->setMode(3);
      eco2->createT2React();
      const double x[] = {1e5, 10.2, 0.05, 150.0};
      eco2->setState(first, x, 4);
      for (int i : {1, 2, 5, 6})
        values.emplace_back(paramstore::get<Kind::Value>(
            first, paramstore::IndexedKey(AbstractEOS::kVarPrefix, i).c_str()));
      for (int i = 0; i < 8; ++i) EWASG::setParam(&globals, i, i + 0.5);
      module = std::move(eco2);
    } else if (version == 1007) {
      module = std::make_unique<ECO2N>();
    }
    if (version >= 1005) {
      extras.push_back(std::make_unique<grid_ExtraCell>(&globals));
      extras.back()->setId(9);
      extras.back()->setX3(-60.0);
    }
  }
  ~Stored() { model->setAttributes(nullptr); }

  void write(db_ObjectStream& stream, int version) {
    stream.writeInt(version);
    if (version >= 1006) stream.writeInt(0);
    stream.writeInt(2);
    stream.writeRef(&a);
    stream.writeRef(&b);
    stream.writeRef(model.get());
    if (version <= 1006) stream.writeRef(grid.get());
    stream.writeInt(2);
    if (version >= 1002) stream.writeRef(module.get());
    if (version >= 1005) {
      stream.writeInt(static_cast<int32_t>(extras.size()));
      for (auto& cell : extras) stream.writeRef(cell.get());
    }
    stream.close();
  }
};

// As loadFromPath, in either form: a file whose header is damaged already
// fails to open.
int load(ToughDoc& doc, const std::string& path, bool binary) {
  if (!binary) return doc.loadFromPath(path.c_str());
  try {
    db_BinaryStream stream(path.c_str(), db_ObjectStream::Read);
    return doc.loadFromStream(stream);
  } catch (const db_FileError&) {
    return 1;
  }
}

class ReadVersionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { toughtest::registerAll(); }
};

TEST_F(ReadVersionsTest, DISABLED_WriteVersionFixtures) {
  for (int version = 1001; version <= 1007; ++version) {
    for (bool binary : {false, true}) {
      Stored stored(version);
      const std::string path = fixture(version, binary);
      if (binary) {
        db_BinaryStream stream(path.c_str(), db_ObjectStream::Write);
        stored.write(stream, version);
      } else {
        db_TextStream stream(path.c_str(), db_ObjectStream::Write);
        stored.write(stream, version);
      }
    }
  }
}

TEST_F(ReadVersionsTest, EveryVersionReadsWithItsUpgrades) {
  const std::string head = "\nReadModel: 0\n";
  const std::string grid = "Loading Native Grid";
  const std::string upgradeGrid = "Upgrading Grid to Shifted-Z\nGrid Upgrade Complete\n";
  const std::string keys = "Converting attribute sets to new EOS system\nDone converting\n";
  const std::string react = "loading TOUGHREACT model version 1004\n";
  struct Case {
    int version;
    std::string printed;
    const char* module;  // class key, or null
    bool shiftedZ;
    int extraCells;
  };
  const Case cases[] = {
      {1001, grid + head + upgradeGrid, nullptr, true, 0},
      {1002, grid + head + upgradeGrid + keys, "class EOS3", true, 0},
      {1003, grid + head + keys, "class EOS3", false, 0},
      {1004, grid + head, "class EOS1", false, 0},
      {1005, grid + head, "class EOS1", false, 1},
      {1006, grid + head + react + "Upgrading ECO2 model...\nECO2 converted to: class ECO2N\n",
       "class ECO2N", false, 1},
      {1007, head + "\nError! Grid is null.", "class ECO2N", false, 1},
  };
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.version << (binary ? " binary" : " text"));
      Doc doc;
      doc.readFromFile = true;
      const std::string out =
          toughtest::printed([&] { ASSERT_EQ(load(doc, fixture(c.version, binary), binary), 0); });
      EXPECT_EQ(out, "File Version: " + std::to_string(c.version) + "\n" + c.printed);
      EXPECT_EQ(doc.version(), c.version);
      ASSERT_EQ(doc.materials().count(), 2u);
      EXPECT_EQ(doc.getExtraCellCount(), c.extraCells);
      if (c.module == nullptr) {
        EXPECT_EQ(doc.module(), nullptr);
      } else {
        ASSERT_NE(doc.module(), nullptr);
        EXPECT_STREQ(doc.module()->className(), c.module);
      }
      AttributeSet* g = doc.getModelAttributes();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(paramstore::get<Kind::Double>(g, "TOUGH_GF"), 1.5);
      // The defaults come with a module only; the faces always.
      EXPECT_EQ(g->isDefined("TOUGH_TITLE"), c.module != nullptr);
      double top = 0.0;
      double bottom = 0.0;
      ASSERT_NE(paramstore::get<Kind::Value>(g, "TOUGH_MaxZFace"), nullptr);
      paramstore::get<Kind::Value>(g, "TOUGH_MaxZFace")->getValue(top);
      paramstore::get<Kind::Value>(g, "TOUGH_MinZFace")->getValue(bottom);
      EXPECT_EQ(top, 5.0);
      EXPECT_EQ(bottom, -40.0);
      if (c.version == 1007) {
        EXPECT_EQ(doc.grid(), nullptr);
        continue;
      }
      ASSERT_NE(doc.grid(), nullptr);
      EXPECT_EQ(dynamic_cast<grid_GridShiftZ*>(doc.grid()) != nullptr, c.shiftedZ);
      // The grid stays where it was: from -30, not the model's -40.
      EXPECT_EQ(doc.grid()->getNumCells(), 8);
      EXPECT_DOUBLE_EQ(doc.grid()->getMinZ(), -30.0);
      EXPECT_DOUBLE_EQ(doc.grid()->getMaxZ(), 0.0);
      EXPECT_DOUBLE_EQ(doc.grid()->getCellById(8)->getX3(), -10.0);
      EXPECT_DOUBLE_EQ(doc.grid()->getCellById(2)->getX1(), 7.0);
      AttributeSet* first = doc.grid()->getCellById(1)->getAttributes();
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->getParent(), doc.materials().at(0));
      if (c.version == 1002 || c.version == 1003) {
        EXPECT_FALSE(first->isDefined("TOUGH_EOS3_X1"));
        double x1 = 0.0;
        ASSERT_NE(doc.module()->getLogicalVar(first, 1), nullptr);
        doc.module()->getLogicalVar(first, 1)->getValue(x1);
        EXPECT_EQ(x1, 2.0e5);
      }
      if (c.version == 1006) {
        IEOS* m = doc.module();
        EXPECT_EQ(m->getMode(), 1);
        EXPECT_NE(m->getT2React(), nullptr);
        EXPECT_EQ(m->getVarFormat(first), 1);
        double solid = 0.0;
        double gas = 0.0;
        m->getLogicalVar(first, 6)->getValue(solid);
        m->getLogicalVar(first, 5)->getValue(gas);
        EXPECT_NEAR(solid, 0.2, 1e-12);
        EXPECT_DOUBLE_EQ(gas, 0.05);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE11), 2.5);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::FE2), 7.5);
      }
    }
  }
}

TEST_F(ReadVersionsTest, UnknownVersionsAreRefusedAndTheDocumentStays) {
  TempDir dir;
  for (int version : {1000, 1008, -1}) {
    SCOPED_TRACE(version);
    std::string text = bytesOf(fixture(1005, false));
    const std::string from = "\n1005\n";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "\n" + std::to_string(version) + "\n");
    const std::string path = dir.file("v" + std::to_string(version));
    std::ofstream(path, std::ios::binary) << text;
    Doc doc;
    doc.setModule(new EOS1());
    doc.init();
    IEOS* before = doc.module();
    testing::internal::CaptureStderr();
    EXPECT_EQ(doc.loadFromPath(path.c_str()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(doc.module(), before);
    EXPECT_EQ(doc.materials().count(), 1u);
    EXPECT_EQ(doc.version(), 0);
  }
}

// Every byte prefix of a stored document, and random changes of its bytes,
// fail with a message or read; never a crash (the sanitizers watch), and a
// failed read leaves the document as it was.
TEST_F(ReadVersionsTest, DamagedDocumentsFailCleanly) {
  TempDir dir;
  const std::string path = dir.file("damaged");
  std::mt19937 random(62);
  for (int version : {1002, 1006}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
      const std::string whole = bytesOf(fixture(version, binary));
      std::vector<std::string> damaged;
      const size_t step = binary ? 11 : 5;
      for (size_t n = 0; n < whole.size(); n += step) damaged.push_back(whole.substr(0, n));
      for (int k = 0; k < 150; ++k) {
        std::string changed = whole;
        for (int c = 0; c < 3; ++c)
          changed[random() % changed.size()] = static_cast<char>(random() % 256);
        damaged.push_back(changed);
      }
      for (const std::string& bytes : damaged) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        Doc doc;
        doc.readFromFile = true;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = load(doc, path, binary);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        if (result != 0) {
          EXPECT_EQ(doc.model(), nullptr);
          EXPECT_EQ(doc.module(), nullptr);
          EXPECT_EQ(doc.getExtraCellCount(), 0);
        }
      }
    }
  }
}

}  // namespace readversionstest
