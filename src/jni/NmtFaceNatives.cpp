// The natives of quenvale.nmt.Face.

#include <jni.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "bridge/JniUtil.h"
#include "geom/PolygonTessellator.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "nmt/CurveSearcher.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"

namespace {

using nmt::TopFace;

jint id(JNIEnv* env, jobject self) {
  return nmtjni::idOf<TopFace>(env, self);
}
jintArray getIds(JNIEnv* env, jobject self) {
  return nmtjni::idsOf(env, nmtjni::entityOf<TopFace>(env, self));
}
void setIds(JNIEnv* env, jobject self, jintArray ids) {
  nmtjni::setIdsOf(env, nmtjni::entityOf<TopFace>(env, self), ids);
}
void jniDelete(JNIEnv* env, jobject self) {
  nmtjni::deleteEntity(env, self, nmt::RecordKind::Face);
}

jint getType(JNIEnv* env, jobject self) {
  const Surface* surface = nmtjni::entityOf<TopFace>(env, self).surface.get();
  return surface != nullptr && surface->isPlanar() ? 0 : 1;
}

void getBounds(JNIEnv* env, jobject self, jdoubleArray out) {
  TopFace& face = nmtjni::entityOf<TopFace>(env, self);
  TopFace::Box box;
  face.getBounds(box, true);
  const double values[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  nmtjni::fillDoubles(env, out, values, 6);
}

jobject regionOfSide(JNIEnv* env, jobject self, int side) {
  nmtjni::EntityPeer& peer = nmtjni::livePeer(env, self, nmt::RecordKind::Face);
  const nmt::FaceUse* use = static_cast<TopFace*>(peer.record)->use(side);
  nmt::TopRegion* region = use == nullptr || use->shell == nullptr ? nullptr : use->shell->region;
  return nmtjni::newEntity(env, peer.watch, region);
}
jobject getFrontRgn(JNIEnv* env, jobject self) {
  return regionOfSide(env, self, 0);
}
jobject getBackRgn(JNIEnv* env, jobject self) {
  return regionOfSide(env, self, 1);
}

// The outline of the corner the loop reaches through the edge use at link:
// the curve's interior points in the direction walked, then the corner.
void addEdgeUse(PolygonTessellator& tessellator, const nmt::Link* link, int orientation) {
  const nmt::TopEdge* edge = link->edgeUse->edge;
  const Curve3d* curve = edge->curve.get();
  const Point3d& corner = nmt::topVertexOfUse(link)->position;
  if (curve != nullptr && curve->isLinear()) {
    tessellator.addVertex(corner);
  } else if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(curve)) {
    const auto& points = polyline->points();
    const std::uint64_t n = points.size();
    if (orientation == 0) {
      for (std::uint64_t i = 1; i + 1 < n; ++i) tessellator.addVertex(points[i]);
    } else {
      for (std::uint64_t i = n - 2; i >= 1 && i + 1 < n; --i) tessellator.addVertex(points[i]);
    }
    tessellator.addVertex(corner);
  } else {
    std::fprintf(stderr, "addCurve not implemented for %s\n",
                 curve != nullptr ? curve->className() : "no curve");
    std::fflush(stderr);
  }
}

jobjectArray meshArrays(JNIEnv* env, const std::vector<double>& coords,
                        const std::vector<jint>& indices, bool none) {
  jclass objectClass = env->FindClass("java/lang/Object");
  if (objectClass == nullptr) throw jniutil::PendingJavaException("java/lang/Object not found");
  jobjectArray result = env->NewObjectArray(2, objectClass, nullptr);
  env->DeleteLocalRef(objectClass);
  if (result == nullptr) throw jniutil::PendingJavaException("no room for the mesh");
  if (none) return result;
  jdoubleArray xyz = nmtjni::newDoubleArray(env, coords.data(), static_cast<jsize>(coords.size()));
  env->SetObjectArrayElement(result, 0, xyz);
  env->DeleteLocalRef(xyz);
  jintArray triangles =
      nmtjni::newIntArray(env, indices.data(), static_cast<jsize>(indices.size()));
  env->SetObjectArrayElement(result, 1, triangles);
  env->DeleteLocalRef(triangles);
  return result;
}

void requireJavaSize(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<jsize>::max()))
    throw std::length_error("the mesh is too large for a Java array");
}

// Element 0: x, y, z of every mesh vertex; element 1: three vertex indices
// per triangle. A planar face is tessellated from its side-0 loops, a
// triangulated one gives its triangles inside the face; any other face gives
// two nulls.
jobjectArray getMesh(JNIEnv* env, jobject self) {
  TopFace& face = nmtjni::entityOf<TopFace>(env, self);
  const Surface* surface = face.surface.get();
  std::vector<double> coords;
  std::vector<jint> indices;
  if (surface != nullptr && surface->isPlanar()) {
    PolygonTessellator tessellator;
    tessellator.beginPolygon();
    if (face.front != nullptr) {
      for (auto loops = nmt::overLoops(*face.front); loops.more(); loops.next()) {
        const nmt::Loop* loop = loops.item();
        if (loop->isVertexOnly()) continue;
        tessellator.beginContour();
        for (nmt::EdgesInLoopIter it(loop); it.isValid(); it.next())
          addEdgeUse(tessellator, it.link(), it.orientation());
        tessellator.endContour();
      }
    }
    tessellator.endPolygon();
    requireJavaSize(3 * tessellator.vertices().size());
    coords.reserve(3 * tessellator.vertices().size());
    for (const auto& p : tessellator.vertices()) coords.insert(coords.end(), p.begin(), p.end());
    requireJavaSize(tessellator.triangles().size());
    indices.assign(tessellator.triangles().begin(), tessellator.triangles().end());
    return meshArrays(env, coords, indices, false);
  }
  const auto* mesh = dynamic_cast<const TriangulatedSurface*>(surface);
  if (mesh == nullptr) return meshArrays(env, coords, indices, true);
  nmt::CurveSearcher trim(&face, nullptr);
  std::unique_ptr<Surface> trimmed(mesh->trimmed(trim));
  if (const auto* inside = dynamic_cast<const TriangulatedSurface*>(trimmed.get())) mesh = inside;
  requireJavaSize(3 * mesh->vertexCount());
  requireJavaSize(3 * mesh->triangleCount());
  coords.reserve(3 * mesh->vertexCount());
  for (const auto& v : mesh->vertices())
    coords.insert(coords.end(), {v.position.x, v.position.y, v.position.z});
  indices.reserve(3 * mesh->triangleCount());
  for (const auto& t : mesh->triangles()) {
    for (const auto* v : t.v) indices.push_back(static_cast<jint>(mesh->indexOf(v)));
  }
  return meshArrays(env, coords, indices, false);
}

using N = jnitable::NativesOf<"quenvale/nmt/Face">;

}  // namespace

jnitable::JavaClassNatives nmtFaceNatives() {
  static const jnitable::Native natives[] = {
      N::native<"id", "()I", &id>(),
      N::native<"getIds", "()[I", &getIds>(),
      N::native<"setIds", "([I)V", &setIds>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"getType", "()I", &getType>(),
      N::native<"getBounds", "([D)V", &getBounds>(),
      N::native<"getFrontRgn", "()Lquenvale/nmt/Region;", &getFrontRgn>(),
      N::native<"getBackRgn", "()Lquenvale/nmt/Region;", &getBackRgn>(),
      N::native<"getMesh", "()[Ljava/lang/Object;", &getMesh>(),
  };
  return N::table(natives);
}
