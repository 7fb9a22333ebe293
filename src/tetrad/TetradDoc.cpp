#include "tetrad/TetradDoc.h"

#include <ostream>
#include <string_view>

#include "grid/grid_Grid.h"
#include "nmt/TopCursors.h"
#include "objdb/AttributeSet.h"
#include "params/TetradConstants.h"
#include "resmodel/ResModel.h"
#include "tetrad/FieldWriter.h"
#include "values/ValueKinds.h"

namespace C = TetradConstants;

TetradDoc::TetradDoc() = default;

TetradDoc::~TetradDoc() {
  // The materials and the grid go first, the values they point to after them.
  completeAfterRead_ = false;
  clear();
}

void TetradDoc::init() {
  VandrileDoc::init();
  initDefaults();
}

AttributeSet* TetradDoc::createMaterial() {
  auto* material = new AttributeSet();
  try {
    appendMaterial(material);
  } catch (...) {
    delete material;
    throw;
  }
  initMaterial(material);
  return material;
}

void TetradDoc::initMaterial(AttributeSet* material) {
  if (material == nullptr) return;
  // Only a material that still needs a name takes a number, so reading a
  // document again does not move the numbers of later materials on.
  int number = materialCounter();
  if (!material->isDefined(C::KEY_MatName)) setMaterialCounter(++number);
  tetrad::initMaterialDefaults(material, number, made_);
}

void TetradDoc::initDefaults() {
  ResModel* resModel = model();
  if (resModel == nullptr) return;
  if (resModel->getAttributes() == nullptr) resModel->setAttributes(new AttributeSet());
  tetrad::initGlobalDefaults(resModel->getAttributes(), made_);
}

int TetradDoc::read(db_ObjectStream& stream) {
  const int status = VandrileDoc::read(stream);
  // The objects the record refers to are whole only when the stream has
  // closed: the completion waits for finishRead.
  completeAfterRead_ = true;
  return status;
}

void TetradDoc::finishRead(bool success) {
  VandrileDoc::finishRead(success);
  if (!completeAfterRead_) return;
  completeAfterRead_ = false;
  if (success) completeRead();
}

void TetradDoc::completeRead() {
  ResModel* resModel = model();
  nmt::Model::Box box;
  if (resModel != nullptr && resModel->topModel() != nullptr) resModel->getBounds(box, true);

  initDefaults();
  if (AttributeSet* globals = getModelAttributes()) {
    // A model without geometry has an empty box: the grid's extent stands in,
    // or 0.0 without a grid, never the box's inverted extremes.
    double minZ = 0.0;
    double maxZ = 0.0;
    if (box.isValid()) {
      minZ = box.minZ;
      maxZ = box.maxZ;
    } else if (grid() != nullptr && grid()->getNumCells() > 0) {
      minZ = grid()->getMinZ();
      maxZ = grid()->getMaxZ();
    }
    if (!globals->isDefined(C::KEY_MaxZFace)) {
      made_.push_back(std::make_unique<ValueConst>(maxZ));
      C::setMaxZFace(globals, made_.back().get());
    }
    if (!globals->isDefined(C::KEY_MinZFace)) {
      made_.push_back(std::make_unique<ValueConst>(minZ));
      C::setMinZFace(globals, made_.back().get());
    }
  }

  for (uint64_t i = 0; i < materials().count(); ++i) initMaterial(materials().at(i));

  // Older documents name each region's material under their own key. Every
  // region that holds it gets it as Material; a region without it takes the
  // material of the region before it, unless it has a Material of its own.
  if (resModel == nullptr || resModel->topModel() == nullptr) return;
  AttributeSet* current = nullptr;
  for (auto regions = nmt::overRegions(*resModel->topModel()); regions.more(); regions.next()) {
    auto* set = dynamic_cast<AttributeSet*>(regions.item()->parameters);
    if (set == nullptr) continue;
    const auto* old =
        dynamic_cast<const Attr<AttributeSet*>*>(set->getAttribute(kOldRegionMaterialKey));
    if (old != nullptr) {
      current = old->value();
      C::setMaterial(set, current);
    } else if (current != nullptr && !set->isDefined(C::KEY_Material)) {
      C::setMaterial(set, current);
    }
  }
}

int TetradDoc::simulatorType() const {
  return 2;
}

tetrad::TetradModel TetradDoc::writerModel() const {
  return {grid(), getModelAttributes()};
}

void TetradDoc::writeTetradFile(const std::string& path) const {
  tetrad::writeTetradFile(writerModel(), path);
}

void TetradDoc::writeIntersimFile(const std::string& path) const {
  tetrad::writeIntersimFile(writerModel(), path);
}

void TetradDoc::writeReal(std::ostream& stream, double value) {
  tetrad::StringSink sink;
  tetrad::FieldWriter field(sink, 0);
  field.real10(value);
  field.flush();
  stream << sink.text;
}
