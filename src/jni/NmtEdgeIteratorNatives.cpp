// The natives of quenvale.nmt.EdgeIterator: the edges around a disk, along a
// loop or of a whole model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtModelWalks.h"
#include "jni/NmtPeers.h"

namespace {

using Walk = std::unique_ptr<nmt::EdgeIterImp>;
constexpr char kClass[] = "quenvale/nmt/EdgeIterator";

jfieldID field(JNIEnv* env) {
  static const jfieldID peer = nmtjni::iteratorField(env, kClass);
  return peer;
}

void store(JNIEnv* env, jobject self, const std::shared_ptr<nmt::ModelWatch>& watch, Walk walk) {
  nmtjni::storeIterator(env, self, field(env),
                        std::make_unique<nmtjni::IteratorCell<Walk>>(watch, std::move(walk)));
}

void initDisk(JNIEnv* env, jobject self, jobject disk) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, disk, nmt::RecordKind::Disk);
  store(env, self, owner.watch,
        std::make_unique<nmt::EdgesInDiskIter>(static_cast<nmt::Disk*>(owner.record)));
}
void initLoop(JNIEnv* env, jobject self, jobject loop) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, loop, nmt::RecordKind::Loop);
  store(env, self, owner.watch,
        std::make_unique<nmt::EdgesInLoopIter>(static_cast<nmt::Loop*>(owner.record)));
}
void initModel(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  store(env, self, m.watch(), std::make_unique<nmtjni::ModelEdgeWalk>(m.topModel()->edges));
}

jboolean isValid(JNIEnv* env, jobject self) {
  return nmtjni::iteratorOf<Walk>(env, self, field(env))->isValid() == 1 ? JNI_TRUE : JNI_FALSE;
}
void next(JNIEnv* env, jobject self) {
  nmt::EdgeIterImp& walk = *nmtjni::iteratorOf<Walk>(env, self, field(env));
  if (walk.isValid() != 0) walk.next();
}
void reset(JNIEnv* env, jobject self) {
  nmtjni::iteratorOf<Walk>(env, self, field(env))->reset();
}
jobject getCurrent(JNIEnv* env, jobject self) {
  nmtjni::IteratorPeer& peer = nmtjni::liveIterator(env, self, field(env));
  nmt::EdgeIterImp& walk = *static_cast<nmtjni::IteratorCell<Walk>&>(peer).iter;
  if (walk.isValid() == 0) nmtjni::noCurrent(env);
  return nmtjni::newEntity(env, peer.watch, walk.current().get());
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteIterator(env, self, field(env));
}

using N = jnitable::NativesOf<"quenvale/nmt/EdgeIterator">;

}  // namespace

jnitable::JavaClassNatives nmtEdgeIteratorNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Disk;)V", &initDisk>(),
      N::native<"jniInit", "(Lquenvale/nmt/Loop;)V", &initLoop>(),
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &initModel>(),
      N::native<"isValid", "()Z", &isValid>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Edge;", &getCurrent>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
