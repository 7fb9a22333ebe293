// The natives of quenvale.nmt.FaceIterator: the faces around a disk or an
// edge, of a shell or of a whole model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtModelWalks.h"
#include "jni/NmtPeers.h"

namespace {

using Walk = std::unique_ptr<nmt::FaceIterImp>;
constexpr char kClass[] = "quenvale/nmt/FaceIterator";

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
        std::make_unique<nmt::FacesInDiskIter>(static_cast<nmt::Disk*>(owner.record)));
}
void initEdge(JNIEnv* env, jobject self, jobject edge) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, edge, nmt::RecordKind::Edge);
  store(env, self, owner.watch,
        std::make_unique<nmt::FacesAboutEdgeIter>(static_cast<nmt::TopEdge*>(owner.record)));
}
void initModel(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  store(env, self, m.watch(), std::make_unique<nmtjni::ModelFaceWalk>(m.topModel()->faces));
}
void initShell(JNIEnv* env, jobject self, jobject shell) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, shell, nmt::RecordKind::Shell);
  store(env, self, owner.watch,
        std::make_unique<nmt::FacesInShellIter>(static_cast<nmt::Shell*>(owner.record)));
}

jboolean isValid(JNIEnv* env, jobject self) {
  return nmtjni::iteratorOf<Walk>(env, self, field(env))->isValid() == 1 ? JNI_TRUE : JNI_FALSE;
}
void next(JNIEnv* env, jobject self) {
  nmt::FaceIterImp& walk = *nmtjni::iteratorOf<Walk>(env, self, field(env));
  if (walk.isValid() != 0) walk.next();
}
void reset(JNIEnv* env, jobject self) {
  nmtjni::iteratorOf<Walk>(env, self, field(env))->reset();
}
jobject getCurrent(JNIEnv* env, jobject self) {
  nmtjni::IteratorPeer& peer = nmtjni::liveIterator(env, self, field(env));
  nmt::FaceIterImp& walk = *static_cast<nmtjni::IteratorCell<Walk>&>(peer).iter;
  if (walk.isValid() == 0) nmtjni::noCurrent(env);
  return nmtjni::newEntity(env, peer.watch, walk.current().get());
}
jint getOrient(JNIEnv* env, jobject self) {
  nmt::FaceIterImp& walk = *nmtjni::iteratorOf<Walk>(env, self, field(env));
  if (walk.isValid() == 0) nmtjni::noCurrent(env);
  return walk.orientation() != 0 ? 1 : 0;
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteIterator(env, self, field(env));
}

using N = jnitable::NativesOf<"quenvale/nmt/FaceIterator">;

}  // namespace

jnitable::JavaClassNatives nmtFaceIteratorNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Disk;)V", &initDisk>(),
      N::native<"jniInit", "(Lquenvale/nmt/Edge;)V", &initEdge>(),
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &initModel>(),
      N::native<"jniInit", "(Lquenvale/nmt/Shell;)V", &initShell>(),
      N::native<"isValid", "()Z", &isValid>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Face;", &getCurrent>(),
      N::native<"getOrient", "()I", &getOrient>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
