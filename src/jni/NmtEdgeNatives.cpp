// The natives of quenvale.nmt.Edge.

#include <jni.h>

#include <cstdio>
#include <vector>

#include "core/text/Log.h"
#include "geom/SegmentedCurve3d.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"

namespace nmt_edge_natives {
namespace {

using nmt::TopEdge;

jint id(JNIEnv* env, jobject self) {
  return nmtjni::idOf<TopEdge>(env, self);
}
jintArray getIds(JNIEnv* env, jobject self) {
  return nmtjni::idsOf(env, nmtjni::entityOf<TopEdge>(env, self));
}
void setIds(JNIEnv* env, jobject self, jintArray ids) {
  nmtjni::setIdsOf(env, nmtjni::entityOf<TopEdge>(env, self), ids);
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Edge);
}

// livePeer is used here instead of entityOf because the result needs the edge's watch as well as
// its record: the new Vertex object is tied to the same model as the edge.
jobject head(JNIEnv* env, jobject self) {
  nmtjni::EntityPeer& peer = nmtjni::livePeer(env, self, nmt::RecordKind::Edge);
  return nmtjni::newEntity(env, peer.watch, nmt::head(static_cast<TopEdge*>(peer.record)).get());
}
jobject tail(JNIEnv* env, jobject self) {
  nmtjni::EntityPeer& peer = nmtjni::livePeer(env, self, nmt::RecordKind::Edge);
  return nmtjni::newEntity(env, peer.watch, nmt::tail(static_cast<TopEdge*>(peer.record)).get());
}

// A nonzero which picks the start vertex and 0 the end vertex, so in the order of getCoords 0 is
// the first point and 1 the last. fillDoubles raises if out is null or shorter than 3, and leaves
// elements past the third alone.
void getVertexLoc(JNIEnv* env, jobject self, jint which, jdoubleArray out) {
  TopEdge& edge = nmtjni::entityOf<TopEdge>(env, self);
  const nmt::TopVertex* vertex = which != 0 ? edge.startVertex() : edge.endVertex();
  const double xyz[3] = {vertex->position.x, vertex->position.y, vertex->position.z};
  nmtjni::fillDoubles(env, out, xyz, 3);
}

// 0 for a linear curve, 1 for everything else, an edge without a curve included. A 1 therefore
// does not promise points from getCoords, which handles only linear and segmented curves.
jint getType(JNIEnv* env, jobject self) {
  const Curve3d* curve = nmtjni::entityOf<TopEdge>(env, self).curve.get();
  return curve != nullptr && curve->isLinear() ? 0 : 1;
}

void append(std::vector<double>& out, const Point3d& p) {
  out.insert(out.end(), {p.x, p.y, p.z});
}

// The edge's points from its tail (parameter 0) to its head (parameter 1),
// the same order for every kind of curve; the ends are the vertex positions.
jdoubleArray getCoords(JNIEnv* env, jobject self) {
  TopEdge& edge = nmtjni::entityOf<TopEdge>(env, self);
  const Curve3d* curve = edge.curve.get();
  std::vector<double> out;
  if (curve != nullptr && curve->isLinear()) {
    append(out, edge.endVertex()->position);
    append(out, edge.startVertex()->position);
  } else if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(curve)) {
    const auto& points = polyline->points();
    append(out, edge.endVertex()->position);
    // The stored first and last points are skipped because the vertex positions stand in for them:
    // with four stored points this adds indices 1 and 2. Testing i + 1 < size rather than i < size
    // - 1 keeps the unsigned size of an empty list from wrapping.
    for (std::uint64_t i = 1; i + 1 < points.size(); ++i) append(out, points[i]);
    append(out, edge.startVertex()->position);
  } else {
    // Also reached with no curve at all, since dynamic_cast of a null pointer gives null; hence
    // the test before className. Java gets null and no exception.
    logFormat(LogSeverity::warning, "getCoords not implemented for %s",
              curve != nullptr ? curve->className() : "no curve");
    return nullptr;
  }
  return nmtjni::newDoubleArray(env, out.data(), static_cast<jsize>(out.size()));
}

using N = jnitable::NativesOf<"quenvale/nmt/Edge">;

}  // namespace
}  // namespace nmt_edge_natives

jnitable::JavaClassNatives nmtEdgeNatives() {
  using namespace nmt_edge_natives;
  static const jnitable::Native natives[] = {
      N::native<"id", "()I", &id>(),
      N::native<"getIds", "()[I", &getIds>(),
      N::native<"setIds", "([I)V", &setIds>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"head", "()Lquenvale/nmt/Vertex;", &head>(),
      N::native<"tail", "()Lquenvale/nmt/Vertex;", &tail>(),
      N::native<"getVertexLoc", "(I[D)V", &getVertexLoc>(),
      N::native<"getType", "()I", &getType>(),
      N::native<"getCoords", "()[D", &getCoords>(),
  };
  return N::table(natives);
}
