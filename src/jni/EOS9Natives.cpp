// The natives of vandrile.legacy.eos.EOS9: create binds a new module that the
// Java object owns; the reference water properties by index (0 to 6; other
// indexes read 0.0 and false and change nothing). The reference set comes
// back as a new Java object on the set the module keeps.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "legacy/eos/WaterModules.h"

namespace {

EOS9& module(JNIEnv* env, jobject self) {
  return modulejni::kindOf<EOS9>(env, self);
}

jobject getRefco(JNIEnv* env, jobject self) {
  return paramjni::setResult(env, module(env, self).getRefco());
}

jdouble getWaterProperty(JNIEnv* env, jobject self, jint index) {
  return module(env, self).getWaterProperty(index);
}

jboolean isDefinedWaterProperty(JNIEnv* env, jobject self, jint index) {
  return module(env, self).isDefinedWaterProperty(index) ? JNI_TRUE : JNI_FALSE;
}

void removeWaterProperty(JNIEnv* env, jobject self, jint index) {
  module(env, self).removeWaterProperty(index);
}

void setWaterProperty(JNIEnv* env, jobject self, jint index, jdouble value) {
  module(env, self).setWaterProperty(index, value);
}

using N = jnitable::NativesOf<"vandrile/legacy/eos/EOS9">;

}  // namespace

jnitable::JavaClassNatives eos9Natives() {
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<EOS9>>(),
      N::native<"getRefco", "()Lvandrile/legacy/nmt/AttributeSet;", &getRefco>(),
      N::native<"getWaterProperty", "(I)D", &getWaterProperty>(),
      N::native<"isDefinedWaterProperty", "(I)Z", &isDefinedWaterProperty>(),
      N::native<"removeWaterProperty", "(I)V", &removeWaterProperty>(),
      N::native<"setWaterProperty", "(ID)V", &setWaterProperty>(),
  };
  return N::table(natives);
}
