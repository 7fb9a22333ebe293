// The natives of vandrile.legacy.eos.EOS1: create binds a new module that the
// Java object owns; every other native is AbstractEOS's.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "legacy/eos/WaterModules.h"

namespace {

using N = jnitable::NativesOf<"vandrile/legacy/eos/EOS1">;

}  // namespace

jnitable::JavaClassNatives eos1Natives() {
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<EOS1>>(),
  };
  return N::table(natives);
}
