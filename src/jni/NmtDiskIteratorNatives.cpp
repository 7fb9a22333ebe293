// The natives of quenvale.nmt.DiskIterator: the disks of every use of a
// vertex, those of its first use first.

#include <jni.h>

#include <memory>
#include <optional>

#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/TopCursors.h"

namespace nmt_disk_iterator_natives {
namespace {

// A cursor over the vertex's uses and one over the disks of the current use.
// Uses without disks are stepped over, so that while there is a use there is
// a current disk.
class DiskWalk {
 public:
  explicit DiskWalk(const nmt::TopVertex& vertex) : uses_(nmt::overVertexUses(vertex)) { settle(); }

  bool more() const { return uses_.more(); }
  nmt::Disk* item() const { return disks_->item(); }
  void next() {
    if (!uses_.more()) return;
    disks_->next();
    if (!disks_->more()) {
      uses_.next();
      settle();
    }
  }
  void reset() {
    uses_.reset();
    settle();
  }

 private:
  // From the current use on, to the first use with a disk.
  void settle() {
    for (; uses_.more(); uses_.next()) {
      disks_.emplace(nmt::overDisks(*uses_.item()));
      if (disks_->more()) return;
    }
  }

  nmt::TopListCursor<nmt::VertexUse> uses_;
  std::optional<nmt::TopListCursor<nmt::Disk>> disks_;
};

constexpr char kClass[] = "quenvale/nmt/DiskIterator";

const nmtjni::IteratorClass& field(JNIEnv* env) {
  static const nmtjni::IteratorClass peer = nmtjni::iteratorField(env, kClass);
  return peer;
}

void jniInit(JNIEnv* env, jobject self, jobject vertex) {
  nmtjni::EntityPeer& owner = nmtjni::livePeer(env, vertex, nmt::RecordKind::Vertex);
  nmtjni::storeIterator(env, self, field(env),
                        std::make_unique<nmtjni::IteratorCell<DiskWalk>>(
                            owner.watch, DiskWalk(*static_cast<nmt::TopVertex*>(owner.record))));
}
jboolean hasNext(JNIEnv* env, jobject self) {
  return nmtjni::iteratorOf<DiskWalk>(env, self, field(env)).more() ? JNI_TRUE : JNI_FALSE;
}
void next(JNIEnv* env, jobject self) {
  nmtjni::iteratorOf<DiskWalk>(env, self, field(env)).next();
}
void reset(JNIEnv* env, jobject self) {
  nmtjni::iteratorOf<DiskWalk>(env, self, field(env)).reset();
}
jobject getCurrent(JNIEnv* env, jobject self) {
  nmtjni::IteratorCell<DiskWalk>& peer = nmtjni::iteratorCellOf<DiskWalk>(env, self, field(env));
  DiskWalk& walk = peer.iter;
  if (!walk.more()) nmtjni::noCurrent(env);
  return nmtjni::newEntity(env, peer.watch, walk.item());
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteIterator(env, self, field(env));
}

using N = jnitable::NativesOf<"quenvale/nmt/DiskIterator">;

}  // namespace
}  // namespace nmt_disk_iterator_natives

jnitable::JavaClassNatives nmtDiskIteratorNatives() {
  using namespace nmt_disk_iterator_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "(Lquenvale/nmt/Vertex;)V", &jniInit>(),
      N::native<"hasNext", "()Z", &hasNext>(),
      N::native<"next", "()V", &next>(),
      N::native<"reset", "()V", &reset>(),
      N::native<"getCurrent", "()Lquenvale/nmt/Disk;", &getCurrent>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives);
}
