// The natives of quenvale.nmt.NmtModel: the model a Java object owns.

#include <jni.h>

#include <memory>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace {

void jniInit(JNIEnv* env, jobject self) {
  // A second call frees the model the object owned before.
  legacypeer::deletePeer(env, self);
  auto model = std::make_unique<nmt::Model>();
  model->init();
  legacypeer::adopt(env, self, model.get(),
                    [](void* owned) { delete static_cast<nmt::Model*>(owned); });
  model.release();
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

jobject getOuterRegion(JNIEnv* env, jobject self) {
  nmt::Model& model = nmtjni::modelOf(env, self);
  return nmtjni::newEntity(env, model.watch(), model.outerRegion().get());
}

using N = jnitable::NativesOf<"quenvale/nmt/NmtModel">;

}  // namespace

jnitable::JavaClassNatives nmtModelNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"getOuterRegion", "()Lquenvale/nmt/Region;", &getOuterRegion>(),
  };
  return N::table(natives);
}
