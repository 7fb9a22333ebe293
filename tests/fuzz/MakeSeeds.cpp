// Writes the seed corpora of the fuzz targets: files the project writes itself
// (both object file forms, enciphered and plain byte streams, command
// batches) and hand-made reproducers of mended faults, each named after what
// it shows. Inputs that fuzzing found are copied into the corpus by hand.
// Run once into tests/fuzz/corpus when a target or a reader changes:
//   fuzz_make_seeds tests/fuzz/corpus
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../io/Encipher.h"
#include "GeometryStreamSeeds.h"
#include "bridge/INativeHeader.h"
#include "bridge/INativeImpl.h"
#include "bridge/NativeManager.h"
#include "bridge/NativeRegistry.h"
#include "geom/Line.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
#include "geom/TrimmedCurve.h"
#include "geom/db_SmartPtr.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "grid/grid_GridShiftZ.h"
#include "jni/StartupRegistrations.h"
#include "modules/BrineModules.h"
#include "modules/Hydrate.h"
#include "modules/T2voc.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/Topology.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_TextStream.h"
#include "react/T2React.h"
#include "resmodel/ResModel.h"
#include "scenebind/SceneClasses.h"
#include "valuebase/PolyFunc.h"

namespace fs = std::filesystem;

namespace {

fs::path gRoot;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path folder = gRoot / target;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes root in both forms into the two object file corpora.
void seed(const std::string& name, db_Persistent* root) {
  const fs::path scratch = fs::temp_directory_path() / "vandrile-seed";
  writeObjectFile(scratch.c_str(), root, db_FileForm::Binary);
  put("objectfile_binary", name, slurp(scratch));
  writeObjectFile(scratch.c_str(), root, db_FileForm::Text);
  put("objectfile_text", name, slurp(scratch));
  fs::remove(scratch);
}

// Writes several top-level references in both forms.
void seedRoots(const std::string& name, const std::vector<db_Persistent*>& roots) {
  const fs::path scratch = fs::temp_directory_path() / "vandrile-seed";
  auto write = [&](auto&& stream, const char* target) {
    for (db_Persistent* root : roots) stream.writeRef(root);
    stream.close();
    put(target, name, slurp(scratch));
  };
  write(db_BinaryStream(scratch.c_str(), db_ObjectStream::Write), "objectfile_binary");
  write(db_TextStream(scratch.c_str(), db_ObjectStream::Write), "objectfile_text");
  fs::remove(scratch);
}

// A file stream that writes every reference to `from` as one to `to` (null
// for none): a file the project writes with one reference changed.
template <class Form>
class OneRefChanged final : public Form {
 public:
  OneRefChanged(const char* path, db_Persistent* from, db_Persistent* to)
      : Form(path, db_ObjectStream::Write), from_(from), to_(to) {}
  void writeRef(db_Persistent* object) override { Form::writeRef(object == from_ ? to_ : object); }

 private:
  db_Persistent* from_;
  db_Persistent* to_;
};

// Writes root in both forms with the references to `from` changed to `to`.
void seedOneRefChanged(const std::string& name, db_Persistent* root, db_Persistent* from,
                       db_Persistent* to) {
  const fs::path scratch = fs::temp_directory_path() / "vandrile-seed";
  auto write = [&](db_ObjectStream&& stream, const char* target) {
    stream.writeRef(root);
    stream.close();
    put(target, name, slurp(scratch));
  };
  write(OneRefChanged<db_BinaryStream>(scratch.c_str(), from, to), "objectfile_binary");
  write(OneRefChanged<db_TextStream>(scratch.c_str(), from, to), "objectfile_text");
  fs::remove(scratch);
}

// Hand-made files in both forms: values, then a trailer of class keys and
// the name index of each object.
struct Raw {
  using Value = std::variant<int32_t, double, std::string>;
  std::vector<Value> data;
  std::vector<std::string> keys;
  std::vector<int32_t> objects;

  Raw& i(int32_t v) {
    data.emplace_back(v);
    return *this;
  }
  Raw& d(double v) {
    data.emplace_back(v);
    return *this;
  }
  Raw& s(const std::string& v) {
    data.emplace_back(int32_t(v.size()));
    data.emplace_back(v);
    return *this;
  }

  static std::string le32(int32_t v) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
  }
  std::string binary() const {
    std::string body;
    for (const Value& v : data) {
      if (auto* n = std::get_if<int32_t>(&v)) body += le32(*n);
      if (auto* x = std::get_if<double>(&v)) body.append(reinterpret_cast<const char*>(x), 8);
      if (auto* t = std::get_if<std::string>(&v)) body += *t;
    }
    std::string trailer = le32(int32_t(keys.size()));
    for (const std::string& k : keys) trailer += le32(int32_t(k.size())) + k;
    trailer += le32(int32_t(objects.size()));
    for (int32_t o : objects) trailer += le32(o);
    return le32(-1) + le32(int32_t(8 + body.size())) + body + trailer;
  }
  std::string text() const {
    std::string body;
    char number[64];
    for (const Value& v : data) {
      if (auto* n = std::get_if<int32_t>(&v)) body += std::to_string(*n) + "\n";
      if (auto* x = std::get_if<double>(&v)) {
        std::snprintf(number, sizeof number, "%.17g\n", *x);
        body += number;
      }
      if (auto* t = std::get_if<std::string>(&v)) body += *t + "\n";
    }
    std::string trailer = std::to_string(keys.size()) + "\n";
    for (const std::string& k : keys) trailer += std::to_string(k.size()) + "\n" + k + "\n";
    trailer += std::to_string(objects.size()) + "\n";
    for (int32_t o : objects) trailer += std::to_string(o) + "\n";
    std::string offset = std::to_string(14 + body.size()) + "\n";
    offset.resize(10, ' ');
    return "-1\n" + offset + "\n" + body + trailer;
  }
  void put(const std::string& name) const {
    ::put("objectfile_binary", name, binary());
    ::put("objectfile_text", name, text());
  }
};

// Records as old or damaged files hold them, written under the real keys.
class ForgedRep : public db_Persistent {
 public:
  db_Persistent* target = nullptr;
  int32_t count = 1;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeRef(target);
    stream.writeInt(count);
  }
  const char* className() const override { return "class ObjectRep"; }
};

// An old trimmed curve: the basis handle's body (a reference to a rep), then
// the two parameters.
class ForgedTrimmed3d : public db_Persistent {
 public:
  db_Persistent* basisRep = nullptr;
  double t0 = 0;
  double t1 = 1;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeRef(basisRep);
    stream.writeDouble(t0);
    stream.writeDouble(t1);
  }
  const char* className() const override { return "class TrimmedCurve3d"; }
};

class OldTrimmed3d : public db_Persistent {
 public:
  db_SmartPtr<Curve3d> basis;
  double t0 = 0;
  double t1 = 0;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeBody(&basis);
    stream.writeDouble(t0);
    stream.writeDouble(t1);
  }
  const char* className() const override { return "class TrimmedCurve3d"; }
};

// An attribute pointing to a set, in the current attribute form.
class ForgedSetAttr : public db_Persistent {
 public:
  util_String name{"P"};
  db_Persistent* set = nullptr;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(-1);
    stream.writeInt(1);
    stream.writeBody(&name);
    stream.writeRef(set);
  }
  const char* className() const override { return "class Attr<class AttributeSet *>"; }
};

// A set of the older form: its entries (name bytes, attribute) in its body.
class ForgedOlderSet : public db_Persistent {
 public:
  db_Persistent* parent = nullptr;
  std::vector<std::pair<std::string, db_Persistent*>> entries;
  int32_t declared = -1;  // the entry count written; -1: the real one
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeRef(parent);
    stream.writeInt(declared >= 0 ? declared : int32_t(entries.size()));
    for (auto& [name, attribute] : entries) {
      stream.writeInt(int32_t(name.size()));
      stream.writeBytes(name.data(), name.size());
      stream.writeRef(attribute);
    }
  }
  const char* className() const override { return "class AttributeSet"; }
};

class BadPolyline : public db_Persistent {
 public:
  int32_t count = 1;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(1);
    stream.writeInt(count);
    for (int32_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) stream.writeDouble(i + c);
  }
  const char* className() const override { return "class SegmentedCurve3d"; }
};

// A document record as the reservoir document reads it (the tag, the extra
// int of versions 1006 and 1007, the materials, the model, the grid of the
// versions up to 1006, the material counter), in both forms.
void seedDocument(const std::string& name, int version, const std::vector<AttributeSet*>& materials,
                  ResModel* model, grid_GridRect* grid) {
  const fs::path scratch = fs::temp_directory_path() / "vandrile-seed";
  auto write = [&](auto&& stream, const char* target) {
    stream.writeInt(version);
    if (version >= 1006) stream.writeInt(0);
    stream.writeInt(static_cast<int32_t>(materials.size()));
    for (AttributeSet* material : materials) stream.writeRef(material);
    stream.writeRef(model);
    if (version <= 1006) stream.writeRef(grid);
    stream.writeInt(static_cast<int32_t>(materials.size()));
    stream.close();
    put(target, name, slurp(scratch));
  };
  write(db_BinaryStream(scratch.c_str(), db_ObjectStream::Write), "objectfile_binary");
  write(db_TextStream(scratch.c_str(), db_ObjectStream::Write), "objectfile_text");
  fs::remove(scratch);
}

void documentSeeds() {
  // A model of two boxes whose regions carry material sets, its global set,
  // two named materials, and grids over it whose cells take the regions'
  // sets as parents.
  ResModel model;
  model.init();
  nmt::TopModel& top = *model.topModel();
  AttributeSet globals;
  globals.addDouble("TOUGH_P0", 1.0e5);
  model.setAttributes(&globals);
  AttributeSet sand;
  sand.addAttribute(new Attr<util_String>(util_String("TOUGH_MATNAME"), util_String("SAND1")));
  sand.addDouble("TOUGH_POR", 0.1);
  AttributeSet shale;
  shale.addAttribute(new Attr<util_String>(util_String("TOUGH_MATNAME"), util_String("SHALE")));
  shale.addDouble("TOUGH_POR", 0.3);
  const querytest::BuiltPolyhedron left =
      querytest::buildPolyhedron(top, top.outerRegion, querytest::box({0, 0, 0}, {1, 1, 1}));
  const querytest::BuiltPolyhedron right =
      querytest::buildPolyhedron(top, top.outerRegion, querytest::box({2, 0, 0}, {3, 1, 1}));
  model.rebuildIndexes();
  left.closed.front()->parameters = &sand;
  right.closed.front()->parameters = &shale;
  const std::vector<AttributeSet*> materials = {&sand, &shale};

  const double dx[] = {1, 1, 1};
  const double dy[] = {1};
  const double dz[] = {0.5, 0.5};
  grid_GridXYZ grid(0, 0, 0, dx, 3, dy, 1, dz, 2);
  grid.createCellAttributes();
  const double base[] = {0, 0.1, 0};
  const double thickness[] = {0.5, 0.5, 0.4, 0.6, 0.5, 0.5};
  grid_GridShiftZ shifted(3, 1, 2, 0, 0, base, dx, dy, thickness, 0);
  shifted.createCellAttributes();
  for (grid_GridRect* g :
       {static_cast<grid_GridRect*>(&grid), static_cast<grid_GridRect*>(&shifted)}) {
    for (int id = 1; id <= g->getNumCells(); ++id) {
      grid_Cell* cell = g->getCellById(id);
      AttributeSet* region = model.regionAttributesAt(cell->getX1(), cell->getX2(), cell->getX3());
      cell->getAttributes()->setParent(region);
    }
  }
  seedDocument("seed-document-1007", 1007, materials, &model, nullptr);
  seedDocument("seed-document-1006-grid-shiftz", 1006, materials, &model, &shifted);
  seedDocument("seed-document-1005-grid-xyz", 1005, materials, &model, &grid);
  seedDocument("seed-document-1001-without-grid", 1001, materials, &model, nullptr);
  // One vertex moved far beyond any map: its faces' boxes overflow float.
  nmt::TopVertex* far = top.vertices.front();
  const Point3d kept = far->position;
  far->position.x = 2.47e173;
  seedDocument("repro-document-with-a-vertex-far-out", 1006, materials, &model, &grid);
  far->position = kept;
  left.closed.front()->parameters = nullptr;
  right.closed.front()->parameters = nullptr;
  model.setAttributes(nullptr);
}

void objectFileSeeds() {
  {
    AttributeSet set;
    set.addDouble("PORO", 0.25);
    seed("seed-worked-example", &set);
  }
  {
    AttributeSet global;
    global.addDouble("DEPTH", 1200.5);
    AttributeSet nested;
    nested.addAttribute(new Attr<int>(util_String("N"), 3));
    AttributeSet material(&global);
    material.addAttribute(new Attr<util_String>(util_String("NAME"), util_String("sand")));
    material.addAttribute(new Attr<AttributeSet*>(util_String("SUB"), &nested));
    material.addDouble("PORO", 0.25);
    seed("seed-attribute-graph", &material);
  }
  {
    // Grids with a value in every cell set, both grid kinds, extra cells
    // joined to each other, a polynomial.
    const double dx[] = {1, 2};
    const double dy[] = {1};
    const double dz[] = {1, 3};
    grid_GridXYZ grid(0, 0, 0, dx, 2, dy, 1, dz, 2);
    grid.createCellAttributes();
    for (int id = 1; id <= grid.getNumCells(); ++id)
      grid.getCellById(id)->getAttributes()->addDouble(util_String("TOUGH_POR"), 0.1 * id);
    seed("seed-grid-xyz", &grid);
    const double base[] = {10, 11};
    const double thickness[] = {2, 1, 3, 4};
    grid_GridShiftZ shifted(2, 1, 2, 0, 0, base, dx, dy, thickness, 1);
    seed("seed-grid-shiftz", &shifted);
    grid_ExtraCell first;
    first.setId(5);
    auto* second = new grid_ExtraCell();
    second->setId(6);
    auto* connection = new grid_ConnectionEx();
    connection->init(1, &first, second, 2, 10.0, 1.5, 2.5, 0.0, 0.0);
    first.addConnection(connection);
    seed("seed-extra-cells", &first);
    delete second;
    PolyFunc poly(3);
    poly.setCoeff(0, 1.0);
    poly.setCoeff(1, -0.5);
    poly.setCoeff(2, 0.25);
    seed("seed-polyfunc", &poly);
  }
  {
    LinearCurve3d segment(Point3d(0, 0, 0), Point3d(1, 2, 3));
    seed("seed-linear-curve", &segment);
    const Point3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 1}};
    SegmentedCurve3d polyline(points, 4, false);
    seed("seed-segmented-curve3d", &polyline);
    const Point2d flat[] = {{0, 0}, {1, 0}, {1, 1}};
    const double params[] = {0, 0.4, 1};
    SegmentedCurve2d polyline2d(flat, 3, params, false);
    seed("seed-segmented-curve2d", &polyline2d);
    PlanarSurface plane(Point3d(0, 0, 1), Vector(1, 0, 0), Vector(0, 1, 0));
    seed("seed-planar-surface", &plane);
    const Point3d corners[4] = {Point3d(0, 0, 0), Point3d(1, 0, 0.5), Point3d(1, 1, 0),
                                Point3d(0, 1, 0.25)};
    const Point2d meshParams[4] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1), Point2d(0, 1)};
    const std::uint64_t indices[6] = {0, 1, 2, 0, 2, 3};
    TriangulatedSurface mesh(corners, meshParams, 4, indices, 6);
    seed("seed-triangulated-surface", &mesh);
    Line line(Point3d(0, 0, 0), Vector(1, 0, 0));
    seed("seed-line", &line);
    Line2d line2d(Point2d(0, 0), Vector2d(0, 1));
    seed("seed-line2d", &line2d);
    ForgedRep rep;
    rep.target = &segment;
    seed("seed-rep-with-curve", &rep);
    OldTrimmed3d trimmed;
    trimmed.basis = db_SmartPtr<Curve3d>(new Line(Point3d(0, 0, 0), Vector(1, 0, 0)));
    trimmed.t0 = 2;
    trimmed.t1 = 5;
    seed("seed-old-trimmed-curve", &trimmed);
  }

  {
    // The TOUGHREACT model with a zone and species of every stored pair and
    // a mineral with mechanisms, alone and attached to a module; one seed
    // per water module.
    AttributeSet water;
    AttributeSet mineralZone;
    AttributeSet species;
    AttributeSet mineral;
    AttributeSet waterEntry;
    waterEntry.addAttribute(new Attr<int>(util_String("T2REACT_Zone_ICON"), 2));
    AttributeSet mineralEntry;
    AttributeSet mechanism;
    auto* model = new T2React();
    model->getZones(T2React::ZONE_INIT_WATER).push_back(&water);
    model->getZones(T2React::ZONE_MINERAL).push_back(&mineralZone);
    model->getChemComps(T2React::COMP_PRIMARY).push_back(&species);
    model->getChemComps(T2React::COMP_MINERAL).push_back(&mineral);
    model->setMapEntry(&water, &species, &waterEntry);
    model->setMapEntry(&mineralZone, &mineral, &mineralEntry);
    model->createAddMechs(&mineral);
    model->getAddMechs(&mineral)->push_back(&mechanism);
    seed("seed-t2react", model);
    EOS1 eos1;
    eos1.setMode(3);
    eos1.setDiffuseFactor(1, 1, 2e-5);
    eos1.setT2React(model);
    seed("seed-eos1-with-t2react", &eos1);
    // The same with the model's mineral naming nothing, and naming the
    // module: its mechanism list follows in the file.
    seedOneRefChanged("repro-t2react-mineral-naming-nothing", &eos1, &mineral, nullptr);
    seedOneRefChanged("repro-t2react-mineral-naming-another-class", &eos1, &mineral, &eos1);
    EOS2 eos2;
    seed("seed-eos2", &eos2);
    EOS3 eos3;
    seed("seed-eos3", &eos3);
    EOS4 eos4;
    seed("seed-eos4", &eos4);
    EOS5 eos5;
    seed("seed-eos5", &eos5);
    EOS7 eos7;
    eos7.setBrineProps(2);
    seed("seed-eos7", &eos7);
    EOS7R eos7r;
    eos7r.setMode(5);
    seed("seed-eos7r", &eos7r);
    EOS9 eos9;
    eos9.setWaterProperty(6, 920.0);
    seed("seed-eos9", &eos9);
    HYDRATE hydrate;
    hydrate.setMode(14);
    hydrate.setDiffOpt(1);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) hydrate.setDiffuseFactor(r, k, 0.25 + r * 10 + k);
    seed("seed-hydrate", &hydrate);
    T2VOC t2voc;
    t2voc.setMode(3);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) t2voc.setDiffuseFactor(r, k, 0.5 + r * 10 + k);
    seed("seed-t2voc", &t2voc);
    // A module with VOCs 0, 2 and 3 (1 removed), AIR, CO2 and ACETYLENE.
    AttributeSet vocs;
    TMVOC tmvoc;
    tmvoc.setNCGActive(&vocs, 4, true);
    for (int k = 0; k < 4; ++k) tmvoc.addVOC(&vocs);
    tmvoc.removeVOC(&vocs, 1);
    tmvoc.setNCGActive(&vocs, 7, true);
    tmvoc.setNCGActive(&vocs, 11, true);
    tmvoc.setMolDiffusion(true);
    tmvoc.setIsothermal(true);
    seed("seed-tmvoc", &tmvoc);
    // The brine modules; the ECO2 in a mode it reads as another.
    EWASG ewasg;
    ECO2 eco2;
    ECO2N eco2n;
    const std::pair<const char*, WaterEOS*> brines[] = {
        {"seed-ewasg", &ewasg}, {"seed-eco2", &eco2}, {"seed-eco2n", &eco2n}};
    ewasg.setMode(6);
    eco2.setMode(3);
    eco2n.setMode(2);
    for (const auto& [name, module] : brines) {
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) module->setDiffuseFactor(r, k, 0.5 + r * 10 + k);
      seed(name, module);
    }
  }

  // Reproducers.
  {
    // The root is the rep of a trimmed curve whose basis is that rep.
    ForgedRep root;
    ForgedTrimmed3d curve;
    curve.basisRep = &root;
    root.target = &curve;
    seed("repro-trimmed-basis-is-the-roots-rep", &root);
  }
  {
    // The root is a trimmed curve whose basis rep holds the curve itself.
    ForgedRep rep;
    ForgedTrimmed3d curve;
    curve.basisRep = &rep;
    rep.target = &curve;
    seed("repro-trimmed-curve-root-is-its-own-basis", &curve);
  }
  {
    // The root attribute is held by an older-form set whose merge finds an
    // equal buffer (that of its parent, read in the same file).
    ForgedSetAttr root;
    ForgedSetAttr twin;
    ForgedOlderSet first;
    ForgedOlderSet parent;
    root.set = &first;
    twin.set = &first;
    first.parent = &parent;
    first.entries = {{"P", &root}};
    parent.entries = {{"P", &twin}};
    seed("repro-merged-older-set-releases-the-root", &root);
    // The same, ending before the set's declared second entry: the read
    // fails after the merge.
    first.parent = nullptr;
    first.declared = 2;
    seed("repro-incomplete-read-with-a-merged-set", &root);
  }
  {
    // Two trimmed curves share a rep that no reference numbers in order, so
    // its body is never read.
    Raw raw;
    raw.keys = {"class ObjectRep", "class TrimmedCurve3d"};
    raw.objects = {0, 1, 0, 1, 0};
    raw.i(0);            // the root, rep 0
    raw.i(1).i(1);       // rep 0: curve 1, count 1
    raw.i(4).d(0).d(1);  // curve 1: basis rep 4
    raw.i(3).i(1);       // rep 2: curve 3
    raw.i(4).d(0).d(1);  // curve 3: basis rep 4
    raw.put("repro-two-trimmed-curves-share-an-unread-rep");
  }
  {
    // A rep whose object index skips one: the polyline's body is never read.
    Raw raw;
    raw.keys = {"class ObjectRep", "class LinearCurve3d", "class SegmentedCurve3d"};
    raw.objects = {0, 1, 2};
    raw.i(0).i(2).i(1);
    for (int c = 0; c < 6; ++c) raw.d(c);
    raw.put("repro-polyline-body-never-read");
  }
  {
    // A trailer naming far more objects than the data can refer to.
    Raw raw;
    raw.keys = {"class SegmentedCurve3d"};
    raw.objects.assign(20000, 0);
    raw.i(0).i(1).i(2);
    for (int c = 0; c < 6; ++c) raw.d(c);
    raw.put("repro-trailer-out-of-proportion");
  }
  {
    BadPolyline bad;
    seed("repro-polyline-with-one-point", &bad);
  }
  {
    // A model whose outer region names a shared object as its parameters.
    nmt::TopModel* model = nullptr;
    nmt::TopRegion* region = nullptr;
    nmt::TopModel::create(model, region);
    model->setOuterRegion(region);
    nmt::TopVertex* vertex = nullptr;
    model->makeVertexInRegion(region, vertex);
    auto* attribute = new Attr<int>(util_String("N"), 3);
    region->parameters = attribute;
    seed("repro-region-parameters-naming-an-attribute", model);
    StringBuffer* text = makeStringBuffer("sand");
    region->parameters = text;
    seed("repro-region-parameters-naming-a-string-buffer", model);
    region->parameters = nullptr;
    nmt::TopModel::deleteAll(model);
    attribute->releaseShare();
    text->releaseShare();
  }
  {
    // A model facade whose second reference is a shared object: an
    // attribute, a string buffer.
    nmt::Model model;
    model.init();
    auto* attribute = new Attr<int>(util_String("N"), 3);
    model.setLegacyRef(attribute);
    seed("repro-model-second-reference-naming-an-attribute", &model);
    StringBuffer* text = makeStringBuffer("sand");
    model.setLegacyRef(text);
    seed("repro-model-second-reference-naming-a-string-buffer", &model);
    model.setLegacyRef(nullptr);
    attribute->releaseShare();
    text->releaseShare();
  }
  {
    // A reservoir model: a box whose region carries its material set, and
    // the model's global parameter set.
    ResModel model;
    model.init();
    nmt::TopModel& top = *model.topModel();
    const querytest::BuiltPolyhedron box =
        querytest::buildPolyhedron(top, top.outerRegion, querytest::box({0, 0, 0}, {1, 2, 3}));
    model.rebuildIndexes();
    AttributeSet globals;
    globals.addDouble("TOUGH_P0", 1.0e5);
    AttributeSet rock(&globals);
    rock.addDouble("TOUGH_POR", 0.2);
    model.setAttributes(&globals);
    box.closed.front()->parameters = &rock;
    seed("seed-reservoir-model", &model);
    box.closed.front()->parameters = nullptr;
    model.setAttributes(nullptr);
  }
  {
    // Tables whose x values do not ascend: NaN last, then descending.
    for (double last : {std::nan(""), -1.0}) {
      Raw raw;
      raw.keys = {"class ValueTable1D"};
      raw.objects = {0};
      raw.i(0).i(3).d(0).d(1).d(last).d(10).d(20).d(30);
      raw.put(std::isnan(last) ? "repro-table-with-nan-as-the-last-x"
                               : "repro-table-whose-x-descend");
    }
  }
  {
    // Triangulated surfaces whose parameter boxes have an infinite centre,
    // centres whose sum overflows, and an extent too small to scale by.
    const double big = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Mesh {
      const char* name;
      double u0, u1, u2;
    } meshes[] = {
        {"repro-triangulated-surface-with-an-infinite-parameter", 0, HUGE_VAL, 0},
        {"repro-triangulated-surface-with-huge-parameters", big, big, big / 2},
        {"repro-triangulated-surface-with-a-denormal-extent", 0, tiny, 0},
    };
    for (const Mesh& m : meshes) {
      Raw raw;
      raw.keys = {"class TriangulatedSurface"};
      raw.objects = {0};
      raw.i(0).i(1).i(6);
      // Two triangles: (u0, 0) (u1, 0) (u2, 1) and a unit one beside them.
      const double corners[6][2] = {{m.u0, 0}, {m.u1, 0}, {m.u2, 1}, {0, 2}, {1, 2}, {0, 3}};
      for (const auto& c : corners) raw.d(c[0]).d(c[1]).d(0).d(c[0]).d(c[1]);
      raw.i(2);
      for (int32_t index : {0, 1, 2, 3, 4, 5}) raw.i(index);
      raw.put(m.name);
    }
  }
  {
    // A grid and one of its cells, both at the top level.
    const double widths[] = {1, 2};
    const double one[] = {1};
    grid_GridXYZ grid(0, 0, 0, widths, 2, one, 1, one, 1);
    seedRoots("repro-grid-and-its-cell-at-the-top-level", {&grid, grid.getCellById(2)});
    seedRoots("repro-grid-cell-at-the-top-level-before-its-grid", {grid.getCellById(1), &grid});
  }
  {
    // A connection at the top level after an extra cell, joining it to a
    // cell that only the connection reaches (a fuzzing finding: the target
    // did not free such cells).
    grid_ExtraCell first;
    grid_ExtraCell second;
    grid_ConnectionEx joint;
    joint.init(1, &first, &second, 2, 10.0, 1.5, 2.5, 0.0, 0.0);
    seedRoots("repro-connection-at-the-top-level-joining-a-cell", {&first, &joint});
  }
  {
    // Two top-level references to one attribute, and one more to the set
    // that holds it: three holders.
    AttributeSet set;
    auto* attribute = new Attr<int>(util_String("N"), 3);
    set.addAttribute(attribute);
    seedRoots("repro-two-top-level-references-to-one-attribute", {attribute, &set, attribute});
    attribute->releaseShare();
  }
  {
    // A null geometry handle: the null rep stored with the writer's count.
    OldTrimmed3d trimmed;
    db_SmartPtr<Curve3d> more[5];
    seed("repro-null-handle", &trimmed);
  }
}

std::string bytesOf(const std::vector<unsigned char>& v) {
  return std::string(v.begin(), v.end());
}

// Byte stream inputs: a configuration byte (bit 0 deciphers, bits 1-3 pick
// the buffer size, bit 4 big-endian), the operation count, the operations,
// then the data.
void byteStreamSeeds() {
  std::vector<unsigned char> payload(300);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 7);
  const std::string ops = std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x0e\x0a\x02\x0d\x05", 13);
  auto input = [](unsigned char config, const std::string& ops, const std::string& data) {
    return std::string(1, char(config)) + char(ops.size()) + ops + data;
  };
  put("bytestream", "seed-plain", input(2 << 1, ops, bytesOf(payload)));
  put("bytestream", "seed-big-endian", input(16 | (3 << 1), ops, bytesOf(payload)));
  put("bytestream", "seed-unbuffered", input(0, ops, bytesOf(payload)));
  put("bytestream", "seed-signed-plain", input(1 | (4 << 1), ops, bytesOf(encipher(payload, 0))));
  put("bytestream", "seed-enciphered", input(1 | (6 << 1), ops, bytesOf(encipher(payload, 1))));
  std::string strings = "abc";
  strings += '\0';
  strings += std::string("\x41\x00\x42\x00\x00\x00", 6);
  put("bytestream", "seed-strings", input(2 << 1, std::string("\x08\x09\x08", 3), strings));

  const std::string maxSkip = std::string("\x06\x0c\x7f\xff\xff\xff\xff\xff\xff\xff\x00", 11);
  put("bytestream", "repro-buffered-skip-overflow", input(3 << 1, maxSkip, bytesOf(payload)));
  const std::string minSeek = std::string("\x0b\x80\x00\x00\x00\x00\x00\x00\x00\x00", 10);
  put("bytestream", "repro-buffered-read-after-most-negative-seek",
      input(3 << 1, minSeek, bytesOf(payload)));
  const std::string maxSeek = std::string("\x0b\x7f\xff\xff\xff\xff\xff\xff\xff\x00", 10);
  put("bytestream", "repro-signed-plain-seek-to-largest-offset",
      input(1, maxSeek, bytesOf(encipher(payload, 0))));
}

std::string u32(uint32_t v) {
  return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Dispatch inputs: per call a flags byte (bit 0 partial, bit 1 continues no
// command), the command count, the continuation length, the partial length, a
// 16-bit buffer length and the buffer. Class keys 1-4 are Shape, Counter, Gauge
// and Widget of the bridge's test classes.
void dispatchSeeds() {
  auto call = [](bool partial, uint8_t count, uint8_t continuation, uint8_t partialLength,
                 const std::string& in, bool continuesNone = false) {
    return std::string(1, char((partial ? 1 : 0) | (continuesNone ? 2 : 0))) + char(count) +
           char(continuation) + char(partialLength) + char(in.size() & 0xFF) +
           char(in.size() >> 8) + in;
  };
  const std::string create = std::string(1, '\0') + u32(2) + u32(7);
  const std::string init = std::string(1, '\2') + u32(7) + u32(40);
  const std::string add = std::string(1, '\3') + u32(2) + u32(7) + u32(0) + u32(2);
  const std::string label =
      std::string(1, '\3') + u32(1) + u32(7) + u32(0) + u32(2) + std::string("h\0i\0", 4);
  const std::string sum = std::string(1, '\4') + u32(2) + u32(0) + u32(3) + u32(4);
  const std::string spawn = std::string(1, '\3') + u32(2) + u32(7) + u32(1);
  const std::string remove = std::string(1, '\1') + u32(7);
  put("dispatch", "seed-counter-lifetime",
      call(false, 7, 0, 0, create + init + add + label + sum + spawn + remove));
  put("dispatch", "seed-gauge",
      call(false, 3, 0, 0,
           std::string(1, '\0') + u32(3) + u32(9) + std::string(1, '\3') + u32(3) + u32(9) +
               u32(0) + std::string("\0\0\0\0\0\0\0\x40", 8) + std::string(1, '\1') + u32(9)));
  // A command split over two calls.
  const std::string whole = create + add;
  put("dispatch", "seed-partial-command",
      call(true, 2, 0, 6, whole.substr(0, create.size() + 6)) +
          call(false, 1, uint8_t(add.size() - 6), 0, whole.substr(create.size() + 6)) +
          call(false, 1, 0, 0, remove));
  // A batch that continues no command, refused while a command is pending, then
  // run once the pending one is completed.
  put("dispatch", "seed-refused-while-pending",
      call(false, 1, 0, 0, create) + call(true, 1, 0, 6, add.substr(0, 6)) +
          call(false, 2, 0, 0, add + remove, true) +
          call(false, 1, uint8_t(add.size() - 6), 0, add.substr(6)) +
          call(false, 2, 0, 0, add + remove, true));
  put("dispatch", "seed-failing-commands",
      call(false, 4, 0, 0,
           create + std::string(1, '\3') + u32(2) + u32(7) + u32(4) + u32(3) + "bad" +
               std::string(1, '\3') + u32(2) + u32(7) + u32(6) + remove));
}

// The bytes of a call's arguments for a wire signature (bridge/TypedDispatch.h):
// integers are 1, `real` gives each float (in order), doubles are 0.5, 1.5,
// 2.5 and on, every key is `key`, strings are "a", counted lists are empty,
// optional values present, a value typed by an id that of the first row with a
// value, and bytes that end themselves none.
std::string wireArguments(const char* wire, uint32_t key, const std::function<double()>& real) {
  std::string out;
  double nextDouble = 0.5;
  const std::string_view signature(wire);
  auto scalar = [&](char kind) {
    switch (kind) {
      case 'Z':
      case 'B':
        out += '\1';
        return;
      case 'S':
      case 'C':
        out += std::string("\1\0", 2);
        return;
      case 'I':
        out += u32(1);
        return;
      case 'K':
        out += u32(key);
        return;
      case 'J':
        out += u32(1) + u32(0);
        return;
      case 'F': {
        const float v = static_cast<float>(real());
        out += std::string(reinterpret_cast<const char*>(&v), 4);
        return;
      }
      case 'D': {
        const double v = nextDouble;
        nextDouble += 1;
        out += std::string(reinterpret_cast<const char*>(&v), 8);
        return;
      }
      case 'T':
        out += u32(1) + std::string("a\0", 2);
        return;
    }
  };
  // One kind at `at`, written when `emit`; returns the position after it.
  std::function<std::size_t(std::size_t, bool)> writeKind = [&](std::size_t at, bool emit) {
    const char c = signature[at++];
    switch (c) {
      case '[': {
        std::size_t n = 0;
        while (signature[at] >= '0' && signature[at] <= '9') n = 10 * n + (signature[at++] - '0');
        for (std::size_t i = 0; emit && i < n; ++i) scalar(signature[at]);
        return at + 1;
      }
      case '*':
        if (emit) out += u32(0);
        return writeKind(at, false);
      case '?':
        // Present, so that the value's own reads are seeded too.
        if (emit) out += '\1';
        return writeKind(at, emit);
      case '{':
        while (signature[at] != '}') at = writeKind(at, emit);
        return at + 1;
      case '@':
        return at;
      case '<': {
        // The id of the first row that carries a value (else of the first row), then its value.
        const std::size_t end = signature.find('>', at);
        std::size_t row = signature.find('|', signature.find('|', at) + 1);
        std::size_t chosen = row;
        for (std::size_t r = row; r < end; r = signature.find('|', r + 1)) {
          const std::size_t colon = signature.find(':', r);
          if (signature[colon + 1] != '|' && signature[colon + 1] != '>') {
            chosen = r;
            break;
          }
        }
        const std::size_t equals = signature.find('=', chosen);
        const std::size_t colon = signature.find(':', chosen);
        if (emit) {
          out += u32(static_cast<uint32_t>(
              std::stoll(std::string(signature.substr(equals + 1, colon - equals - 1)))));
        }
        for (std::size_t k = colon + 1; signature[k] != '|' && signature[k] != '>';) {
          k = writeKind(k, emit);
        }
        return end + 1;
      }
      default:
        if (emit) scalar(c);
        return at;
    }
  };
  for (std::size_t at = 1; at < signature.size() && signature[at] != ')';) at = writeKind(at, true);
  return out;
}

struct NoJava : INativeImpl {
  int32_t classKeyOf(INativeHeader*) override { return -1; }
};

// Dispatch inputs over the scene classes, in the format of the dispatch
// target, with class key i + 1 for the i-th of registeredSceneClassNames. For
// each class: an object is made, initialised when the class has a typed init
// handler, given every typed method and static method of the class once
// (arguments from the method's wire signature, every key the object's own),
// and deleted; each command in a call of its own, so that a failing one stops
// nothing else. The methods of a class that cannot be made (an abstract one)
// go to an object of the first class that derives from it.
void sceneDispatchSeeds() {
  scenebind::registerNativeClasses();
  const auto names = scenebind::registeredSceneClassNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    NativeManager::registerClassKey(static_cast<uint32_t>(i + 1), names[i]);
  }
  auto call = [](const std::string& in) {
    return std::string(1, '\0') + '\1' + '\0' + '\0' + char(in.size() & 0xFF) +
           char(in.size() >> 8) + in;
  };
  auto java = std::make_shared<NoJava>();
  auto run = [&](const std::string& in) {
    std::vector<unsigned char> out(4096);
    try {
      NativeManager::dispatch(java, reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                              out.data(), out.size(), 1, false, 0, 0);
      return std::string();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  };
  const uint32_t probe = 90000;
  auto create = [](uint32_t classKey, uint32_t key) {
    return std::string(1, '\0') + u32(classKey) + u32(key);
  };
  auto remove = [](uint32_t key) { return std::string(1, '\1') + u32(key); };
  auto half = [] { return 0.5; };
  // A call of a method index beyond the table reaches the object's own header
  // (and fails there) only when the object was made and derives from the
  // class of the call.
  auto reaches = [&](uint32_t classKey, uint32_t declaringKey) {
    run(create(classKey, probe));
    const std::string error =
        run(std::string(1, '\3') + u32(declaringKey) + u32(probe) + u32(0xFFFFFFF0u));
    run(remove(probe));
    return error.find("is outside the") != std::string::npos;
  };
  std::vector<bool> concrete(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const uint32_t classKey = static_cast<uint32_t>(i + 1);
    concrete[i] = reaches(classKey, classKey);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    INativeHeader* header = headerForName(names[i]);
    const uint32_t classKey = static_cast<uint32_t>(i + 1);
    // The class whose object takes the calls.
    uint32_t hostKey = concrete[i] ? classKey : 0;
    for (std::size_t j = 0; hostKey == 0 && j < names.size(); ++j) {
      if (concrete[j] && reaches(static_cast<uint32_t>(j + 1), classKey)) {
        hostKey = static_cast<uint32_t>(j + 1);
      }
    }
    // Without a host, the static methods alone.
    const uint32_t key = 1000 + static_cast<uint32_t>(i);
    std::string name(names[i]);
    name = name.substr(name.rfind('.') + 1);
    std::vector<std::string> calls;
    if (hostKey != 0 && hostKey == classKey && header->initWire() != nullptr) {
      calls.push_back(std::string(1, '\2') + u32(key) +
                      wireArguments(header->initWire(), key, half));
    }
    const std::vector<const char*> wires = header->methodWires(false);
    for (std::size_t m = 0; hostKey != 0 && m < wires.size(); ++m) {
      if (wires[m] == nullptr) continue;
      calls.push_back(std::string(1, '\3') + u32(classKey) + u32(key) +
                      u32(static_cast<uint32_t>(m)) + wireArguments(wires[m], key, half));
    }
    const std::vector<const char*> statics = header->methodWires(true);
    for (std::size_t m = 0; m < statics.size(); ++m) {
      if (statics[m] == nullptr) continue;
      calls.push_back(std::string(1, '\4') + u32(classKey) + u32(static_cast<uint32_t>(m)) +
                      wireArguments(statics[m], key, half));
    }
    // At most 60 commands an input (the target runs 64 calls of an input).
    for (std::size_t first = 0, part = 0; first == 0 || first < calls.size(); first += 60, ++part) {
      std::string input = hostKey != 0 ? call(create(hostKey, key)) : std::string();
      for (std::size_t c = first; c < calls.size() && c < first + 60; ++c) input += call(calls[c]);
      if (hostKey != 0) input += call(remove(key));
      if (input.empty()) break;
      put("scene_dispatch", "seed-" + name + (part == 0 ? "" : "-" + std::to_string(part)), input);
      if (calls.empty()) break;
    }
  }

  // Reproducers. A label anchored to itself, and two labels anchored to each
  // other: each would notify the other without end.
  auto classKeyOf = [&](std::string_view shortName) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string_view n(names[i]);
      if (n.substr(n.rfind('.') + 1) == shortName) return static_cast<uint32_t>(i + 1);
    }
    std::fprintf(stderr, "no scene class %.*s\n", int(shortName.size()), shortName.data());
    std::exit(1);
  };
  // The index of a method in the table of its class.
  auto methodIndex = [&](uint32_t classKey, std::string_view method) {
    const std::vector<std::string_view> methods =
        headerForName(names[classKey - 1])->methodNames(false);
    for (std::size_t m = 0; m < methods.size(); ++m) {
      if (methods[m] == method) return static_cast<uint32_t>(m);
    }
    std::fprintf(stderr, "no method %.*s\n", int(method.size()), method.data());
    std::exit(1);
  };
  auto methodCall = [&](std::string_view shortName, std::string_view method, uint32_t key,
                        uint32_t keyArgument, const std::function<double()>& real) {
    const uint32_t classKey = classKeyOf(shortName);
    const uint32_t m = methodIndex(classKey, method);
    return call(std::string(1, '\3') + u32(classKey) + u32(key) + u32(m) +
                wireArguments(headerForName(names[classKey - 1])->methodWires(false)[m],
                              keyArgument, real));
  };
  const uint32_t label = classKeyOf("StringRenderer");
  put("scene_dispatch", "repro-label-anchored-to-itself",
      call(create(label, 500)) + methodCall("StringRenderer", "setAnchor", 500, 500, half) +
          call(remove(500)));
  put("scene_dispatch", "repro-labels-anchored-to-each-other",
      call(create(label, 500)) + call(create(label, 501)) +
          methodCall("StringRenderer", "setAnchor", 501, 500, half) +
          methodCall("StringRenderer", "setAnchor", 500, 501, half) + call(remove(500)) +
          call(remove(501)));
  // A model scene given itself as a renderable, and two model scenes given each other: each
  // scene would hear its own changes without end.
  auto listCall = [&](std::string_view shortName, std::string_view method, uint32_t key,
                      const std::vector<uint32_t>& list) {
    const uint32_t classKey = classKeyOf(shortName);
    std::string keys = u32(static_cast<uint32_t>(list.size()));
    for (uint32_t k : list) keys += u32(k);
    return call(std::string(1, '\3') + u32(classKey) + u32(key) +
                u32(methodIndex(classKey, method)) + keys);
  };
  const uint32_t modelScene = classKeyOf("ModelScene");
  put("scene_dispatch", "repro-model-scene-showing-itself",
      call(create(modelScene, 700)) + listCall("ModelScene", "addRenderables", 700, {700}) +
          call(remove(700)));
  put("scene_dispatch", "repro-model-scenes-showing-each-other",
      call(create(modelScene, 700)) + call(create(modelScene, 701)) +
          listCall("ModelScene", "addRenderables", 701, {700}) +
          listCall("ModelScene", "addRenderables", 700, {701}) + call(remove(700)) +
          call(remove(701)));
  // Links that would close a ring of panels and layouts: a panel in its own box or overlay
  // layout, two panels in each other's layouts, a layout holding the panel before it becomes the
  // panel's layout. Each is refused; the panel then answers isEnabled and passes a change on.
  auto bytes = [](const auto& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  };
  auto command = [&](std::string_view shortName, std::string_view method, uint32_t key,
                     const std::string& arguments) {
    const uint32_t classKey = classKeyOf(shortName);
    return std::string(1, '\3') + u32(classKey) + u32(key) + u32(methodIndex(classKey, method)) +
           arguments;
  };
  // Commands in calls of at most 255 commands (the count is one byte): a refused command ends
  // its call, the next call runs.
  auto calls = [](const std::vector<std::string>& commands) {
    std::string input, batch;
    unsigned count = 0;
    auto flush = [&] {
      if (count == 0) return;
      input += std::string(1, '\0') + char(count) + '\0' + '\0' + char(batch.size() & 0xFF) +
               char(batch.size() >> 8) + batch;
      batch.clear();
      count = 0;
    };
    for (const std::string& c : commands) {
      if (count == 255 || batch.size() + c.size() > 60000) flush();
      batch += c;
      ++count;
    }
    flush();
    return input;
  };
  const uint32_t panelClass = classKeyOf("RenderPanel"), boxClass = classKeyOf("BoxLayout"),
                 overlayClass = classKeyOf("OverlayLayout"),
                 backgroundClass = classKeyOf("ClearableBackground");
  auto boxAdd = [&](uint32_t layout, uint32_t component) {
    return call(command("BoxLayout", "add", layout, u32(component) + u32(1) + u32(0)));
  };
  auto overlayAdd = [&](uint32_t layout, uint32_t component) {
    return command("OverlayLayout", "add", layout,
                   u32(component) + u32(0) + bytes(1.0f) + bytes(1.0f));
  };
  auto setLayout = [&](uint32_t panel, uint32_t layout) {
    return call(command("RenderPanel", "setLayout", panel, u32(layout)));
  };
  // Panel 800 with box layout 801 holding background 802; overlay layout 803.
  const std::string panelWithBox = call(create(panelClass, 800)) + call(create(boxClass, 801)) +
                                   call(create(backgroundClass, 802)) + setLayout(800, 801) +
                                   boxAdd(801, 802) + call(create(overlayClass, 803));
  const std::string askAndChange =
      call(command("RenderPanel", "isEnabled", 800, "")) +
      call(command("ARenderComponent", "setEnabled", 802, std::string(1, '\0'))) +
      call(command("RenderPanel", "isEnabled", 800, "")) +
      call(command("RenderPanel", "update", 800, ""));
  const std::string dropPanels = call(remove(800)) + call(remove(801)) + call(remove(802)) +
                                 call(remove(803)) + call(remove(804)) + call(remove(805));
  put("scene_dispatch", "repro-panel-in-its-own-box-layout",
      panelWithBox + boxAdd(801, 800) + askAndChange + dropPanels);
  put("scene_dispatch", "repro-panel-in-its-own-overlay-layout",
      panelWithBox + setLayout(800, 803) + call(overlayAdd(803, 802)) + call(overlayAdd(803, 800)) +
          askAndChange + dropPanels);
  put("scene_dispatch", "repro-panels-in-each-others-layouts",
      panelWithBox + call(create(panelClass, 804)) + setLayout(804, 803) + boxAdd(801, 804) +
          call(overlayAdd(803, 800)) + askAndChange + dropPanels);
  put("scene_dispatch", "repro-layout-holding-its-panel-before-it-is-the-panels",
      panelWithBox + call(overlayAdd(803, 800)) + setLayout(800, 803) + askAndChange + dropPanels);

  // Chains of links past the depth the library allows: the link past the limit is refused, and a
  // change at the bottom, bounds, visibility and the deletes of the chain then walk it. Model
  // scenes each showing the next, grown at the bottom (from the outside in, where each ring check
  // walked the chain above) and grown at the top, 3,000 deep, as deep as overflowed the replay's
  // own stack in the sanitizer builds; labels with text anchored in a chain; cameras each
  // following the next (the last one linked first); panels each in the layout of the one before;
  // model scenes and labels alternating.
  const uint32_t boundsClass = classKeyOf("BoundsCalculator"),
                 fontClass = classKeyOf("TextRenderer"), cameraClass = classKeyOf("OrthoCamera");
  auto showScene = [&](uint32_t scene, uint32_t shown) {
    return command("ModelScene", "addRenderables", scene, u32(1) + u32(shown));
  };
  auto anchor = [&](uint32_t label, uint32_t object) {
    return command("StringRenderer", "setAnchor", label,
                   bytes(0.5) + bytes(0.5) + bytes(0.5) + u32(object));
  };
  auto textLabel = [&](uint32_t key, uint32_t font) {
    return std::vector<std::string>{create(label, key),
                                    command("StringRenderer", "setTextRenderer", key, u32(font)),
                                    command("StringRenderer", "setText", key,
                                            u32(4) + bytes(u"deep"[0]) + bytes(u"deep"[1]) +
                                                bytes(u"deep"[2]) + bytes(u"deep"[3]))};
  };
  // The keys deleted from the bottom up: the chain holds what lies below its top, so the
  // top's delete frees the whole chain.
  auto deletes = [&](uint32_t top, uint32_t bottom) {
    std::vector<std::string> d;
    for (uint32_t key = bottom + 1; key-- > top;) d.push_back(remove(key));
    return d;
  };
  // A change of the bottom, the top's bounds and visibility, then the deletes.
  auto walks = [&](uint32_t top, uint32_t bottom) {
    std::string input = call(command("Object3D", "setVisible", bottom, std::string(1, '\0'))) +
                        call(command("Object3D", "setVisible", bottom, std::string(1, '\1'))) +
                        call(create(boundsClass, 999)) +
                        call(command("BoundsCalculator", "addObjects", 999, u32(1) + u32(top))) +
                        call(command("Object3D", "isVisible", top, ""));
    return input + calls(deletes(top, bottom)) + call(remove(999));
  };
  {
    std::vector<std::string> chain = {create(modelScene, 2000)};
    for (uint32_t k = 2001; k <= 2080; ++k) {
      chain.push_back(create(modelScene, k));
      chain.push_back(showScene(k - 1, k));
    }
    put("scene_dispatch", "repro-model-scenes-nested-past-the-depth-limit",
        calls(chain) + walks(2000, 2080));
  }
  {
    // Scene k shows scene k - 1; the target's own deletes at the end go from the bottom up.
    std::vector<std::string> chain = {create(modelScene, 20000)};
    for (uint32_t k = 20001; k <= 23000; ++k) {
      chain.push_back(create(modelScene, k));
      chain.push_back(showScene(k, k - 1));
    }
    chain.push_back(command("Object3D", "setVisible", 20000, std::string(1, '\0')));
    chain.push_back(create(boundsClass, 999));
    chain.push_back(command("BoundsCalculator", "addObjects", 999, u32(1) + u32(23000)));
    put("scene_dispatch", "repro-model-scenes-nested-3000-deep-from-the-inside-out", calls(chain));
  }
  {
    std::vector<std::string> chain = {create(fontClass, 2999)};
    for (uint32_t k = 3000; k <= 3280; ++k) {
      for (std::string& c : textLabel(k, 2999)) chain.push_back(std::move(c));
      if (k > 3000) chain.push_back(anchor(k - 1, k));
    }
    put("scene_dispatch", "repro-labels-anchored-past-the-depth-limit",
        calls(chain) + walks(3000, 3280) + call(remove(2999)));
  }
  {
    std::vector<std::string> chain;
    for (uint32_t k = 4000; k <= 4280; ++k) chain.push_back(create(cameraClass, k));
    // Camera k follows camera k + 1: the first follower is linked last.
    for (uint32_t k = 4279; k >= 4000; --k) {
      chain.push_back(command("Camera", "setLinkedCamera", k, u32(k + 1)));
    }
    chain.push_back(
        command("Camera", "setFramePoint0", 4280, bytes(1.0) + bytes(2.0) + bytes(3.0)));
    put("scene_dispatch", "repro-cameras-linked-past-the-depth-limit",
        calls(chain) + calls(deletes(4000, 4280)));
  }
  {
    // Panel k holds panel k + 1 in its overlay layout (key k + 1000).
    std::vector<std::string> chain;
    for (uint32_t k = 5000; k <= 5140; ++k) {
      chain.push_back(create(panelClass, k));
      chain.push_back(create(overlayClass, k + 1000));
      chain.push_back(command("RenderPanel", "setLayout", k, u32(k + 1000)));
      if (k > 5000) chain.push_back(overlayAdd(k + 999, k));
    }
    chain.push_back(command("RenderPanel", "setEnabled", 5140, std::string(1, '\0')));
    chain.push_back(command("RenderPanel", "isEnabled", 5000, ""));
    chain.push_back(command("RenderPanel", "update", 5000, ""));
    put("scene_dispatch", "repro-panels-nested-past-the-depth-limit",
        calls(chain) + calls(deletes(6000, 6140)) + calls(deletes(5000, 5140)));
  }
  {
    // Scene k shows label k + 1, which is anchored to scene k + 2, built from the bottom up.
    constexpr uint32_t kTop = 10000, kLast = 10601;
    std::vector<std::string> chain = {create(modelScene, kLast)};
    for (uint32_t k = kLast - 1; k >= kTop; k -= 2) {
      chain.push_back(create(label, k));
      chain.push_back(anchor(k, k + 1));
      chain.push_back(create(modelScene, k - 1));
      chain.push_back(showScene(k - 1, k));
      if (k == kTop + 1) break;
    }
    put("scene_dispatch", "repro-model-scenes-and-labels-alternating-past-the-depth-limit",
        calls(chain) + walks(kTop, kLast));
  }

  // Colour components that are not numbers, infinite, huge or above 1.
  std::string colours = call(create(classKeyOf("GenericActor"), 600));
  const std::vector<double> bad = {std::nan(""), std::numeric_limits<double>::infinity(),  1e30,
                                   1.5,          -std::numeric_limits<double>::infinity(), -1e30};
  for (const char* method : {"addPoint", "addLine", "addTriangle", "addQuad"}) {
    for (std::size_t first = 0; first < bad.size(); ++first) {
      std::size_t next = first;
      colours +=
          methodCall("GenericActor", method, 600, 0, [&] { return bad[next++ % bad.size()]; });
    }
  }
  put("scene_dispatch", "repro-generic-actor-colour-out-of-range", colours + call(remove(600)));
}

}  // namespace

void geometryStreamSeeds() {
  for (const auto& [name, bytes] : geomstream::fuzzSeeds()) put("geometry_stream", name, bytes);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  registerPersistentClasses();
  registerTrimmedCurveCreators();
  objectFileSeeds();
  documentSeeds();
  byteStreamSeeds();
  dispatchSeeds();
  sceneDispatchSeeds();
  geometryStreamSeeds();
  return 0;
}
