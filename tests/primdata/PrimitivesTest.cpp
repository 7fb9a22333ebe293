/*
 * Checks the primitives apart from picking: defaults, copies, transforms, the geometry they hand
 * out and the triangle normal helper. Vertices belong to one primitive, while an attribute set may
 * be shared by several, so the tests compare set pointers to see when it is shared and when a
 * change gives a primitive its own. Matrices are written row by row and multiply column vectors.
 */
#include "primdata/Primitives.h"
#include "primdata/Transform4f.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace primdata;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace primitives_cases {

using V3 = themath::Scalar3<float>;

Vertex at(float x, float y, float z, V3 normal = {0, 0, 1}) {
  Vertex v;
  v.position = {x, y, z};
  v.normal = normal;
  return v;
}

TriPrim unitTriangle() {
  return TriPrim(at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
}

// Reads the flag only; the vertices are not looked at.
bool clockwise(const Primitive& p) {
  return (p.attrSetBuf->params().flags & PrimAttrParams::ClockwiseFront) != 0;
}

const Transform4f& mirrorX() {
  static const Transform4f t({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  return t;
}

TEST(Primitive, DefaultTriangle) {
  const TriPrim t;
  EXPECT_EQ(t.primType(0), TriangleType);
  EXPECT_EQ(t.primitiveCount(), 1u);
  EXPECT_EQ(t.vertexCount(0), 3u);
  for (const Vertex& v : t.vertices) {
    // The OR is zero only if all four channels are.
    EXPECT_EQ(v.r | v.g | v.b | v.a, 0);
    EXPECT_EQ(v.position.x, 0.0f);
    EXPECT_TRUE(v.edgeFlag);
  }
  EXPECT_EQ(t.attrSetBuf.get(), PrimAttrSetBuf::defaultRef().get());
}

TEST(Primitive, MirrorsToggleTheClockwiseFlagAndRotationsLeaveIt) {
  TriPrim t = unitTriangle();
  // (1, 0, 0) becomes (-1, 0, 0) while the vertices keep their order, so the triangle now turns
  // the other way and the flag has to record that. The second mirror clears it again.
  t.transform(mirrorX());
  EXPECT_EQ(t.vertices[1].position.x, -1.0f);
  EXPECT_EQ(t.vertices[1].normal.z, 1.0f);
  EXPECT_TRUE(clockwise(t));
  const Transform4f rotateZ({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  t.transform(rotateZ);
  EXPECT_TRUE(clockwise(t));
  EXPECT_FLOAT_EQ(t.vertices[1].position.y, -1.0f);
  t.transform(mirrorX());
  EXPECT_FALSE(clockwise(t));
  EXPECT_EQ(mirrorX().determinant(), -1.0f);
  EXPECT_EQ(rotateZ.determinant(), 1.0f);
}

TEST(Primitive, AMirroredPrimitiveLeavesTheSetItShared) {
  TriPrim a = unitTriangle();
  putBoolRef(a.attrSetBuf, PrimAttrSetBuf::HighlightKey, true);
  TriPrim b = unitTriangle();
  b.setAttrSet(0, a.attrSet(0));
  // b keeps this set alive after a leaves it, so the address cannot be reused for a's new set.
  const PrimAttrSetBuf* shared = a.attrSetBuf.get();
  a.transform(mirrorX());
  EXPECT_NE(a.attrSetBuf.get(), shared);
  EXPECT_EQ(b.attrSetBuf.get(), shared);
  EXPECT_FALSE(clockwise(b));
  EXPECT_TRUE(a.attrSetBuf->flag(PrimAttrSetBuf::HighlightKey, false));
}

TEST(Primitive, PerspectiveDividesPositionsButNotNormals) {
  // w = z + 1.
  const Transform4f t({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1});
  // Here w = 3 + 1 = 4, so the scaled position (2, 4, 6) becomes (0.5, 1, 1.5). The normal is
  // scaled to (0, 6, 8) and not brought to unit length.
  PointPrim p(at(1, 2, 3, {0, 3, 4}));
  p.transform(t);
  EXPECT_FLOAT_EQ(p.vertices[0].position.x, 0.5f);
  EXPECT_FLOAT_EQ(p.vertices[0].position.y, 1.0f);
  EXPECT_FLOAT_EQ(p.vertices[0].position.z, 1.5f);
  EXPECT_FLOAT_EQ(p.vertices[0].normal.y, 6.0f);
  EXPECT_FLOAT_EQ(p.vertices[0].normal.z, 8.0f);
}

TEST(Primitive, ACopySharesTheSetAndOwnsItsVertices) {
  TriPrim a = unitTriangle();
  putBoolRef(a.attrSetBuf, PrimAttrSetBuf::OpaqueKey, false);
  const uint64_t count = a.attrSetBuf->refCount();
  TriPrim b = a;
  EXPECT_EQ(a.attrSetBuf->refCount(), count + 1);
  b.vertices[0].position.x = 5;
  EXPECT_EQ(a.vertices[0].position.x, 0.0f);
  const auto clone = a.clone();
  EXPECT_EQ(clone->primType(0), TriangleType);
  EXPECT_EQ(clone->attrSet(0).get(), a.attrSetBuf.get());
}

TEST(Primitive, CollectsItsOwnKindOnly) {
  std::vector<themath::PolyFace3<double>> faces;
  std::vector<LineSeg<double>> segments;
  std::vector<themath::Scalar3<double>> points;
  const QuadPrim quad(at(0, 0, 2), at(1, 0, 2), at(1, 1, 2), at(0, 1, 2));
  const LineSegPrim line(at(1, 2, 3), at(4, 6, 3));
  const PointPrim point(at(7, 8, 9));
  // Each source is asked for all three kinds, so a size of 1 means the other two added nothing.
  for (const IPrimitiveSource* s :
       std::initializer_list<const IPrimitiveSource*>{&quad, &line, &point}) {
    s->collectFaces(faces);
    s->collectSegments(segments);
    s->collectPoints(points);
  }
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].vertexCount(), 4u);
  EXPECT_EQ(faces[0].vertex(2).y, 1.0);
  // A face at z = 2 with normal +z lies in the plane z - 2 = 0.
  EXPECT_EQ(faces[0].plane().c, 1.0);
  EXPECT_EQ(faces[0].plane().d, -2.0);
  ASSERT_EQ(segments.size(), 1u);
  // The direction is end minus start, here (3, 4, 0), and is not normalised.
  EXPECT_EQ(segments[0].direction.y, 4.0);
  EXPECT_EQ(segments[0].end.x, 4.0);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].z, 9.0);
}

TEST(TriangleNormal, UnitAlongTheCrossProduct) {
  const V3 n = triangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, true);
  EXPECT_EQ(n.z, 1.0f);
  EXPECT_EQ(triangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, false).z, -1.0f);
  // Collinear points have a zero cross product; the result must be a zero vector, not the NaN that
  // dividing by its length would give.
  const V3 zero = triangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, true);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

}  // namespace primitives_cases
