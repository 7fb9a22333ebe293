// The natives of quenvale.nmt.VertexIterator: the vertices along a loop, of
// a shell or of a whole model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtModelWalks.h"
#include "jni/NmtPeers.h"

namespace nmt_vertex_iterator_natives {
namespace {

// Steps needs an array with a name, since a literal cannot be its template argument.
constexpr char kClass[] = "quenvale/nmt/VertexIterator";
using Steps = nmtjni::WalkIteratorNatives<nmt::VertexIterImp, kClass>;

// The three init functions build different walks but store each as a pointer to VertexIterImp. The
// cell type is therefore the same, and the other natives serve every walk without knowing which it
// is.
void initLoop(JNIEnv* env, jobject self, jobject loop) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, loop, nmt::RecordKind::Loop);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::VerticesInLoopIter>(static_cast<nmt::Loop*>(owner.record)));
}
void initModel(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  // Takes the vertex list of the model itself, so no loop or shell is consulted.
  Steps::store(env, self, m.watch(),
               std::make_unique<nmtjni::ModelVertexWalk>(m.topModel()->vertices));
}
void initShell(JNIEnv* env, jobject self, jobject shell) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, shell, nmt::RecordKind::Shell);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::VerticesInShellIter>(static_cast<nmt::Shell*>(owner.record)));
}

// atItem raises past the last vertex before the output array is touched; fillDoubles then deals
// with an array that is too short. A vertex at (1, 2, 3) writes 1, 2 and 3 in that order.
void getCurrentLoc(JNIEnv* env, jobject self, jdoubleArray out) {
  nmt::VertexIterImp& walk = Steps::atItem(env, self);
  const Point3d& p = walk.current()->position;
  const double xyz[3] = {p.x, p.y, p.z};
  nmtjni::fillDoubles(env, out, xyz, 3);
}

using N = jnitable::NativesOf<"quenvale/nmt/VertexIterator">;

}  // namespace
}  // namespace nmt_vertex_iterator_natives

jnitable::JavaClassNatives nmtVertexIteratorNatives() {
  using namespace nmt_vertex_iterator_natives;
  // The jniInit entries share one Java name, so only the argument class in the signature tells
  // which overload runs.
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Loop;)V", &initLoop>(),
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &initModel>(),
      N::native<"jniInit", "(Lquenvale/nmt/Shell;)V", &initShell>(),
      N::native<"isValid", "()Z", &Steps::more>(),
      N::native<"next", "()V", &Steps::next>(),
      N::native<"reset", "()V", &Steps::reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Vertex;", &Steps::current>(),
      N::native<"getCurrentLoc", "([D)V", &getCurrentLoc>(),
      N::native<"jniDelete", "()V", &Steps::jniDelete>(),
  };
  return N::table(natives);
}
