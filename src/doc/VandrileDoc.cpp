#include "doc/VandrileDoc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/text/Log.h"
#include "core/text/Message.h"
#include "grid/grid_Grid.h"
#include "grid/grid_GridShiftZ.h"
#include "nmt/TopCursors.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_FileError.h"
#include "objdb/db_Progress.h"
#include "objdb/db_TextStream.h"
#include "params/TetradConstants.h"
#include "params/ToughConstants.h"
#include "resmodel/ResModel.h"
#include "valuebase/Value.h"

namespace {

// The keys under which a cell's set keeps its own material layer and a
// material its name, by simulator type; null for a plain document.
struct MaterialKeys {
  const char* material = nullptr;
  const char* name = nullptr;
};

MaterialKeys materialKeys(int simulatorType) {
  if (simulatorType == 1) return {ToughConstants::KEY_Material, ToughConstants::KEY_MATNAME};
  if (simulatorType == 2) return {TetradConstants::KEY_Material, TetradConstants::KEY_MatName};
  return {};
}

// The set held under key in the set's own entries; null when it holds none.
AttributeSet* ownSubSet(AttributeSet* set, const char* key) {
  if (set == nullptr || !set->isDefined(key)) return nullptr;
  return paramstore::get<paramstore::Kind::Set>(set, key);
}

// The set held under key in the set or up its parent chain; null for none.
AttributeSet* chainSubSet(AttributeSet* set, const char* key) {
  if (set == nullptr) return nullptr;
  return paramstore::get<paramstore::Kind::Set>(set, key);
}

// The model's box in its exact form; invalid without a model or extent.
bool modelBox(const ResModel* model, nmt::Model::Box& box) {
  if (model == nullptr || model->topModel() == nullptr) return false;
  model->getBounds(box, true);
  return box.isValid();
}

// Whether the counts make a grid whose cell count fits an int.
bool countsFit(int nx, int ny, int nz) {
  if (nx < 1 || ny < 1 || nz < 1) return false;
  return static_cast<int64_t>(nx) * ny * nz <= INT_MAX;
}

}  // namespace

VandrileDoc::VandrileDoc() = default;

VandrileDoc::~VandrileDoc() {
  finishRead(true);
  deleteGrid();
  materials_.deleteAll();
  values_.deleteAll();
  materialCounter_ = 0;
  model_ = nullptr;
}

void VandrileDoc::init() {
  clear();
  auto* model = new ResModel();
  model->init();
  model_ = model;
  createMaterial();
}

namespace {

// The model owns its regions' sets and its global set, each once (regions
// may share a set). None is a material or a set a cell owns: a read settles
// that (settleReadOwners).
void deleteModelSets(ResModel& model) {
  std::unordered_set<AttributeSet*> owned;
  if (nmt::TopModel* top = model.topModel()) {
    for (auto regions = nmt::overRegions(*top); regions.more(); regions.next()) {
      nmt::TopRegion* region = regions.item();
      auto* set = dynamic_cast<AttributeSet*>(region->parameters);
      if (set == nullptr) continue;
      region->parameters = nullptr;
      owned.insert(set);
    }
  }
  if (AttributeSet* globals = model.getAttributes()) {
    model.setAttributes(nullptr);
    owned.insert(globals);
  }
  for (AttributeSet* set : owned) delete set;
}

}  // namespace

void deleteModelWithSets(ResModel* model) {
  if (model == nullptr) return;
  deleteModelSets(*model);
  delete model;
}

void VandrileDoc::removeLegacyCxxData() {
  if (model_ != nullptr) deleteModelSets(*model_);
  ResModel* model = model_;
  clear();
  model_ = model;
}

ResModel* VandrileDoc::takeReadRoot(db_Persistent* root) {
  auto* model = dynamic_cast<ResModel*>(root);
  if (model == nullptr) {
    if (root != nullptr) {
      if (root->isShared())
        root->releaseShare();
      else
        delete root;
    }
    return nullptr;
  }
  // Before anything can free a set: the model alone owns what its sets hold.
  try {
    settleModelRead(*model);
  } catch (...) {
    deleteModelWithSets(model);
    throw;
  }
  return model;
}

void VandrileDoc::settleModelRead(ResModel& model) {
  std::unordered_set<const db_Persistent*> own;
  std::vector<AttributeSet*> pending;
  const auto ownSet = [&](AttributeSet* set) {
    if (set != nullptr && own.insert(set).second) pending.push_back(set);
  };
  if (nmt::TopModel* top = model.topModel()) {
    for (auto regions = nmt::overRegions(*top); regions.more(); regions.next())
      ownSet(dynamic_cast<AttributeSet*>(regions.item()->parameters));
  }
  ownSet(model.getAttributes());
  // A read attribute owns nothing, so everything a set names (but what an
  // earlier step gave an owner) is the read's alone; own keeps each once.
  std::vector<db_Persistent*> kept;
  const auto keep = [&](db_Persistent* object, AttributeSet* set) {
    if (object == nullptr || !own.insert(object).second) return;
    kept.push_back(object);
    if (set != nullptr) pending.push_back(set);
  };
  const char* setKey = Attr<AttributeSet*>::key();
  const char* valueKey = Attr<Value*>::key();
  while (!pending.empty()) {
    AttributeSet* holder = pending.back();
    pending.pop_back();
    AttributeSet* parent = holder->getParent();
    keep(parent, parent);
    holder->buffer().forEach([&](const util_String&, Attribute* attribute) {
      if (attribute == nullptr) return;
      if (attribute->className() == setKey) {
        const auto* held = static_cast<const Attr<AttributeSet*>*>(attribute);
        if (!held->owns()) keep(held->value(), held->value());
      } else if (attribute->className() == valueKey) {
        const auto* held = static_cast<const Attr<Value*>*>(attribute);
        if (!held->owns()) keep(held->value(), nullptr);
      }
    });
  }
  std::vector<std::unique_ptr<db_Persistent>> owned;
  owned.reserve(kept.size());
  for (db_Persistent* object : kept) owned.emplace_back(object);
  model.keepRead(std::move(owned));
}

int VandrileDoc::createGridXYZ(int nx, int ny, int nz, double rx, double ry, double rz,
                               int gridType) {
  nmt::Model::Box box;
  if (!modelBox(model_, box) || !countsFit(nx, ny, nz)) return 1;
  for (double ratio : {rx, ry, rz}) {
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return 1;
  }
  replaceGrid(new grid_GridXYZ(nx, ny, nz, box.minX, box.minY, box.minZ, box.maxX, box.maxY,
                               box.maxZ, rx, ry, rz, gridType));
  return afterGridCreated();
}

int VandrileDoc::createUniformGridXYZ(int nx, int ny, int nz) {
  return createGridXYZ(nx, ny, nz, 1.0, 1.0, 1.0, 0);
}

int VandrileDoc::createGridXYZFromWidths(const double* dx, int nx, const double* dy, int ny,
                                         const double* dz, int nz) {
  nmt::Model::Box box;
  if (!modelBox(model_, box) || !countsFit(nx, ny, nz)) return 1;
  if (dx == nullptr || dy == nullptr || dz == nullptr) return 1;
  if (!grid_GridRect::axisFits(box.minX, dx, nx) || !grid_GridRect::axisFits(box.minY, dy, ny) ||
      !grid_GridRect::axisFits(box.minZ, dz, nz))
    return 1;
  replaceGrid(new grid_GridXYZ(box.minX, box.minY, box.minZ, dx, nx, dy, ny, dz, nz));
  return afterGridCreated();
}

int VandrileDoc::createGridShiftZ(const double* dx, int nx, const double* dy, int ny,
                                  const double* dz, int nz, const double* base, int gridType) {
  nmt::Model::Box box;
  if (!modelBox(model_, box) || !countsFit(nx, ny, nz)) return 1;
  if (dx == nullptr || dy == nullptr || dz == nullptr || base == nullptr) return 1;
  if (!grid_GridRect::axisFits(box.minX, dx, nx) || !grid_GridRect::axisFits(box.minY, dy, ny) ||
      !grid_GridShiftZ::columnsFit(nx, ny, nz, base, dz))
    return 1;
  replaceGrid(new grid_GridShiftZ(nx, ny, nz, box.minX, box.minY, base, dx, dy, dz, gridType));
  return afterGridCreated();
}

int VandrileDoc::afterGridCreated() {
  assignMaterialsToAllCells();
  return 0;
}

bool VandrileDoc::canAddComponentBC(int /*kind*/) {
  return true;
}

// The record: the tag (the version), an extra int in versions 1006 and
// 1007, the material count and a reference per material, the model
// reference, the grid reference in versions up to 1006, the material
// counter. Nothing of the document changes until the whole record is read.
int VandrileDoc::read(db_ObjectStream& stream) {
  finishRead(true);
  int32_t version = 0;
  stream.readInt(version);
  if (version < kFirstVersion || version > kCurrentVersion)
    stream.damaged("a document of unknown version " + std::to_string(version));
  if (version >= 1006) {
    int32_t extra = 0;
    stream.readInt(extra);
  }
  logFormat(LogSeverity::info, "File Version: %d", version);

  int32_t count = 0;
  stream.readInt(count);
  stream.checkCount(count);
  MaterialList materials;
  // Until they are installed the stream holds the materials: a read that
  // fails releases them there.
  struct Forget {
    MaterialList& list;
    ~Forget() { list.forget(); }
  } forget{materials};
  std::unordered_set<const AttributeSet*> seen;
  for (int32_t i = 0; i < count; ++i) {
    AttributeSet* material = nullptr;
    stream.readRefAs(material);
    if (material == nullptr) stream.damaged("a document with a null material");
    if (!seen.insert(material).second) stream.damaged("a document that lists a material twice");
    materials.append(material);
  }

  ResModel* model = nullptr;
  stream.readRefAs(model);
  grid_GridRect* grid = grid_;
  const bool gridInRecord = version <= 1006;
  if (gridInRecord) {
    logMessage(LogSeverity::info, "Loading Native Grid");
    grid = nullptr;
    stream.readRefAs(grid);
    if (grid == nullptr) logMessage(LogSeverity::warning, "Grid is null.");
  }
  int32_t counter = 0;
  stream.readInt(counter);
  if (stream.failed()) stream.damaged("a document record that ends early");
  logFormat(LogSeverity::info, "ReadModel: %d", 0);

  // Install the new state; keep the replaced one until the read ends.
  replaced_.pending = true;
  replaced_.materials = std::move(materials_);
  replaced_.gridReplaced = gridInRecord;
  replaced_.grid = gridInRecord ? grid_ : nullptr;
  replaced_.model = model_;
  replaced_.materialCounter = materialCounter_;
  replaced_.version = version_;
  replaced_.values = std::move(values_);
  materials_ = std::move(materials);
  version_ = version;
  model_ = model;
  grid_ = grid;
  materialCounter_ = counter;
  return 0;
}

int VandrileDoc::write(db_ObjectStream& stream, int extra) {
  stream.writeInt(kCurrentVersion);
  stream.writeInt(extra);
  stream.writeInt(static_cast<int32_t>(materials_.count()));
  for (uint64_t i = 0; i < materials_.count(); ++i) stream.writeRef(materials_.at(i));
  stream.writeRef(model_);
  stream.writeInt(materialCounter_);
  return 0;
}

void VandrileDoc::finishRead(bool success) {
  if (!replaced_.pending) return;
  Replaced replaced = std::move(replaced_);
  replaced_ = Replaced();
  if (success) {
    settleReadOwners(replaced.gridReplaced);
    // replaced deletes the replaced materials and values as it goes, unless
    // the kept grid may still reach them.
    if (replaced.gridReplaced && replaced.grid != nullptr) {
      // The replaced grid goes with the sets its cells own, before the
      // replaced materials its cells may hold.
      std::swap(grid_, replaced.grid);
      deleteGrid();
      grid_ = replaced.grid;
    } else if (!replaced.gridReplaced && grid_ != nullptr &&
               (replaced.materials.count() > 0 || !replaced.values.empty())) {
      try {
        retired_.push_back({std::move(replaced.materials), std::move(replaced.values)});
      } catch (const std::bad_alloc&) {
        // Left to the process rather than freed under the kept cells.
        replaced.materials.forget();
        replaced.values.assign({});
      }
    }
    return;
  }
  // The stream has released what the read installed: put the old state back.
  materials_.forget();
  materials_ = std::move(replaced.materials);
  values_ = std::move(replaced.values);
  if (replaced.gridReplaced) grid_ = replaced.grid;
  model_ = replaced.model;
  materialCounter_ = replaced.materialCounter;
  version_ = replaced.version;
}

AttributeSet* VandrileDoc::createMaterial() {
  return nullptr;
}

int VandrileDoc::loadFromPath(const char* path) {
  if (path == nullptr) return 1;
  try {
    db_TextStream stream(path, db_ObjectStream::Read);
    return loadFromStream(stream);
  } catch (const db_FileError& error) {
    WarningMessage(error.what()).report();
  }
  return 1;
}

int VandrileDoc::loadFromStream(db_ObjectStream& stream) {
  try {
    stream.setProgressListener(progress_);
    try {
      read(stream);
      // Reads the bodies still pending and runs the after-read calls.
      stream.close();
    } catch (...) {
      // The stream releases everything it made (the objects read installed
      // included) when it closes or goes; then the old state comes back.
      stream.abandon();
      finishRead(false);
      throw;
    }
    finishRead(true);
    return 0;
  } catch (const db_Stopped&) {
    // Whoever stopped it knows.
  } catch (const db_FileError& error) {
    WarningMessage(error.what()).report();
  } catch (const std::bad_alloc&) {
    WarningMessage(("\"" + stream.path() + "\": not enough memory to read the document").c_str())
        .report();
  }
  return 1;
}

int VandrileDoc::saveToPath(const char* path, int extra) {
  if (path == nullptr) return 1;
  try {
    db_TextStream stream(path, db_ObjectStream::Write);
    return saveToStream(stream, extra);
  } catch (const db_FileError& error) {
    WarningMessage(error.what()).report();
  }
  return 1;
}

int VandrileDoc::saveToStream(db_ObjectStream& stream, int extra) {
  try {
    stream.setProgressListener(progress_);
    int result = 0;
    try {
      result = write(stream, extra);
    } catch (...) {
      // A writer left part-way gets no trailer: no reader takes the part.
      stream.abandon();
      throw;
    }
    stream.close();
    return result;
  } catch (const db_Stopped&) {
  } catch (const db_FileError& error) {
    WarningMessage(error.what()).report();
  }
  return 1;
}

void VandrileDoc::assignMaterialsInPlane(int axis, int index) {
  if (grid_ == nullptr || axis < 0 || axis > 2) return;
  const int n[3] = {grid_->getNumGridlines(0) - 1, grid_->getNumGridlines(1) - 1,
                    grid_->getNumGridlines(2) - 1};
  if (index < 0 || index >= n[axis]) return;
  // The other two axes in order, the later one inside.
  const int outer = axis == 0 ? 1 : 0;
  const int inner = axis == 2 ? 1 : 2;
  for (int a = 0; a < n[outer]; ++a) {
    for (int b = 0; b < n[inner]; ++b) {
      int at[3] = {0, 0, 0};
      at[axis] = index;
      at[outer] = a;
      at[inner] = b;
      assignMaterial(grid_->getCellByIndex(at[0], at[1], at[2]));
    }
  }
}

void VandrileDoc::assignMaterialsToAllCells() {
  if (grid_ == nullptr) return;
  const int count = grid_->getNumCells();
  for (int id = 1; id <= count; ++id) assignMaterial(grid_->getCellById(id));
}

void VandrileDoc::assignMaterial(grid_Cell* cell) {
  if (grid_ == nullptr || cell == nullptr) return;
  const double x = cell->getX1();
  const double y = cell->getX2();
  const double z = cell->getX3();
  AttributeSet* region = regionSetAt(x, y, z);
  if (region == nullptr) {
    // A centre on a face between regions: try just beside it.
    const double f = std::pow(cell->getVolume(), 0.333) / 10;
    region = regionSetAt(x + f, y, z);
    if (region == nullptr) region = regionSetAt(x, y + f, z);
    if (region == nullptr) region = regionSetAt(x, y, z + f);
  }
  const MaterialKeys keys = materialKeys(simulatorType());
  AttributeSet* set = cell->getAttributes();
  if (set == nullptr) {
    // The cell owns the set, and the set its material layer.
    auto made = std::make_unique<AttributeSet>(region);
    if (keys.material != nullptr)
      paramstore::give<paramstore::Kind::Set>(
          made.get(), keys.material,
          std::make_unique<AttributeSet>(chainSubSet(region, keys.material)));
    cell->adoptAttributes(made.release());
    return;
  }
  set->setParent(region);
  if (keys.material == nullptr) return;
  AttributeSet* layer = ownSubSet(set, keys.material);
  if (layer == nullptr) return;
  // A material chosen for the cell itself stays.
  AttributeSet* chosen = layer->getParent();
  if (chosen != nullptr && chosen->isDefined(keys.name)) return;
  layer->setParent(chainSubSet(region, keys.material));
}

int VandrileDoc::simulatorType() const {
  return 0;
}

void VandrileDoc::clear() {
  finishRead(true);
  deleteGrid();
  materials_.deleteAll();
  values_.deleteAll();
  materialCounter_ = 0;
  model_ = nullptr;
}

AttributeSet* VandrileDoc::getModelAttributes() const {
  return model_ != nullptr ? model_->getAttributes() : nullptr;
}

void VandrileDoc::replaceGrid(grid_GridRect* grid) {
  deleteGrid();
  grid_ = grid;
}

void VandrileDoc::deleteGrid() {
  grid_GridRect* grid = std::exchange(grid_, nullptr);
  if (grid == nullptr) return;
  // The retired materials and values go after the cells that may name them.
  const std::vector<Retired> retired = std::move(retired_);
  retired_.clear();
  // Each cell with the set it owns (and that set with what it owns).
  delete grid;
}

void VandrileDoc::settleReadOwners(bool gridRead) {
  // The materials are the list's; a region's set or the global set that is
  // also a material (only a damaged file holds one) is replaced by a copy
  // of its own, so that the model and the list never free one set twice.
  ReadOwners owners;
  std::unordered_set<const AttributeSet*>& owned = owners.owned_;
  for (uint64_t i = 0; i < materials_.count(); ++i) {
    owned.insert(materials_.at(i));
    owners.noteValues(materials_.at(i));
  }
  if (model_ != nullptr) {
    if (nmt::TopModel* top = model_->topModel()) {
      for (auto regions = nmt::overRegions(*top); regions.more(); regions.next()) {
        nmt::TopRegion* region = regions.item();
        auto* set = dynamic_cast<AttributeSet*>(region->parameters);
        if (set != nullptr && owned.count(set) != 0) region->parameters = set->cloneAttributes();
      }
      for (auto regions = nmt::overRegions(*top); regions.more(); regions.next()) {
        auto* set = dynamic_cast<AttributeSet*>(regions.item()->parameters);
        owned.insert(set);
        owners.noteValues(set);
      }
    }
    AttributeSet* globals = model_->getAttributes();
    if (globals != nullptr && owned.count(globals) != 0)
      model_->setAttributes(globals->cloneAttributes());
    owned.insert(model_->getAttributes());
    owners.noteValues(model_->getAttributes());
  }
  owned.erase(nullptr);
  // A file says not who owns a cell's set or its material layers (a set
  // read owns nothing). Every set a cell holds that neither the materials
  // nor the model own becomes the cell's own, and its material layers the
  // set's; a set or layer that an earlier cell took is copied for the next
  // one, so that each has one owner and no cell holds what another frees.
  if (gridRead && grid_ != nullptr) {
    const int count = grid_->getNumCells();
    for (int id = 1; id <= count; ++id)
      owners.settle(grid_->getCellById(id), ReadOwners::Mode::kGrid);
  }
  settleCellsBesideGrid(owners);
  values_.assign({owners.values_.begin(), owners.values_.end()});
}

void VandrileDoc::ReadOwners::ownSet(grid_Cell* cell) {
  settle(cell, Mode::kOwn);
}

void VandrileDoc::ReadOwners::dropSet(grid_Cell* cell) {
  settle(cell, Mode::kDrop);
}

void VandrileDoc::ReadOwners::settle(grid_Cell* cell, Mode mode) {
  AttributeSet* set = cell == nullptr ? nullptr : cell->getAttributes();
  if (set == nullptr || cell->ownsAttributes()) return;
  const bool elsewhere = owned_.count(set) != 0;
  // A grid cell may hold a material or a model's set as it was stored.
  if (elsewhere && mode == Mode::kGrid) return;
  if (elsewhere || !taken_.insert(set).second) {
    // The copy holds what the set holds (values noted with the set) and
    // copies what it owns.
    if (mode != Mode::kDrop) cell->adoptAttributes(set->cloneAttributes());
    return;
  }
  cell->adoptAttributes(set);
  noteValues(set);
  takeLayers(set);
}

void VandrileDoc::ReadOwners::takeLayers(AttributeSet* set) {
  // A layer taken is settled as a cell's set is: its own layers become its
  // own in turn (a cell's set stored as another cell's layer has one).
  std::vector<AttributeSet*> pending{set};
  while (!pending.empty()) {
    AttributeSet* holder = pending.back();
    pending.pop_back();
    for (const char* key : {ToughConstants::KEY_Material, TetradConstants::KEY_Material}) {
      AttributeSet* layer = ownSubSet(holder, key);
      if (layer == nullptr || owned_.count(layer) != 0) continue;
      const auto* entry = dynamic_cast<const Attr<AttributeSet*>*>(holder->buffer().find(key));
      if (entry == nullptr || entry->owns()) continue;
      if (taken_.insert(layer).second) {
        paramstore::give<paramstore::Kind::Set>(holder, key, std::unique_ptr<AttributeSet>(layer));
        noteValues(layer);
        pending.push_back(layer);
      } else {
        paramstore::give<paramstore::Kind::Set>(
            holder, key, std::unique_ptr<AttributeSet>(layer->cloneAttributes()));
      }
    }
  }
}

void VandrileDoc::ReadOwners::noteValues(const AttributeSet* set) {
  if (set == nullptr) return;
  const char* valueKey = Attr<Value*>::key();
  set->buffer().forEach([&](const util_String&, Attribute* attribute) {
    if (attribute == nullptr || attribute->className() != valueKey) return;
    const auto* held = static_cast<const Attr<Value*>*>(attribute);
    if (!held->owns() && held->value() != nullptr) values_.insert(held->value());
  });
}

VandrileDoc::ReadValues& VandrileDoc::ReadValues::operator=(ReadValues&& other) noexcept {
  if (this != &other) {
    deleteAll();
    values_ = std::move(other.values_);
    other.values_.clear();
  }
  return *this;
}

void VandrileDoc::ReadValues::assign(std::vector<Value*> values) {
  values_ = std::move(values);
  std::sort(values_.begin(), values_.end());
}

bool VandrileDoc::ReadValues::holds(const Value* value) const {
  return std::binary_search(values_.begin(), values_.end(), value);
}

void VandrileDoc::ReadValues::deleteAll() {
  const std::vector<Value*> values = std::move(values_);
  values_.clear();
  for (Value* value : values) delete value;
}

bool VandrileDoc::readValue(const Value* value) const {
  if (value == nullptr) return false;
  if (values_.holds(value)) return true;
  for (const Retired& retired : retired_)
    if (retired.values.holds(value)) return true;
  return false;
}

AttributeSet* VandrileDoc::regionSetAt(double x, double y, double z) const {
  return model_ != nullptr ? model_->regionAttributesAt(x, y, z) : nullptr;
}
