// The natives of vandrile.legacy.eos.EOS3: create binds a new module that the
// Java object owns; every other native is AbstractEOS's.

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "legacy/eos/WaterModules.h"

namespace {

using N = jnitable::NativesOf<"vandrile/legacy/eos/EOS3">;

}  // namespace

jnitable::JavaClassNatives eos3Natives() {
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<EOS3>>(),
  };
  return N::table(natives);
}
