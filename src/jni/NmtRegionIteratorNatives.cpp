// The natives of quenvale.nmt.RegionIterator: the regions of a model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace {

using Cursor = nmt::TopListCursor<nmt::TopRegion>;
constexpr char kClass[] = "quenvale/nmt/RegionIterator";

jfieldID field(JNIEnv* env) {
  static const jfieldID peer = nmtjni::iteratorField(env, kClass);
  return peer;
}

void jniInit(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  nmtjni::storeIterator(
      env, self, field(env),
      std::make_unique<nmtjni::IteratorCell<Cursor>>(m.watch(), nmt::overRegions(*m.topModel())));
}
jboolean isValid(JNIEnv* env, jobject self) {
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

using N = jnitable::NativesOf<"quenvale/nmt/RegionIterator">;

}  // namespace

jnitable::JavaClassNatives nmtRegionIteratorNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &jniInit>(),
      N::native<"isValid", "()Z", &isValid>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Region;", &getCurrent>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
