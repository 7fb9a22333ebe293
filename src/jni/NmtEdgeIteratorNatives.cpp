// The natives of quenvale.nmt.EdgeIterator: the edges around a disk, along a
// loop or of a whole model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtModelWalks.h"
#include "jni/NmtPeers.h"

namespace nmt_edge_iterator_natives {
namespace {

constexpr char kClass[] = "quenvale/nmt/EdgeIterator";
using Steps = nmtjni::WalkIteratorNatives<nmt::EdgeIterImp, kClass>;

void initDisk(JNIEnv* env, jobject self, jobject disk) {
  // The record kind asked for here has to agree with the static_cast below, which checks nothing
  // at run time; change the two together.
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, disk, nmt::RecordKind::Disk);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::EdgesInDiskIter>(static_cast<nmt::Disk*>(owner.record)));
}
void initLoop(JNIEnv* env, jobject self, jobject loop) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, loop, nmt::RecordKind::Loop);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::EdgesInLoopIter>(static_cast<nmt::Loop*>(owner.record)));
}
void initModel(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  // Unlike the disk and loop walks, this one takes its watch from the model itself, not from an
  // entity's peer, and starts from the top model's edge list.
  Steps::store(env, self, m.watch(), std::make_unique<nmtjni::ModelEdgeWalk>(m.topModel()->edges));
}

using N = jnitable::NativesOf<"quenvale/nmt/EdgeIterator">;

}  // namespace
}  // namespace nmt_edge_iterator_natives

jnitable::JavaClassNatives nmtEdgeIteratorNatives() {
  using namespace nmt_edge_iterator_natives;
  // Static because the returned table holds only a span over this array. The three jniInit entries
  // are told apart by their argument lists when registered, but the JNI short name leaves those
  // out, so errors from each of them carry the same name, Java_quenvale_nmt_EdgeIterator_jniInit.
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Disk;)V", &initDisk>(),
      N::native<"jniInit", "(Lquenvale/nmt/Loop;)V", &initLoop>(),
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &initModel>(),
      N::native<"isValid", "()Z", &Steps::more>(),
      N::native<"next", "()V", &Steps::next>(),
      N::native<"reset", "()V", &Steps::reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Edge;", &Steps::current>(),
      N::native<"jniDelete", "()V", &Steps::jniDelete>(),
  };
  return N::table(natives);
}
