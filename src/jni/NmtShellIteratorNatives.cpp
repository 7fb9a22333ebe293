// The natives of quenvale.nmt.ShellIterator: the shells of a region.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace {

using Cursor = nmt::TopListCursor<nmt::Shell>;
constexpr char kClass[] = "quenvale/nmt/ShellIterator";

jfieldID field(JNIEnv* env) {
  static const jfieldID peer = nmtjni::iteratorField(env, kClass);
  return peer;
}

void jniInit(JNIEnv* env, jobject self, jobject from) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, from, nmt::RecordKind::Region);
  const auto& entity = *static_cast<const nmt::TopRegion*>(owner.record);
  nmtjni::storeIterator(
      env, self, field(env),
      std::make_unique<nmtjni::IteratorCell<Cursor>>(owner.watch, nmt::overShells(entity)));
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

using N = jnitable::NativesOf<"quenvale/nmt/ShellIterator">;

}  // namespace

jnitable::JavaClassNatives nmtShellIteratorNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Region;)V", &jniInit>(),
      N::native<"hasNext", "()Z", &hasNext>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Shell;", &getCurrent>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
