// The natives of vandrile.gui.modelview.displays.vtkDisplay: the VTK mapper and property of a
// display, given as objects of VTK's Java wrapping, whose native objects the wrapping's own
// lookup finds.

#include <jni.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "bridge/NativeManager.h"
#include "jni/LibraryNatives.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/VtkDisplayClasses.h"
#include "vtkview/VtkDisplay.h"

namespace vtk_display_natives {
namespace {

// The native VTK object of a Java object of VTK's wrapping; null for null. Any other Java
// object is refused before the wrapping reads it.
void* vtkObjectOfJava(JNIEnv* env, jobject object) {
  if (object == nullptr) return nullptr;
  jclass base = env->FindClass("vtk/vtkObjectBase");
  if (base == nullptr) {
    env->ExceptionClear();
    throw std::invalid_argument("VTK's Java classes are not loaded: the object is no VTK object");
  }
  bool isVtk = env->IsInstanceOf(object, base) == JNI_TRUE;
  env->DeleteLocalRef(base);
  if (!isVtk) throw std::invalid_argument("The object is no object of VTK's Java classes");
  return vtkview::nativeOfJavaVtkObject(env, object);
}

template <class Attach>
void attach(JNIEnv* env, jint key, jobject object, Attach attachTo) {
  // Key 0 names no display: nothing to attach to.
  if (key == 0) return;
  void* native = vtkObjectOfJava(env, object);
  std::lock_guard lock(NativeManager::interpreterLock());
  std::shared_ptr<vtkview::vtkDisplay> display =
      scenebind::liveObject(scenebind::vtkDisplayNatives::header(), static_cast<uint32_t>(key));
  attachTo(*display, native);
}

void setInput(JNIEnv* env, jobject, jint key, jobject mapper) {
  attach(env, key, mapper,
         [](vtkview::vtkDisplay& display, void* native) { display.setMapperObject(native); });
}

void setProps(JNIEnv* env, jobject, jint key, jobject property) {
  attach(env, key, property,
         [](vtkview::vtkDisplay& display, void* native) { display.setPropertyObject(native); });
}

using N = jnitable::NativesOf<"vandrile/gui/modelview/displays/vtkDisplay">;

}  // namespace
}  // namespace vtk_display_natives

jnitable::JavaClassNatives vtkDisplayNatives() {
  using namespace vtk_display_natives;
  static const jnitable::Native natives[] = {
      N::native<"setInput", "(ILjava/lang/Object;)V", &setInput>(),
      N::native<"setProps", "(ILjava/lang/Object;)V", &setProps>(),
  };
  return N::table(natives);
}
