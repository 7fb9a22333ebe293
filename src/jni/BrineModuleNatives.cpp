// The natives of the brine modules' Java classes vandrile.legacy.eos.EWASG,
// ECO2 and ECO2N: create binds a new module that the Java object owns (every
// other module native is AbstractEOS's); EWASG and ECO2N read and write their
// parameters by index in the set given (an index outside the module's list
// reads 0.0 and changes nothing). ECO2 is kept to read older documents; its
// Java class, like its native one, is an EWASG.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "modules/BrineModules.h"

namespace brine_module_natives {
namespace {

template <class M, jnitable::Text Method>
jdouble getParam(JNIEnv* env, jobject self, jobject set, jint index) {
  modulejni::kindOf<M>(env, self);
  return M::getParam(paramjni::setArgument(env, set, Method.chars), index);
}

template <class M, jnitable::Text Method>
void setParam(JNIEnv* env, jobject self, jobject set, jint index, jdouble value) {
  modulejni::kindOf<M>(env, self);
  M::setParam(paramjni::setArgument(env, set, Method.chars), index, value);
}

#define SET "Lvandrile/legacy/nmt/AttributeSet;"

template <class M, jnitable::Text Class, jnitable::Text Get, jnitable::Text Set>
jnitable::JavaClassNatives withParameters() {
  using N = jnitable::NativesOf<Class>;
  static const jnitable::Native natives[] = {
      N::template native<"create", "()V", &modulejni::create<M>>(),
      N::template native<"getParam", "(" SET "I)D", &getParam<M, Get>>(),
      N::template native<"setParam", "(" SET "ID)V", &setParam<M, Set>>(),
  };
  return N::table(natives);
}

}  // namespace
}  // namespace brine_module_natives

jnitable::JavaClassNatives ewasgNatives() {
  using namespace brine_module_natives;
  return withParameters<EWASG, "vandrile/legacy/eos/EWASG", "EWASG.getParam", "EWASG.setParam">();
}

jnitable::JavaClassNatives eco2Natives() {
  using N = jnitable::NativesOf<"vandrile/legacy/eos/ECO2">;
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<ECO2>>(),
  };
  return N::table(natives);
}

jnitable::JavaClassNatives eco2nNatives() {
  using namespace brine_module_natives;
  return withParameters<ECO2N, "vandrile/legacy/eos/ECO2N", "ECO2N.getParam", "ECO2N.setParam">();
}
