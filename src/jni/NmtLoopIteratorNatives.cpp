// The natives of quenvale.nmt.LoopIterator: the loops of a face's side-0 use.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace nmt_loop_iterator_natives {
namespace {

using Cursor = nmt::TopListCursor<nmt::Loop>;
// Has to match an entry of kIteratorClasses exactly, as iteratorField compares the text.
constexpr char kClass[] = "quenvale/nmt/LoopIterator";
using Steps = nmtjni::CursorIteratorNatives<Cursor, kClass>;

void jniInit(JNIEnv* env, jobject self, jobject from) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, from, nmt::RecordKind::Face);
  const auto& entity = *static_cast<const nmt::TopFace*>(owner.record);
  // overLoops is given the dereferenced side-0 use, so a missing one has to raise before the store
  // below.
  if (entity.front == nullptr)
    nmtjni::raise(env, "java/lang/IllegalStateException", "the face has no side-0 use");
  // The cell holds the cursor together with the face's watch, by which liveIterator refuses it
  // after the model is edited or deleted. Calling jniInit again stores the new cell first and then
  // frees the old one.
  nmtjni::storeIterator(
      env, self, Steps::field(env),
      std::make_unique<nmtjni::IteratorCell<Cursor>>(owner.watch, nmt::overLoops(*entity.front)));
}

using N = jnitable::NativesOf<"quenvale/nmt/LoopIterator">;

}  // namespace
}  // namespace nmt_loop_iterator_natives

jnitable::JavaClassNatives nmtLoopIteratorNatives() {
  using namespace nmt_loop_iterator_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Face;)V", &jniInit>(),
      N::native<"hasNext", "()Z", &Steps::more>(),
      N::native<"next", "()V", &Steps::next>(),
      N::native<"reset", "()V", &Steps::reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Loop;", &Steps::current>(),
      N::native<"jniDelete", "()V", &Steps::jniDelete>(),
  };
  return N::table(natives);
}
