#include "primdata/Primitives.h"
#include "primitives/ImmediateDraw.h"
#include "primitives/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace primitives;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace immediate_draw_cases {

using recordinggl::calls;
using Calls = std::vector<std::string>;

Vertex sample() {
  Vertex v;
  v.r = 1;
  v.g = 2;
  v.b = 3;
  v.a = 4;
  v.texCoord = {0.5f, 0.25f};
  v.normal = {0, 0, 1};
  v.position = {7, 8, 9};
  v.edgeFlag = false;
  return v;
}

TEST(DrawImmediate, SendsTheSelectedAttributesInOrder) {
  const PointPrim point(sample());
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
  TriPrim t(sample(), sample(), sample());
  t.vertices[1].position = {1, 1, 1};
  calls().clear();
  beginImmediate(TrianglesMode);
  drawPrimitiveImmediate(t, 0, EdgeFlagFormat);
  endImmediate();
  const Calls expected = {"glBegin 4",         "glEdgeFlag 0", "glVertex3fv 7 8 9", "glEdgeFlag 0",
                          "glVertex3fv 1 1 1", "glEdgeFlag 0", "glVertex3fv 7 8 9", "glEnd"};
  EXPECT_EQ(calls(), expected);
  calls().clear();
  beginImmediate(12);
  EXPECT_EQ(calls(), Calls{"glBegin 0"});
}

}  // namespace immediate_draw_cases
