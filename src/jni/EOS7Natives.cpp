// The natives of vandrile.legacy.eos.EOS7: create binds a new module that the
// Java object owns; the brine property option selects the SELEC record.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "legacy/eos/WaterModules.h"

namespace {

jint getBrineProps(JNIEnv* env, jobject self) {
  return modulejni::kindOf<EOS7>(env, self).getBrineProps();
}

void setBrineProps(JNIEnv* env, jobject self, jint option) {
  modulejni::kindOf<EOS7>(env, self).setBrineProps(option);
}

using N = jnitable::NativesOf<"vandrile/legacy/eos/EOS7">;

}  // namespace

jnitable::JavaClassNatives eos7Natives() {
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<EOS7>>(),
      N::native<"getBrineProps", "()I", &getBrineProps>(),
      N::native<"setBrineProps", "(I)V", &setBrineProps>(),
  };
  return N::table(natives);
}
