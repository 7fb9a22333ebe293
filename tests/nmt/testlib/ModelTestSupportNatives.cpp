// Natives of the Java test class quenvale.nmt.ModelTestSupport: models built
// and edited through the Model's wrappers for the Java tests of the topology
// natives, which have no natives of their own that build or edit.

#include <jni.h>

#include <cstdint>
#include <span>
#include <vector>

#include "ModelTestSupport.h"
#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "jni/NativeTable.h"
#include "jni/NmtPeers.h"
#include "jni/PeerKinds.h"
#include "nmt/Model.h"
#include "objdb/AttributeSet.h"

namespace {

nmt::Model& modelOf(JNIEnv* env, jobject model) {
  auto* native = legacypeer::get<nmt::Model>(env, model);
  if (native == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException", "the model was deleted");
  return *native;
}

template <class T>
T* byId(const nmt::TopList<T>& list, jint id) {
  for (T* item : list) {
    if (item->id == id) return item;
  }
  return nullptr;
}

// The closed box [0, size]^3 with straight edges.
void buildBox(JNIEnv* env, jclass, jobject model, jdouble size) {
  modeltest::BoxModel box(modelOf(env, model), size);
}

// The open square [0, size]^2 at z = 0, one face, whose edge from the origin
// along x is a polyline through the point (size / 2, -bend, 0).
void buildBentSquare(JNIEnv* env, jclass, jobject model, jdouble size, jdouble bend) {
  modeltest::BoxModel square(modelOf(env, model), size, {0, 1}, Vector(0, -bend, 0), 1);
}

// A triangle face on three wire edges without curves and without a surface:
// a face whose boundary gives it no box. Answers the face's identifier.
jint buildBareTriangle(JNIEnv* env, jclass, jobject model) {
  nmt::Model& m = modelOf(env, model);
  nmt::VertexId v[3];
  for (auto& vertex : v) m.makeVertexInRegion(m.outerRegion(), vertex);
  nmt::EdgeId e[3];
  for (int i = 0; i < 3; ++i)
    m.m_e(m.outerRegion(), v[i]->uses.front(), v[(i + 1) % 3]->uses.front(), e[i]);
  nmt::FaceId face;
  nmt::RegionId region;
  std::vector<nmt::Disk*> hanging;
  m.m_f(v[0], {e[0]->firstUse, e[1]->firstUse, e[2]->firstUse}, {0, 0, 0}, face, region, hanging);
  return static_cast<jint>(face->id);
}

// Kills the edge of that identifier (keeping the face of keepFaceId when it
// separates two); answers the operator's code, or -1 when there is no such edge.
jint killEdge(JNIEnv* env, jclass, jobject model, jint edgeId, jint keepFaceId) {
  nmt::Model& m = modelOf(env, model);
  nmt::TopEdge* edge = byId(m.topModel()->edges, edgeId);
  if (edge == nullptr) return -1;
  return m.k_e(edge, nmt::VertexId(), byId(m.topModel()->faces, keepFaceId));
}

// A planar disc whose one face tessellates into about `points` triangles.
void buildRoundFace(JNIEnv* env, jclass, jobject model, jint points) {
  modeltest::roundFace(modelOf(env, model), points, 1.0);
}

// A ring of n straight wire edges.
void buildWireRing(JNIEnv* env, jclass, jobject model, jint n) {
  modeltest::wireRing(modelOf(env, model), n);
}

// The open square [0, size]^2 at z = 0 on a triangulated surface larger than it.
void buildMeshSquare(JNIEnv* env, jclass, jobject model, jint size) {
  modeltest::meshSquare(modelOf(env, model), size);
}

// Gives the region the set of the AttributeSet object as its parameters, held
// without being owned, as a model read from a file holds its regions' sets.
void setRegionParameters(JNIEnv* env, jclass, jobject region, jobject set) {
  auto& native = nmtjni::entityOf<nmt::TopRegion>(env, region);
  native.parameters = legacypeer::get<AttributeSet>(env, set);
}

std::span<const jnitable::JavaClassNatives> ownNatives() {
  using N = jnitable::NativesOf<"quenvale/nmt/ModelTestSupport">;
  static const jnitable::Native natives[] = {
      N::native<"buildBox", "(Lquenvale/nmt/NmtModel;D)V", &buildBox>(),
      N::native<"buildBentSquare", "(Lquenvale/nmt/NmtModel;DD)V", &buildBentSquare>(),
      N::native<"buildBareTriangle", "(Lquenvale/nmt/NmtModel;)I", &buildBareTriangle>(),
      N::native<"killEdge", "(Lquenvale/nmt/NmtModel;II)I", &killEdge>(),
      N::native<"buildRoundFace", "(Lquenvale/nmt/NmtModel;I)V", &buildRoundFace>(),
      N::native<"buildMeshSquare", "(Lquenvale/nmt/NmtModel;I)V", &buildMeshSquare>(),
      N::native<"buildWireRing", "(Lquenvale/nmt/NmtModel;I)V", &buildWireRing>(),
      N::native<"setRegionParameters", "(Lquenvale/nmt/Region;Lvandrile/legacy/nmt/AttributeSet;)V",
                &setRegionParameters>(),
  };
  static const jnitable::JavaClassNatives tables[] = {N::table(natives)};
  return tables;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        jnitable::registerNatives(vm, ownNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
