/*
 * Checks immediate-mode drawing by comparing the GL calls it makes, recorded as text, with the
 * expected ones. The recording is one list shared by all tests, so it is cleared before each
 * drawing that is checked. Single primitives establish which attributes a format sends and in what
 * order; collections and composites are then compared with the same primitives drawn alone.
 */
#include "primdata/CompPrimSrc.h"
#include "primdata/PrimitiveCollection.h"
#include "primdata/Primitives.h"
#include "primdata/SampleVertex.h"
#include "primitives/ImmediateDraw.h"
#include "primitives/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace primdata;
using namespace primitives;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace immediate_draw_cases {

using recordinggl::calls;
using Calls = std::vector<std::string>;

using testsupport::sampleVertex;

// The format is a set of bits: 15 sends all four attributes, 5 two of them, and 16 selects
// nothing. The position is sent regardless and comes last, because glVertex issues the vertex with
// the attributes current at that moment.
TEST(DrawImmediate, SendsTheSelectedAttributesInOrder) {
  const PointPrim point(sampleVertex());
  struct Case {
    uint32_t format;
    Calls expected;
  };
  const Case cases[] = {
      {15,
       {"glColor4ubv 1 2 3 4", "glNormal3fv 0 0 1", "glTexCoord2fv 0.5 0.25", "glEdgeFlag 0",
        "glVertex3fv 7 8 9"}},
      {5, {"glColor4ubv 1 2 3 4", "glTexCoord2fv 0.5 0.25", "glVertex3fv 7 8 9"}},
      {0, {"glVertex3fv 7 8 9"}},
      {16, {"glVertex3fv 7 8 9"}},
  };
  for (const Case& c : cases) {
    calls().clear();
    drawPrimitiveImmediate(PointPrim(point), 0, c.format);
    EXPECT_EQ(calls(), c.expected) << c.format;
  }
}

TEST(DrawImmediate, WalksEveryVertexBetweenBeginAndEnd) {
  TriPrim t(sampleVertex(), sampleVertex(), sampleVertex());
  // Makes the middle vertex differ, so that a wrong order of vertices would show.
  t.vertices[1].position = {1, 1, 1};
  calls().clear();
  beginImmediate(TrianglesMode);
  drawPrimitiveImmediate(t, 0, EdgeFlagFormat);
  endImmediate();
  const Calls expected = {"glBegin 4",         "glEdgeFlag 0", "glVertex3fv 7 8 9", "glEdgeFlag 0",
                          "glVertex3fv 1 1 1", "glEdgeFlag 0", "glVertex3fv 7 8 9", "glEnd"};
  EXPECT_EQ(calls(), expected);
  calls().clear();
  // A mode outside the table falls back to points, which is 0 in GL.
  beginImmediate(12);
  EXPECT_EQ(calls(), Calls{"glBegin 0"});
}

// A collection and a composite of sources draw each of their primitives with
// the calls of that primitive drawn on its own: the kinds in collection
// order, a composite's parts in turn.
TEST(DrawImmediate, CompositesDrawEachPrimitiveAsItself) {
  Vertex a = sampleVertex(), b = sampleVertex(), c = sampleVertex(), d = sampleVertex();
  b.position = {1, 2, 3};
  c.position = {4, 5, 6};
  d.position = {-1, -2, -3};
  d.edgeFlag = true;
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  auto collection = std::make_shared<PrimitiveCollection>();
  collection->addQuad(set, a, b, c, d);
  collection->addTriangle(set, d, c, b);
  collection->addLine(set, c, a);
  collection->addPoint(set, b);
  // Listed as points, lines, triangles, quads, the reverse of how they were added, since the
  // collection numbers its primitives by kind.
  const std::shared_ptr<IPrimitiveSource> alone[] = {
      std::make_shared<PointPrim>(b), std::make_shared<LineSegPrim>(c, a),
      std::make_shared<TriPrim>(d, c, b), std::make_shared<QuadPrim>(a, b, c, d)};
  RefArray<std::shared_ptr<IPrimitiveSource>> parts(2);
  parts.data()[0] = std::make_shared<PointPrim>(d);
  parts.data()[1] = collection;
  const CompPrimSrc composite(parts);
  // Returns a copy of the recording, as the next call clears the list.
  auto callsOf = [](const IPrimitiveSource& source, uint64_t i) {
    calls().clear();
    drawPrimitiveImmediate(source, i, 15);
    return calls();
  };
  ASSERT_EQ(collection->primitiveCount(), 4u);
  ASSERT_EQ(composite.primitiveCount(), 5u);
  EXPECT_EQ(callsOf(composite, 0), callsOf(PointPrim(d), 0));
  for (uint64_t i = 0; i < 4; ++i) {
    const Calls expected = callsOf(*alone[i], 0);
    EXPECT_EQ(callsOf(*collection, i), expected) << i;
    // The single point is the composite's primitive 0, so the collection's primitives are shifted
    // by one.
    EXPECT_EQ(callsOf(composite, i + 1), expected) << i;
  }
}

}  // namespace immediate_draw_cases
