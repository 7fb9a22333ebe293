/*
 * Checks indexed meshes of points, lines, triangles and quads: what the constructor stores, who
 * shares which arrays, how normals are computed, which input is refused and what a pick reports.
 * Helpers turn plain vectors into the arrays and channels a mesh takes, so a test can spell out a
 * small shape whose results can be worked out by hand. Picking tests load a ray or a hull into a
 * Recorder, hand its request to the mesh, then read the recorded hits or the returned answer. Ray
 * tests also install a permissive box test before the pick.
 */
#include "primdata/Mesh.h"
#include "primdata/PickFixture.h"
#include "primdata/Transform4f.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace primdata;

namespace mesh_cases {

using V3 = themath::Scalar3<float>;
using pickfixture::Recorder;

// The element count goes to copyOf, not a byte count. The vector is a by-value parameter that dies
// on return, which is why the data is copied.
Mesh::Positions positionsOf(std::vector<V3> p) {
  return Mesh::Positions::copyOf(p.data(), p.size());
}
Mesh::Indices indicesOf(std::vector<uint32_t> i) {
  return Mesh::Indices::copyOf(i.data(), i.size());
}
// A one-element array stands for the whole mesh, whatever its primitive count. With flags 0 the
// slot keeps the default set itself; otherwise putParamsRef goes through the slot's reference, and
// the shared default must keep its flags at 0, as the transform test checks.
Mesh::AttrSets oneSet(uint8_t flags = 0) {
  Mesh::AttrSets sets(1);
  sets[0] = PrimAttrSetBuf::defaultRef();
  if (flags != 0) {
    PrimAttrParams p;
    p.flags = flags;
    putParamsRef(sets[0], PrimAttrSetBuf::ParamsKey, p);
  }
  return sets;
}
// The map stays empty, so the lone value is read directly. The constructor may still store the
// channel as None when the value equals the vertex default.
template <class T>
MeshChannel<T> single(T value) {
  MeshChannel<T> c;
  c.binding = MeshBinding::Single;
  c.values = RefArray<T>(1);
  c.values[0] = value;
  return c;
}
// Copies element by element because std::vector<bool> packs its bits and has no bool array to copy
// from in one block.
template <class T>
RefArray<T> arrayOf(const std::vector<T>& v) {
  RefArray<T> a(v.size());
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}
// Expects one value per primitive in index order. A test that wants indirection assigns the map
// afterwards.
template <class T>
MeshChannel<T> perPrimitive(std::vector<T> v) {
  return {MeshBinding::PerPrimitive, arrayOf(v), {}};
}
// Expects one value per index slot, not per position: two triangles need six values even when they
// share corners.
template <class T>
MeshChannel<T> perCorner(std::vector<T> v) {
  return {MeshBinding::PerCorner, arrayOf(v), {}};
}

// The two empty braces are the texture coordinates and the colours, which sit before and after the
// normals in the constructor. Swapping arguments here can still compile where channel types agree,
// so keep the order.
Mesh makeMesh(PrimType type, std::vector<V3> p, std::vector<uint32_t> i,
              Mesh::AttrSets sets = oneSet(), MeshNormals normals = {}, MeshFlags edges = {}) {
  return Mesh(type, positionsOf(std::move(p)), indicesOf(std::move(i)), sets, {}, normals, {},
              edges);
}

// Two triangles of the unit square in z = 0, counter-clockwise seen from +z.
Mesh square(Mesh::AttrSets sets = oneSet(), MeshNormals normals = {}, MeshFlags edges = {}) {
  // The triangles share the diagonal from (0,0) to (1,1): the first covers y < x, the second y >
  // x. The pick tests rely on this split and on the corner order, where slot 0 is the edge from
  // (0,0) to (1,0).
  return makeMesh(TriangleType, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3},
                  sets, normals, edges);
}

void expectNear(const V3& a, const V3& b, float eps = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A single value equal to what a vertex holds anyway adds nothing, so it is dropped: (0,0) for
// texture coordinates, MeshColor{} for colours, true for edge flags. A NaN compares unequal even
// to itself, so such a channel has to survive as Single.
TEST(Mesh, SingleChannelsEqualToTheVertexDefaultAreStoredAsNone) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    MeshTexCoords tex;
    MeshColors colors;
    MeshFlags edges;
    MeshBinding texAfter, colorsAfter, edgesAfter;
  };
  const Case cases[] = {
      {"defaults", single(themath::Scalar2<float>{0, 0}), single(MeshColor{}), single(true),
       MeshBinding::None, MeshBinding::None, MeshBinding::None},
      {"other values", single(themath::Scalar2<float>{0, 1}), single(MeshColor{0, 0, 0, 1}),
       single(false), MeshBinding::Single, MeshBinding::Single, MeshBinding::Single},
      {"NaN never equals",
       single(themath::Scalar2<float>{nan, 0}),
       {},
       {},
       MeshBinding::Single,
       MeshBinding::None,
       MeshBinding::None},
  };
  for (const Case& c : cases) {
    const Mesh m(TriangleType, positionsOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indicesOf({0, 1, 2}),
                 oneSet(), c.tex, single(V3{0, 0, 0}), c.colors, c.edges);
    EXPECT_EQ(m.texCoords().binding, c.texAfter) << c.name;
    EXPECT_EQ(m.colors().binding, c.colorsAfter) << c.name;
    EXPECT_EQ(m.edgeFlags().binding, c.edgesAfter) << c.name;
    // Normals are kept as given, even the zero vector.
    EXPECT_EQ(m.normals().binding, MeshBinding::Single) << c.name;
  }
}

TEST(Mesh, CountsWholePrimitivesAndSetsFollowTheirArray) {
  Mesh m =
      makeMesh(TriangleType, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2, 3});
  // Seven indices make 7 / 3 = 2 triangles; the leftover index forms no primitive.
  EXPECT_EQ(m.primitiveCount(), 2u);
  PrimAttrSetRef other = PrimAttrSetBuf::defaultRef();
  putBoolRef(other, PrimAttrSetBuf::HighlightKey, true);

  // One set for the mesh: every primitive takes the new one.
  m.setAttrSet(1, other);
  EXPECT_EQ(m.attrSet(0), other);

  Mesh::AttrSets perFace(2);
  // Both slots start out on the same default set. Replacing slot 1 must swap that reference and
  // leave slot 0 alone.
  perFace[0] = perFace[1] = PrimAttrSetBuf::defaultRef();
  Mesh n = makeMesh(TriangleType, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2},
                    perFace);
  n.setAttrSet(1, other);
  EXPECT_EQ(n.attrSet(1), other);
  EXPECT_FALSE(n.attrSet(0) == other);
  // The block is shared: a mesh holding it sees the change.
  const auto without = n.withoutEdgeFlags(false);
  n.setAttrSet(0, other);
  EXPECT_EQ(without->attrSet(0), other);
  // With true the set array is copied rather than shared, so putting the default back into n must
  // not reach the copy, which keeps the set it held at this point.
  const auto copied = n.withoutEdgeFlags(true);
  n.setAttrSet(0, PrimAttrSetBuf::defaultRef());
  EXPECT_EQ(copied->attrSet(0), other);
}

TEST(Mesh, VertexRefFillsChannelsAndFlatNormals) {
  // A quad whose fourth corner leaves the plane of the first three: the flat
  // normal comes from the first three corners only.
  Mesh quad = makeMesh(QuadType, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 5}}, {0, 1, 2, 3});
  Vertex v;
  // The second fan triangle has the cross product (5, -5, 1), so any share of it would tilt the
  // result away from (0, 0, 1). All four corners must report the same flat normal.
  for (unsigned j = 0; j < 4; ++j) expectNear(quad.vertexRef(0, j, v).normal, {0, 0, 1});

  Mesh cw = makeMesh(QuadType, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3},
                     oneSet(PrimAttrParams::ClockwiseFront));
  // Same corner order as a counter-clockwise quad, but the clockwise flag in the set reverses the
  // flat normal.
  expectNear(cw.vertexRef(0, 2, v).normal, {0, 0, -1});

  // Channels by binding and through a map.
  MeshColors colors = perPrimitive<MeshColor>({{1, 2, 3, 4}, {5, 6, 7, 8}});
  colors.map = indicesOf({1, 0});
  const Mesh m(TriangleType, positionsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
               indicesOf({0, 1, 2, 0, 2, 3}), oneSet(),
               perCorner<themath::Scalar2<float>>({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}),
               single(V3{0, 1, 0}), colors,
               perCorner<bool>({true, false, true, true, true, false}));
  // Corner 2 of primitive 1 is index slot 1 * 3 + 2 = 5. That slot holds index 3, hence position
  // (0, 1, 0), and the per-corner channels are read at slot 5 itself, not at index 3: texture x is
  // 5 and the edge flag is false.
  const Vertex& w = m.vertexRef(1, 2, v);
  expectNear(w.position, {0, 1, 0});
  EXPECT_EQ(w.texCoord.x, 5);
  EXPECT_EQ(w.r, 1);  // primitive 1 maps to colour 0
  expectNear(w.normal, {0, 1, 0});
  EXPECT_FALSE(w.edgeFlag);

  // A point mesh without normals leaves the record's normal alone.
  Mesh points = makeMesh(PointType, {{1, 2, 3}}, {0});
  Vertex p;
  // A recognisable value put in beforehand, so that any write to the normal would show.
  p.normal = {7, 7, 7};
  expectNear(points.vertexRef(0, 0, p).normal, {7, 7, 7});
}

TEST(Mesh, ComputeNormalsPerFaceAndPerCorner) {
  // A quad from two fan products; the face normal is their normalised sum.
  const auto quadPositions = positionsOf({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
  const auto quadIndices = indicesOf({0, 1, 2, 3});
  // The false asks for one normal per face; true, further down, asks for one per corner. The
  // orientation channel says whether a face is counter-clockwise.
  const MeshNormals q = computeNormals(QuadType, quadPositions, quadIndices, false, single(true));
  ASSERT_EQ(q.binding, MeshBinding::PerPrimitive);
  expectNear(q.values[0], {0, 0, 1});

  struct Case {
    const char* name;
    MeshFlags orientation;
    V3 first, second;
  };
  // In the per-corner case the faces start at slots 0 and 3, which hold false and true, so the
  // first normal points down and the second up. The other slots carry opposite values to catch a
  // read from the wrong corner.
  const Case cases[] = {
      {"single counter-clockwise", single(true), {0, 0, 1}, {0, 0, 1}},
      {"absent reads as clockwise", {}, {0, 0, -1}, {0, 0, -1}},
      {"per primitive", perPrimitive<bool>({true, false}), {0, 0, 1}, {0, 0, -1}},
      // Per corner: each face reads the slot of its own first corner.
      {"per corner",
       perCorner<bool>({false, true, true, true, false, false}),
       {0, 0, -1},
       {0, 0, 1}},
  };
  const Mesh s = square();
  for (const Case& c : cases) {
    const MeshNormals n =
        computeNormals(TriangleType, s.positions(), s.indices(), false, c.orientation);
    ASSERT_EQ(n.values.size(), 2u) << c.name;
    expectNear(n.values[0], c.first);
    expectNear(n.values[1], c.second);
  }

  // Seven indices: two triangles, the seventh never read.
  const MeshNormals seven =
      computeNormals(TriangleType, positionsOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                     indicesOf({0, 1, 2, 0, 1, 2, 99}), false, single(true));
  // Index 99 lies far past the three positions, so touching it would read outside the array.
  EXPECT_EQ(seven.values.size(), 2u);

  // Per corner: faces weigh equally, whatever their areas; the map is the
  // mesh's own index array.
  const auto p = positionsOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 2, 0}});
  const auto idx = indicesOf({0, 1, 2, 0, 3, 4});  // z = 0 plane, then x = 0 plane (twice the area)
  // The cross products are (0, 0, 1) and (-4, 0, 0). Normalised before adding they give (-1, 0,
  // 1), which becomes (-h, 0, h) at the shared position 0; adding the raw products would lean
  // towards -x. Position 1 belongs to the first face alone and keeps (0, 0, 1).
  const MeshNormals corners = computeNormals(TriangleType, p, idx, true, single(true));
  ASSERT_EQ(corners.binding, MeshBinding::PerCorner);
  // Values are stored per position and reached through the index array, so the map can share that
  // block instead of holding a copy.
  EXPECT_TRUE(corners.map.sharesBlockWith(idx));
  const float h = 1 / std::sqrt(2.0f);
  expectNear(corners.values[0], {-h, 0, h});
  expectNear(corners.values[1], {0, 0, 1});

  // Points and lines have no faces, so the result is an absent channel with no values, even when
  // per-corner normals are asked for.
  for (PrimType t : {PointType, LineType}) {
    const MeshNormals none = computeNormals(t, p, idx, true, single(true));
    EXPECT_EQ(none.binding, MeshBinding::None);
    EXPECT_TRUE(none.values.empty());
  }
}

TEST(Mesh, ParallelNormalsEqualSequential) {
  // A 10^5-face grid with jittered heights, so that face normals differ.
  const unsigned side = 224;
  std::vector<V3> p;
  // The fixed seed gives the same heights on each run, so a mismatch can be reproduced.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (unsigned y = 0; y <= side; ++y) {
    for (unsigned x = 0; x <= side; ++x) p.push_back({float(x), float(y), jitter(rng)});
  }
  std::vector<uint32_t> i;
  std::vector<bool> ccw;
  for (unsigned y = 0; y < side; ++y) {
    for (unsigned x = 0; x < side; ++x) {
      // A row holds side + 1 = 225 positions, so the cell at the origin has corners 0, 1, 226 and
      // 225, split along the diagonal from 0 to 226.
      const uint32_t a = y * (side + 1) + x;
      i.insert(i.end(), {a, a + 1, a + side + 2, a, a + side + 2, a + side + 1});
      ccw.push_back(true);
      // Mixed orientations make some faces contribute reversed normals, for example the second
      // triangle of cell (0, 0).
      ccw.push_back((x + y) % 3 != 0);
    }
  }
  // 224 * 224 cells of two triangles give 100352 faces. The check keeps the load large if side is
  // ever changed.
  ASSERT_GE(i.size() / 3, 100000u);
  const auto positions = positionsOf(p);
  const auto indices = indicesOf(i);
  MeshFlags orientation{MeshBinding::PerPrimitive, RefArray<bool>(ccw.size()), {}};
  std::copy(ccw.begin(), ccw.end(), orientation.values.begin());
  for (bool perCorner : {false, true}) {
    const MeshNormals one =
        computeNormals(TriangleType, positions, indices, perCorner, orientation);
    for (unsigned threads : {2u, 8u}) {
      const MeshNormals many =
          computeNormals(TriangleType, positions, indices, perCorner, orientation, threads);
      ASSERT_EQ(one.values.size(), many.values.size());
      // Compares bytes, not values within a tolerance. Float addition depends on its order, so the
      // threaded path has to add face normals at a shared position in the same order as the
      // sequential one.
      EXPECT_EQ(0,
                std::memcmp(one.values.data(), many.values.data(), one.values.size() * sizeof(V3)))
          << "perCorner " << perCorner << ", " << threads << " threads";
    }
  }
}

TEST(Mesh, TransformActsOnSharedArraysAndFlipsWindingOnce) {
  struct Case {
    const char* name;
    std::array<float, 16> m;
    bool flips;
  };
  // Winding flips when the determinant is negative, as for the mirror with -1. Flattening has
  // determinant 0 and must leave the flag as it was.
  const Case cases[] = {
      {"translation", {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
      {"mirror in x", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
      {"flattening", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    Mesh::AttrSets sets(2);
    // Both slots refer to one set. Toggling the flag in that set once per slot would cancel out,
    // so the mirror case checks that each slot ends up flipped exactly once.
    sets[0] = sets[1] = PrimAttrSetBuf::defaultRef();
    Mesh m = square(sets, single(V3{0, 0, 1}));
    // Shares the position array with m, so the transform of m must show through this view.
    const auto view = m.withoutEdgeFlags(false);
    const Transform4f t(c.m);
    m.transform(t);
    const V3 moved = t.applyToPoint({1, 1, 0});
    expectNear(view->positions()[2], moved);
    for (unsigned k = 0; k < 2; ++k) {
      EXPECT_EQ((m.attrSet(k)->params().flags & PrimAttrParams::ClockwiseFront) != 0, c.flips)
          << c.name;
    }
    // The default set itself is untouched by the copy-on-write edit.
    EXPECT_EQ(PrimAttrSetBuf::defaultRef()->params().flags, 0) << c.name;
  }
  // clone copies: transforming it leaves the original.
  Mesh m = square();
  const auto copy = m.clone();
  copy->transform(Transform4f({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
  expectNear(m.positions()[2], {1, 1, 0});
}

TEST(Mesh, CollectsOnlyItsKind) {
  // Points are gathered in index order with repeats kept: indices 1, 1, 0 give x = 2, 2, 1.
  Mesh points = makeMesh(PointType, {{1, 0, 0}, {2, 0, 0}}, {1, 1, 0});
  std::vector<themath::Scalar3<double>> pts;
  points.collectPoints(pts);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].x, 2);
  EXPECT_EQ(pts[2].x, 1);
  std::vector<themath::PolyFace3<double>> faces;
  points.collectFaces(faces);
  EXPECT_TRUE(faces.empty());
  const Mesh tris = square();
  pts.clear();
  tris.collectPoints(pts);
  EXPECT_TRUE(pts.empty());
  tris.collectFaces(faces);
  EXPECT_EQ(faces.size(), 2u);
  themath::BoundingBox3<float> box;
  makeMesh(TriangleType, {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {-9, 0, 0}}, {0, 1, 2}).growBounds(box);
  EXPECT_EQ(box.minX, -9);  // an unused position still counts
}

TEST(CheckMesh, RefusesPartsOutsideTheContract) {
  const auto p = positionsOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Each of these breaks one rule: two map entries where a triangle has three corners, then an
  // entry of 3 where there is a single value.
  MeshNormals shortMap = perCorner<V3>({{0, 0, 1}});
  shortMap.map = indicesOf({0, 0});
  MeshNormals badMap = perPrimitive<V3>({{0, 0, 1}});
  badMap.map = indicesOf({3});
  // The slot in empty is never assigned and so holds no set. The array two has two sets for one
  // triangle, which is neither one for the mesh nor one per primitive.
  Mesh::AttrSets two(2), empty(1);
  two[0] = two[1] = PrimAttrSetBuf::defaultRef();
  struct Case {
    const char* name;
    std::vector<uint32_t> indices;
    Mesh::AttrSets sets;
    MeshNormals normals;
    bool ok;
  };
  const Case cases[] = {
      {"valid", {0, 1, 2}, oneSet(), {}, true},
      {"trailing index is not read", {0, 1, 2, 7}, oneSet(), {}, true},
      {"index past the positions", {0, 1, 3}, oneSet(), {}, false},
      {"sets neither one nor per primitive", {0, 1, 2}, two, {}, false},
      {"empty set", {0, 1, 2}, empty, {}, false},
      {"per-corner values too few", {0, 1, 2}, oneSet(), perCorner<V3>({{0, 0, 1}}), false},
      {"map too short", {0, 1, 2}, oneSet(), shortMap, false},
      {"map entry past the values", {0, 1, 2}, oneSet(), badMap, false},
      {"single without a value", {0, 1, 2}, oneSet(), {MeshBinding::Single, {}, {}}, false},
  };
  for (const Case& c : cases) {
    const std::string problem =
        checkMesh(TriangleType, p, indicesOf(c.indices), c.sets, {}, c.normals, {}, {});
    // checkMesh returns a description of the problem, and an empty string means the parts are
    // accepted.
    EXPECT_EQ(problem.empty(), c.ok) << c.name << ": " << problem;
  }
}

// Picking.

using Kind = render::picking::GeomType;

// Answers Intersects for whatever box is asked about, so no box test can reject a piece before the
// ray reaches it.
void allowBoxes(Recorder& r) {
  r.request.boxTest = [](const themath::BoundingBox3<float>&) {
    return themath::SearchEnums::Intersects;
  };
}

TEST(MeshPick, RayReportsPiecesByKindAndEdgeFlags) {
  struct Case {
    const char* name;
    MeshFlags edges;
    int corners, edgesHit, faces;
  };
  // The ray runs down through (0.25, 0.5): inside the second triangle only,
  // and through none of the edges, which it crosses nowhere (it is parallel
  // to none of them).
  const Case cases[] = {
      {"every edge a boundary", {}, 4, 6, 1},
      {"single false: faces only", single(false), 0, 0, 1},
      {"only the first edge of the first triangle", perCorner<bool>({1, 0, 0, 0, 0, 0}), 2, 1, 1},
  };
  for (const Case& c : cases) {
    Mesh m = square(oneSet(), {}, c.edges);
    Recorder r;
    allowBoxes(r);
    r.ray({0.25f, 0.5f, 5}, {0, 0, -1}, 10);
    m.pickRay(nullptr, r.request);
    EXPECT_EQ(r.count(primpick::CornerKind), c.corners) << c.name;
    EXPECT_EQ(r.count(primpick::FaceEdgeKind), c.edgesHit) << c.name;
    EXPECT_EQ(r.count(primpick::FaceKind), c.faces) << c.name;
  }
}

TEST(MeshPick, FaceHitsObeyToleranceCullingAndTheNormalChannel) {
  struct Case {
    const char* name;
    float originZ;
    V3 direction;
    uint8_t flags;
    MeshNormals normals;
    int faces;
    V3 normal;
  };
  // The square lies at z = 0, so originZ sets the hit distance t directly: -5e-5 and 10 + 5e-5
  // fall just outside the ray's range of 0 to 10 but within tolerance, while -2e-4 does not. A
  // back face that is kept reports its own normal, not one turned towards the ray.
  const Case cases[] = {
      {"plain hit", 5, {0, 0, -1}, 0, {}, 1, {0, 0, 1}},
      {"t = -5e-5 still hits", -5e-5f, {0, 0, -1}, 0, {}, 1, {0, 0, 1}},
      {"t = -2e-4 misses", -2e-4f, {0, 0, -1}, 0, {}, 0, {}},
      {"length + 5e-5 still hits", 10 + 5e-5f, {0, 0, -1}, 0, {}, 1, {0, 0, 1}},
      {"back face culled", -5, {0, 0, 1}, PrimAttrParams::CullBackFaces, {}, 0, {}},
      {"back face kept without the flag", -5, {0, 0, 1}, 0, {}, 1, {0, 0, 1}},
      {"clockwise set reverses the normal",
       5,
       {0, 0, -1},
       PrimAttrParams::ClockwiseFront,
       {},
       1,
       {0, 0, -1}},
      {"single normal reported", 5, {0, 0, -1}, 0, single(V3{0, 0, -1}), 1, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    Mesh m = square(oneSet(c.flags), c.normals);
    // Asking for kind 3 alone keeps corners and edges out of the record, so hits[0] is the face
    // when there is one.
    Recorder r({3});
    allowBoxes(r);
    r.ray({0.25f, 0.5f, c.originZ}, c.direction, 10);
    m.pickRay(nullptr, r.request);
    ASSERT_EQ(r.count(primpick::FaceKind), c.faces) << c.name;
    if (c.faces > 0) expectNear(r.hits[0].normal, c.normal);
  }
}

TEST(MeshPick, PointAndLineMeshesReportEveryPosition) {
  Mesh points = makeMesh(PointType, {{0, 0, 0}, {1, 0, 0}, {9, 9, 9}}, {0, 1});
  Recorder r;
  allowBoxes(r);
  r.ray({0, 0, 5}, {0, 0, -1}, 10);
  points.pickRay(nullptr, r.request);
  EXPECT_EQ(r.count(Kind(0)), 3);  // the unused position too
  Recorder h;
  // This box surrounds (9, 9, 9), the position no index uses, so a true answer can come from that
  // position alone.
  h.hull(pickfixture::box(8, 10, 8, 10, 8, 10));
  EXPECT_TRUE(points.pickHull(nullptr, h.request));

  Mesh lines = makeMesh(LineType, {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}}, {0, 1, 2, 3});
  Recorder l;
  allowBoxes(l);
  l.ray({0, 1, 0.5f}, {0, -1, 0}, 10);
  lines.pickRay(nullptr, l.request);
  // Both segments' ends are reported, though the ray passes through none of them. The first
  // segment also counts as a hit while lying 0.5 away from the ray in z.
  EXPECT_EQ(l.count(Kind(2)), 4);
  // The first segment is met at its middle; the second is parallel to
  // nothing here but meets the ray's line at z = 0.5.
  ASSERT_EQ(l.count(Kind(1)), 2);
}

TEST(MeshPick, HullSearchesOneLevelOfTheChain) {
  struct Case {
    const char* name;
    std::initializer_list<int> kinds;
    MeshFlags edges;
    themath::ConvexHull3<float> hull;
    bool answer;
  };
  // The last two cases flag the edge from (0,0) to (1,0) alone: a box around (1,0) finds a vertex,
  // one around (0,1) does not. With edges set to a single false, even a box around the whole
  // square finds neither edges nor vertices. A hull with no planes excludes nothing, unlike the
  // empty region.
  const Case cases[] = {
      {"face inside", {3}, {}, pickfixture::box(0.1f, 0.2f, 0.6f, 0.7f, -1, 1), true},
      {"hull poking through a face's middle",
       {3},
       {},
       pickfixture::box(0.2f, 0.3f, 0.6f, 0.7f, -1, 1),
       true},
      {"far away", {3}, {}, pickfixture::box(5, 6, 5, 6, -1, 1), false},
      {"no planes holds everything", {4}, {}, themath::ConvexHull3<float>{}, true},
      {"empty hull holds nothing", {3, 4, 5}, {}, pickfixture::emptyRegion(), false},
      {"edges refused by single false, vertices not searched",
       {4, 5},
       single(false),
       pickfixture::box(-1, 2, -1, 2, -1, 1),
       false},
      {"vertex on a boundary edge",
       {4},
       perCorner<bool>({1, 0, 0, 0, 0, 0}),
       pickfixture::box(0.9f, 1.1f, -0.1f, 0.1f, -1, 1),
       true},
      {"vertex on no boundary edge",
       {4},
       perCorner<bool>({1, 0, 0, 0, 0, 0}),
       pickfixture::box(-0.1f, 0.1f, 0.9f, 1.1f, -1, 1),
       false},
  };
  for (const Case& c : cases) {
    Mesh m = square(oneSet(), {}, c.edges);
    Recorder r(c.kinds);
    r.hull(c.hull);
    EXPECT_EQ(m.pickHull(nullptr, r.request), c.answer) << c.name;
  }
  // Culling in the hull test follows the view direction.
  Mesh culled = square(oneSet(PrimAttrParams::CullBackFaces));
  // Both requests use the same box and differ in view direction alone. Looking along -z meets the
  // counter-clockwise front; looking along +z sees the back, which the flag culls.
  Recorder front({3}), back({3});
  front.hull(pickfixture::box(-1, 2, -1, 2, -1, 1), {0, 0, -1});
  back.hull(pickfixture::box(-1, 2, -1, 2, -1, 1), {0, 0, 1});
  EXPECT_TRUE(culled.pickHull(nullptr, front.request));
  EXPECT_FALSE(culled.pickHull(nullptr, back.request));
}

}  // namespace mesh_cases
