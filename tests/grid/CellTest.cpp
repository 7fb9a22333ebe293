#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "grid/GridTestSupport.h"
#include "objdb/ObjectFileIO.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using gridtest::Holder;

class CellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gridtest::registerAll();
    registerCreator<Holder>();
  }

  // The value lines of a text object file's data (after its three header lines).
  std::vector<std::string> textBody(db_Persistent* root) {
    const std::string path = dir.file("body.txt");
    writeObjectFile(path.c_str(), root, db_FileForm::Text);
    std::istringstream in(gridtest::readBytes(path));
    std::vector<std::string> lines;
    std::string line;
    for (int skip = 0; skip < 3 && std::getline(in, line); ++skip) {
    }
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  TempDir dir;
};

TEST_F(CellTest, BoxCellKeepsHalfSizes) {
  grid_CellXYZ cell(1, 0, 0, 0, 2, 4, 6);
  EXPECT_EQ(cell.getDX(), 2);
  EXPECT_EQ(cell.getDY(), 4);
  EXPECT_EQ(cell.getDZ(), 6);
  EXPECT_EQ(cell.getVolume(), 48);
  std::vector<std::string> body = textBody(&cell);
  // root index, id, x, y, z, attribute reference, then the three halves
  EXPECT_EQ(std::vector<std::string>(body.begin() + 6, body.begin() + 9),
            (std::vector<std::string>{"1", "2", "3"}));
  cell.setDX(3);
  EXPECT_EQ(cell.getVolume(), 72);
  body = textBody(&cell);
  EXPECT_EQ(std::vector<std::string>(body.begin() + 6, body.begin() + 9),
            (std::vector<std::string>{"1.5", "2", "3"}));
}

// A cell record of older programs: the id only.
class OlderCell final : public grid_Cell {
 public:
  static constexpr const char* kClassKey = "class test_OlderCell";
  double getVolume() const override { return 0.0; }
  grid_FaceIter* newFaceIter() override { return nullptr; }
  void write(db_ObjectStream& stream) override { stream.writeInt(getId()); }
  const char* className() const override { return kClassKey; }
};

TEST_F(CellTest, CellRecordEndingAfterItsIdReadsAtTheOrigin) {
  registerCreator<OlderCell>();
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    OlderCell cell;
    cell.setId(9);
    const std::string path = dir.file("older-cell");
    writeObjectFile(path.c_str(), &cell, form);
    // The read does not fail: no value was read past the end of the data.
    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
    auto* back = dynamic_cast<OlderCell*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getId(), 9);
    EXPECT_EQ(back->getX1(), 0.0);
    EXPECT_EQ(back->getX2(), 0.0);
    EXPECT_EQ(back->getX3(), 0.0);
    EXPECT_EQ(back->getAttributes(), nullptr);
  }
}

TEST_F(CellTest, ConnectionStoresAreaFirst) {
  grid_CellXYZ a(1, 0, 0, 0, 1, 1, 1);
  grid_CellXYZ b(2, 1, 0, 0, 1, 1, 1);
  grid_ConnectionEx connection;
  connection.init(7, &a, &b, 2, 10.0, 1.5, 2.5, 0.0, 0.0);
  EXPECT_EQ(connection.getId1(), 1);
  EXPECT_EQ(connection.getId2(), 2);
  const std::vector<std::string> body = textBody(&connection);
  // root index, connection index, two references, orientation, five doubles
  EXPECT_EQ(body[1], "7");
  EXPECT_EQ(body[4], "2");
  EXPECT_EQ(std::vector<std::string>(body.begin() + 5, body.begin() + 10),
            (std::vector<std::string>{"10", "1.5", "2.5", "0", "0"}));
}

// A connection's end follows its cell through the edits of the cell's grid
// and keeps the id the cell had once the cell is deleted: it never reads the
// freed cell (the address sanitizer would see it).
TEST_F(CellTest, ConnectionEndsFollowTheirCellsAndKeepTheirIds) {
  enum class Edit { GridDeleted, MergedIntoLower, SlabInsertedBefore, ExtraCellDeleted };
  struct Case {
    const char* name;
    Edit edit;
    // The ids the ends answer afterwards, and whether each still has a cell.
    int id1;
    int id2;
    bool first;
    bool second;
  };
  // The grid has three cells along x; the connection joins the extra cell (id
  // 7) and grid cell 3.
  const Case cases[] = {
      {"the grid deleted", Edit::GridDeleted, 7, 3, true, false},
      {"the end's cell merged into cell 2", Edit::MergedIntoLower, 7, 2, true, true},
      {"a slab inserted before the end's cell", Edit::SlabInsertedBefore, 7, 4, true, true},
      {"the extra cell deleted", Edit::ExtraCellDeleted, 7, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<grid_GridRect> grid(
        new grid_GridRect(0, 0, 0, std::vector<double>{1, 1, 1}.data(), 3,
                          std::vector<double>{1}.data(), 1, std::vector<double>{1}.data(), 1));
    auto extra = std::make_unique<grid_ExtraCell>();
    extra->setId(7);
    grid_ConnectionEx connection;
    connection.init(0, extra.get(), grid->getCellById(3), 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    switch (c.edit) {
      case Edit::GridDeleted:
        grid.reset();
        break;
      case Edit::MergedIntoLower:
        ASSERT_EQ(grid->deleteGridline(0, 2), 0);
        break;
      case Edit::SlabInsertedBefore:
        ASSERT_EQ(grid->insertGridline(0, 0, 0.5), 0);
        break;
      case Edit::ExtraCellDeleted:
        extra.reset();
        break;
    }
    EXPECT_EQ(connection.getId1(), c.id1);
    EXPECT_EQ(connection.getId2(), c.id2);
    EXPECT_EQ(connection.getFirst() != nullptr, c.first);
    EXPECT_EQ(connection.getSecond() != nullptr, c.second);
    if (grid != nullptr && c.second) {
      EXPECT_EQ(connection.getSecond(), grid->getCellById(c.id2));
    }
    EXPECT_TRUE(connection.isJoined(0));
    EXPECT_TRUE(connection.isJoined(1));
  }
}

// A connection deleted before its cells leaves them nothing to tell; one
// joined twice to a cell, or moved to other cells, is told once.
TEST_F(CellTest, ConnectionsGoneOrMovedLeaveTheirFormerCellsAlone) {
  grid_CellXYZ kept(1, 0, 0, 0, 1, 1, 1);
  {
    auto a = std::make_unique<grid_CellXYZ>(2, 0, 0, 0, 1, 1, 1);
    auto b = std::make_unique<grid_CellXYZ>(3, 0, 0, 0, 1, 1, 1);
    auto gone = std::make_unique<grid_ConnectionEx>();
    gone->init(0, a.get(), a.get(), 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    grid_ConnectionEx moved;
    moved.init(1, a.get(), b.get(), 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    EXPECT_TRUE(a->isNamed());
    gone.reset();
    EXPECT_TRUE(a->isNamed()) << "the other connection still names it";
    moved.init(1, &kept, &kept, 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    EXPECT_FALSE(a->isNamed());
    EXPECT_FALSE(b->isNamed());
    a.reset();
    b.reset();
    EXPECT_EQ(moved.getFirst(), &kept);
    EXPECT_EQ(moved.getId2(), 1);
  }
  EXPECT_FALSE(kept.isNamed());
}

// An end whose cell was deleted is written as a null reference and reads
// back unjoined.
TEST_F(CellTest, AnEndWhoseCellWasDeletedIsStoredAsNull) {
  auto cell = std::make_unique<grid_CellXYZ>(4, 0, 0, 0, 1, 1, 1);
  grid_ConnectionEx connection;
  connection.init(3, cell.get(), cell.get(), 1, 1.0, 0.5, 0.5, 0.0, 0.0);
  cell.reset();
  EXPECT_EQ(connection.getId1(), 4);
  const std::string path = dir.file("detached");
  writeObjectFile(path.c_str(), &connection, db_FileForm::Text);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Text));
  auto* back = dynamic_cast<grid_ConnectionEx*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getFirst(), nullptr);
  EXPECT_FALSE(back->isJoined(0));
  EXPECT_FALSE(back->isJoined(1));
  EXPECT_EQ(back->getConnectionIndex(), 3);
}

// An extra cell frees a set it was given as its own; the set it made for
// itself (with its material layer) is its own in the same way.
TEST_F(CellTest, ExtraCellFreesTheSetItOwns) {
  AttributeSet reference;
  reference.addDouble(util_String("X"), 1044.0);
  const int32_t alone = reference.buffer().refCount();
  {
    grid_ExtraCell cell(nullptr);
    // The set it made is its own as a given one is: answered to the caller,
    // which frees it (Cell.setAttributes).
    std::unique_ptr<AttributeSet> made(cell.adoptAttributes(reference.cloneAttributes()));
    EXPECT_NE(made, nullptr);
    EXPECT_TRUE(made != nullptr && made->isDefined("TOUGH_Material"));
    EXPECT_EQ(reference.buffer().refCount(), alone + 1);
  }
  EXPECT_EQ(reference.buffer().refCount(), alone);
}

TEST_F(CellTest, ExtraCellReadsThroughItsTemplate) {
  AttributeSet material;
  material.addDouble(util_String("TOUGH_POR"), 0.3);
  AttributeSet templateSet;
  templateSet.addDouble(util_String("TOUGH_PERMX"), 1e-12);
  templateSet.addDouble(util_String("TOUGH_VolFactor"), 250.0);
  auto* attr = new Attr<AttributeSet*>(util_String("TOUGH_Material"), &material);
  templateSet.addAttribute(attr);
  attr->release();

  grid_ExtraCell cell(&templateSet);
  EXPECT_EQ(cell.getId(), -1);
  AttributeSet* own = cell.getAttributes();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->getParent(), &templateSet);
  auto* permx = dynamic_cast<Attr<double>*>(own->getAttribute("TOUGH_PERMX"));
  ASSERT_NE(permx, nullptr);
  EXPECT_EQ(permx->value(), 1e-12);
  ASSERT_TRUE(own->isDefined("TOUGH_Material"));
  auto* layer = dynamic_cast<Attr<AttributeSet*>*>(own->getAttribute("TOUGH_Material"));
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layer->value(), &material);
  EXPECT_EQ(layer->value()->getParent(), &material);
  EXPECT_NE(layer->value()->getAttribute("TOUGH_POR"), nullptr);
  EXPECT_EQ(cell.getVolume(), 250.0);
  EXPECT_EQ(cell.newFaceIter(), nullptr);

  grid_ExtraCell bare(nullptr);
  EXPECT_EQ(bare.getVolume(), 0.0) << "no volume factor in the chain";
}

TEST_F(CellTest, RemovingConnectionsDeletesThem) {
  grid_ExtraCell cell;
  grid_CellXYZ other(1, 0, 0, 0, 1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    auto* connection = new grid_ConnectionEx();
    connection->init(i, &cell, &other, 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    cell.addConnection(connection);
  }
  EXPECT_EQ(cell.getConnectionCount(), 3);
  EXPECT_EQ(cell.getConnection(2)->getConnectionIndex(), 2);
  cell.removeAllConnections();  // the leak checker sees any that are left
  EXPECT_EQ(cell.getConnectionCount(), 0);
  cell.addConnection(new grid_ConnectionEx());
  EXPECT_EQ(cell.getConnectionCount(), 1);
}

// Many connections between a few cells, taken away, moved to other cells,
// merged and deleted in random orders: every end still answers its cell, or
// the id its cell had, and a cell is named exactly while an end is on it.
// Each end's place in its cell's book moves as others leave; a wrong place
// would leave an entry naming a freed connection, which the address
// sanitizer sees when the cell goes.
TEST_F(CellTest, ConnectionEndsStayRightWhateverOrderTheyComeAndGoIn) {
  std::mt19937 random(113);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Cell k has id 10 + k; cell 0 is an extra cell that owns its connections.
    std::vector<std::unique_ptr<grid_Cell>> cells;
    cells.push_back(std::make_unique<grid_ExtraCell>());
    for (int k = 1; k < 5; ++k)
      cells.push_back(std::make_unique<grid_CellXYZ>(0, 0, 0, 0, 1, 1, 1));
    for (int k = 0; k < 5; ++k) cells[static_cast<size_t>(k)]->setId(10 + k);
    auto* extra = static_cast<grid_ExtraCell*>(cells[0].get());
    auto pick = [&] { return static_cast<int>(random() % 5); };

    // Connections the test owns, and what each end should answer: the cell
    // index, or -1 - id once the cell is gone.
    std::vector<std::unique_ptr<grid_ConnectionEx>> loose;
    std::vector<std::array<int, 2>> expected;
    for (int i = 0; i < 60; ++i) {
      auto connection = std::make_unique<grid_ConnectionEx>();
      const int a = pick();
      const int b = random() % 4 == 0 ? a : pick();
      connection->init(i, cells[static_cast<size_t>(a)].get(), cells[static_cast<size_t>(b)].get(),
                       1, 1.0, 0.5, 0.5, 0.0, 0.0);
      loose.push_back(std::move(connection));
      expected.push_back({a, b});
    }
    // Some of them go, in random order; some move to other cells.
    for (int n = 0; n < 20; ++n) {
      const size_t at = random() % loose.size();
      loose.erase(loose.begin() + static_cast<std::ptrdiff_t>(at));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (int n = 0; n < 15; ++n) {
      const size_t at = random() % loose.size();
      const int a = pick();
      const int b = pick();
      loose[at]->init(static_cast<int>(at), cells[static_cast<size_t>(a)].get(),
                      cells[static_cast<size_t>(b)].get(), 1, 1.0, 0.5, 0.5, 0.0, 0.0);
      expected[at] = {a, b};
    }
    // The extra cell's own connections, which go with it.
    for (int i = 0; i < 30; ++i) {
      auto* connection = new grid_ConnectionEx();
      connection->init(100 + i, extra, cells[static_cast<size_t>(pick())].get(), 1, 1.0, 0.5, 0.5,
                       0.0, 0.0);
      extra->addConnection(connection);
    }
    // Cell 1 merges into cell 2; then cells go in a random order.
    grid_ConnectionEx::cellMerged(cells[1].get(), cells[2].get());
    for (auto& ends : expected)
      for (int& end : ends)
        if (end == 1) end = 2;
    std::vector<int> order = {0, 1, 2, 3, 4};
    std::shuffle(order.begin(), order.end(), random);
    for (int k : order) {
      cells[static_cast<size_t>(k)].reset();
      for (auto& ends : expected)
        for (int& end : ends)
          if (end == k) end = -1 - (10 + k);
      for (size_t i = 0; i < loose.size(); ++i) {
        for (int e = 0; e < 2; ++e) {
          const int want = expected[i][static_cast<size_t>(e)];
          grid_Cell* cell = e == 0 ? loose[i]->getFirst() : loose[i]->getSecond();
          const int id = e == 0 ? loose[i]->getId1() : loose[i]->getId2();
          if (want >= 0) {
            EXPECT_EQ(cell, cells[static_cast<size_t>(want)].get());
            EXPECT_EQ(id, 10 + want);
          } else {
            EXPECT_EQ(cell, nullptr);
            EXPECT_EQ(id, -1 - want);
          }
        }
      }
      for (size_t c = 0; c < cells.size(); ++c) {
        if (cells[c] == nullptr) continue;
        bool named = false;
        for (const auto& ends : expected)
          named = named || ends[0] == static_cast<int>(c) || ends[1] == static_cast<int>(c);
        // The extra cell's own connections name cells too, until it goes.
        if (named || cells[0] == nullptr) {
          EXPECT_EQ(cells[c]->isNamed(), named) << c;
        }
      }
    }
  }
}

// Cells and connections of different documents come and go on different
// threads at once: the book of ends is shared, each thread's ends stay right
// (run under the thread sanitizer as well).
TEST_F(CellTest, ConnectionsOfDifferentDocumentsComeAndGoOnTwoThreadsAtOnce) {
  constexpr int kThreads = 2;
  std::barrier start(kThreads);
  std::array<int, kThreads> wrong{};
  auto work = [&](int t) {
    start.arrive_and_wait();
    for (int round = 0; round < 20; ++round) {
      std::vector<std::unique_ptr<grid_CellXYZ>> cells;
      for (int k = 0; k < 10; ++k)
        cells.push_back(std::make_unique<grid_CellXYZ>(k + 1, 0, 0, 0, 1, 1, 1));
      auto extra = std::make_unique<grid_ExtraCell>();
      extra->setId(100 + t);
      grid_ConnectionEx kept;
      kept.init(0, extra.get(), cells[0].get(), 1, 1.0, 0.5, 0.5, 0.0, 0.0);
      for (int i = 0; i < 200; ++i) {
        auto* connection = new grid_ConnectionEx();
        connection->init(i, extra.get(), cells[static_cast<size_t>(i % 10)].get(), 1, 1.0, 0.5, 0.5,
                         0.0, 0.0);
        extra->addConnection(connection);
      }
      grid_ConnectionEx::cellMerged(cells[0].get(), cells[1].get());
      cells.clear();
      extra.reset();
      if (kept.getFirst() != nullptr || kept.getSecond() != nullptr || kept.getId1() != 100 + t ||
          kept.getId2() != 2)
        ++wrong[static_cast<size_t>(t)];
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, (std::array<int, kThreads>{}));
}

TEST_F(CellTest, ExtraCellsAndConnectionsRoundTrip) {
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    Holder holder;
    auto* grid =
        new grid_GridXYZ(0, 0, 0, std::vector<double>{1, 1}.data(), 2,
                         std::vector<double>{1}.data(), 1, std::vector<double>{1}.data(), 1);
    auto* extra = new grid_ExtraCell();
    extra->setId(3);
    extra->setX1(5.0);
    auto* connection = new grid_ConnectionEx();
    connection->init(4, extra, grid->getCellById(2), 1, 2.0, 0.25, 0.75, -1.0, 0.5);
    extra->addConnection(connection);
    holder.objects = {grid, extra};
    const std::string path = dir.file("extra");
    writeObjectFile(path.c_str(), &holder, form);

    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
    auto* back = dynamic_cast<Holder*>(read.get());
    ASSERT_NE(back, nullptr);
    auto* backGrid = dynamic_cast<grid_GridXYZ*>(back->objects[0]);
    auto* backExtra = dynamic_cast<grid_ExtraCell*>(back->objects[1]);
    ASSERT_NE(backGrid, nullptr);
    ASSERT_NE(backExtra, nullptr);
    EXPECT_EQ(backExtra->getId(), 3);
    EXPECT_EQ(backExtra->getX1(), 5.0);
    ASSERT_EQ(backExtra->getConnectionCount(), 1);
    const grid_ConnectionEx* c = backExtra->getConnection(0);
    EXPECT_EQ(c->getFirst(), backExtra);
    EXPECT_EQ(c->getSecond(), backGrid->getCellById(2));
    EXPECT_EQ(c->getConnectionIndex(), 4);
    EXPECT_EQ(c->getOrientation(), 1);
    EXPECT_EQ(c->getArea(), 2.0);
    EXPECT_EQ(c->getD1(), 0.25);
    EXPECT_EQ(c->getD2(), 0.75);
    EXPECT_EQ(c->getBetaX(), -1.0);
    EXPECT_EQ(c->getSigmaX(), 0.5);
  }
}

// A stored set may name an extra cell and a connection through attributes, which read back
// pointing to the objects read with them.
TEST_F(CellTest, AttributesNamingExtraCellsAndConnectionsRoundTrip) {
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    Holder holder;
    auto* extra = new grid_ExtraCell();
    extra->setId(7);
    auto* connection = new grid_ConnectionEx();
    connection->init(2, extra, extra, 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    auto* set = new AttributeSet();
    auto* cellAttr = new Attr<grid_ExtraCell*>("CELL", extra);
    set->addAttribute(cellAttr);
    cellAttr->release();
    auto* connectionAttr = new Attr<grid_ConnectionEx*>("CONN", connection);
    set->addAttribute(connectionAttr);
    connectionAttr->release();
    holder.objects = {extra, connection, set};
    const std::string path = dir.file("named");
    writeObjectFile(path.c_str(), &holder, form);

    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
    auto* back = dynamic_cast<Holder*>(read.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->objects.size(), 3u);
    auto* backExtra = dynamic_cast<grid_ExtraCell*>(back->objects[0]);
    auto* backConnection = dynamic_cast<grid_ConnectionEx*>(back->objects[1]);
    auto* backSet = dynamic_cast<AttributeSet*>(back->objects[2]);
    ASSERT_NE(backExtra, nullptr);
    ASSERT_NE(backConnection, nullptr);
    ASSERT_NE(backSet, nullptr);
    auto* cell = dynamic_cast<Attr<grid_ExtraCell*>*>(backSet->getAttribute("CELL"));
    auto* named = dynamic_cast<Attr<grid_ConnectionEx*>*>(backSet->getAttribute("CONN"));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(cell->value(), backExtra);
    EXPECT_EQ(named->value(), backConnection);
    EXPECT_EQ(backConnection->getFirst(), backExtra);
  }
}

TEST_F(CellTest, FaceIteratorGivesSixFaces) {
  grid_CellXYZ cell(1, 1, 2, 3, 2, 4, 6);
  std::unique_ptr<grid_FaceIter> faces(cell.newFaceIter());
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->count(), 6);
  int seen = 0;
  for (; faces->hasMore(); faces->advance(), ++seen) {
    std::unique_ptr<grid_Face> face(faces->current());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getNumVertices(), 4);
  }
  EXPECT_EQ(seen, 6);
  // +x face: x + hx with the corners (-y, -z), (+y, -z), (+y, +z), (-y, +z)
  std::unique_ptr<grid_Face> px(faces->faceAt(0));
  const double expected[4][3] = {{2, 0, 0}, {2, 4, 0}, {2, 4, 6}, {2, 0, 6}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(px->getVertex(v).x, expected[v][0]);
    EXPECT_EQ(px->getVertex(v).y, expected[v][1]);
    EXPECT_EQ(px->getVertex(v).z, expected[v][2]);
  }
  std::unique_ptr<grid_Face> mz(faces->faceAt(5));
  EXPECT_EQ(mz->getVertex(2).x, 2);
  EXPECT_EQ(mz->getVertex(2).y, 4);
  EXPECT_EQ(mz->getVertex(2).z, 0);

  LogCapture capture;
  EXPECT_EQ(faces->faceAt(6), nullptr);
  EXPECT_EQ(faces->faceAt(-1), nullptr);
  EXPECT_EQ(capture.messages(),
            "Fatal error in grid_FaceVertexIterXYZ\nFatal error in grid_FaceVertexIterXYZ\n");
}

}  // namespace
