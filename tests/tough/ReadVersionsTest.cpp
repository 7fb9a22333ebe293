// Reading TOUGH documents of every record version, 1001 to 1007, in both
// object-file forms, from documents spelled value by value from the layout
// (SpelledDocuments.h; the text forms are also the files under
// tests/tough/fixtures that the Java tests open): the upgrade lines each
// prints, and the grid, keys, module, extra cells and TOUGHREACT model after
// reading; unknown versions are refused and damaged files fail cleanly.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SpelledDocuments.h"
#include "ToughTestSupport.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_GridShiftZ.h"
#include "modules/BrineModules.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "objdb/db_TextStream.h"
#include "params/ParamStore.h"
#include "support/LogCapture.h"
#include "support/RandomRuns.h"
#include "support/TempDir.h"

namespace readversionstest {

using paramstore::Kind;
using toughtest::Doc;

std::string fixture(int version) {
  return std::string(VANDRILE_TOUGH_FIXTURE_DIR) + "/tough-" + std::to_string(version) + ".txt";
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string spelled(int version, bool binary, int tag = 0, bool setLinks = true) {
  spelled::SpelledFile file = spelled::document(version, tag == 0 ? version : tag, setLinks);
  return binary ? file.binaryForm() : file.textForm();
}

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

// The files the Java tests open are the spelled documents.
TEST_F(ReadVersionsTest, TheFixtureFilesAreTheSpelledDocuments) {
  for (int version = 1001; version <= 1007; ++version)
    EXPECT_TRUE(bytesOf(fixture(version)) == spelled(version, false))
        << fixture(version) << " differs from its spelling in SpelledDocuments.h";
}

TEST_F(ReadVersionsTest, EveryVersionReadsWithItsUpgrades) {
  const std::string head = "ReadModel: 0\n";
  const std::string grid = "Loading Native Grid\n";
  const std::string upgradeGrid = "Upgrading Grid to Shifted-Z\nGrid Upgrade Complete\n";
  const std::string keys = "Converting attribute sets to new EOS system\nDone converting\n";
  const std::string react =
      "loading TOUGHREACT model version 1002\n"
      "converting water zones to TOUGHREACT v1.2 format\n"
      "adding default values for NAMEQ and QKSAT\n";
  struct Case {
    int version;
    std::string printed;
    const char* module;  // class key, or null
    int mode;
    bool shiftedZ;
    int extraCells;
  };
  const Case cases[] = {
      {1001, grid + head + upgradeGrid, nullptr, 0, true, 0},
      // The older EOS3 body: mode 1 with diffusion is mode 3.
      {1002, grid + head + upgradeGrid + keys, "class EOS3", 3, true, 0},
      {1003, grid + head + keys, "class EOS3", 1, false, 0},
      {1004, grid + head, "class EOS1", 0, false, 0},
      {1005, grid + head, "class EOS1", 0, false, 1},
      // ECO2's mode 3 reads as 1 and converts to ECO2N's 1.
      {1006, grid + head + react + "Upgrading ECO2 model...\nECO2 converted to: class ECO2N\n",
       "class ECO2N", 1, false, 1},
      {1007, head + "Error! Grid is null.\n", "class ECO2N", 2, false, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.version << (binary ? " binary" : " text"));
      std::string path = fixture(c.version);
      if (binary) {
        path = dir.file("binary-" + std::to_string(c.version));
        std::ofstream(path, std::ios::binary) << spelled(c.version, true);
      }
      Doc doc;
      doc.readFromFile = true;
      const std::string out = toughtest::printed([&] { ASSERT_EQ(load(doc, path, binary), 0); });
      EXPECT_EQ(out, "File Version: " + std::to_string(c.version) + "\n" + c.printed);
      EXPECT_EQ(doc.version(), c.version);
      ASSERT_EQ(doc.materials().count(), 2u);
      EXPECT_EQ(paramstore::get<Kind::String>(doc.materials().at(1), "TOUGH_MATNAME"),
                util_String("ROCK2"));
      EXPECT_EQ(doc.materialCounter(), 2);
      ASSERT_EQ(doc.getExtraCellCount(), c.extraCells);
      if (c.module == nullptr) {
        EXPECT_EQ(doc.module(), nullptr);
      } else {
        ASSERT_NE(doc.module(), nullptr);
        EXPECT_STREQ(doc.module()->className(), c.module);
        EXPECT_EQ(doc.module()->getMode(), c.mode);
      }
      AttributeSet* g = doc.getModelAttributes();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(paramstore::get<Kind::Double>(g, "TOUGH_GF"), 1.5);
      // The defaults come with a module only; the faces always, from the
      // model's two vertices.
      EXPECT_EQ(g->isDefined("TOUGH_TITLE"), c.module != nullptr);
      double top = 0.0;
      double bottom = 0.0;
      ASSERT_NE(paramstore::get<Kind::Value>(g, "TOUGH_MaxZFace"), nullptr);
      paramstore::get<Kind::Value>(g, "TOUGH_MaxZFace")->getValue(top);
      paramstore::get<Kind::Value>(g, "TOUGH_MinZFace")->getValue(bottom);
      EXPECT_EQ(top, 5.0);
      EXPECT_EQ(bottom, -40.0);
      if (c.extraCells > 0) {
        grid_ExtraCell* extra = doc.extraCellAt(0);
        EXPECT_EQ(extra->getId(), 9);
        EXPECT_EQ(extra->getX3(), -60.0);
        ASSERT_NE(extra->getAttributes(), nullptr);
        EXPECT_EQ(extra->getAttributes()->getParent(), g);
        EXPECT_EQ(extra->getVolume(), 250.0);
        EXPECT_EQ(paramstore::get<Kind::Double>(extra->getAttributes(), "TOUGH_GF"), 1.5);
        ASSERT_EQ(extra->getConnectionCount(), c.version == 1007 ? 0 : 1);
        if (c.version != 1007) {
          const grid_ConnectionEx* link = extra->getConnection(0);
          EXPECT_EQ(link->getConnectionIndex(), 1);
          EXPECT_EQ(link->getFirst(), extra);
          ASSERT_NE(doc.grid(), nullptr);
          EXPECT_EQ(link->getSecond(), doc.grid()->getCellById(5));
          EXPECT_EQ(link->getOrientation(), 3);
          EXPECT_EQ(link->getArea(), 20.0);
          EXPECT_EQ(link->getD1(), 30.0);
          EXPECT_EQ(link->getD2(), 5.0);
          EXPECT_EQ(link->getBetaX(), -1.0);
          EXPECT_EQ(link->getSigmaX(), 0.0);
        }
      }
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
      EXPECT_DOUBLE_EQ(doc.grid()->getCellById(3)->getX2(), 7.5);
      EXPECT_DOUBLE_EQ(doc.grid()->getCellById(6)->getVolume(), 6.0 * 5.0 * 20.0);
      for (int id = 1; id <= 8; ++id) {
        AttributeSet* set = doc.grid()->getCellById(id)->getAttributes();
        ASSERT_NE(set, nullptr) << id;
        EXPECT_EQ(set->getParent(), doc.materials().at(0)) << id;
      }
      AttributeSet* first = doc.grid()->getCellById(1)->getAttributes();
      if (c.version == 1002 || c.version == 1003) {
        EXPECT_FALSE(first->isDefined("TOUGH_EOS3_X1"));
        double x1 = 0.0;
        ASSERT_NE(doc.module()->getLogicalVar(first, 1), nullptr);
        doc.module()->getLogicalVar(first, 1)->getValue(x1);
        EXPECT_EQ(x1, 2.0e5);
      }
      if (c.version == 1006) {
        IEOS* m = doc.module();
        EXPECT_EQ(m->getVarFormat(first), 1);
        double solid = 0.0;
        double gas = 0.0;
        m->getLogicalVar(first, 6)->getValue(solid);
        m->getLogicalVar(first, 5)->getValue(gas);
        EXPECT_EQ(solid, 0.2);
        EXPECT_EQ(gas, 0.05);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE11), 2.5);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE14), 3.5);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE15), 4.5);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::FE1), 6.5);
        EXPECT_EQ(ECO2N::getParam(g, ECO2N::FE2), 7.5);
        T2React* r = m->getT2React();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->getZones(0).size(), 1u);
        ASSERT_EQ(r->getChemComps(0).size(), 1u);
        AttributeSet* species = r->getChemComps(0).front();
        AttributeSet* entry = r->getMapEntry(r->getZones(0).front(), species);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(paramstore::get<Kind::Set>(entry, "T2REACT_Zone_BASIS"), species);
        EXPECT_EQ(paramstore::get<Kind::Int>(entry, "T2REACT_Zone_ICON"), 4);
        EXPECT_EQ(paramstore::get<Kind::String>(entry, "T2REACT_Zone_NAMEQ"), util_String(""));
        EXPECT_TRUE(entry->isDefined("T2REACT_Zone_QKSAT"));
        // The model's own global set got its defaults.
        EXPECT_TRUE(r->getGlobals()->isDefined("T2REACT_ReactConstants_MOPR4"));
      }
    }
  }
}

// Variables 5 and 6 of an ECO2 are 6 and 5 of the ECO2N a read converts it
// to, in every set the document holds: here a cell's own set and the
// material at the root of all eight grid cells' chains, which must be
// converted once (once per cell would swap it back and forth).
TEST_F(ReadVersionsTest, AnEco2SwapsVariablesFiveAndSixOnceInEverySet) {
  TempDir dir;
  const std::string path = dir.file("eco2");
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const spelled::SpelledFile file = spelled::document(1006, 1006, true, false, true);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << (binary ? file.binaryForm() : file.textForm());
    Doc doc;
    doc.readFromFile = true;
    toughtest::printed([&] { ASSERT_EQ(load(doc, path, binary), 0); });
    IEOS* module = doc.module();
    ASSERT_NE(dynamic_cast<ECO2N*>(module), nullptr);
    auto number = [&](AttributeSet* set, int i) {
      double x = -1.0;
      if (Value* value = module->getLogicalVar(set, i)) value->getValue(x);
      return x;
    };
    AttributeSet* material = doc.materials().at(0);
    EXPECT_EQ(number(material, 6), 0.3);
    EXPECT_EQ(number(material, 5), 0.07);
    // A cell that holds no variables of its own reads the material's.
    AttributeSet* second = doc.grid()->getCellById(2)->getAttributes();
    EXPECT_EQ(number(second, 6), 0.3);
    EXPECT_EQ(number(second, 5), 0.07);
    AttributeSet* first = doc.grid()->getCellById(1)->getAttributes();
    EXPECT_EQ(number(first, 6), 0.2);
    EXPECT_EQ(number(first, 5), 0.05);
  }
}

// A record of 1007 holds no grid, yet a connection from an extra cell to a
// grid cell stores that cell as its end. Read into a document with a grid,
// the connection ends at the document's own cell of that id and the file's
// copy is freed with its set and material layer (its value, as every value
// the read's sets hold, is the document's and goes with it); read into a new
// document, the copy stays as the end, the document's to free, and saving
// and reading again keeps the connection. The sanitizers watch for leaks.
TEST_F(ReadVersionsTest, AConnectionToAGridCellOfARecordWithoutGridEndsAtTheDocumentsCell) {
  TempDir dir;
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string path = dir.file("connected");
    const spelled::SpelledFile file = spelled::document(1007, 1007, true, true);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << (binary ? file.binaryForm() : file.textForm());
    auto endOf = [](const ToughDoc& doc) -> grid_Cell* {
      if (doc.getExtraCellCount() != 1 || doc.extraCellAt(0)->getConnectionCount() != 1)
        return nullptr;
      const grid_ConnectionEx* link = doc.extraCellAt(0)->getConnection(0);
      EXPECT_EQ(link->getFirst(), doc.extraCellAt(0));
      EXPECT_EQ(link->getArea(), 20.0);
      return link->getSecond();
    };
    auto expectSavedCell = [](const ToughDoc& doc, const grid_Cell* end) {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->getId(), 5);
      EXPECT_EQ(end->getX1(), 2.0);
      EXPECT_EQ(end->getX2(), 2.5);
      EXPECT_EQ(end->getX3(), -10.0);
      EXPECT_EQ(end->getVolume(), 400.0);
      AttributeSet* set = end->getAttributes();
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->getParent(), doc.materials().at(0));
      EXPECT_EQ(paramstore::get<Kind::Double>(set, "TOUGH_POR"), 0.3);
      AttributeSet* layer = paramstore::get<Kind::Set>(set, "TOUGH_Material");
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(paramstore::get<Kind::Double>(layer, "TOUGH_DROK"), 2700.0);
      double x = 0.0;
      ASSERT_NE(paramstore::get<Kind::Value>(set, "EOS_VAR_1"), nullptr);
      paramstore::get<Kind::Value>(set, "EOS_VAR_1")->getValue(x);
      EXPECT_EQ(x, 3e5);
      EXPECT_TRUE(doc.readValue(paramstore::get<Kind::Value>(set, "EOS_VAR_1")));
    };

    // Into a new document, and saved and read again.
    {
      Doc doc;
      doc.readFromFile = true;
      toughtest::printed([&] { ASSERT_EQ(load(doc, path, binary), 0); });
      EXPECT_EQ(doc.grid(), nullptr);
      expectSavedCell(doc, endOf(doc));
      const std::string again = dir.file("again");
      {
        db_TextStream stream(again.c_str(), db_ObjectStream::Write);
        ASSERT_EQ(doc.saveToStream(stream, 0), 0);
      }
      Doc read;
      read.readFromFile = true;
      toughtest::printed([&] { ASSERT_EQ(load(read, again, false), 0); });
      expectSavedCell(read, endOf(read));
    }

    // Into a document that has a grid: its own cell 5.
    Doc doc;
    doc.readFromFile = true;
    const std::string gridded = dir.file("gridded");
    std::ofstream(gridded, std::ios::binary | std::ios::trunc) << spelled(1005, false);
    toughtest::printed([&] { ASSERT_EQ(load(doc, gridded, false), 0); });
    ASSERT_NE(doc.grid(), nullptr);
    grid_Cell* own = doc.grid()->getCellById(5);
    doctest::ModelPtr firstModel(doc.model());
    std::unique_ptr<IEOS> firstModule(doc.module());
    toughtest::printed([&] { ASSERT_EQ(load(doc, path, binary), 0); });
    EXPECT_EQ(doc.grid()->getCellById(5), own);
    EXPECT_EQ(endOf(doc), own);
  }
}

// A crafted record whose grid cell 1 meets extra cell 9's set, as its own set
// or held under its material key: the read gives that set one owner and a
// copy to the other, so that giving cell 1 another set (what
// Cell.setAttributes does) frees nothing the extra cell reads, and each set
// goes once with the document (the sanitizers watch). The Java tests open
// the text forms (fixtures/tough-1005-cell-*.txt).
TEST_F(ReadVersionsTest, AGridCellThatMeetsAnExtraCellsSetLeavesTheExtraCellASetOfItsOwn) {
  struct Case {
    spelled::ExtraSetShare share;
    const char* fixture;
  };
  const Case cases[] = {
      {spelled::ExtraSetShare::kCellSet, "tough-1005-cell-holds-extra-set"},
      {spelled::ExtraSetShare::kCellMaterial, "tough-1005-cell-material-is-extra-set"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const spelled::SpelledFile file = spelled::document(1005, 1005, true, false, false, c.share);
    EXPECT_TRUE(bytesOf(std::string(VANDRILE_TOUGH_FIXTURE_DIR) + "/" + c.fixture + ".txt") ==
                file.textForm())
        << c.fixture << " differs from its spelling";
    for (bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.fixture << (binary ? " binary" : " text"));
      const std::string path = dir.file("shared");
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          << (binary ? file.binaryForm() : file.textForm());
      Doc doc;
      doc.readFromFile = true;
      toughtest::printed([&] { ASSERT_EQ(load(doc, path, binary), 0); });
      ASSERT_NE(doc.grid(), nullptr);
      ASSERT_EQ(doc.getExtraCellCount(), 1);
      grid_Cell* cell = doc.grid()->getCellById(1);
      const grid_ExtraCell* extra = doc.extraCellAt(0);
      AttributeSet* own = extra->getAttributes();
      ASSERT_NE(own, nullptr);
      EXPECT_TRUE(extra->ownsAttributes());
      EXPECT_TRUE(cell->ownsAttributes());
      EXPECT_NE(cell->getAttributes(), own);
      EXPECT_NE(paramstore::get<Kind::Set>(cell->getAttributes(), "TOUGH_Material"), own);
      delete cell->adoptAttributes(new AttributeSet());
      EXPECT_EQ(own->getParent(), doc.getModelAttributes());
      EXPECT_EQ(paramstore::get<Kind::Double>(own, "TOUGH_VolFactor"), 250.0);
      EXPECT_NE(paramstore::get<Kind::Set>(own, "TOUGH_Material"), nullptr);
      int entries = 0;
      own->buffer().forEach([&](const util_String&, Attribute*) { ++entries; });
      EXPECT_EQ(entries, 2);
    }
  }
}

TEST_F(ReadVersionsTest, UnknownVersionsAreRefusedAndTheDocumentStays) {
  TempDir dir;
  for (int version : {1000, 1008, 42, -1}) {
    SCOPED_TRACE(version);
    const std::string path = dir.file("v" + std::to_string(version));
    std::ofstream(path, std::ios::binary) << spelled(1005, false, version);
    Doc doc;
    doc.setModule(new EOS1());
    doc.init();
    IEOS* before = doc.module();
    LogCapture capture;
    EXPECT_EQ(doc.loadFromPath(path.c_str()), 1);
    capture.messages();
    EXPECT_EQ(doc.module(), before);
    EXPECT_EQ(doc.materials().count(), 1u);
    EXPECT_EQ(doc.version(), 0);
  }
}

// Byte prefixes of a stored document, and random changes of its bytes, fail
// with a message or read; never a crash (the sanitizers watch), and a failed
// read leaves the document as it was. CI takes every 5th (text) or 11th
// (binary) prefix; a longer run (VANDRILE_RANDOM_SCALE, scripts/differential.sh)
// takes every prefix and as many times the random changes.
TEST_F(ReadVersionsTest, DamagedDocumentsFailCleanly) {
  TempDir dir;
  const std::string path = dir.file("damaged");
  std::mt19937 random(62);
  for (int version : {1002, 1006}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
      // No set that only an attribute reaches: a damaged file that still
      // reads would leave it to the caller (a changed name, say).
      const std::string whole = spelled(version, binary, 0, false);
      std::vector<std::string> damaged;
      const size_t step = randomruns::scale() > 1 ? 1 : binary ? 11 : 5;
      for (size_t n = 0; n < whole.size(); n += step) damaged.push_back(whole.substr(0, n));
      for (uint32_t k = 0; k < randomruns::seeds(150); ++k) {
        std::string changed = whole;
        for (int c = 0; c < 3; ++c)
          changed[random() % changed.size()] = static_cast<char>(random() % 256);
        damaged.push_back(changed);
      }
      for (const std::string& bytes : damaged) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        Doc doc;
        doc.readFromFile = true;
        LogCapture capture;
        const int result = load(doc, path, binary);
        capture.messages();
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
