// The natives of quenvale.nmt.VertexIterator: the vertices along a loop, of
// a shell or of a whole model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtModelWalks.h"
#include "jni/NmtPeers.h"

namespace {

using Walk = std::unique_ptr<nmt::VertexIterImp>;
constexpr char kClass[] = "quenvale/nmt/VertexIterator";

jfieldID field(JNIEnv* env) {
  static const jfieldID peer = nmtjni::iteratorField(env, kClass);
  return peer;
}

void store(JNIEnv* env, jobject self, const std::shared_ptr<nmt::ModelWatch>& watch, Walk walk) {
  nmtjni::storeIterator(env, self, field(env),
                        std::make_unique<nmtjni::IteratorCell<Walk>>(watch, std::move(walk)));
}

void initLoop(JNIEnv* env, jobject self, jobject loop) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, loop, nmt::RecordKind::Loop);
  store(env, self, owner.watch,
        std::make_unique<nmt::VerticesInLoopIter>(static_cast<nmt::Loop*>(owner.record)));
}
void initModel(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  store(env, self, m.watch(), std::make_unique<nmtjni::ModelVertexWalk>(m.topModel()->vertices));
}
void initShell(JNIEnv* env, jobject self, jobject shell) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, shell, nmt::RecordKind::Shell);
  store(env, self, owner.watch,
        std::make_unique<nmt::VerticesInShellIter>(static_cast<nmt::Shell*>(owner.record)));
}

jboolean isValid(JNIEnv* env, jobject self) {
  return nmtjni::iteratorOf<Walk>(env, self, field(env))->isValid() == 1 ? JNI_TRUE : JNI_FALSE;
}
void next(JNIEnv* env, jobject self) {
  nmt::VertexIterImp& walk = *nmtjni::iteratorOf<Walk>(env, self, field(env));
  if (walk.isValid() != 0) walk.next();
}
void reset(JNIEnv* env, jobject self) {
  nmtjni::iteratorOf<Walk>(env, self, field(env))->reset();
}
jobject getCurrent(JNIEnv* env, jobject self) {
  nmtjni::IteratorPeer& peer = nmtjni::liveIterator(env, self, field(env));
  nmt::VertexIterImp& walk = *static_cast<nmtjni::IteratorCell<Walk>&>(peer).iter;
  if (walk.isValid() == 0) nmtjni::noCurrent(env);
  return nmtjni::newEntity(env, peer.watch, walk.current().get());
}
void getCurrentLoc(JNIEnv* env, jobject self, jdoubleArray out) {
  nmt::VertexIterImp& walk = *nmtjni::iteratorOf<Walk>(env, self, field(env));
  if (walk.isValid() == 0) nmtjni::noCurrent(env);
  const Point3d& p = walk.current()->position;
  const double xyz[3] = {p.x, p.y, p.z};
  nmtjni::fillDoubles(env, out, xyz, 3);
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteIterator(env, self, field(env));
}

using N = jnitable::NativesOf<"quenvale/nmt/VertexIterator">;

}  // namespace

jnitable::JavaClassNatives nmtVertexIteratorNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Loop;)V", &initLoop>(),
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &initModel>(),
      N::native<"jniInit", "(Lquenvale/nmt/Shell;)V", &initShell>(),
      N::native<"isValid", "()Z", &isValid>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Vertex;", &getCurrent>(),
      N::native<"getCurrentLoc", "([D)V", &getCurrentLoc>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
