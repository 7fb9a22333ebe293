// Reads any bytes as an object file, with every persistent class registered
// as the library's load routine registers them. The caller's side reads one
// top-level reference, then more while data is left (the stream's contract
// allows any number). A read either succeeds or raises db_FileError; anything
// else, a leak or a sanitizer report is a finding. After a successful read
// the objects are used as the application uses them (a topology model
// walked, grids looked up and iterated, values evaluated, curves and surfaces
// evaluated and searched) and freed by the rules of their classes, so that a
// reader that accepts a bad graph is caught where the application would meet
// it. Built once per file form (VANDRILE_FUZZ_TEXT selects the text form).
//
// An input whose first number is a document tag (1001 to 1007) is read as a
// reservoir document instead, as the application opens one: a load either
// succeeds or answers 1, and a loaded document's grid and model are used and
// the document freed with everything it holds.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/text/Message.h"
#include "doc/OwningDoc.h"
#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/ObjectRep.h"
#include "geom/Surface.h"
#include "geom/TriangulatedSurface.h"
#include "geom/TrimmedCurve.h"
#include "grid/grid_CellIter.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "jni/StartupRegistrations.h"
#include "modules/WaterModules.h"
#include "nmt/Model.h"
#include "nmt/Topology.h"
#include "nmt/TopologyAudit.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "objdb/db_TextStream.h"
#include "react/T2React.h"
#include "tough/ToughDoc.h"
#include "valuebase/PolyFunc.h"
#include "valuebase/Value.h"
#include "values/ValueKinds.h"

namespace {

#if defined(VANDRILE_FUZZ_TEXT)
using Stream = db_TextStream;
#else
using Stream = db_BinaryStream;
#endif

// Top-level references read at most; each reads all it reaches.
constexpr int kMaxRoots = 8;
// Items of one kind used at most, so that a large input stays quick.
constexpr int kMaxUses = 256;

std::string prepare() {
  // A refused document reports why; the fuzzer has no one to tell.
  setMessageSink([](const Message&) {});
  registerPersistentClasses();
  registerTrimmedCurveCreators();
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/vandrile-fuzz-objectfile-" + std::to_string(getpid());
}

// What a successful read handed over, and how each part is freed: plain
// objects deleted once, topology models through deleteAll, one share
// released per top-level reference to a shared object. Grids and extra cells
// free their own cells and connections; everything else they reach (cell
// sets, joined cells) belongs to the caller, as do the sets of a set graph,
// the values its attributes point to and the sets of a model's regions.
struct Handed {
  std::vector<db_Persistent*> roots;
  // One entry per top-level reference to a shared object.
  std::vector<db_Persistent*> sharedRoots;
  std::unordered_set<db_Persistent*> plain;
  std::unordered_set<nmt::TopModel*> models;
  // Topology models that a model facade owns and frees with itself.
  std::unordered_set<nmt::TopModel*> facadeModels;
  // Objects another object owns and frees: grid cells, the objects of
  // geometry reps, extra cells' connections.
  std::unordered_set<db_Persistent*> owned;
  std::vector<db_Persistent*> todo;

  void reach(db_Persistent* object) {
    if (object != nullptr) todo.push_back(object);
  }
  void visitBuffer(const AttributeSetBuf& buffer) {
    buffer.forEach([&](const util_String&, Attribute* attribute) {
      if (auto* set = dynamic_cast<Attr<AttributeSet*>*>(attribute)) reach(set->value());
      if (auto* value = dynamic_cast<Attr<Value*>*>(attribute)) reach(value->value());
    });
  }
  // Walks from the roots and sorts what it meets.
  void collect() {
    std::unordered_set<db_Persistent*> seen;
    for (db_Persistent* root : roots) {
      if (root != nullptr && root->isShared()) sharedRoots.push_back(root);
      reach(root);
    }
    while (!todo.empty()) {
      db_Persistent* next = todo.back();
      todo.pop_back();
      if (!seen.insert(next).second) continue;
      if (auto* model = dynamic_cast<nmt::TopModel*>(next)) {
        models.insert(model);
        for (nmt::TopRegion* region : model->regions) reach(region->parameters);
        if (model->outerRegion != nullptr) reach(model->outerRegion->parameters);
        continue;
      }
      if (!next->isShared()) plain.insert(next);
      if (auto* facade = dynamic_cast<nmt::Model*>(next)) {
        // The facade (a reservoir model too) owns its topology; its second
        // reference (a reservoir model's global set) is the caller's.
        if (facade->topModel() != nullptr) facadeModels.insert(facade->topModel());
        reach(facade->topModel());
        reach(facade->legacyRef());
      } else if (auto* set = dynamic_cast<AttributeSet*>(next)) {
        reach(set->getParent());
        visitBuffer(set->buffer());
      } else if (auto* buffer = dynamic_cast<AttributeSetBuf*>(next)) {
        visitBuffer(*buffer);
      } else if (auto* attribute = dynamic_cast<Attr<AttributeSet*>*>(next)) {
        reach(attribute->value());
      } else if (auto* model = dynamic_cast<T2React*>(next)) {
        // The model owns its global and sentinel sets; what its lists and
        // associations hold belongs to the caller.
        for (AttributeSet* set : {model->getGlobals(), model->getNullAttr()}) {
          owned.insert(set);
          reach(set);
        }
        for (int k = 0; k < T2React::kNumZoneKinds; ++k)
          for (AttributeSet* zone : model->getZones(k)) reach(zone);
        for (int k = 0; k < T2React::kNumCompKinds; ++k)
          for (AttributeSet* comp : model->getChemComps(k)) reach(comp);
        for (auto [zoneKind, compKind] : T2React::kMapPairs)
          for (AttributeSet* zone : model->getZones(zoneKind))
            for (AttributeSet* comp : model->getChemComps(compKind))
              reach(model->getMapEntry(zone, comp));
        for (AttributeSet* mineral : model->getChemComps(T2React::COMP_MINERAL))
          if (AttrList* mechanisms = model->getAddMechs(mineral))
            for (AttributeSet* mechanism : *mechanisms) reach(mechanism);
      } else if (auto* module = dynamic_cast<AbstractEOS*>(next)) {
        // A module owns its TOUGHREACT model and EOS9 its reference set.
        if (T2React* model = module->getT2React()) {
          owned.insert(model);
          reach(model);
        }
        if (auto* eos9 = dynamic_cast<EOS9*>(module)) {
          owned.insert(eos9->getRefco());
          reach(eos9->getRefco());
        }
      } else if (auto* rep = dynamic_cast<ObjectRep*>(next)) {
        owned.insert(rep->object());
        reach(rep->object());
      } else if (auto* grid = dynamic_cast<grid_GridRect*>(next)) {
        for (int id = 1; id <= grid->getNumCells(); ++id) {
          owned.insert(grid->getCellById(id));
          reach(grid->getCellById(id));
        }
      } else if (auto* connection = dynamic_cast<grid_ConnectionEx*>(next)) {
        reach(connection->getFirst());
        reach(connection->getSecond());
      } else if (auto* cell = dynamic_cast<grid_Cell*>(next)) {
        reach(cell->getAttributes());
        if (auto* extra = dynamic_cast<grid_ExtraCell*>(cell)) {
          for (int i = 0; i < extra->getConnectionCount(); ++i) {
            grid_ConnectionEx* connection = extra->getConnection(i);
            owned.insert(connection);
            reach(connection->getFirst());
            reach(connection->getSecond());
          }
        }
      }
    }
    for (db_Persistent* object : owned) plain.erase(object);
  }
  void release() {
    // A facade, deleted with the plain objects, frees its topology model.
    for (nmt::TopModel* model : models) {
      if (facadeModels.count(model) == 0) nmt::TopModel::deleteAll(model);
    }
    for (db_Persistent* object : plain) delete object;
    for (db_Persistent* root : sharedRoots) root->releaseShare();
  }
};

void useCurve(const Curve3d& curve) {
  for (double t : {0.0, 0.5, 1.0}) curve.evaluate(t);
}

void useCurve(const Curve2d& curve) {
  for (double t : {0.0, 0.5, 1.0}) curve.evaluate(t);
}

void useSurface(const Surface& surface) {
  const Point2d sample = surface.sampleParam();
  Point3d point;
  Vector normal;
  if (surface.tryEvaluate(sample, point)) {
    Point2d uv;
    double distance = 0;
    surface.project(point, uv, distance);
  }
  surface.tryNormal(sample, normal);
  if (auto* mesh = dynamic_cast<const TriangulatedSurface*>(&surface)) {
    int used = 0;
    for (const TriangulatedSurface::Vertex& v : mesh->vertices()) {
      if (++used > kMaxUses) break;
      mesh->findTriangle(v.param);
      Point2d uv;
      double distance = 0;
      mesh->project(v.position, uv, distance);
    }
    std::vector<const TriangulatedSurface::Tri*> found;
    mesh->searchTriangles(
        [](const themath::BoundingBox3<double>&) { return themath::SearchEnums::Intersects; },
        found);
  }
}

void useGeometry(db_Persistent* object) {
  if (auto* rep = dynamic_cast<ObjectRep*>(object)) object = rep->object();
  if (auto* curve = dynamic_cast<Curve3d*>(object)) useCurve(*curve);
  if (auto* curve = dynamic_cast<Curve2d*>(object)) useCurve(*curve);
  if (auto* surface = dynamic_cast<Surface*>(object)) useSurface(*surface);
}

void useGrid(const grid_GridRect& grid) {
  const int n = grid.getNumCells();
  for (int id = 1; id <= n && id <= kMaxUses; ++id) {
    const grid_CellXYZ* cell = grid.getCellById(id);
    grid.getCellByPos(cell->getX1(), cell->getX2(), cell->getX3());
  }
  grid.getCellByPos(grid.getMaxX(), grid.getMaxY(), grid.getMaxZ());
  grid.getCellByPos(grid.getMinX(), grid.getMinY(), grid.getMinZ());
  std::unique_ptr<grid_CellIter> cells(grid.getCellIterator());
  for (int used = 0; cells->hasMore() && used < kMaxUses; ++used) {
    cells->currentX();
    cells->next();
  }
}

void useValue(const Value& value) {
  double out = 0;
  std::vector<double> xs = {0.0, -1e300, 1e300, NAN};
  if (auto* table = dynamic_cast<const ValueTable1D*>(&value)) {
    for (int i = 0; i < table->getNumPoints() && i < kMaxUses; ++i) {
      xs.push_back(table->getX(i));
      xs.push_back(table->getX(i) + 0.5);
    }
  }
  for (double x : xs) {
    value.getValue(x, out);
    value.getValue(x, x, out);
    value.getValue(x, x, x, out);
  }
  value.getValue(out);
  delete value.cloneValue();
}

void useModel(nmt::TopModel& model) {
  using namespace nmt;
  findTopologyFault(model);
  Link* firstCorner = nullptr;
  int searches = 0;
  for (TopFace* face : model.faces) {
    for (FaceUse* use : {face->front, face->back}) {
      if (use == nullptr) continue;
      for (Loop* loop : use->loops) {
        loop->linkCount();
        if (firstCorner == nullptr)
          firstCorner = loop->firstLink;
        else if (++searches <= 16)
          linksConnected(firstCorner, loop->firstLink);
      }
    }
    if (Surface* surface = face->surface.get()) useSurface(*surface);
  }
  std::vector<EdgeUse*> edgeUses;
  for (TopEdge* edge : model.edges) {
    edge->usesInRegion(nullptr, edgeUses);
    edge->startVertex();
    edge->endVertex();
    if (Curve3d* curve = edge->curve.get()) useCurve(*curve);
  }
  std::vector<VertexUse*> vertexUses;
  for (TopVertex* vertex : model.vertices) vertex->usesInRegion(model.outerRegion, vertexUses);
  for (TopRegion* region : model.regions) {
    for (Shell* shell : region->shells) shell->useCount();
  }
}

// The document a module writes its records for: its model's parameters are
// the set given.
class RecordsDoc final : public VandrileDoc {
 public:
  explicit RecordsDoc(AttributeSet* globals) : globals_(globals) {}
  AttributeSet* getModelAttributes() const override { return globals_; }

 private:
  AttributeSet* globals_;
};

// What a set's attributes point to, which they never own: values and
// polynomials, noted before an import replaces them and freed at the end.
struct Held {
  std::unordered_set<Value*> values;
  std::unordered_set<PolyFunc*> polynomials;
  void note(const AttributeSet& set) {
    set.buffer().forEach([&](const util_String&, Attribute* attribute) {
      // What a module made for the set is the set's own.
      if (auto* held = dynamic_cast<Attr<Value*>*>(attribute); held && !held->owns())
        values.insert(held->value());
      if (auto* held = dynamic_cast<Attr<PolyFunc*>*>(attribute); held && !held->owns())
        polynomials.insert(held->value());
    });
  }
  ~Held() {
    for (Value* value : values) delete value;
    for (PolyFunc* poly : polynomials) delete poly;
  }
};

// A module read from a file answers for a fresh set, as a document's
// module does for a new cell, imports a cell's primary variables and writes
// its records; its model's pending upgrades run.
void useModule(IEOS& module) {
  AttributeSet set;
  Held held;
  module.initAllVars(&set);
  held.note(set);
  const int n = module.getNumStateVars();
  if (n > 0 && n <= kMaxUses) {
    std::vector<double> x(static_cast<size_t>(n), 0.5);
    module.setState(&set, x.data(), n);
  }
  auto* base = dynamic_cast<AbstractEOS*>(&module);
  for (int i = 1; base != nullptr && i <= 6; ++i) {
    Value* primary = module.getStateVar(&set, i);
    if (primary != base->AbstractEOS::getLogicalVar(&set, base->stateVarIndex(&set, i)))
      delete primary;
  }
  module.getNK();
  module.getNB();
  module.getMolDiffusion();
  RecordsDoc doc(&set);
  std::ostringstream records;
  module.writeSELEC(&doc, records);
  module.writeCHEMP(&doc, records);
  module.writeNCGAS(&doc, records);
  module.writeHYDRATE(&doc, records);
  held.note(set);
  if (T2React* model = module.getT2React()) model->upgradeZones();
}

void use(Handed& handed) {
  for (db_Persistent* object : handed.plain) {
    if (auto* grid = dynamic_cast<grid_GridRect*>(object)) useGrid(*grid);
    if (auto* module = dynamic_cast<IEOS*>(object)) useModule(*module);
    if (auto* model = dynamic_cast<T2React*>(object)) model->upgradeZones();
    if (auto* value = dynamic_cast<Value*>(object)) useValue(*value);
    useGeometry(object);
  }
  for (db_Persistent* root : handed.sharedRoots) useGeometry(root);
  for (nmt::TopModel* model : handed.models) useModel(*model);
}

// Whether the data starts with a document tag.
bool isDocument(const std::string& path) {
  try {
    Stream stream(path.c_str(), db_ObjectStream::Read);
    int32_t tag = 0;
    stream.readInt(tag);
    const bool document = !stream.failed() && tag >= VandrileDoc::kFirstVersion &&
                          tag <= VandrileDoc::kCurrentVersion;
    stream.abandon();
    return document;
  } catch (const db_FileError&) {
    return false;
  }
}

void useDocument(const std::string& path) {
  OwningDoc<VandrileDoc> doc;
  try {
    Stream stream(path.c_str(), db_ObjectStream::Read);
    if (doc.loadFromStream(stream) != 0) return;
  } catch (const db_FileError&) {
    return;
  }
  if (grid_GridRect* grid = doc.grid()) {
    useGrid(*grid);
    // Cells take the sets of the model's regions as their parents.
    for (int id = 1; id <= grid->getNumCells() && id <= kMaxUses; ++id)
      doc.assignMaterial(grid->getCellById(id));
  }
  if (ResModel* model = doc.model()) {
    if (model->topModel() != nullptr) useModel(*model->topModel());
  }
  for (MaterialIterator materials(&doc); materials.hasNext();) materials.next()->getParent();
}

// The values the sets of a TOUGH document point to that neither a set nor
// the document owns (the application frees them with its own objects): the
// values its cells', materials' and global sets hold, less the document's
// own defaults, what its read gave it and what a set owns. After a read
// that is none; the target frees what is left.
std::unordered_set<Value*> documentValues(const ToughDoc& doc) {
  std::unordered_set<Value*> values;
  auto collect = [&](AttributeSet* set) {
    if (set == nullptr) return;
    set->buffer().forEach([&](const util_String&, Attribute* attribute) {
      if (auto* held = dynamic_cast<Attr<Value*>*>(attribute); held && !held->owns())
        if (!doc.madeValue(held->value()) && !doc.readValue(held->value()))
          values.insert(held->value());
    });
  };
  if (grid_GridRect* grid = doc.grid())
    for (int id = 1; id <= grid->getNumCells(); ++id)
      collect(grid->getCellById(id)->getAttributes());
  for (int e = 0; e < doc.getExtraCellCount(); ++e) {
    const grid_ExtraCell* extra = doc.extraCellAt(e);
    collect(extra->getAttributes());
    // Connection ends outside the grid (a record of 1007 carries the grid
    // cells its connections reach), which the document keeps.
    for (int k = 0; k < extra->getConnectionCount(); ++k)
      for (const grid_Cell* end :
           {extra->getConnection(k)->getFirst(), extra->getConnection(k)->getSecond()})
        if (end != nullptr) collect(end->getAttributes());
  }
  for (uint64_t i = 0; i < doc.materials().count(); ++i) collect(doc.materials().at(i));
  collect(doc.getModelAttributes());
  values.erase(nullptr);
  return values;
}

// The same data as a TOUGH document: its module and extra cells follow the
// base record, and reading it runs the upgrades of older versions. The
// module is the caller's, as the model is.
void useToughDocument(const std::string& path) {
  std::unordered_set<Value*> values;
  std::unique_ptr<IEOS> module;
  {
    OwningDoc<ToughDoc> doc;
    try {
      Stream stream(path.c_str(), db_ObjectStream::Read);
      if (doc.loadFromStream(stream) != 0) return;
    } catch (const db_FileError&) {
      return;
    }
    module.reset(doc.module());
    doc.setModule(nullptr);
    if (module != nullptr && doc.grid() != nullptr) {
      grid_AllCellIter cells(&doc);
      int uses = 0;
      for (cells.reset(); cells.isValid() && uses < kMaxUses; cells.advance(), ++uses)
        if (AttributeSet* set = cells.currentAttributes()) module->getVarFormat(set);
    }
    values = documentValues(doc);
  }
  for (Value* value : values) delete value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = prepare();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (isDocument(path)) {
    useDocument(path);
    useToughDocument(path);
    return 0;
  }
  Handed handed;
  try {
    Stream stream(path.c_str(), db_ObjectStream::Read);
    do {
      db_Persistent* root = nullptr;
      stream.readRef(root);
      handed.roots.push_back(root);
    } while (handed.roots.size() < kMaxRoots && stream.bytesLeft() > 0 && !stream.failed());
    // A read that failed (data ending early included) releases every root
    // with everything else and raises here.
    stream.close();
  } catch (const db_FileError&) {
    return 0;
  }
  handed.collect();
  use(handed);
  handed.release();
  return 0;
}
