// The natives of vandrile.core.ResMod, the reservoir model: adding faces,
// picking and removing them, its bounds. jniInit binds a new model the Java
// object owns (jniDelete frees it with its parameter sets); a model a
// document hands out is a view and its jniDelete does nothing. Faces and
// regions come and go as quenvale.nmt objects, each with a cell of its own
// (their jniDelete frees it).
//
// removeFace takes a face (and a region) of this model only: a record of
// another model raises IllegalArgumentException and nothing changes.
//
// A plane a x + b y + c z + d = 0 needs a normal (a, b, c) that is not zero:
// IllegalArgumentException otherwise. getBounds needs an array of six:
// IllegalArgumentException for a shorter one.

#include <jni.h>

#include <cstdint>
#include <vector>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "geom/Plane.h"
#include "jni/DocPeers.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "resmodel/ResModel.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

namespace res_mod_natives {
namespace {

using docjni::modelOf;

// A model the object owned before goes once the new one is bound.
void jniInit(JNIEnv* env, jobject self) {
  auto* model = new ResModel();
  try {
    model->init();
  } catch (...) {
    docjni::deleteModel(model);
    throw;
  }
  ownedpeer::bind(env, self, model, &docjni::deleteModel);
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

Plane planeOf(JNIEnv* env, double a, double b, double c, double d) {
  if (a == 0.0 && b == 0.0 && c == 0.0)
    legacypeer::throwJava(env, "java/lang/IllegalArgumentException",
                          "a plane needs a normal that is not zero");
  Point3d point;
  if (c != 0.0)
    point = Point3d(b, -a, -d / c);
  else if (b != 0.0)
    point = Point3d(0.0, -d / b, -a);
  else
    point = Point3d(-d / a, 0.0, 0.0);
  return Plane(point, Vector(a, b, c));
}

void addPlaneFace(JNIEnv* env, jobject self, jint userId, jdouble a, jdouble b, jdouble c,
                  jdouble d, jboolean withOuterRegion) {
  ResModel& model = modelOf(env, self);
  model.addPlaneFace(userId, planeOf(env, a, b, c, d), withOuterRegion != JNI_FALSE);
}

// The x, y, z triples of the array; a remainder is ignored.
std::vector<Point3d> pointsOf(JNIEnv* env, jdoubleArray coords) {
  if (coords == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "coords");
  const jsize length = env->GetArrayLength(coords);
  std::vector<jdouble> values(static_cast<size_t>(length));
  env->GetDoubleArrayRegion(coords, 0, length, values.data());
  std::vector<Point3d> points;
  points.reserve(values.size() / 3);
  for (size_t i = 0; i + 2 < values.size(); i += 3)
    points.emplace_back(values[i], values[i + 1], values[i + 2]);
  return points;
}

void addPolygonFace(JNIEnv* env, jobject self, jint userId, jdoubleArray coords,
                    jboolean withOuterRegion) {
  ResModel& model = modelOf(env, self);
  const std::vector<Point3d> points = pointsOf(env, coords);
  model.addPolygonFace(userId, points.data(), points.size(), withOuterRegion != JNI_FALSE);
}

void addTriangulatedFace(JNIEnv* env, jobject self, jint userId, jdoubleArray coords,
                         jintArray triangles, jboolean withOuterRegion) {
  ResModel& model = modelOf(env, self);
  const std::vector<Point3d> points = pointsOf(env, coords);
  if (triangles == nullptr)
    legacypeer::throwJava(env, "java/lang/NullPointerException", "triangles");
  const jsize count = env->GetArrayLength(triangles);
  std::vector<std::int32_t> indices(static_cast<size_t>(count));
  env->GetIntArrayRegion(triangles, 0, count, reinterpret_cast<jint*>(indices.data()));
  model.addTriangulatedFace(userId, points.data(), points.size(), indices.data(), indices.size(),
                            withOuterRegion != JNI_FALSE);
}

jboolean faceIntersects(JNIEnv* env, jobject self, jdouble a, jdouble b, jdouble c, jdouble d) {
  ResModel& model = modelOf(env, self);
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  return model.planeIntersectsModel(planeOf(env, a, b, c, d), uMin, uMax, vMin, vMax) ? JNI_TRUE
                                                                                      : JNI_FALSE;
}

void getBounds(JNIEnv* env, jobject self, jdoubleArray out) {
  ResModel& model = modelOf(env, self);
  if (out == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "out");
  if (env->GetArrayLength(out) < 6)
    legacypeer::throwJava(env, "java/lang/IllegalArgumentException",
                          "getBounds needs an array of six");
  nmt::Model::Box box;
  if (model.topModel() != nullptr) model.getBounds(box, true);
  const jdouble values[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  env->SetDoubleArrayRegion(out, 0, 6, values);
}

jobject newArray(JNIEnv* env, jsize length, const char* elementClass) {
  jclass type = env->FindClass(elementClass);
  if (type == nullptr) throw jniutil::PendingJavaException(elementClass);
  jobjectArray array = env->NewObjectArray(length, type, nullptr);
  env->DeleteLocalRef(type);
  if (array == nullptr) throw jniutil::PendingJavaException("an object array");
  return array;
}

// {double[] distances, Face[] faces, int[] sides} of the faces the segment
// meets, in the model's order.
jobject pickFaces(JNIEnv* env, jobject self, jdouble x0, jdouble y0, jdouble z0, jdouble x1,
                  jdouble y1, jdouble z1) {
  ResModel& model = modelOf(env, self);
  std::vector<ResModel::FaceHit> hits;
  model.pickFaces(Point3d(x0, y0, z0), Point3d(x1, y1, z1), hits);
  const auto n = static_cast<jsize>(hits.size());
  std::vector<jdouble> distances;
  std::vector<jint> sides;
  for (const ResModel::FaceHit& hit : hits) {
    distances.push_back(hit.distance);
    sides.push_back(hit.side != 0 ? 1 : 0);
  }
  jdoubleArray distanceArray = env->NewDoubleArray(n);
  jintArray sideArray = distanceArray == nullptr ? nullptr : env->NewIntArray(n);
  if (sideArray == nullptr) throw jniutil::PendingJavaException("the pick's arrays");
  env->SetDoubleArrayRegion(distanceArray, 0, n, distances.data());
  env->SetIntArrayRegion(sideArray, 0, n, sides.data());
  auto faces = static_cast<jobjectArray>(newArray(env, n, "quenvale/nmt/Face"));
  for (jsize i = 0; i < n; ++i) {
    jobject face = nmtjni::newEntity(env, model.watch(), hits[static_cast<size_t>(i)].face.get());
    env->SetObjectArrayElement(faces, i, face);
    env->DeleteLocalRef(face);
  }
  auto result = static_cast<jobjectArray>(newArray(env, 3, "java/lang/Object"));
  env->SetObjectArrayElement(result, 0, distanceArray);
  env->SetObjectArrayElement(result, 1, faces);
  env->SetObjectArrayElement(result, 2, sideArray);
  return result;
}

// The region the ray enters, or null.
jobject pickRegion(JNIEnv* env, jobject self, jdouble x0, jdouble y0, jdouble z0, jdouble x1,
                   jdouble y1, jdouble z1) {
  ResModel& model = modelOf(env, self);
  nmt::RegionId region = model.pickRegion(Point3d(x0, y0, z0), Point3d(x1, y1, z1));
  return nmtjni::newEntity(env, model.watch(), region.get());
}

void removeFace(JNIEnv* env, jobject self, jobject face, jobject region, jboolean removeEdges,
                jboolean removeVertices) {
  ResModel& model = modelOf(env, self);
  if (face == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "face");
  // Both must be records of this model: a face of another one would be
  // killed behind its model's back.
  nmtjni::EntityPeer& facePeer = nmtjni::livePeer(env, face, nmt::RecordKind::Face);
  if (facePeer.watch != model.watch())
    legacypeer::throwJava(env, "java/lang/IllegalArgumentException",
                          "ResMod.removeFace: the face is not of this model");
  nmt::RegionId regionId;
  if (region != nullptr && legacypeer::handleOf(env, region) != 0) {
    nmtjni::EntityPeer& regionPeer = nmtjni::livePeer(env, region, nmt::RecordKind::Region);
    if (regionPeer.watch != model.watch())
      legacypeer::throwJava(env, "java/lang/IllegalArgumentException",
                            "ResMod.removeFace: the region is not of this model");
    regionId = static_cast<nmt::TopRegion*>(regionPeer.record);
  }
  model.removeFace(static_cast<nmt::TopFace*>(facePeer.record), regionId, removeEdges != JNI_FALSE,
                   removeVertices != JNI_FALSE);
}

#define FACE "Lquenvale/nmt/Face;"
#define REGION "Lquenvale/nmt/Region;"

using N = jnitable::NativesOf<"vandrile/core/ResMod">;

}  // namespace
}  // namespace res_mod_natives

jnitable::JavaClassNatives resModNatives() {
  using namespace res_mod_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"addFace", "(IDDDDZ)V", &addPlaneFace>(),
      N::native<"addFace", "(I[DZ)V", &addPolygonFace>(),
      N::native<"addFace", "(I[D[IZ)V", &addTriangulatedFace>(),
      N::native<"faceIntersects", "(DDDD)Z", &faceIntersects>(),
      N::native<"getBounds", "([D)V", &getBounds>(),
      N::native<"pickFaces", "(DDDDDD)[Ljava/lang/Object;", &pickFaces>(),
      N::native<"pickRegion", "(DDDDDD)" REGION, &pickRegion>(),
      N::native<"removeFace", "(" FACE REGION "ZZ)V", &removeFace>(),
  };
  // The model freed before its Java object is collected.
  static const jnitable::Native additions[] = {
      N::native<"jniDelete", "()V", &jniDelete>(),
  };
  return N::table(natives, additions);
}
