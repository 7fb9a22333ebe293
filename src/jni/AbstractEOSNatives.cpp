// The natives of vandrile.legacy.eos.AbstractEOS: the generic module natives,
// which work on any module through IEOS. A null set, a destroyed set and a
// null array raise NullPointerException; a module object without a module
// raises IllegalStateException; a diffusion-table cell outside the table
// raises an exception naming it.

#include <jni.h>

#include <memory>
#include <vector>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/ParamNatives.h"
#include "jni/PeerKinds.h"
#include "modules/AbstractEOS.h"
#include "modules/Tmvoc.h"
#include "react/T2React.h"

namespace modulejni::generic {

using paramjni::setArgument;

namespace {

IEOS& eos(JNIEnv* env, jobject self) {
  return moduleOf(env, self);
}

}  // namespace

void initAllVars(JNIEnv* env, jobject self, jobject set) {
  eos(env, self).initAllVars(setArgument(env, set, "AbstractEOS.initAllVars"));
}

jboolean setState(JNIEnv* env, jobject self, jobject set, jdoubleArray x) {
  IEOS& module = eos(env, self);
  AttributeSet* native = setArgument(env, set, "AbstractEOS.setState");
  if (x == nullptr) paramjni::throwNull(env, "AbstractEOS.setState", "the values are null");
  const jsize n = env->GetArrayLength(x);
  std::vector<double> values(static_cast<size_t>(n));
  if (n > 0) env->GetDoubleArrayRegion(x, 0, n, values.data());
  return module.setState(native, values.data(), n) ? JNI_TRUE : JNI_FALSE;
}

jint getNumStateVars(JNIEnv* env, jobject self) {
  return eos(env, self).getNumStateVars();
}

namespace {

// The value logical variable i holds in the set's chain, as the module base
// stores it (no value a module derives from others).
Value* storedLogicalVar(IEOS& module, AttributeSet* set, int i) {
  if (auto* base = dynamic_cast<AbstractEOS*>(&module))
    return base->AbstractEOS::getLogicalVar(set, i);
  if (dynamic_cast<TMVOC*>(&module) != nullptr && i >= 1 && i <= module.getNumLogicalVars())
    return module.getLogicalVar(set, i);
  return nullptr;
}

// The Java object of a value a module answered from the set object `set`. A
// value the set does not hold (an encoded primary variable, a saturation a
// format implies, a default made for the call) belongs to the Java object,
// whose delete frees it; a stored value stays the set's, and the object is a
// view of the set.
jobject answerValue(JNIEnv* env, Value* value, Value* stored, jobject set) {
  if (value == nullptr || value == stored) return paramjni::valueViewOf(env, set, value);
  std::unique_ptr<Value> owned(value);
  const char* javaClass = paramjni::valueClass(value);
  if (javaClass == nullptr) return nullptr;
  jobject object = legacypeer::createAs(env, nullptr, javaClass, legacypeer::kUntyped);
  ownedpeer::bind(env, object, std::move(owned));
  return object;
}

}  // namespace

jobject getStateVar(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  AttributeSet* native = setArgument(env, set, "AbstractEOS.getStateVar");
  Value* value = module.getStateVar(native, i);
  auto* base = dynamic_cast<AbstractEOS*>(&module);
  if (base == nullptr) return paramjni::valueViewOf(env, set, value);
  return answerValue(env, value, storedLogicalVar(module, native, base->stateVarIndex(native, i)),
                     set);
}

jintArray getStateVars(JNIEnv* env, jobject self, jint mode, jint format) {
  IEOS& module = eos(env, self);
  const int n = module.getNumStateVarsForMode(mode);
  std::vector<jint> ids(n > 0 ? static_cast<size_t>(n) : 0);
  if (!ids.empty()) module.getStateVarIdsForMode(ids.data(), mode, format);
  jintArray array = env->NewIntArray(static_cast<jsize>(ids.size()));
  if (array == nullptr) return nullptr;
  if (!ids.empty()) env->SetIntArrayRegion(array, 0, static_cast<jsize>(ids.size()), ids.data());
  return array;
}

jobject getLogicalVar(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  AttributeSet* native = setArgument(env, set, "AbstractEOS.getLogicalVar");
  Value* value = module.getLogicalVar(native, i);
  return answerValue(env, value, storedLogicalVar(module, native, i), set);
}

jboolean isLogicalVarDefined(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  return module.isLogicalVarDefined(setArgument(env, set, "AbstractEOS.isLogicalVarDefined"), i);
}

void removeLogicalVar(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  module.removeLogicalVar(setArgument(env, set, "AbstractEOS.removeLogicalVar"), i);
}

void setLogicalVar(JNIEnv* env, jobject self, jobject set, jint i, jobject value) {
  IEOS& module = eos(env, self);
  AttributeSet* native = setArgument(env, set, "AbstractEOS.setLogicalVar");
  Value* held = paramjni::valueArgument(env, value, "AbstractEOS.setLogicalVar");
  // A TMVOC set keeps the value it is given (the named setters setP to setSn
  // do the same); other modules' sets hold it.
  if (dynamic_cast<TMVOC*>(&module) != nullptr && i >= 1 && i <= module.getNumLogicalVars())
    modulejni::keepLogicalVar(env, module, native, i, held, value, set);
  else
    module.setLogicalVar(native, i, held);
}

jstring getLogicalVarName(JNIEnv* env, jobject self, jint i) {
  return legacypeer::newString(env, eos(env, self).getLogicalVarName(i).c_str());
}

jint getNumLogicalVars(JNIEnv* env, jobject self) {
  return eos(env, self).getNumLogicalVars();
}

jint getNumComponents(JNIEnv* env, jobject self) {
  return eos(env, self).getNumComponents();
}

jstring getComponentName(JNIEnv* env, jobject self, jint i) {
  return legacypeer::newString(env, eos(env, self).getComponentName(i).c_str());
}

jint getNK(JNIEnv* env, jobject self) {
  return eos(env, self).getNK();
}

jint getNEQ(JNIEnv* env, jobject self) {
  return eos(env, self).getNEQ();
}

jint getNPH(JNIEnv* env, jobject self) {
  return eos(env, self).getNPH();
}

jint getNB(JNIEnv* env, jobject self) {
  return eos(env, self).getNB();
}

jboolean isCompBCDefined(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  return module.isCompBCDefined(setArgument(env, set, "AbstractEOS.isCompBCDefined"), i);
}

void removeCompBC(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  module.removeCompBC(setArgument(env, set, "AbstractEOS.removeCompBC"), i);
}

jobject getCompBCAttr(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  AttributeSet* found = module.getCompBCAttr(setArgument(env, set, "AbstractEOS.getCompBCAttr"), i);
  return found == nullptr ? nullptr : paramjni::setViewOf(env, set, found);
}

void setCompBCAttr(JNIEnv* env, jobject self, jobject set, jint i, jobject attrs) {
  IEOS& module = eos(env, self);
  AttributeSet* native = setArgument(env, set, "AbstractEOS.setCompBCAttr");
  module.setCompBCAttr(native, i,
                       paramjni::setObjectArgument(env, attrs, "AbstractEOS.setCompBCAttr"));
}

jboolean isCompWellDefined(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  return module.isCompWellDefined(setArgument(env, set, "AbstractEOS.isCompWellDefined"), i);
}

void removeCompWell(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  module.removeCompWell(setArgument(env, set, "AbstractEOS.removeCompWell"), i);
}

jobject getCompWellAttr(JNIEnv* env, jobject self, jobject set, jint i) {
  IEOS& module = eos(env, self);
  AttributeSet* found =
      module.getCompWellAttr(setArgument(env, set, "AbstractEOS.getCompWellAttr"), i);
  return found == nullptr ? nullptr : paramjni::setViewOf(env, set, found);
}

void setCompWellAttr(JNIEnv* env, jobject self, jobject set, jint i, jobject attrs) {
  IEOS& module = eos(env, self);
  AttributeSet* native = setArgument(env, set, "AbstractEOS.setCompWellAttr");
  module.setCompWellAttr(native, i,
                         paramjni::setObjectArgument(env, attrs, "AbstractEOS.setCompWellAttr"));
}

jboolean setDiffuseFactor(JNIEnv* env, jobject self, jint row, jint column, jdouble value) {
  return eos(env, self).setDiffuseFactor(row, column, value) ? JNI_TRUE : JNI_FALSE;
}

jdouble getDiffuseFactor(JNIEnv* env, jobject self, jint row, jint column) {
  return eos(env, self).getDiffuseFactor(row, column);
}

jboolean getMolDiffusion(JNIEnv* env, jobject self) {
  return eos(env, self).getMolDiffusion() ? JNI_TRUE : JNI_FALSE;
}

jint getMode(JNIEnv* env, jobject self) {
  return eos(env, self).getMode();
}

void setMode(JNIEnv* env, jobject self, jint mode) {
  eos(env, self).setMode(mode);
}

jint getVarFormat(JNIEnv* env, jobject self, jobject set) {
  IEOS& module = eos(env, self);
  return module.getVarFormat(setArgument(env, set, "AbstractEOS.getVarFormat"));
}

void setVarFormat(JNIEnv* env, jobject self, jobject set, jint format) {
  IEOS& module = eos(env, self);
  module.setVarFormat(setArgument(env, set, "AbstractEOS.setVarFormat"), format);
}

jboolean isVarFormatDefined(JNIEnv* env, jobject self, jobject set) {
  IEOS& module = eos(env, self);
  return module.isVarFormatDefined(setArgument(env, set, "AbstractEOS.isVarFormatDefined"));
}

void removeVarFormat(JNIEnv* env, jobject self, jobject set) {
  IEOS& module = eos(env, self);
  module.removeVarFormat(setArgument(env, set, "AbstractEOS.removeVarFormat"));
}

// The module owns its model: the object is a view of the module.
jobject getT2React(JNIEnv* env, jobject self) {
  T2React* model = eos(env, self).getT2React();
  return model == nullptr ? nullptr
                          : legacypeer::viewOf(env, self, model, modulejni::kT2ReactClass);
}

namespace {

// A dropped model that no module took meanwhile is nobody's: freed.
void deleteDroppedModel(void* address) {
  auto* model = static_cast<T2React*>(address);
  if (AbstractEOS::holderOf(model) == nullptr) delete model;
}

// After a call that changed the module's model: the model it held before,
// when no module holds it now, was the module's alone and is freed, as the
// module's delete would free it; what Java read through it goes stale first.
// A model that moved to another module is that module's.
void dropModel(IEOS& module, T2React* before) {
  if (before == nullptr || module.getT2React() == before) return;
  if (AbstractEOS::holderOf(before) != nullptr) return;
  legacypeer::freeDropped(before, &deleteDroppedModel);
}

}  // namespace

void createT2React(JNIEnv* env, jobject self) {
  IEOS& module = eos(env, self);
  T2React* before = module.getT2React();
  module.createT2React();
  dropModel(module, before);
}

// A model that moves here from another module is this module's from now on:
// the objects on it through its former holder go stale, since that holder no
// longer keeps it alive, and the object given becomes a view of this module.
// The model this module held before is dropped (dropModel).
void setT2React(JNIEnv* env, jobject self, jobject model) {
  IEOS& module = eos(env, self);
  auto* given = model == nullptr ? nullptr : legacypeer::get<T2React>(env, model);
  T2React* before = module.getT2React();
  module.setT2React(given);
  try {
    if (given != nullptr && given != before && module.getT2React() == given) {
      legacypeer::moved(given);
      legacypeer::set(env, model, given, legacypeer::handleOf(env, self));
    }
  } catch (...) {
    dropModel(module, before);
    throw;
  }
  dropModel(module, before);
}

void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

}  // namespace modulejni::generic

namespace abstract_eos_natives {
namespace {

using namespace modulejni::generic;

#define SET "Lvandrile/legacy/nmt/AttributeSet;"
#define T2 "Lvandrile/legacy/eos/react/T2React;"
#define OBJ "Ljava/lang/Object;"
#define STR "Ljava/lang/String;"

using N = jnitable::NativesOf<"vandrile/legacy/eos/AbstractEOS">;

}  // namespace
}  // namespace abstract_eos_natives

jnitable::JavaClassNatives abstractEOSNatives() {
  using namespace abstract_eos_natives;
  static const jnitable::Native natives[] = {
      N::native<"initAllVars", "(" SET ")V", &initAllVars>(),
      N::native<"setState", "(" SET "[D)Z", &setState>(),
      N::native<"getNumStateVars", "()I", &getNumStateVars>(),
      N::native<"getStateVar", "(" SET "I)" OBJ, &getStateVar>(),
      N::native<"getStateVars", "(II)[I", &getStateVars>(),
      N::native<"getLogicalVar", "(" SET "I)" OBJ, &getLogicalVar>(),
      N::native<"isLogicalVarDefined", "(" SET "I)Z", &isLogicalVarDefined>(),
      N::native<"removeLogicalVar", "(" SET "I)V", &removeLogicalVar>(),
      N::native<"setLogicalVar", "(" SET "I" OBJ ")V", &setLogicalVar>(),
      N::native<"getLogicalVarName", "(I)" STR, &getLogicalVarName>(),
      N::native<"getNumLogicalVars", "()I", &getNumLogicalVars>(),
      N::native<"getNumComponents", "()I", &getNumComponents>(),
      N::native<"getComponentName", "(I)" STR, &getComponentName>(),
      N::native<"getNK", "()I", &getNK>(),
      N::native<"getNEQ", "()I", &getNEQ>(),
      N::native<"getNPH", "()I", &getNPH>(),
      N::native<"getNB", "()I", &getNB>(),
      N::native<"isCompBCDefined", "(" SET "I)Z", &isCompBCDefined>(),
      N::native<"removeCompBC", "(" SET "I)V", &removeCompBC>(),
      N::native<"getCompBCAttr", "(" SET "I)" SET, &getCompBCAttr>(),
      N::native<"setCompBCAttr", "(" SET "I" SET ")V", &setCompBCAttr>(),
      N::native<"isCompWellDefined", "(" SET "I)Z", &isCompWellDefined>(),
      N::native<"removeCompWell", "(" SET "I)V", &removeCompWell>(),
      N::native<"getCompWellAttr", "(" SET "I)" SET, &getCompWellAttr>(),
      N::native<"setCompWellAttr", "(" SET "I" SET ")V", &setCompWellAttr>(),
      N::native<"setDiffuseFactor", "(IID)Z", &setDiffuseFactor>(),
      N::native<"getDiffuseFactor", "(II)D", &getDiffuseFactor>(),
      N::native<"getMolDiffusion", "()Z", &getMolDiffusion>(),
      N::native<"getMode", "()I", &getMode>(),
      N::native<"setMode", "(I)V", &setMode>(),
      N::native<"getVarFormat", "(" SET ")I", &getVarFormat>(),
      N::native<"setVarFormat", "(" SET "I)V", &setVarFormat>(),
      N::native<"isVarFormatDefined", "(" SET ")Z", &isVarFormatDefined>(),
      N::native<"removeVarFormat", "(" SET ")V", &removeVarFormat>(),
      N::native<"getT2React", "()" T2, &getT2React>(),
      N::native<"createT2React", "()V", &createT2React>(),
      N::native<"setT2React", "(" T2 ")V", &setT2React>(),
      N::native<"delete", "()V", &destroy>(),
  };
  return N::table(natives);
}
