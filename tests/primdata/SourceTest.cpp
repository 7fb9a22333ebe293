/*
 * Checks the behaviour behind the common source interface: emitting vertices to a target, copying
 * records, bounds, transformed copies and the choice of pick by mode. One helper turns bind calls
 * into strings whose order can be compared. Another makes up its vertices from the index and
 * counts the picks that reach it, so the dispatch can be seen without real geometry.
 */
#include "primdata/Primitives.h"
#include "primdata/SampleVertex.h"
#include "primdata/Transform4f.h"
#include "support/NullBindTarget.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

using namespace primdata;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace source_cases {

using Calls = std::vector<std::string>;

using testsupport::sampleVertex;

// texCoord is recorded too, so that an unwanted call would show up in the comparison. Alpha and z
// are printed to show that the right data arrived, z with the six decimals of std::to_string.
struct RecordingTarget : testsupport::NullBindTarget {
  Calls seen;
  void color4ubv(const uint8_t* c) override { seen.push_back("color " + std::to_string(c[3])); }
  void normal3fv(const float*) override { seen.push_back("normal"); }
  void texCoord2fv(const float*) override { seen.push_back("texCoord"); }
  void edgeFlag(bool) override { seen.push_back("edgeFlag"); }
  void vertex3fv(const float* p) override { seen.push_back("vertex " + std::to_string(+p[2])); }
};

TEST(EmitVertices, UsesTheTargetInTheSameOrder) {
  const LineSegPrim line(sampleVertex(), sampleVertex());
  RecordingTarget target;
  line.clone()->emitVertices(nullptr, 0, 11, target);
  // As in OpenGL, the attributes are current state that the vertex call takes up, so the vertex
  // has to come last in each group.
  const Calls expected = {"color 4", "normal", "edgeFlag", "vertex 9.000000",
                          "color 4", "normal", "edgeFlag", "vertex 9.000000"};
  EXPECT_EQ(target.seen, expected);
}

// A source whose vertexRef fills the caller's record, and that counts its
// picks.
class FillingSource final : public IPrimitiveSource {
 public:
  explicit FillingSource(uint64_t count) : count_(count) {}
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<FillingSource>(*this);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return count_; }
  PrimType primType(uint64_t) const override { return PointType; }
  PrimAttrSetRef attrSet(uint64_t) const override { return PrimAttrSetBuf::defaultRef(); }
  void setAttrSet(uint64_t, const PrimAttrSetRef&) override {}
  // The result refers to the caller's scratch, so it lasts only as long as that record and changes
  // with the next call that reuses it. Vertex i lies at (i, 2i, 0).
  const Vertex& vertexRef(uint64_t i, uint64_t, Vertex& scratch) const override {
    scratch.position = {float(i), float(2 * i), 0};
    return scratch;
  }
  void pickRay(const render::picking::ObjectPtr&, const render::picking::PickRequest&) override {
    ++rays;
  }
  // Returning true is what makes pick report the object in volume mode.
  bool pickHull(const render::picking::ObjectPtr&, const render::picking::PickRequest&) override {
    ++hulls;
    return true;
  }
  int rays = 0;
  int hulls = 0;

 private:
  uint64_t count_;
};

TEST(SourceDefaults, VertexCopiesTheRecordEitherWay) {
  const FillingSource filling(3);
  // 2 * 2 = 4, read through a scratch record; the point below holds a stored record instead.
  EXPECT_EQ(filling.vertex(2, 0).position.y, 4.0f);
  PointPrim stored(sampleVertex());
  Vertex copy = stored.vertex(0, 0);
  copy.position.x = 100;
  EXPECT_EQ(stored.vertices[0].position.x, 7.0f);
  EXPECT_EQ(copy.r, 1);
}

TEST(SourceDefaults, BoundsOfNothingAreTheEmptyBox) {
  const auto box = FillingSource(0).getBounds();
  // These are the bits of the largest finite float and, for the maxima, of its negative. Such a
  // box is inside out, so the first finite point added replaces all six bounds.
  for (float v : {box.minX, box.minY, box.minZ}) EXPECT_EQ(std::bit_cast<uint32_t>(v), 0x7F7FFFFFu);
  for (float v : {box.maxX, box.maxY, box.maxZ}) EXPECT_EQ(std::bit_cast<uint32_t>(v), 0xFF7FFFFFu);

  const auto point = PointPrim(sampleVertex()).getBounds();
  EXPECT_EQ(point, themath::BoundingBox3<float>(7, 8, 9, 7, 8, 9));
  themath::BoundingBox3<float> larger(0, 0, 0, 10, 10, 10);
  PointPrim(sampleVertex()).growBounds(larger);
  EXPECT_EQ(larger, themath::BoundingBox3<float>(0, 0, 0, 10, 10, 10));
  // The points are (0, 0, 0), (1, 2, 0) and (2, 4, 0).
  EXPECT_EQ(FillingSource(3).getBounds(), themath::BoundingBox3<float>(0, 0, 0, 2, 4, 0));
}

TEST(SourceDefaults, TransformedLeavesTheSourceAlone) {
  const PointPrim p(sampleVertex());
  // Adds 1 to x, so 7 becomes 8 in the returned copy alone.
  const Transform4f shift({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const auto moved = p.transformed(shift);
  EXPECT_EQ(moved->vertex(0, 0).position.x, 8.0f);
  EXPECT_EQ(p.vertices[0].position.x, 7.0f);
}

TEST(PickDispatch, FilterThenMode) {
  struct Case {
    // An int, so that a value outside the named modes can be tried; 7 must do nothing.
    int mode;
    bool filter;
    int rays, hulls, objects;
  };
  const Case cases[] = {
      {render::picking::PickRequest::RayPick, true, 1, 0, 0},
      {render::picking::PickRequest::VolumePick, true, 0, 1, 1},
      {render::picking::PickRequest::EveryObject, true, 0, 0, 1},
      {7, true, 0, 0, 0},
      {render::picking::PickRequest::VolumePick, false, 0, 0, 0},
      {render::picking::PickRequest::EveryObject, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // With no primitives the object is still reported in EveryObject mode. The other modes get 5,
    // so a count of 1 shows one call per source and not per primitive.
    FillingSource source(c.mode == render::picking::PickRequest::EveryObject ? 0 : 5);
    int objects = 0;
    render::picking::PickRequest request;
    request.mode = c.mode;
    request.objectFilter = [&](const render::picking::ObjectPtr&) { return c.filter; };
    request.objectCallback = [&](const render::picking::ObjectPtr&) { ++objects; };
    source.pick(nullptr, request);
    EXPECT_EQ(source.rays, c.rays) << c.mode << c.filter;
    EXPECT_EQ(source.hulls, c.hulls) << c.mode << c.filter;
    EXPECT_EQ(objects, c.objects) << c.mode << c.filter;
  }
  // A request without an object filter accepts every object.
  FillingSource source(1);
  // The mode is left at its default, which the count below shows to be the ray pick. Calling an
  // empty std::function would throw, so pick has to check the filter first.
  render::picking::PickRequest noFilter;
  EXPECT_NO_THROW(source.pick(nullptr, noFilter));
  EXPECT_EQ(source.rays, 1);
}

}  // namespace source_cases
