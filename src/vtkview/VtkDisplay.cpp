/*
 * Connects a scene renderable to a table of VTK functions, settled once per process. The first
 * vtkOps() call loads the table from the bridge's library unless useVtkOps() supplied one earlier;
 * both pass through the same once flag, so whichever comes first wins. The setters swap the held
 * mapper and property by VTK reference, and the two render passes pick by opacity which of them
 * draws. A held object implies the table was found, so drawing and bounds use vtkOps() without a
 * null check.
 */
#include "vtkview/VtkDisplay.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/os/SharedLibrary.h"
#include "core/text/Log.h"

namespace vtkview {

namespace {

struct LoadedOps {
  std::once_flag once;
  const VtkOps* ops = nullptr;
  std::string error;
};

LoadedOps& loadedOps() {
  // Kept for the process: the VTK bridge is loaded once and never closed, so its operations
  // serve every runtime.
  static auto* loaded = new LoadedOps;
  return *loaded;
}

// libvandrile_vtk.so beside the library that holds this code.
void loadBesideLibrary(LoadedOps& loaded) {
  std::filesystem::path self = modulePathOf(reinterpret_cast<const void*>(&vtkOps));
  if (self.empty()) {
    loaded.error = "the core library's own folder is unknown";
    return;
  }
  ModuleEntry module =
      loadModuleEntry(self.parent_path() / "libvandrile_vtk.so", "vandrile_vtk_ops", loaded.error);
  // The once flag is spent even so: a failed load is not tried again in this process.
  if (module.entry == nullptr) return;
  loaded.ops = reinterpret_cast<const VtkOps* (*)()>(module.entry)();
  // The table lies inside the library, which must therefore outlast the local module.
  module.library.keepLoaded();
  loaded.ops->initialiseRendering();
}

const VtkOps& requiredOps() {
  const VtkOps* ops = vtkOps();
  if (ops == nullptr) {
    throw std::runtime_error("The VTK display bridge is not available: " + vtkOpsError());
  }
  return *ops;
}

}  // namespace

const VtkOps* vtkOps() {
  LoadedOps& loaded = loadedOps();
  std::call_once(loaded.once, [&] { loadBesideLibrary(loaded); });
  return loaded.ops;
}

std::string vtkOpsError() {
  // Makes sure the load has been tried, so that the error is settled before it is read.
  vtkOps();
  return loadedOps().error;
}

void useVtkOps(const VtkOps* ops) {
  LoadedOps& loaded = loadedOps();
  std::call_once(loaded.once, [&] {
    loaded.ops = ops;
    ops->initialiseRendering();
  });
}

void initialiseVtkRendering() {
  vtkOps();
}

void* nativeOfJavaVtkObject(JNIEnv* env, jobject object) {
  if (object == nullptr) return nullptr;
  return requiredOps().javaObject(env, object);
}

vtkDisplay::~vtkDisplay() {
  // A display that never held an object does not load the library just to be destroyed.
  const VtkOps* ops = (mapper_ != nullptr || property_ != nullptr) ? vtkOps() : nullptr;
  if (ops == nullptr) return;
  if (mapper_ != nullptr) ops->release(mapper_);
  if (property_ != nullptr) ops->release(property_);
  mapper_ = property_ = nullptr;
  modified(0u);
}

void vtkDisplay::replace(void*& held, void* next, bool (*VtkOps::*isKind)(void*),
                         const char* kind) {
  if (next != nullptr) {
    const VtkOps& ops = requiredOps();
    if (!(ops.*isKind)(next)) {
      throw std::invalid_argument(std::string("The VTK object is not a ") + kind + " but a " +
                                  ops.className(next));
    }
  }
  if (next != held) {
    // Takes the new reference before giving up the old one, so an object that only the old one
    // kept alive survives the swap.
    if (next != nullptr) vtkOps()->hold(next);
    if (held != nullptr) vtkOps()->release(held);
    held = next;
  }
  modified(0u);
}

void vtkDisplay::setMapperObject(void* mapper) {
  refusalLogged_ = false;
  replace(mapper_, mapper, &VtkOps::isMapper, "vtkMapper");
}

void vtkDisplay::setPropertyObject(void* property) {
  replace(property_, property, &VtkOps::isProperty, "vtkProperty");
}

// An opacity of 1.0 draws here, 0.99 in the translucent pass.
bool vtkDisplay::renderOpaque(const render::irenderable::RInfo&) {
  if (property_ != nullptr && vtkOps()->opacity(property_) >= 1.0) drawPolyData();
  return true;
}

bool vtkDisplay::renderTranslucent(const render::irenderable::RInfo&) {
  if (property_ != nullptr && vtkOps()->opacity(property_) < 1.0) drawPolyData();
  return true;
}

void vtkDisplay::growBounds(themath::BoundingBox3<double>& box) const {
  if (!isVisible() || mapper_ == nullptr) return;
  double b[6];
  if (!vtkOps()->bounds(mapper_, b)) return;
  // Regroups the bounds from pairs per axis to the low corner, then the high: 0, 4, 1, 5, 2, 6
  // becomes 0, 1, 2, 4, 5, 6.
  box.expandBox({b[0], b[2], b[4], b[1], b[3], b[5]});
}

void vtkDisplay::drawPolyData() {
  if (!isVisible() || mapper_ == nullptr || property_ == nullptr) return;
  // Drawing is tried on each call; only the warning is held back after a refusal.
  if (!vtkOps()->drawPolyData(mapper_, property_) && !refusalLogged_) {
    refusalLogged_ = true;
    logMessage(LogSeverity::warning,
               "VTK poly data not drawn: its normals or colours have fewer entries than its "
               "points or cells, or a cell names a point it does not hold");
  }
}

}  // namespace vtkview
