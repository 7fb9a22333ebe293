// The natives of quenvale.nmt.RegionIterator: the regions of a model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace nmt_region_iterator_natives {
namespace {

using Cursor = nmt::TopListCursor<nmt::TopRegion>;
// A named array, because a string literal cannot be a template argument of pointer type.
// Steps::field looks the Java class's peer field up by this name.
constexpr char kClass[] = "quenvale/nmt/RegionIterator";
using Steps = nmtjni::CursorIteratorNatives<Cursor, kClass>;

// modelOf comes first, so a null or deleted model raises before any cell is made. The new cell
// records the watch's current stamp, which later calls compare against.
void jniInit(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  nmtjni::storeIterator(
      env, self, Steps::field(env),
      std::make_unique<nmtjni::IteratorCell<Cursor>>(m.watch(), nmt::overRegions(*m.topModel())));
}

using N = jnitable::NativesOf<"quenvale/nmt/RegionIterator">;

}  // namespace
}  // namespace nmt_region_iterator_natives

jnitable::JavaClassNatives nmtRegionIteratorNatives() {
  using namespace nmt_region_iterator_natives;
  // Java's isValid is Steps::more: while it is false, next does nothing and getCurrent raises
  // NoSuchElementException.
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &jniInit>(),
      N::native<"isValid", "()Z", &Steps::more>(),
      N::native<"next", "()V", &Steps::next>(),
      N::native<"reset", "()V", &Steps::reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Region;", &Steps::current>(),
      N::native<"jniDelete", "()V", &Steps::jniDelete>(),
  };
  return N::table(natives);
}
