// Each scope puts back exactly the state it touched, read back with glGet*
// on a real context; clip planes and stipples are checked on drawn pixels.

#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "gl/GLStateScopes.h"
#include "gl/HighlightScope.h"
#include "render/RenderInfo.h"

using namespace gl;

namespace {

// Twice the 32-pixel period of a polygon stipple, so patterns repeat a whole number of times, and
// x = 0 in clip space falls exactly between pixels 31 and 32.
constexpr int kSize = 64;

GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A name that GL refuses leaves the 0 in place and sets an error, which TearDown then reports.
GLfloat real(GLenum name) {
  GLfloat value = 0;
  glGetFloatv(name, &value);
  return value;
}

std::array<GLfloat, 4> currentColor() {
  std::array<GLfloat, 4> color{};
  glGetFloatv(GL_CURRENT_COLOR, color.data());
  return color;
}

// The pattern is 32 rows of 4 bytes, 128 in all. Rows of 4 bytes need no padding at a pack
// alignment of 4 (GL's default) or of 1 (set by readPixel), so the bytes arrive contiguous.
StipplePattern stipple() {
  StipplePattern pattern{};
  glGetPolygonStipple(pattern.data());
  return pattern;
}

// SetUp leaves both matrices at identity, so the arguments are clip-space coordinates and (-1, -1,
// 1, 1) fills the viewport. With x0 < x1 and y0 < y1 the corners run counterclockwise, which is a
// front face under GL's default winding.
void quad(float x0, float y0, float x1, float y1, float z = 0) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z);
  glVertex3f(x1, y0, z);
  glVertex3f(x1, y1, z);
  glVertex3f(x0, y1, z);
  glEnd();
}

// Each test gets a new context, so it starts from GL's default state apart from what SetUp
// changes. The tests set values that differ from those a scope applies, open the scope in an inner
// block, and compare the state once the block has closed it.
class GLScopesTest : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = TestSurface::pbuffer(kSize, kSize);
    ASSERT_TRUE(surface_->makeCurrent());
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Modelview stays the current matrix mode; the matrix scope test counts on that when it reads
    // the stack depth and pops.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The surface is double-buffered and nothing here swaps, so the drawn pixels have to be read
    // from the back buffer.
    glReadBuffer(GL_BACK);
  }
  // The error check comes first because glGetError needs the context still bound. It covers the
  // whole test: an error raised by a scope's opening or closing fails it here.
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glx::restoreBinding({});
  }

  std::unique_ptr<TestSurface> surface_;
};

TEST_F(GLScopesTest, AttribScopePushesAndPopsItsMasks) {
  const GLint server = integer(GL_ATTRIB_STACK_DEPTH);
  const GLint client = integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
  {
    // A mask of 0 must push nothing at all, rather than an empty group; the stack depths show the
    // difference.
    GLAttribScope nothing(0, 0);
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), server);
    EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), client);
  }
  {
    GLAttribScope scope(GL_ENABLE_BIT, GL_CLIENT_VERTEX_ARRAY_BIT);
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), server + 1);
    EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), client + 1);
    // Both changes fall in the pushed groups, so the reset below has something to undo on the
    // server and on the client side.
    glEnable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);

    scope.reset(GL_CURRENT_BIT, 0);  // pops the old groups, pushes the new one
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    // One server group was popped and one pushed, so the depth is still server + 1. The new client
    // mask is 0, so that stack is back at its starting depth.
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), server + 1);
    EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), client);
    glColor4f(0, 1, 0, 1);
  }
  // White is GL's initial colour: the green set inside was undone with GL_CURRENT_BIT.
  EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{1, 1, 1, 1}));
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), server);
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), client);
}

TEST_F(GLScopesTest, ClipPlaneScopeClipsADrawnQuad) {
  {
    ClipPlaneScope none({});
    EXPECT_EQ(none.count(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  }
  glColor3f(1, 1, 1);
  {
    // Keeps x ≤ 0: the left half of the viewport.
    ClipPlaneScope scope({{1, 0, 0, 0}});
    EXPECT_EQ(scope.count(), 1u);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + 1));
    GLdouble equation[4] = {};
    glGetClipPlane(GL_CLIP_PLANE0, equation);
    // The scope takes planes that keep ax + by + cz + d ≤ 0, while GL keeps the side where the sum
    // is ≥ 0, so the equation reaches GL negated. The modelview matrix is identity, so GL hands it
    // back untransformed.
    EXPECT_EQ(equation[0], -1.0);
    quad(-1, -1, 1, 1);
  }
  glFinish();
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  // The cut lies at x = 32. Columns 2 and 30 must be white, 34 and 63 black, at the bottom, middle
  // and top rows; staying two pixels off the cut avoids depending on edge rasterisation.
  for (int y : {0, kSize / 2, kSize - 1}) {
    EXPECT_EQ(readPixel(2, y), kWhite) << y;
    EXPECT_EQ(readPixel(kSize / 2 - 2, y), kWhite) << y;
    EXPECT_EQ(readPixel(kSize / 2 + 2, y), kBlack) << y;
    EXPECT_EQ(readPixel(kSize - 1, y), kBlack) << y;
  }

  // (0, 0, 1, 0) keeps z ≤ 0 and (0, 1, 0, 0.5) keeps y ≤ −0.5: two planes.
  glClear(GL_COLOR_BUFFER_BIT);
  {
    ClipPlaneScope scope({{0, 0, 1, 0}, {0, 1, 0, 0.5}});
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0 + 1));
    quad(-1, -1, 0, 1, -0.5f);  // left: z < 0, kept below y = −0.5
    quad(0, -1, 1, 1, 0.5f);    // right: z > 0, clipped away
  }
  glFinish();
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + 1));
  // The plane y = −0.5 falls at row (−0.5 + 1) / 2 × 64 = 16, so row 4 on the left is kept and row
  // 60 is cut. The right quad is lost at every height, which the low pixel at column 60 shows.
  EXPECT_EQ(readPixel(4, 4), kWhite);
  EXPECT_EQ(readPixel(4, kSize - 4), kBlack);
  EXPECT_EQ(readPixel(kSize - 4, 4), kBlack);
}

TEST_F(GLScopesTest, MatrixScopePushesOnlyWhenAsked) {
  const GLint depth = integer(GL_MODELVIEW_STACK_DEPTH);
  {
    GLMatrixScope none(false);
    EXPECT_FALSE(none.pushed());
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), depth);
  }
  {
    GLMatrixScope scope(true);
    EXPECT_TRUE(scope.pushed());
  }
  // It has no ending of its own: the owner pops.
  EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), depth + 1);
  // Balances the push left by the scope. It pops whichever stack the current matrix mode selects,
  // here modelview.
  glPopMatrix();
}

TEST_F(GLScopesTest, PolygonOffsetScope) {
  const GLint depth = integer(GL_ATTRIB_STACK_DEPTH);
  // Neither the line default (0, 0) nor the fill default (1, 1), so a restored offset can be told
  // from an applied one. Both values are exact in float, which allows comparing for equality.
  glPolygonOffset(0.25f, 0.5f);
  {
    // An offset of (0, 0) has no effect, so the scope pushes nothing and the caller's factor stays
    // in force.
    PolygonOffsetScope lines(kPolygonOffsetLineDefault, false);
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 0.25f);
  }
  {
    // The second argument selects fill offsets when true and line offsets when false.
    PolygonOffsetScope fill(kPolygonOffsetFillDefault, true);
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth + 1);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 1.0f);
    EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), 1.0f);
  }
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 0.25f);
  EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), 0.5f);
  {
    // NaN is not (0, 0): the groups are pushed and the offset enabled.
    PolygonOffsetScope odd({std::numeric_limits<float>::quiet_NaN(), 0}, false);
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth + 1);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
  }
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth);
}

TEST_F(GLScopesTest, StipplePatternsByteForByte) {
  StipplePattern overlay{};
  StipplePattern direct{};
  for (int row = 0; row < 32; ++row) {
    for (int byte = 0; byte < 4; ++byte) {
      // 0x55 and 0xAA on alternating rows make a checkerboard with half of the pixels set.
      overlay[row * 4 + byte] = row % 2 == 0 ? 0x55 : 0xAA;
      // Only even rows hold bits, two in each byte: columns 3 and 7 for 0x11, columns 1 and 5 for
      // 0x44. That is 2 of 8 pixels on half of the rows, or one pixel in eight.
      direct[row * 4 + byte] = row % 4 == 0 ? 0x11 : row % 4 == 2 ? 0x44 : 0x00;
    }
  }
  EXPECT_EQ(overlayStipplePattern(), overlay);
  EXPECT_EQ(directStipplePattern(), direct);
  // The same patterns come back from GL.
  glPolygonStipple(overlayStipplePattern().data());
  EXPECT_EQ(stipple(), overlay);
}

TEST_F(GLScopesTest, HighlightOffChangesNothing) {
  const GLint depth = integer(GL_ATTRIB_STACK_DEPTH);
  glColor4f(0, 0, 1, 1);
  {
    // The third argument switches highlighting on. With it false, the other two must have no
    // effect: no group pushed, no stencil test, and the caller's colour kept.
    HighlightScope scope(surface_.get(), true, false, true);
    EXPECT_FALSE(scope.stippled());
    EXPECT_FALSE(scope.outlined());
    EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  }
  EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{0, 0, 1, 1}));
  // With highlighting on, the last argument chooses: false gives the outline, true the stipple.
  // This scope lasts to the end of the test body and so closes before TearDown looks for errors.
  HighlightScope outline(surface_.get(), false, true, false);
  EXPECT_TRUE(outline.outlined());
  EXPECT_EQ(integer(GL_POLYGON_MODE), GL_LINE);
}

TEST_F(GLScopesTest, OutlineScopeRestoresAllButTheColour) {
  // Lighting, depth function, widths and colour are all given values the scope changes, so a
  // missed restore would show.
  glEnable(GL_LIGHTING);
  glDepthFunc(GL_LESS);
  glLineWidth(1);
  glPointSize(1);
  glColor4f(0, 0, 1, 1);
  {
    OutlineScope scope;
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(real(GL_LINE_WIDTH), highlightLineWidth);
    EXPECT_EQ(real(GL_POINT_SIZE), highlightPointSize);
    EXPECT_EQ(currentColor(), highlightColor);
  }
  EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_EQ(integer(GL_POLYGON_MODE), GL_FILL);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(real(GL_LINE_WIDTH), 1.0f);
  EXPECT_EQ(real(GL_POINT_SIZE), 1.0f);
  // The highlight colour outlives the scope, so a caller that goes on drawing has to set its own
  // colour again.
  EXPECT_EQ(currentColor(), highlightColor);  // not among the pushed groups
}

TEST_F(GLScopesTest, DirectStippleDrawsOnePixelInEight) {
  StipplePattern before{};
  // A solid pattern cannot be mistaken for the sparse one the scope installs.
  before.fill(0xFF);
  glPolygonStipple(before.data());
  glEnable(GL_LIGHTING);
  glColor4f(0, 0, 1, 1);
  {
    // With false the scope marks nothing in the stencil: geometry drawn inside is itself stippled
    // in the highlight colour.
    StippleScope scope(surface_.get(), false);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(stipple(), directStipplePattern());
    EXPECT_EQ(currentColor(), highlightColor);
    quad(-1, -1, 1, 1);
  }
  glFinish();
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(stipple(), before);
  EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{0, 0, 1, 1}));
  int yellow = 0;
  // One 32 × 32 period is enough. GL anchors the pattern to window coordinates, so pixel (x, y)
  // uses row y % 32 wherever the quad lies.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Each byte covers eight pixels with its highest bit leftmost. For (3, 0) the mask is 0x80
      // >> 3 = 0x10, which is set in 0x11, so the pixel is yellow; for (0, 0) it is 0x80, which is
      // not, so it stays black.
      const bool set = directStipplePattern()[y * 4 + x / 8] & (0x80 >> (x % 8));
      EXPECT_EQ(readPixel(x, y), set ? kYellow : kBlack) << x << ',' << y;
      yellow += set;
    }
  }
  EXPECT_EQ(yellow, 32 * 32 / 8);
}

TEST_F(GLScopesTest, MarkingStipplePaintsTheMarkedPixels) {
  // Function, reference, mask, operations and clear value all differ from GL's defaults, so a
  // scope that reset them to defaults instead of restoring them would fail.
  glStencilFunc(GL_NEVER, 3, 0x0F);
  glStencilOp(GL_ZERO, GL_INCR, GL_DECR);
  glClearStencil(5);
  glColor4f(0, 0, 1, 1);
  const GLint depth = integer(GL_ATTRIB_STACK_DEPTH);
  {
    // With true the scope works in two steps: geometry drawn inside keeps its own colour and marks
    // its pixels in the stencil, and closing the scope paints the checkerboard over the marked
    // pixels.
    StippleScope scope(surface_.get(), true);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_ALWAYS);
    glColor3f(1, 1, 1);
    quad(-1, -1, 0, 1);  // marks the left half
  }
  glFinish();
  // State as before, stencil 1s kept.
  EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), depth);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
  EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_NEVER);
  EXPECT_EQ(integer(GL_STENCIL_REF), 3);
  EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK), 0x0F);
  EXPECT_EQ(integer(GL_STENCIL_FAIL), GL_ZERO);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR);
  EXPECT_EQ(integer(GL_STENCIL_CLEAR_VALUE), 5);
  EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{0, 0, 1, 1}));
  GLubyte stencil[2] = {};
  glReadPixels(4, 4, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil[0]);
  glReadPixels(kSize - 4, 4, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil[1]);
  // Marked pixels hold 1 and the others 0. The caller's clear value of 5 must not show up in the
  // buffer, although it is in force again as state.
  EXPECT_EQ(stencil[0], 1);
  EXPECT_EQ(stencil[1], 0);

  // The marked half shows the checkerboard in yellow over the white quad;
  // the unmarked half is untouched.
  for (int y = 0; y < kSize; y += 7) {
    for (int x = 0; x < kSize; x += 3) {
      // Rows repeat every 32 pixels. At (3, 0) the byte is 0x55 and the mask 0x10, giving yellow;
      // at (3, 7) the byte is 0xAA, where that bit is clear, so the white quad shows.
      const std::uint32_t expected =
          x >= kSize / 2                                                               ? kBlack
          : (overlayStipplePattern()[(y % 32) * 4 + (x % 32) / 8] & (0x80 >> (x % 8))) ? kYellow
                                                                                       : kWhite;
      EXPECT_EQ(readPixel(x, y), expected) << x << ',' << y;
    }
  }
}

// With lighting on, back faces culled and clockwise front faces, the marking
// stipple still paints the marked pixels (its quad over the viewport must not
// be culled), and the colour, lighting, culling and winding are as before.
TEST_F(GLScopesTest, MarkingStippleWithLightingAndCulling) {
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // quad() winds counterclockwise and would be culled under this setting, so the corners are
  // spelled out below in clockwise order.
  glFrontFace(GL_CW);
  glColor4f(0, 0, 1, 1);
  {
    HighlightScope scope(surface_.get(), true, true, true);
    ASSERT_TRUE(scope.stippled());
    // Clockwise: a front face here.
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(-1, 1);
    glVertex2f(0, 1);
    glVertex2f(0, -1);
    glEnd();
  }
  glFinish();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
  EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{0, 0, 1, 1}));
  // Only yellow pixels are counted; the colour of the marked quad itself is not checked here.
  int yellowLeft = 0;
  int yellowRight = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (readPixel(x, y) != kYellow) continue;
      (x < kSize / 2 ? yellowLeft : yellowRight)++;
    }
  }
  // The left half has 64 × 32 = 2048 pixels and the checkerboard sets every other one, giving 64 ×
  // 64 / 4 = 1024. A culled viewport quad would give 0.
  EXPECT_EQ(yellowLeft, kSize * kSize / 4);  // half of the marked half
  EXPECT_EQ(yellowRight, 0);
}

// The direct stipple under lighting gives the caller's colour back too.
TEST_F(GLScopesTest, DirectStippleRestoresTheColourWithLightingOn) {
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  // Quarters are exact in float, so the colour can be compared for equality. The scope below opens
  // and closes without drawing, which leaves its own restore as the only thing tested.
  glColor4f(0.25f, 0.5f, 0.75f, 1);
  { HighlightScope scope(surface_.get(), false, true, true); }
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(currentColor(), (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1}));
}

// The offsets come from the render properties in force for the drawing.
TEST_F(GLScopesTest, PolygonOffsetFromTheRenderProperties) {
  // No properties are attached yet, so the two scopes below get the default offsets.
  render::irenderable::RInfo info;
  {
    PolygonOffsetScope lines(info, false);  // default (0, 0): nothing pushed
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    // The scope keeps the address of the caller's record, not a copy, so the record must outlive
    // it.
    EXPECT_EQ(lines.info(), &info);
  }
  {
    PolygonOffsetScope fill(info, true);  // default (1, 1)
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 1.0f);
  }
  auto parent = std::make_shared<render::SceneRenderProps>();
  parent->set(
      render::SceneRenderProps::Prop<std::pair<float, float>>{kPolygonOffsetLineProperty, {0, 0}},
      std::pair<float, float>{2.0f, 3.0f});
  // The child set holds no offset of its own: the (2, 3) below can only come from a lookup that
  // goes on to the parent.
  info.properties = std::make_shared<render::SceneRenderProps>(parent);
  {
    PolygonOffsetScope lines(info, false);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 2.0f);
    EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), 3.0f);
  }
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
}

}  // namespace
