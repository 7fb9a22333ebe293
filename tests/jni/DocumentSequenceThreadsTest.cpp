// Seeded random sequences of documents, grids, sets, modules and reservoir
// models on two threads started together, through the C++ calls the Java
// natives make, as the Java call sequences run them under the address
// sanitizer (tsan cannot run inside the VM). Each thread makes, reads, edits,
// writes, reads back and frees objects of its own in any order; the threads
// share only what two threads may share: the fixture files they read, an
// object file of a model written before they start, the process-wide table
// of buffers of equal contents (both write the same few values), and one
// parent set neither changes, which both threads' sets read through. Every
// thread checks what it reads back against a small model of its own objects.
// Meant for the thread sanitizer; under the other builds it checks the
// outcomes alone.
//
// VANDRILE_DOCSEQ_ROUNDS=<n> runs n rounds (pairs of sequences), from round
// VANDRILE_DOCSEQ_FIRST_ROUND; VANDRILE_DOCSEQ_SEED=<s> runs the one
// sequence of seed s alone, on one thread (round r's threads run seeds 2r + 1
// and 2r + 2); VANDRILE_DOCSEQ_LENGTH sets the calls of a sequence (300);
// VANDRILE_DOCSEQ_TRACE=1 prints each call before it runs. A
// failing sequence reports its seed and its last calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "doc/OwningDoc.h"
#include "doc/VandrileDoc.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "jni/StartupRegistrations.h"
#include "modules/BrineModules.h"
#include "modules/Hydrate.h"
#include "modules/T2voc.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_BinaryStream.h"
#include "params/ParamStore.h"
#include "params/ToughConstants.h"
#include "react/T2React.h"
#include "resmodel/ResModel.h"
#include "support/TempDir.h"
#include "tetrad/TetradDoc.h"
#include "themath/Point3d.h"
#include "tough/OwningToughDoc.h"
#include "tough/ToughDoc.h"

namespace document_sequence_threads_test {

using paramstore::Kind;

constexpr const char* kToughFixtures[] = {
    "tough-1001.txt", "tough-1002.txt", "tough-1003.txt", "tough-1004.txt",
    "tough-1005.txt", "tough-1006.txt", "tough-1007.txt",
};

// The P of the parent both threads' sets may read through.
constexpr double kSharedP = 42.5;
// The few X values the sets take: the threads' sets meet in the table of
// buffers of equal contents.
double xValue(int draw) {
  return 0.5 + draw % 8;
}

// What a fixture read must give, found on one thread before the threads start.
struct ReadShape {
  int cells = -1;  // -1: no grid
  int extraCells = 0;
  uint64_t materials = 0;
  bool model = false;
  int gridlines[3] = {0, 0, 0};
  // The porosity of the first cells through their chains, and the module's
  // class: what the read gave the cells' sets and the document.
  std::vector<double> porosity;
  std::string module;
};

ReadShape shapeOf(const VandrileDoc& doc) {
  ReadShape shape;
  if (const grid_GridRect* grid = doc.grid()) {
    shape.cells = grid->getNumCells();
    for (int axis = 0; axis < 3; ++axis) shape.gridlines[axis] = grid->getNumGridlines(axis);
    for (int id = 1; id <= std::min(grid->getNumCells(), 8); ++id) {
      AttributeSet* set = grid->getCellById(id)->getAttributes();
      shape.porosity.push_back(set == nullptr ? -1.0 : ToughConstants::getPOR(set));
    }
  }
  if (auto* tough = dynamic_cast<const ToughDoc*>(&doc)) {
    shape.extraCells = tough->getExtraCellCount();
    if (tough->module() != nullptr) shape.module = tough->module()->className();
  }
  shape.materials = doc.materials().count();
  shape.model = doc.model() != nullptr;
  return shape;
}

bool operator==(const ReadShape& a, const ReadShape& b) {
  return a.cells == b.cells && a.extraCells == b.extraCells && a.materials == b.materials &&
         a.model == b.model && std::equal(a.gridlines, a.gridlines + 3, b.gridlines) &&
         a.porosity == b.porosity && a.module == b.module;
}

std::string text(const ReadShape& s) {
  return std::to_string(s.cells) + " cells (" + std::to_string(s.gridlines[0]) + "/" +
         std::to_string(s.gridlines[1]) + "/" + std::to_string(s.gridlines[2]) + " gridlines), " +
         std::to_string(s.extraCells) + " extra cells, " + std::to_string(s.materials) +
         " materials" + (s.model ? ", a model" : "") + (s.module.empty() ? "" : ", " + s.module);
}

// A model's box and the faces a segment through x meets, sorted (a model read
// is indexed afresh, so the order of the hits may differ).
struct ModelLook {
  std::array<double, 6> box{};
  std::vector<std::pair<double, int>> hits;
};

ModelLook lookAt(const ResModel& model, double x) {
  ModelLook look;
  nmt::Model::Box box;
  if (model.topModel() != nullptr) model.getBounds(box, true);
  look.box = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  std::vector<ResModel::FaceHit> hits;
  model.pickFaces(Point3d(x, 0.5, -1), Point3d(x, 0.5, 2), hits);
  for (const ResModel::FaceHit& hit : hits) look.hits.emplace_back(hit.distance, hit.side);
  std::sort(look.hits.begin(), look.hits.end());
  return look;
}

bool sameLook(const ModelLook& a, const ModelLook& b) {
  if (a.hits.size() != b.hits.size()) return false;
  for (size_t i = 0; i < a.hits.size(); ++i)
    if (std::abs(a.hits[i].first - b.hits[i].first) > 1e-9 || a.hits[i].second != b.hits[i].second)
      return false;
  // A box whose minimum lies above its maximum is empty: a model whose outer
  // region a removal dissolved has none, and its copy finds one again.
  if (a.box[0] > a.box[3]) return true;
  for (size_t i = 0; i < 6; ++i)
    if (std::abs(a.box[i] - b.box[i]) > 1e-9) return false;
  return true;
}

// A unit cube of six squares, as the Java sequences make a reservoir model.
std::unique_ptr<ResModel, void (*)(ResModel*)> makeCube() {
  std::unique_ptr<ResModel, void (*)(ResModel*)> model(new ResModel(), &deleteModelWithSets);
  model->init();
  static constexpr double kSquares[6][12] = {
      {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
      {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
      {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1},
  };
  for (int f = 0; f < 6; ++f) {
    std::vector<Point3d> points;
    for (int p = 0; p < 4; ++p)
      points.emplace_back(kSquares[f][3 * p], kSquares[f][3 * p + 1], kSquares[f][3 * p + 2]);
    model->addPolygonFace(f + 1, points.data(), points.size(), false);
  }
  return model;
}

void writeModel(const std::string& path, ResModel& model) {
  db_BinaryStream stream(path.c_str(), db_ObjectStream::Write);
  stream.writeRef(&model);
  stream.close();
}

// What readNativeObject does: the file's root as a model that owns what its
// sets hold, or null (its objects freed) for a root of another class.
ResModel* readModel(const std::string& path) {
  db_Persistent* root = nullptr;
  {
    db_BinaryStream stream(path.c_str(), db_ObjectStream::Read);
    stream.readRef(root);
    stream.close();
  }
  return VandrileDoc::takeReadRoot(root);
}

// What both threads share, made before they start and not changed while
// they run.
struct Shared {
  std::string toughDir;
  std::string tetradFixture;
  std::map<std::string, ReadShape> shapes;  // by fixture path
  // The records older than modules (1001): a read keeps the module the
  // document had, as a record without a grid keeps its grid.
  std::map<std::string, bool> keepModule;
  std::unique_ptr<AttributeSet> parent;  // P = kSharedP, nothing else
  std::string modelFile;                 // a unit cube
  ModelLook modelLook;
};

// One thread's sequence over objects of its own.
class Sequence {
 public:
  Sequence(uint32_t seed, const Shared& shared, bool trace)
      : seed_(seed), random_(seed), shared_(shared), trace_(trace) {}
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { freeAll(); }

  // A call that raises where nothing may raise is a fault as well: it is
  // reported with the calls before it, not left to end the thread.
  void run(int steps) {
    try {
      for (int i = 0; i < steps && fault_.empty(); ++i) step();
      if (fault_.empty()) freeAll();
    } catch (const std::exception& e) {
      expect(false, std::string("the last call raised: ") + e.what());
    }
  }

  // The first disagreement with the model, with the seed and the calls that
  // led to it; empty when none.
  const std::string& fault() const { return fault_; }

 private:
  // Objects --------------------------------------------------------------

  struct Set {
    int id;
    std::unique_ptr<AttributeSet> set;
    std::optional<double> x;
    int parent = kNoParent;   // an own set's id, kShared or kNoParent
    std::optional<int> held;  // the id of the set held under "H"
  };
  static constexpr int kNoParent = -1;
  static constexpr int kShared = -2;

  struct Doc {
    std::unique_ptr<VandrileDoc> doc;
    bool tough = false;
    // Grows with each edit that renumbers or merges the document's cells
    // (or replaces them); the connections' ends keep it after the document.
    std::shared_ptr<int> edits = std::make_shared<int>(0);
    // The X of cells given a set of their own, by id, until the grid changes,
    // and of extra cells, by position, until a read replaces them.
    std::map<int, double> cellX;
    std::map<int, double> extraX;
  };

  struct Grid {
    std::unique_ptr<grid_GridRect> grid;
    std::shared_ptr<int> edits = std::make_shared<int>(0);
    std::map<int, double> cellX;
  };

  // Where a connection's end lies, to tell whether the cell's id may have
  // changed since the end was joined.
  struct EndRecord {
    std::shared_ptr<const int> edits;  // the holder's edit count; none for an extra cell
    int editsAtJoin = 0;
    int id = 0;
  };

  struct Connection {
    grid_ConnectionEx* connection;  // owned here or by an extra cell
    EndRecord ends[2];
  };

  struct Extra {
    std::unique_ptr<grid_ExtraCell> cell;
    int serial;
    std::vector<Connection> given;  // owned by the cell
    std::optional<double> x;        // the X of a set given to it
  };

  struct Module {
    std::unique_ptr<IEOS> module;
    const char* name;
  };

  struct Model {
    std::unique_ptr<ResModel, void (*)(ResModel*)> model{nullptr, &deleteModelWithSets};
    // Not the unit cube (a face removed, or a document's model's copy).
    bool reshaped = false;
    int serial = 0;
  };

  // Draws and records ----------------------------------------------------

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  template <class T>
  T* any(std::vector<T>& pool) {
    return pool.empty() ? nullptr : &pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
  }

  // Deletes an object drawn from the pool (the pool owns it), named by what
  // `name` answers for it and its place.
  template <class T, class Name>
  void eraseAny(std::vector<T>& pool, const char* what, Name name) {
    if (pool.empty()) return;
    const auto at = static_cast<size_t>(pick(static_cast<int>(pool.size())));
    call(std::string("delete ") + what + " " + std::to_string(name(pool[at], at)));
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void call(const std::string& what) {
    last_.push_back(what);
    if (last_.size() > 40) last_.pop_front();
    if (trace_) std::fprintf(stderr, "[seed %u] %s\n", seed_, what.c_str());
  }

  void expect(bool good, const std::string& what) {
    if (good || !fault_.empty()) return;
    fault_ = "seed " + std::to_string(seed_) + ": " + what + "\nits last calls:";
    for (const std::string& c : last_) fault_ += "\n  " + c;
  }

  // Sets -----------------------------------------------------------------

  Set* set(int id) {
    for (Set& s : sets_)
      if (s.id == id) return &s;
    return nullptr;
  }

  // X through the chain of parents, as the set reads it.
  std::optional<double> expectedX(int id) {
    for (int at = id; at >= 0;) {
      Set* s = set(at);
      if (s == nullptr) return std::nullopt;
      if (s->x) return s->x;
      at = s->parent;
    }
    return std::nullopt;
  }

  // P through the chain: only the shared parent has one.
  bool readsSharedP(int id) {
    int at = id;
    while (at >= 0) {
      Set* s = set(at);
      if (s == nullptr) return false;
      at = s->parent;
    }
    return at == kShared;
  }

  // The set "H" names through the chain; an entry that names a freed set is
  // absent, and the parent answers.
  AttributeSet* expectedHeld(int id) {
    for (int at = id; at >= 0;) {
      Set* s = set(at);
      if (s == nullptr) return nullptr;
      if (s->held) {
        if (Set* held = set(*s->held)) return held->set.get();
      }
      at = s->parent;
    }
    return nullptr;
  }

  static std::optional<double> xOf(const AttributeSet& set) {
    auto* found = dynamic_cast<const Attr<double>*>(set.getAttribute("X"));
    if (found == nullptr) return std::nullopt;
    return found->value();
  }

  // The X the set holds itself, not through its parents.
  static std::optional<double> ownX(const AttributeSet& set) {
    auto* found = dynamic_cast<const Attr<double>*>(set.buffer().find("X"));
    if (found == nullptr) return std::nullopt;
    return found->value();
  }

  void checkSet(const Set& s) {
    const std::string name = "set " + std::to_string(s.id);
    expect(xOf(*s.set) == expectedX(s.id), name + " reads the X written along its chain");
    auto* p = dynamic_cast<const Attr<double>*>(s.set->getAttribute("P"));
    expect(readsSharedP(s.id) ? p != nullptr && p->value() == kSharedP : p == nullptr,
           name + " reads P through the shared parent alone");
    auto* held = dynamic_cast<const Attr<AttributeSet*>*>(s.set->getAttribute("H"));
    expect((held == nullptr ? nullptr : held->value()) == expectedHeld(s.id),
           name + " holds the set it was given, while that set lives");
  }

  void makeSet() {
    call("new set " + std::to_string(nextSet_));
    sets_.push_back(
        {nextSet_++, std::make_unique<AttributeSet>(), std::nullopt, kNoParent, std::nullopt});
    if (pick(2) == 0) {
      sets_.back().set->setParent(shared_.parent.get());
      sets_.back().parent = kShared;
    }
  }

  void writeX() {
    Set* s = any(sets_);
    if (s == nullptr) return;
    const double x = xValue(pick(64));
    call("set " + std::to_string(s->id) + ": X = " + std::to_string(x));
    const bool nested = pick(3) == 0;
    if (nested) s->set->beginMod();
    paramstore::set<Kind::Double>(s->set.get(), "X", x);
    if (nested) {
      s->set->addDouble("Y", x);
      s->set->endMod();
    }
    s->x = x;
    checkSet(*s);
  }

  void removeX() {
    Set* s = any(sets_);
    if (s == nullptr) return;
    call("set " + std::to_string(s->id) + ": remove X");
    s->set->removeAttribute("X");
    s->x.reset();
    checkSet(*s);
  }

  // A parent older than the set, or the shared one: no ring of parents.
  void setParent() {
    Set* s = any(sets_);
    if (s == nullptr) return;
    std::vector<Set*> older;
    for (Set& o : sets_)
      if (o.id < s->id) older.push_back(&o);
    int parent = kShared;
    AttributeSet* native = shared_.parent.get();
    if (!older.empty() && pick(3) != 0) {
      Set* p = older[static_cast<size_t>(pick(static_cast<int>(older.size())))];
      parent = p->id;
      native = p->set.get();
    } else if (pick(4) == 0) {
      parent = kNoParent;
      native = nullptr;
    }
    call("set " + std::to_string(s->id) + ": parent " + std::to_string(parent));
    s->set->setParent(native);
    s->parent = parent;
    checkSet(*s);
  }

  // Any set of the thread's, itself included: a set that holds itself or a
  // ring of sets clones in one step.
  void hold() {
    Set* s = any(sets_);
    Set* h = any(sets_);
    if (s == nullptr || h == nullptr) return;
    call("set " + std::to_string(s->id) + ": H = set " + std::to_string(h->id));
    paramstore::set<Kind::Set>(s->set.get(), "H", h->set.get());
    s->held = h->id;
    checkSet(*s);
  }

  void cloneSet() {
    Set* s = any(sets_);
    if (s == nullptr) return;
    call("clone of set " + std::to_string(s->id) + " as set " + std::to_string(nextSet_));
    Set copy{nextSet_++, std::unique_ptr<AttributeSet>(s->set->cloneAttributes()), s->x, s->parent,
             s->held};
    // A clone that holds its original holds the original, not itself.
    sets_.push_back(std::move(copy));
    checkSet(sets_.back());
  }

  void readSets() {
    call("read every set");
    for (const Set& s : sets_) checkSet(s);
  }

  void destroySet() {
    if (sets_.empty()) return;
    const size_t at = static_cast<size_t>(pick(static_cast<int>(sets_.size())));
    const int id = sets_[at].id;
    call("delete set " + std::to_string(id));
    // Its children lose their parent, its holders what they held.
    for (Set& o : sets_) {
      if (o.parent == id) o.parent = kNoParent;
      if (o.held == id) o.held.reset();
    }
    sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(at));
    for (const Set& o : sets_) checkSet(o);
  }

  // A new set of the thread's with an X, given away to a cell (as Java gives
  // a set it owns, or its cloneAttributes() copy).
  std::pair<std::unique_ptr<AttributeSet>, double> setToGive() {
    const double x = xValue(pick(64));
    std::unique_ptr<AttributeSet> given;
    if (Set* s = any(sets_); s != nullptr && pick(2) == 0) {
      given.reset(s->set->cloneAttributes());
    } else {
      given = std::make_unique<AttributeSet>();
    }
    given->addDouble("X", x);
    return {std::move(given), x};
  }

  // Documents ------------------------------------------------------------

  std::string toughFixture() {
    return shared_.toughDir + "/" +
           kToughFixtures[pick(static_cast<int>(std::size(kToughFixtures)))];
  }

  static std::string base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  void read(Doc& d, const std::string& path) {
    call("doc " + std::to_string(indexOf(d)) + ": read " + base(path));
    const ReadShape before = shapeOf(*d.doc);
    const int answer = d.doc->loadFromPath(path.c_str());
    expect(answer == 0, base(path) + " reads");
    ++*d.edits;
    d.cellX.clear();
    d.extraX.clear();
    ReadShape want = shared_.shapes.at(path);
    // A record without a grid keeps the grid the document had.
    if (want.cells == -1) {
      want.cells = before.cells;
      std::copy(before.gridlines, before.gridlines + 3, want.gridlines);
      want.porosity = shapeOf(*d.doc).porosity;
    }
    if (shared_.keepModule.count(path) != 0 && shared_.keepModule.at(path))
      want.module = before.module;
    const ReadShape got = shapeOf(*d.doc);
    expect(got == want,
           base(path) + " reads as on one thread: " + text(got) + ", not " + text(want));
  }

  size_t indexOf(const Doc& d) const { return static_cast<size_t>(&d - docs_.data()); }

  void makeDoc() {
    Doc d;
    d.tough = pick(3) != 0;
    if (d.tough) {
      d.doc = std::make_unique<OwningToughDoc>();
    } else {
      d.doc = std::make_unique<OwningDoc<TetradDoc>>();
    }
    call(std::string("new ") + (d.tough ? "TOUGH" : "TETRAD") + " doc " +
         std::to_string(docs_.size()));
    docs_.push_back(std::move(d));
    Doc& made = docs_.back();
    if (made.tough)
      read(made, toughFixture());
    else if (pick(2) == 0)
      read(made, shared_.tetradFixture);
  }

  void readAgain() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    read(*d, d->tough ? toughFixture() : shared_.tetradFixture);
  }

  // A read that fails answers 1 and leaves the document as it was.
  void readMissing() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    call("doc " + std::to_string(indexOf(*d)) + ": read a missing file");
    const ReadShape before = shapeOf(*d->doc);
    const ResModel* model = d->doc->model();
    const std::string missing = shared_.toughDir + "/no-such-document.txt";
    expect(d->doc->loadFromPath(missing.c_str()) == 1, "a missing file is refused");
    expect(shapeOf(*d->doc) == before && d->doc->model() == model,
           "a refused read leaves the document as it was");
    checkCells(*d);
  }

  void clearDoc() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    call("doc " + std::to_string(indexOf(*d)) + ": removeLegacyCxxData");
    d->doc->removeLegacyCxxData();
    ++*d->edits;
    d->cellX.clear();
    d->extraX.clear();
    expect(d->doc->grid() == nullptr && d->doc->materials().count() == 0,
           "a cleared document has no grid and no materials");
  }

  // A second jniInit: a new empty document in place of the old one.
  void initAgain() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    call("doc " + std::to_string(indexOf(*d)) + ": jniInit again");
    if (d->tough)
      d->doc = std::make_unique<OwningToughDoc>();
    else
      d->doc = std::make_unique<OwningDoc<TetradDoc>>();
    d->edits = std::make_shared<int>(0);
    d->cellX.clear();
    d->extraX.clear();
  }

  void deleteDoc() {
    eraseAny(docs_, "doc", [](const Doc&, size_t at) { return at; });
  }

  void checkCells(Doc& d) {
    grid_GridRect* grid = d.doc->grid();
    for (const auto& [id, x] : d.cellX) {
      grid_Cell* cell = grid == nullptr ? nullptr : grid->getCellById(id);
      expect(
          cell != nullptr && cell->getAttributes() != nullptr && xOf(*cell->getAttributes()) == x,
          "cell " + std::to_string(id) + " reads the X of the set it was given");
    }
  }

  void checkCells(Grid& g) {
    for (const auto& [id, x] : g.cellX) {
      grid_Cell* cell = g.grid->getCellById(id);
      expect(cell != nullptr && xOf(*cell->getAttributes()) == x,
             "grid cell " + std::to_string(id) + " reads the X of the set it was given");
    }
  }

  // Gives a cell of the grid a set of the thread's (Cell.setAttributes): the
  // set the cell owned goes.
  void giveCell(grid_GridRect* grid, std::map<int, double>& cellX, const std::string& where) {
    if (grid == nullptr || grid->getNumCells() == 0) return;
    const int id = 1 + pick(grid->getNumCells());
    grid_Cell* cell = grid->getCellById(id);
    if (cell == nullptr) return;
    auto [given, x] = setToGive();
    call(where + ": cell " + std::to_string(id) + " given a set with X = " + std::to_string(x));
    delete cell->adoptAttributes(given.release());
    cellX[id] = x;
    expect(xOf(*cell->getAttributes()) == x, "a cell reads the set it was given");
  }

  void docCell() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    giveCell(d->doc->grid(), d->cellX, "doc " + std::to_string(indexOf(*d)));
    checkCells(*d);
  }

  // Inserts, deletes or moves a gridline of a grid; a refused edit (a
  // fraction outside (0, 1), a boundary gridline) changes nothing.
  void editGrid(grid_GridRect* grid, int& edits, std::map<int, double>& cellX,
                const std::string& where) {
    if (grid == nullptr) return;
    const int axis = pick(3);
    const int n = axis == 0 ? grid->getNX() : axis == 1 ? grid->getNY() : grid->getNZ();
    const int cellsBefore = grid->getNumCells();
    const int linesBefore = grid->getNumGridlines(axis);
    switch (pick(5)) {
      case 0:
      case 1: {
        if (cellsBefore > 4000 || n < 1) return;
        const int slab = pick(n);
        call(where + ": insert a gridline in slab " + std::to_string(slab) + " of axis " +
             std::to_string(axis));
        expect(grid->insertGridline(axis, slab, 0.25 + 0.5 * pick(2)) == 0, "a gridline inserts");
        expect(grid->getNumCells() == cellsBefore / n * (n + 1), "a split slab adds its cells");
        ++edits;
        cellX.clear();
        break;
      }
      case 2: {
        if (n < 2) return;
        const int line = 1 + pick(n - 1);
        call(where + ": delete gridline " + std::to_string(line) + " of axis " +
             std::to_string(axis));
        expect(grid->deleteGridline(axis, line) == 0, "an interior gridline deletes");
        expect(grid->getNumCells() == cellsBefore / n * (n - 1), "merged slabs lose their cells");
        ++edits;
        cellX.clear();
        break;
      }
      case 3: {
        if (n < 1) return;
        const double before = grid->getGridline(axis, 0);
        call(where + ": move boundary gridline 0 of axis " + std::to_string(axis) + " (refused)");
        expect(grid->moveGridline(axis, 0, 0.125) == 1, "a boundary gridline does not move");
        expect(grid->getGridline(axis, 0) == before, "a refused move leaves the gridline");
        break;
      }
      default: {
        if (n < 1) return;
        const bool split = pick(2) == 0;
        call(where + (split ? ": insert a gridline at fraction 1.5 (refused)"
                            : ": delete boundary gridline 0 (refused)"));
        const int answer =
            split ? grid->insertGridline(axis, 0, 1.5) : grid->deleteGridline(axis, 0);
        expect(answer == 1, "a gridline edit out of range is refused");
        expect(grid->getNumCells() == cellsBefore && grid->getNumGridlines(axis) == linesBefore,
               "a refused gridline edit leaves the grid");
        break;
      }
    }
  }

  void docGrid() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    editGrid(d->doc->grid(), *d->edits, d->cellX, "doc " + std::to_string(indexOf(*d)));
    checkCells(*d);
  }

  void docMaterials() {
    Doc* d = any(docs_);
    if (d == nullptr) return;
    call("doc " + std::to_string(indexOf(*d)) + ": walk the materials");
    MaterialIterator walk(d->doc.get());
    int walked = 0;
    while (walk.hasNext()) {
      expect(walk.next() != nullptr, "a material walked is there");
      ++walked;
    }
    expect(walked == walk.count(), "the walk meets each material");
    if (d->tough) return;
    // A TETRAD document's new material, given an X.
    const double x = xValue(pick(64));
    call("doc " + std::to_string(indexOf(*d)) +
         ": new TETRAD material with X = " + std::to_string(x));
    AttributeSet* material = d->doc->createMaterial();
    expect(material != nullptr, "a TETRAD document makes a material");
    if (material == nullptr) return;
    material->addDouble("X", x);
    expect(xOf(*material) == x, "a new material reads its X");
  }

  void docModule() {
    Doc* d = any(docs_);
    if (d == nullptr || !d->tough) return;
    IEOS* module = static_cast<ToughDoc*>(d->doc.get())->module();
    if (module == nullptr) return;
    call("doc " + std::to_string(indexOf(*d)) + ": its module sets up a set of the thread's");
    Set* s = any(sets_);
    if (s == nullptr) return;
    module->initAllVars(s->set.get());
    // The defaults may include an X of their own; the model no longer knows.
    s->x = ownX(*s->set);
    expect(module->getNumStateVars() >= 0, "a module counts its state variables");
    checkSet(*s);
  }

  // The document's model written to an object file and read back alone.
  void docModelRoundTrip() {
    Doc* d = any(docs_);
    if (d == nullptr || d->doc->model() == nullptr) return;
    call("doc " + std::to_string(indexOf(*d)) + ": its model written and read back");
    // Not a cube: its copy is compared with it, never with a cube.
    roundTrip(*d->doc->model(), true);
  }

  void docWriteTetrad() {
    Doc* d = any(docs_);
    if (d == nullptr || d->tough) return;
    call("doc " + std::to_string(indexOf(*d)) + ": TETRAD and INTERSIM files written");
    const ReadShape before = shapeOf(*d->doc);
    auto* doc = static_cast<const TetradDoc*>(d->doc.get());
    try {
      doc->writeTetradFile(dir_.file("main.dat"));
      doc->writeIntersimFile(dir_.file("grid.dat"));
    } catch (const std::exception&) {
      // A document without a grid or model has nothing to write.
    }
    expect(shapeOf(*d->doc) == before, "writing leaves the document as it was");
  }

  // Grids ----------------------------------------------------------------

  void makeGrid() {
    const int nx = 1 + pick(4), ny = 1 + pick(3), nz = 1 + pick(3);
    std::vector<double> dx(static_cast<size_t>(nx), 1.0), dy(static_cast<size_t>(ny), 2.0),
        dz(static_cast<size_t>(nz), 0.5);
    call("new grid " + std::to_string(grids_.size()) + " of " + std::to_string(nx) + "x" +
         std::to_string(ny) + "x" + std::to_string(nz));
    Grid g;
    g.grid = std::make_unique<grid_GridRect>(0, 0, 0, dx.data(), nx, dy.data(), ny, dz.data(), nz);
    g.grid->createCellAttributes();
    expect(g.grid->getNumCells() == nx * ny * nz, "a grid has its cells");
    grids_.push_back(std::move(g));
  }

  void editOwnGrid() {
    Grid* g = any(grids_);
    if (g == nullptr) return;
    editGrid(g->grid.get(), *g->edits, g->cellX, "grid " + std::to_string(g - grids_.data()));
    checkCells(*g);
  }

  void giveOwnGridCell() {
    Grid* g = any(grids_);
    if (g == nullptr) return;
    giveCell(g->grid.get(), g->cellX, "grid " + std::to_string(g - grids_.data()));
    checkCells(*g);
  }

  void deleteGrid() {
    eraseAny(grids_, "grid", [](const Grid&, size_t at) { return at; });
  }

  // Extra cells and connections -------------------------------------------

  void makeExtra() {
    Set* s = any(sets_);
    if (s == nullptr) return;
    call("new extra cell " + std::to_string(nextExtra_) + " on set " + std::to_string(s->id));
    extras_.push_back({std::make_unique<grid_ExtraCell>(s->set.get()), nextExtra_++, {}, {}});
    extras_.back().cell->setId(1000 + extras_.back().serial);
  }

  void giveExtra() {
    if (Doc* d = any(docs_); d != nullptr && d->tough && pick(2) == 0) {
      giveDocExtra(*d);
      return;
    }
    Extra* e = any(extras_);
    if (e == nullptr) return;
    auto [given, x] = setToGive();
    call("extra cell " + std::to_string(e->serial) + " given a set with X = " + std::to_string(x));
    delete e->cell->adoptAttributes(given.release());
    e->x = x;
    expect(xOf(*e->cell->getAttributes()) == x, "an extra cell reads the set it was given");
  }

  // An extra cell a TOUGH document read, given a set of the thread's: the
  // document frees it with the extra cell.
  void giveDocExtra(Doc& d) {
    auto* doc = static_cast<ToughDoc*>(d.doc.get());
    if (doc->getExtraCellCount() == 0) return;
    const int at = pick(doc->getExtraCellCount());
    auto [given, x] = setToGive();
    call("doc " + std::to_string(indexOf(d)) + ": extra cell " + std::to_string(at) +
         " given a set with X = " + std::to_string(x));
    grid_ExtraCell* cell = doc->extraCellAt(at);
    delete cell->adoptAttributes(given.release());
    d.extraX[at] = x;
    for (const auto& [position, value] : d.extraX)
      expect(xOf(*doc->extraCellAt(position)->getAttributes()) == value,
             "a document's extra cell reads the set it was given");
  }

  // A cell of the thread's: of a document's grid or extra cells, of a grid,
  // or an extra cell, with where it lies.
  std::pair<grid_Cell*, EndRecord> anyCell() {
    EndRecord end;
    switch (pick(4)) {
      case 0:
        if (Doc* d = any(docs_);
            d != nullptr && d->doc->grid() != nullptr && d->doc->grid()->getNumCells() > 0) {
          grid_Cell* cell = d->doc->grid()->getCellById(1 + pick(d->doc->grid()->getNumCells()));
          end.edits = d->edits;
          end.editsAtJoin = *d->edits;
          return {cell, end};
        }
        break;
      case 1:
        if (Doc* d = any(docs_); d != nullptr && d->tough) {
          auto* doc = static_cast<ToughDoc*>(d->doc.get());
          if (doc->getExtraCellCount() > 0) {
            end.edits = d->edits;
            end.editsAtJoin = *d->edits;
            return {doc->extraCellAt(pick(doc->getExtraCellCount())), end};
          }
        }
        break;
      case 2:
        if (Grid* g = any(grids_)) {
          end.edits = g->edits;
          end.editsAtJoin = *g->edits;
          return {g->grid->getCellById(1 + pick(g->grid->getNumCells())), end};
        }
        break;
      default:
        if (Extra* e = any(extras_)) return {e->cell.get(), end};
        break;
    }
    return {nullptr, end};
  }

  void connect() {
    auto [first, firstEnd] = anyCell();
    auto [second, secondEnd] = anyCell();
    if (first == nullptr || second == nullptr) return;
    Connection c{new grid_ConnectionEx(), {firstEnd, secondEnd}};
    c.ends[0].id = first->getId();
    c.ends[1].id = second->getId();
    call("connection of cells " + std::to_string(c.ends[0].id) + " and " +
         std::to_string(c.ends[1].id));
    c.connection->init(pick(5), first, second, 1, 1.0, 0.5, 0.5, 0.0, 0.0);
    if (Extra* e = any(extras_); e != nullptr && pick(2) == 0) {
      call("  given to extra cell " + std::to_string(e->serial));
      e->cell->addConnection(c.connection);
      e->given.push_back(c);
    } else {
      connections_.push_back(c);
    }
  }

  // An end keeps its cell's id while the cell's holder renumbered nothing,
  // and once the cell is freed (with its holder, too).
  void checkConnection(const Connection& c) {
    for (int end = 0; end < 2; ++end) {
      const EndRecord& e = c.ends[end];
      if (e.edits != nullptr && *e.edits != e.editsAtJoin) continue;
      expect(c.connection->endId(end) == e.id,
             "a connection's end " + std::to_string(end) + " keeps the id " + std::to_string(e.id) +
                 ", not " + std::to_string(c.connection->endId(end)));
    }
  }

  void readConnections() {
    call("read every connection");
    for (const Connection& c : connections_) checkConnection(c);
    for (const Extra& x : extras_) {
      expect(x.cell->getConnectionCount() == static_cast<int>(x.given.size()),
             "an extra cell counts the connections it was given");
      for (const Connection& c : x.given) checkConnection(c);
      if (x.x) expect(xOf(*x.cell->getAttributes()) == x.x, "an extra cell keeps its set");
    }
  }

  void removeConnections() {
    Extra* e = any(extras_);
    if (e == nullptr) return;
    call("extra cell " + std::to_string(e->serial) + ": remove all connections");
    e->cell->removeAllConnections();
    e->given.clear();
    expect(e->cell->getConnectionCount() == 0, "an extra cell without connections counts none");
  }

  void destroyConnection() {
    if (connections_.empty()) return;
    const size_t at = static_cast<size_t>(pick(static_cast<int>(connections_.size())));
    call("delete connection " + std::to_string(at));
    delete connections_[at].connection;
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void destroyExtra() {
    eraseAny(extras_, "extra cell", [](const Extra& e, size_t) { return e.serial; });
  }

  // Modules ----------------------------------------------------------------

  void makeModule() {
    static const std::pair<const char*, std::function<IEOS*()>> kKinds[] = {
        {"EOS1", [] { return new EOS1(); }},   {"EOS3", [] { return new EOS3(); }},
        {"EOS7", [] { return new EOS7(); }},   {"EOS9", [] { return new EOS9(); }},
        {"ECO2N", [] { return new ECO2N(); }}, {"T2VOC", [] { return new T2VOC(); }},
        {"TMVOC", [] { return new TMVOC(); }}, {"HYDRATE", [] { return new HYDRATE(); }},
    };
    const auto& kind = kKinds[pick(static_cast<int>(std::size(kKinds)))];
    call(std::string("new ") + kind.first + " module " + std::to_string(modules_.size()));
    modules_.push_back({std::unique_ptr<IEOS>(kind.second()), kind.first});
  }

  void moduleOnSet() {
    Module* m = any(modules_);
    Set* s = any(sets_);
    if (m == nullptr || s == nullptr) return;
    call(std::string(m->name) + " " + std::to_string(m - modules_.data()) +
         ": initAllVars of set " + std::to_string(s->id));
    m->module->initAllVars(s->set.get());
    s->x = ownX(*s->set);
    checkSet(*s);
  }

  // EOS9's reference water properties read back; an index outside 0 to 6
  // reads 0 and changes nothing. EOS7's brine option reads back.
  void moduleOwnField() {
    Module* m = any(modules_);
    if (m == nullptr) return;
    if (auto* eos9 = dynamic_cast<EOS9*>(m->module.get())) {
      const int index = pick(8);
      const double value = xValue(pick(64));
      call("EOS9 " + std::to_string(m - modules_.data()) + ": water property " +
           std::to_string(index) + " = " + std::to_string(value));
      const double first = eos9->getWaterProperty(0);
      eos9->setWaterProperty(index, value);
      if (index <= 6) {
        expect(eos9->getWaterProperty(index) == value, "a water property reads back");
      } else {
        expect(eos9->getWaterProperty(index) == 0.0 && eos9->getWaterProperty(0) == first,
               "a water property out of range reads 0 and changes nothing");
      }
    } else if (auto* eos7 = dynamic_cast<EOS7*>(m->module.get())) {
      const int option = pick(3);
      call("EOS7 " + std::to_string(m - modules_.data()) + ": brine option " +
           std::to_string(option));
      eos7->setBrineProps(option);
      expect(eos7->getBrineProps() == option, "the brine option reads back");
    }
  }

  // createT2React replaces the module's model, which goes.
  void createReact() {
    Module* m = any(modules_);
    if (m == nullptr) return;
    call(std::string(m->name) + " " + std::to_string(m - modules_.data()) + ": createT2React");
    T2React* before = m->module->getT2React();
    m->module->createT2React();
    if (m->module->getT2React() != before) delete before;
  }

  // A module of the thread's or of one of its TOUGH documents, with a name.
  std::pair<IEOS*, std::string> anyModule() {
    if (Doc* d = any(docs_); d != nullptr && d->tough && pick(3) == 0) {
      IEOS* module = static_cast<ToughDoc*>(d->doc.get())->module();
      if (module != nullptr) return {module, "the module of doc " + std::to_string(indexOf(*d))};
    }
    Module* m = any(modules_);
    if (m == nullptr) return {nullptr, ""};
    return {m->module.get(), m->name + (" " + std::to_string(m - modules_.data()))};
  }

  // A model moved to another module (a document's too, either way): the
  // giver no longer has it, and the model the receiver had goes.
  void moveReact() {
    auto [from, fromName] = anyModule();
    auto [to, toName] = anyModule();
    if (from == nullptr || to == nullptr || from == to) return;
    T2React* model = from->getT2React();
    if (model == nullptr) return;
    call(fromName + ": its TOUGHREACT model to " + toName);
    T2React* before = to->getT2React();
    to->setT2React(model);
    if (to->getT2React() != model) {
      // A module that takes no model (TMVOC) kept what it had.
      expect(before == to->getT2React(), "a module that takes no model keeps its own");
      return;
    }
    delete before;
    expect(from->getT2React() == nullptr, "the module a model left has none");
    expect(AbstractEOS::holderOf(model) == dynamic_cast<AbstractEOS*>(to),
           "a model moved names its new holder");
  }

  void deleteModule() {
    eraseAny(modules_, "module", [](const Module&, size_t at) { return at; });
  }

  // Reservoir models ---------------------------------------------------------

  void makeModel() {
    call("new reservoir model " + std::to_string(nextModel_) + " (a unit cube)");
    Model m;
    m.serial = nextModel_++;
    m.model = makeCube();
    models_.push_back(std::move(m));
  }

  void pickModel() {
    Model* m = any(models_);
    if (m == nullptr) return;
    const double x = 0.1 + 0.1 * pick(9);
    call("model " + std::to_string(m->serial) + ": pick through x = " + std::to_string(x));
    const ModelLook look = lookAt(*m->model, x);
    if (m->reshaped) return;
    expect(look.hits.size() == 2 && std::abs(look.hits[0].first - 1.0 / 3) < 1e-9 &&
               std::abs(look.hits[1].first - 2.0 / 3) < 1e-9,
           "a segment through the cube meets its bottom and top");
    expect(look.box == (std::array<double, 6>{0, 0, 0, 1, 1, 1}), "a unit cube's box");
  }

  void removeFace() {
    Model* m = any(models_);
    if (m == nullptr) return;
    std::vector<ResModel::FaceHit> hits;
    m->model->pickFaces(Point3d(0.5, 0.5, -1), Point3d(0.5, 0.5, 2), hits);
    if (hits.empty()) return;
    call("model " + std::to_string(m->serial) + ": remove a face it meets");
    const bool edges = pick(2) == 0;
    const bool vertices = pick(2) == 0;
    m->model->removeFace(hits[static_cast<size_t>(pick(static_cast<int>(hits.size())))].face,
                         nmt::RegionId(), edges, vertices);
    m->reshaped = true;
  }

  // A model written to an object file of the thread's and read back alone
  // looks as the model written; the copy joins the thread's models now and
  // then.
  void roundTrip(ResModel& model, bool reshaped) {
    const std::string path = dir_.file("model-" + std::to_string(files_++) + ".obj");
    writeModel(path, model);
    std::unique_ptr<ResModel, void (*)(ResModel*)> copy(readModel(path), &deleteModelWithSets);
    expect(copy != nullptr, "a model written reads back as a model");
    if (copy == nullptr) return;
    const double x = 0.1 + 0.1 * pick(9);
    expect(sameLook(lookAt(model, x), lookAt(*copy, x)),
           "a model read back has the box and faces of the one written");
    if (pick(2) == 0) {
      Model kept;
      kept.model = std::move(copy);
      kept.reshaped = reshaped;
      kept.serial = nextModel_++;
      call("  the copy kept as model " + std::to_string(kept.serial));
      models_.push_back(std::move(kept));
    }
  }

  void modelRoundTrip() {
    Model* m = any(models_);
    if (m == nullptr) return;
    call("model " + std::to_string(m->serial) + ": written and read back");
    roundTrip(*m->model, m->reshaped);
  }

  // The object file both threads read: the cube written before they started.
  void readSharedFile() {
    call("read the shared model file");
    std::unique_ptr<ResModel, void (*)(ResModel*)> copy(readModel(shared_.modelFile),
                                                        &deleteModelWithSets);
    expect(copy != nullptr && sameLook(shared_.modelLook, lookAt(*copy, 0.5)),
           "the shared model file reads as on one thread");
    if (copy != nullptr && pick(2) == 0) {
      Model kept;
      kept.model = std::move(copy);
      kept.serial = nextModel_++;
      call("  the copy kept as model " + std::to_string(kept.serial));
      models_.push_back(std::move(kept));
    }
  }

  // A document's record is no model: its objects are freed and nothing is
  // answered. A file that is no object file is refused.
  void readNoModel() {
    const bool missing = pick(2) == 0;
    call(missing ? "read a missing object file (refused)" : "read a text file as an object file");
    const size_t models = models_.size();
    try {
      ResModel* read =
          readModel(missing ? dir_.file("missing.obj") : shared_.toughDir + "/tough-1001.txt");
      expect(read == nullptr, "a file whose root is no model answers none");
      deleteModelWithSets(read);
    } catch (const std::exception&) {
      // Refused: the file cannot be read as an object file.
    }
    expect(models_.size() == models, "a refused read adds no model");
  }

  void deleteModel() {
    eraseAny(models_, "model", [](const Model& m, size_t) { return m.serial; });
  }

  // The table ----------------------------------------------------------------

  void step() {
    using Op = void (Sequence::*)();
    static constexpr std::pair<int, Op> kOps[] = {
        {6, &Sequence::makeSet},
        {8, &Sequence::writeX},
        {2, &Sequence::removeX},
        {5, &Sequence::setParent},
        {3, &Sequence::hold},
        {4, &Sequence::cloneSet},
        {2, &Sequence::readSets},
        {4, &Sequence::destroySet},
        {3, &Sequence::makeDoc},
        {2, &Sequence::readAgain},
        {1, &Sequence::readMissing},
        {1, &Sequence::clearDoc},
        {1, &Sequence::initAgain},
        {2, &Sequence::deleteDoc},
        {4, &Sequence::docCell},
        {4, &Sequence::docGrid},
        {2, &Sequence::docMaterials},
        {2, &Sequence::docModule},
        {1, &Sequence::docModelRoundTrip},
        {1, &Sequence::docWriteTetrad},
        {2, &Sequence::makeGrid},
        {3, &Sequence::editOwnGrid},
        {2, &Sequence::giveOwnGridCell},
        {1, &Sequence::deleteGrid},
        {2, &Sequence::makeExtra},
        {1, &Sequence::giveExtra},
        {3, &Sequence::connect},
        {2, &Sequence::readConnections},
        {1, &Sequence::removeConnections},
        {1, &Sequence::destroyConnection},
        {1, &Sequence::destroyExtra},
        {2, &Sequence::makeModule},
        {2, &Sequence::moduleOnSet},
        {2, &Sequence::moduleOwnField},
        {1, &Sequence::createReact},
        {2, &Sequence::moveReact},
        {1, &Sequence::deleteModule},
        {2, &Sequence::makeModel},
        {2, &Sequence::pickModel},
        {1, &Sequence::removeFace},
        {1, &Sequence::modelRoundTrip},
        {1, &Sequence::readSharedFile},
        {1, &Sequence::readNoModel},
        {1, &Sequence::deleteModel},
    };
    static constexpr int kTotal = [] {
      int total = 0;
      for (const auto& op : kOps) total += op.first;
      return total;
    }();
    int draw = pick(kTotal);
    for (const auto& [weight, op] : kOps) {
      if (draw < weight) {
        (this->*op)();
        return;
      }
      draw -= weight;
    }
  }

  // Frees what is left, one object drawn at a time among all kinds:
  // documents, grids, extra cells, connections, modules, models and sets go
  // in any order.
  void freeAll() {
    static constexpr void (Sequence::*kDeletes[])() = {
        &Sequence::deleteDoc,         &Sequence::deleteGrid,   &Sequence::destroyExtra,
        &Sequence::destroyConnection, &Sequence::deleteModule, &Sequence::deleteModel,
        &Sequence::destroySet,
    };
    for (;;) {
      const size_t left[] = {docs_.size(),    grids_.size(),  extras_.size(), connections_.size(),
                             modules_.size(), models_.size(), sets_.size()};
      size_t total = 0;
      for (size_t n : left) total += n;
      if (total == 0) return;
      auto draw = static_cast<size_t>(pick(static_cast<int>(total)));
      size_t kind = 0;
      while (draw >= left[kind]) draw -= left[kind++];
      (this->*kDeletes[kind])();
    }
  }

  const uint32_t seed_;
  std::mt19937 random_;
  const Shared& shared_;
  const bool trace_;
  TempDir dir_;
  int files_ = 0;
  std::deque<std::string> last_;
  std::string fault_;

  // The thread's objects, each owned where it is stored here (a connection
  // given to an extra cell is the cell's); freeAll empties them all.
  std::vector<Set> sets_;
  std::vector<Model> models_;
  std::vector<Module> modules_;
  std::vector<Doc> docs_;
  std::vector<Grid> grids_;
  std::vector<Extra> extras_;
  std::vector<Connection> connections_;
  int nextSet_ = 0;
  int nextExtra_ = 0;
  int nextModel_ = 0;
};

int envInt(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0' ? otherwise : std::atoi(value);
}

// Made once, on one thread: the fixtures' shapes as one thread reads them,
// the shared parent and the shared model file.
Shared makeShared(const TempDir& dir) {
  Shared shared;
  shared.toughDir = VANDRILE_DOCSEQ_TOUGH_FIXTURES;
  shared.tetradFixture = std::string(VANDRILE_DOCSEQ_TETRAD_FIXTURES) + "/stored-1006.vdr";
  for (const char* name : kToughFixtures) {
    const std::string path = shared.toughDir + "/" + name;
    OwningToughDoc doc;
    EXPECT_EQ(doc.loadFromPath(path.c_str()), 0) << name;
    shared.shapes[path] = shapeOf(doc);
    // Read again over a document that holds a module: does the record keep it?
    OwningToughDoc over;
    const std::string withModule = shared.toughDir + "/tough-1005.txt";
    EXPECT_EQ(over.loadFromPath(withModule.c_str()), 0);
    const std::string module = shapeOf(over).module;
    EXPECT_NE(module, "");
    EXPECT_EQ(over.loadFromPath(path.c_str()), 0) << name;
    shared.keepModule[path] = shared.shapes[path].module.empty() && shapeOf(over).module == module;
  }
  {
    OwningDoc<TetradDoc> doc;
    EXPECT_EQ(doc.loadFromPath(shared.tetradFixture.c_str()), 0);
    shared.shapes[shared.tetradFixture] = shapeOf(doc);
  }
  shared.parent = std::make_unique<AttributeSet>();
  shared.parent->addDouble("P", kSharedP);
  shared.modelFile = dir.file("shared-cube.obj");
  auto cube = makeCube();
  writeModel(shared.modelFile, *cube);
  shared.modelLook = lookAt(*cube, 0.5);
  return shared;
}

// The sequences draw from the fixtures' records and the object files, and
// write the object-file records of the persistent classes: configured as the
// library's load routine configures it.
TEST(DocumentSequenceThreads, TwoThreadsOfDocumentsModulesAndModels) {
  registerLibraryServices();
  TempDir dir;
  const Shared shared = makeShared(dir);
  ASSERT_FALSE(HasFailure());
  const bool trace = envInt("VANDRILE_DOCSEQ_TRACE", 0) != 0;
  const int steps = envInt("VANDRILE_DOCSEQ_LENGTH", 300);

  if (const int seed = envInt("VANDRILE_DOCSEQ_SEED", 0); seed > 0) {
    Sequence sequence(static_cast<uint32_t>(seed), shared, trace);
    sequence.run(steps);
    EXPECT_EQ(sequence.fault(), "");
    return;
  }

  const int first = envInt("VANDRILE_DOCSEQ_FIRST_ROUND", 0);
  const int rounds = envInt("VANDRILE_DOCSEQ_ROUNDS", 20);
  std::barrier together(2);
  std::array<std::string, 2> faults;
  auto sequences = [&](int side) {
    for (int round = first; round < first + rounds; ++round) {
      together.arrive_and_wait();
      const auto seed = static_cast<uint32_t>(2 * round + side + 1);
      // A sequence that stops the process (a sanitizer's report) is the last
      // one named.
      std::fprintf(stderr, "round %d thread %d: seed %u\n", round, side, seed);
      Sequence sequence(seed, shared, trace);
      sequence.run(steps);
      if (!sequence.fault().empty()) {
        faults[static_cast<size_t>(side)] = sequence.fault();
        // The other thread's later rounds no longer wait for this one.
        together.arrive_and_drop();
        return;
      }
    }
  };
  std::thread other(sequences, 1);
  sequences(0);
  other.join();
  EXPECT_EQ(faults[0], "");
  EXPECT_EQ(faults[1], "");
  // Neither thread changed the shared parent.
  auto* p = dynamic_cast<const Attr<double>*>(shared.parent->getAttribute("P"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value(), kSharedP);
  EXPECT_EQ(shared.parent->buffer().size(), 1u);
}

}  // namespace document_sequence_threads_test
