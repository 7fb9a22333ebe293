// The natives of quenvale.nmt.LoopIterator: the loops of a face's side-0 use.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace {

using Cursor = nmt::TopListCursor<nmt::Loop>;
constexpr char kClass[] = "quenvale/nmt/LoopIterator";

jfieldID field(JNIEnv* env) {
  static const jfieldID peer = nmtjni::iteratorField(env, kClass);
  return peer;
}

void jniInit(JNIEnv* env, jobject self, jobject from) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, from, nmt::RecordKind::Face);
  const auto& entity = *static_cast<const nmt::TopFace*>(owner.record);
  if (entity.front == nullptr)
    nmtjni::raise(env, "java/lang/IllegalStateException", "the face has no side-0 use");
  nmtjni::storeIterator(
      env, self, field(env),
      std::make_unique<nmtjni::IteratorCell<Cursor>>(owner.watch, nmt::overLoops(*entity.front)));
}
jboolean hasNext(JNIEnv* env, jobject self) {
  return nmtjni::iteratorOf<Cursor>(env, self, field(env)).more() ? JNI_TRUE : JNI_FALSE;
}
void next(JNIEnv* env, jobject self) {
  Cursor& c = nmtjni::iteratorOf<Cursor>(env, self, field(env));
  if (c.more()) c.next();
}
void reset(JNIEnv* env, jobject self) {
  nmtjni::iteratorOf<Cursor>(env, self, field(env)).reset();
}
jobject getCurrent(JNIEnv* env, jobject self) {
  nmtjni::IteratorPeer& peer = nmtjni::liveIterator(env, self, field(env));
  Cursor& c = static_cast<nmtjni::IteratorCell<Cursor>&>(peer).iter;
  if (!c.more()) nmtjni::noCurrent(env);
  return nmtjni::newEntity(env, peer.watch, c.item());
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteIterator(env, self, field(env));
}

using N = jnitable::NativesOf<"quenvale/nmt/LoopIterator">;

}  // namespace

jnitable::JavaClassNatives nmtLoopIteratorNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Face;)V", &jniInit>(),
      N::native<"hasNext", "()Z", &hasNext>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Loop;", &getCurrent>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
