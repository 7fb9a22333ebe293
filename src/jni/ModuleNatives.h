#pragma once

// What the natives of the fluid-property module classes share. A module's
// Java object holds the module as an IEOS, the root every module shares;
// create binds a new module that the Java object owns, and AbstractEOS's
// delete frees it (only a module the object owns).

#include <jni.h>

#include <memory>
#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "modules/IEOS.h"
#include "valuebase/Value.h"

namespace modulejni {

inline constexpr const char* kT2ReactClass = "vandrile/legacy/eos/react/T2React";
inline constexpr const char* kAttrVectorClass = "vandrile/legacy/eos/react/AttrVector";

template <class M>
void create(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::unique_ptr<IEOS>(new M()));
}

// The module behind a module object; an object without one raises.
inline IEOS& moduleOf(JNIEnv* env, jobject self) {
  auto* module = legacypeer::get<IEOS>(env, self);
  if (module == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the module object has no native module");
  return *module;
}

// The module as the class its Java class stands for; another raises.
template <class M>
M& kindOf(JNIEnv* env, jobject self) {
  auto* module = dynamic_cast<M*>(&moduleOf(env, self));
  if (module == nullptr) {
    const std::string text = std::string("the native module is not an ") + (M::kClassKey + 6);
    legacypeer::throwJava(env, "java/lang/IllegalStateException", text.c_str());
  }
  return *module;
}

// Stores `held`, the value of the Java object `value`, as logical variable i
// of the set of the Java object `set`, for a module whose sets keep the
// values they are given (TMVOC). A value the Java object owns is handed over:
// the set owns it from then on (it goes when replaced or with the set) and
// the Java object becomes a view of the set. Any other value is held.
inline void keepLogicalVar(JNIEnv* env, IEOS& module, AttributeSet* native, int i, Value* held,
                           jobject value, jobject set) {
  if (held == nullptr || !legacypeer::owns(env, value)) {
    module.setLogicalVar(native, i, held);
    return;
  }
  legacypeer::handOver(env, value, legacypeer::handleOf(env, set));
  module.giveLogicalVar(native, i, std::unique_ptr<Value>(held));
}

// The generic module natives of AbstractEOS (AbstractEOSNatives.cpp), which
// work on any module through IEOS. The module classes that declare natives of
// the same names (TMVOC, T2VOC) put these handlers in their own tables.
namespace generic {

void initAllVars(JNIEnv* env, jobject self, jobject set);
jboolean setState(JNIEnv* env, jobject self, jobject set, jdoubleArray x);
jint getNumStateVars(JNIEnv* env, jobject self);
jobject getStateVar(JNIEnv* env, jobject self, jobject set, jint i);
jintArray getStateVars(JNIEnv* env, jobject self, jint mode, jint format);
jobject getLogicalVar(JNIEnv* env, jobject self, jobject set, jint i);
jboolean isLogicalVarDefined(JNIEnv* env, jobject self, jobject set, jint i);
void removeLogicalVar(JNIEnv* env, jobject self, jobject set, jint i);
// A TMVOC set keeps the value: the Java object that owned it no longer does,
// and is a view of the set from then on.
void setLogicalVar(JNIEnv* env, jobject self, jobject set, jint i, jobject value);
jstring getLogicalVarName(JNIEnv* env, jobject self, jint i);
jint getNumLogicalVars(JNIEnv* env, jobject self);
jint getNumComponents(JNIEnv* env, jobject self);
jstring getComponentName(JNIEnv* env, jobject self, jint i);
jint getNK(JNIEnv* env, jobject self);
jint getNEQ(JNIEnv* env, jobject self);
jint getNPH(JNIEnv* env, jobject self);
jint getNB(JNIEnv* env, jobject self);
jboolean isCompBCDefined(JNIEnv* env, jobject self, jobject set, jint i);
void removeCompBC(JNIEnv* env, jobject self, jobject set, jint i);
jobject getCompBCAttr(JNIEnv* env, jobject self, jobject set, jint i);
void setCompBCAttr(JNIEnv* env, jobject self, jobject set, jint i, jobject attrs);
jboolean isCompWellDefined(JNIEnv* env, jobject self, jobject set, jint i);
void removeCompWell(JNIEnv* env, jobject self, jobject set, jint i);
jobject getCompWellAttr(JNIEnv* env, jobject self, jobject set, jint i);
void setCompWellAttr(JNIEnv* env, jobject self, jobject set, jint i, jobject attrs);
jboolean setDiffuseFactor(JNIEnv* env, jobject self, jint row, jint column, jdouble value);
jdouble getDiffuseFactor(JNIEnv* env, jobject self, jint row, jint column);
jboolean getMolDiffusion(JNIEnv* env, jobject self);
jint getMode(JNIEnv* env, jobject self);
void setMode(JNIEnv* env, jobject self, jint mode);
jint getVarFormat(JNIEnv* env, jobject self, jobject set);
void setVarFormat(JNIEnv* env, jobject self, jobject set, jint format);
jboolean isVarFormatDefined(JNIEnv* env, jobject self, jobject set);
void removeVarFormat(JNIEnv* env, jobject self, jobject set);
jobject getT2React(JNIEnv* env, jobject self);
void createT2React(JNIEnv* env, jobject self);
void setT2React(JNIEnv* env, jobject self, jobject model);
// Frees the module only when the Java object owns it.
void destroy(JNIEnv* env, jobject self);

}  // namespace generic

}  // namespace modulejni
