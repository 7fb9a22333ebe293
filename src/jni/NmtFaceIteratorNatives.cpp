// The natives of quenvale.nmt.FaceIterator: the faces around a disk or an
// edge, of a shell or of a whole model.

#include <jni.h>

#include <memory>

#include "jni/LibraryNatives.h"
#include "jni/NmtModelWalks.h"
#include "jni/NmtPeers.h"

namespace nmt_face_iterator_natives {
namespace {

// A named array, because a string literal cannot be a template argument. The same spelling has to
// stand in kIteratorClasses, where iteratorField turns a class name into its kind.
constexpr char kClass[] = "quenvale/nmt/FaceIterator";
using Steps = nmtjni::WalkIteratorNatives<nmt::FaceIterImp, kClass>;

// A null, deleted or removed disk raises in livePeer before self is touched. The iterator is given
// the disk's watch, so that a later edit or deletion of the model can be noticed through it.
void initDisk(JNIEnv* env, jobject self, jobject disk) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, disk, nmt::RecordKind::Disk);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::FacesInDiskIter>(static_cast<nmt::Disk*>(owner.record)));
}
void initEdge(JNIEnv* env, jobject self, jobject edge) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, edge, nmt::RecordKind::Edge);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::FacesAboutEdgeIter>(static_cast<nmt::TopEdge*>(owner.record)));
}
// There is no entity cell to take a watch from here, so it comes from the model itself, and the
// walk runs over the model's own face list.
void initModel(JNIEnv* env, jobject self, jobject model) {
  nmt::Model& m = nmtjni::modelOf(env, model);
  Steps::store(env, self, m.watch(), std::make_unique<nmtjni::ModelFaceWalk>(m.topModel()->faces));
}
void initShell(JNIEnv* env, jobject self, jobject shell) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, shell, nmt::RecordKind::Shell);
  Steps::store(env, self, owner.watch,
               std::make_unique<nmt::FacesInShellIter>(static_cast<nmt::Shell*>(owner.record)));
}

// Any nonzero orientation becomes 1. After initModel the answer is 0 for every face, because
// ModelFaceWalk overrides orientation with a constant.
jint getOrient(JNIEnv* env, jobject self) {
  nmt::FaceIterImp& walk = Steps::atItem(env, self);
  return walk.orientation() != 0 ? 1 : 0;
}

using N = jnitable::NativesOf<"quenvale/nmt/FaceIterator">;

}  // namespace
}  // namespace nmt_face_iterator_natives

jnitable::JavaClassNatives nmtFaceIteratorNatives() {
  using namespace nmt_face_iterator_natives;
  // Four overloads share the name jniInit and only the descriptor tells them apart, so each must
  // stay paired with the function that expects that class.
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Disk;)V", &initDisk>(),
      N::native<"jniInit", "(Lquenvale/nmt/Edge;)V", &initEdge>(),
      N::native<"jniInit", "(Lquenvale/nmt/NmtModel;)V", &initModel>(),
      N::native<"jniInit", "(Lquenvale/nmt/Shell;)V", &initShell>(),
      N::native<"isValid", "()Z", &Steps::more>(),
      N::native<"next", "()V", &Steps::next>(),
      N::native<"reset", "()V", &Steps::reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Face;", &Steps::current>(),
      N::native<"getOrient", "()I", &getOrient>(),
      N::native<"jniDelete", "()V", &Steps::jniDelete>(),
  };
  return N::table(natives);
}
