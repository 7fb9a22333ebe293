// The natives of quenvale.nmt.NmtModel: the model a Java object owns.

#include <jni.h>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "nmt/RegionFinding.h"

namespace nmt_model_natives {
namespace {

// A second call frees the model the object owned before, once the new one is
// bound.
void jniInit(JNIEnv* env, jobject self) {
  auto model = std::make_unique<nmt::Model>();
  model->init();
  ownedpeer::bind(env, self, std::move(model));
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

jobject getOuterRegion(JNIEnv* env, jobject self) {
  nmt::Model& model = nmtjni::modelOf(env, self);
  return nmtjni::newEntity(env, model.watch(), model.outerRegion().get());
}

// The region holding the point: the only region found there, else the first
// found that is not the outer region; null when none is found (a point on a
// face lists the regions on both sides).
nmt::TopRegion* regionAt(const nmt::Model& model, double x, double y, double z) {
  const std::vector<nmt::RegionId> found = nmt::findRegions(model, Point3d(x, y, z), true, true);
  if (found.size() == 1) return found.front().get();
  const nmt::TopRegion* outer = model.outerRegion().get();
  for (const nmt::RegionId& r : found) {
    if (outer == nullptr || r->id != outer->id) return r.get();
  }
  return nullptr;
}

// A model object without a model (never made, or deleted) holds no region.
jobject findRegion(JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  if (legacypeer::get<nmt::Model>(env, self) == nullptr) return nullptr;
  nmt::Model& model = nmtjni::modelOf(env, self);
  nmt::TopRegion* region = regionAt(model, x, y, z);
  return region == nullptr ? nullptr : nmtjni::newEntity(env, model.watch(), region);
}

jint findRegionId(JNIEnv* env, jobject self, jdouble x, jdouble y, jdouble z) {
  if (legacypeer::get<nmt::Model>(env, self) == nullptr) return -1;
  const nmt::TopRegion* region = regionAt(nmtjni::modelOf(env, self), x, y, z);
  return region == nullptr ? -1 : static_cast<jint>(region->id);
}

// A point inside a region of this model as x, y, z; null when none can be
// found.
jdoubleArray findPointInRegion(JNIEnv* env, jobject self, jobject region) {
  nmt::Model& model = nmtjni::modelOf(env, self);
  nmtjni::EntityPeer& peer = nmtjni::livePeer(env, region, nmt::RecordKind::Region);
  if (peer.watch != model.watch()) {
    nmtjni::raise(env, "java/lang/IllegalArgumentException", "the region is not of this model");
  }
  const std::optional<Point3d> p =
      nmt::findPointInRegion(model, nmt::RegionId(static_cast<nmt::TopRegion*>(peer.record)));
  if (!p) return nullptr;
  const double xyz[3] = {p->x, p->y, p->z};
  return nmtjni::newDoubleArray(env, xyz, 3);
}

using N = jnitable::NativesOf<"quenvale/nmt/NmtModel">;

}  // namespace
}  // namespace nmt_model_natives

jnitable::JavaClassNatives nmtModelNatives() {
  using namespace nmt_model_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"getOuterRegion", "()Lquenvale/nmt/Region;", &getOuterRegion>(),
      N::native<"findRegion", "(DDD)Lquenvale/nmt/Region;", &findRegion>(),
      N::native<"findRegionId", "(DDD)I", &findRegionId>(),
      N::native<"findPointInRegion", "(Lquenvale/nmt/Region;)[D", &findPointInRegion>(),
  };
  return N::table(natives);
}
