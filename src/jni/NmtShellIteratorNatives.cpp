// The natives of quenvale.nmt.ShellIterator: the shells of a region.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace nmt_shell_iterator_natives {
namespace {

using Cursor = nmt::TopListCursor<nmt::Shell>;
constexpr char kClass[] = "quenvale/nmt/ShellIterator";
using Steps = nmtjni::CursorIteratorNatives<Cursor, kClass>;

void jniInit(JNIEnv* env, jobject self, jobject from) {
  // The record is an untyped pointer, so the cast below is right only because livePeer is asked
  // for the Region kind.
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, from, nmt::RecordKind::Region);
  const auto& entity = *static_cast<const nmt::TopRegion*>(owner.record);
  // The cell shares the watch and the cursor walks the record, not the Region object's cell, so
  // deleting that Java object does not end the walk.
  nmtjni::storeIterator(
      env, self, Steps::field(env),
      std::make_unique<nmtjni::IteratorCell<Cursor>>(owner.watch, nmt::overShells(entity)));
}

using N = jnitable::NativesOf<"quenvale/nmt/ShellIterator">;

}  // namespace
}  // namespace nmt_shell_iterator_natives

jnitable::JavaClassNatives nmtShellIteratorNatives() {
  using namespace nmt_shell_iterator_natives;
  // hasNext tells whether the cursor stands on a shell, not whether another follows. With one
  // shell it is true, getCurrent answers that shell, and after next it is false.
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Region;)V", &jniInit>(),
      N::native<"hasNext", "()Z", &Steps::more>(),
      N::native<"next", "()V", &Steps::next>(),
      N::native<"reset", "()V", &Steps::reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Shell;", &Steps::current>(),
      N::native<"jniDelete", "()V", &Steps::jniDelete>(),
  };
  return N::table(natives);
}
