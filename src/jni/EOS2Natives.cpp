// The natives of vandrile.legacy.eos.EOS2: create binds a new module that the
// Java object owns; every other native is AbstractEOS's.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "legacy/eos/WaterModules.h"

namespace {

using N = jnitable::NativesOf<"vandrile/legacy/eos/EOS2">;

}  // namespace

jnitable::JavaClassNatives eos2Natives() {
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<EOS2>>(),
  };
  return N::table(natives);
}
