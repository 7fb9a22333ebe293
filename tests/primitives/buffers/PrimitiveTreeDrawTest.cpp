// A primitive tree drawn through a real context in its three passes: two
// squares of two materials, a highlighted square (its own colour under the
// yellow overlay stipple, a yellow outline) and a hidden one that is never
// drawn, read back from a 64 x 64 frame.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gl/GLTestSurface.h"
#include "gl/HighlightScope.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primitives/PrimitiveTree.h"
#include "render/Material.h"
#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"
#include "support/LoadRoutineDrawing.h"

namespace primitivetreedrawtest {

using namespace primdata;
using namespace primitives;
using K = PrimAttrSetBuf;
using render::irenderable::Region;

// Two triangles of an axis-aligned square, all of one set.
class SquareSource final : public IPrimitiveSource {
 public:
  SquareSource(float x0, float y0, float x1, float y1, PrimAttrSetRef set) : set_(std::move(set)) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) {
      Vertex v;
      v.position = {c[0], c[1], 0};
      v.normal = {0, 0, 1};
      v.r = v.g = v.b = v.a = 255;
      v.edgeFlag = true;
      vertices_.push_back(v);
    }
  }
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<SquareSource>(*this);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return 2; }
  PrimType primType(uint64_t) const override { return TriangleType; }
  PrimAttrSetRef attrSet(uint64_t) const override { return set_; }
  void setAttrSet(uint64_t, const PrimAttrSetRef& s) override { set_ = s; }
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex&) const override {
    return vertices_[i * 3 + j];
  }

 private:
  std::vector<Vertex> vertices_;
  PrimAttrSetRef set_;
};

std::shared_ptr<render::Material> colored(float r, float g, float b) {
  auto material = std::make_shared<render::Material>();
  material->setColor(render::materialprops::Diffuse, {r, g, b, 1});
  material->setColor(render::materialprops::Ambient, {r, g, b, 1});
  return material;
}

struct Square {
  Square(float x0, float y0, float x1, float y1, const std::shared_ptr<render::Material>& material,
         bool highlighted, bool shown)
      : source(x0, y0, x1, y1, makeSet(material, highlighted, shown)) {
    drawable.source = &source;
    drawable.primitives = {0, 1};
  }
  static PrimAttrSetRef makeSet(const std::shared_ptr<render::Material>& material, bool highlighted,
                                bool shown) {
    PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
    PrimAttrSetBuf::setPrimTypeRef(set, TriangleType);
    PrimAttrSetBuf::setMaterialRef(set, material);
    putBoolRef(set, K::HighlightKey, highlighted);
    putBoolRef(set, K::ShownKey, shown);
    return set;
  }
  SquareSource source;
  DrawablePrim drawable;
};

// Pixel column or row of a coordinate in [-1, 1].
int px(float v) {
  return int((v + 1) * 32);
}

bool overlayBit(int x, int y) {
  return (gl::overlayStipplePattern()[std::size_t((y % 32) * 4 + (x % 32) / 8)] &
          (0x80 >> (x % 8))) != 0;
}

TEST(PrimitiveTreeDraw, TwoMaterialsAndAHighlightInThreePasses) {
  testsupport::installLoadRoutineDrawing();
  std::unique_ptr<TestSurface> surface = TestSurface::pbuffer(64, 64);
  surface->loadExtensions();
  ASSERT_TRUE(surface->makeCurrent());

  const auto red = colored(1, 0, 0);
  const auto green = colored(0, 1, 0);
  const auto blue = colored(0, 0, 1);
  Square left(-0.9f, -0.9f, -0.1f, -0.1f, red, false, true);
  Square right(0.1f, -0.9f, 0.9f, -0.1f, green, false, true);
  Square picked(-0.5f, 0.1f, 0.5f, 0.9f, blue, true, true);
  Square hidden(0.6f, 0.5f, 0.95f, 0.95f, red, false, false);
  Square pickedHidden(0.55f, 0.05f, 0.95f, 0.45f, red, true, false);

  auto tree = std::make_shared<PrimitiveTree>();
  tree->initAttributeKeys();
  for (Square* s : {&left, &right, &picked, &hidden, &pickedHidden}) {
    ASSERT_TRUE(tree->add(&s->drawable));
  }

  render::PrepareInfo prepare;
  prepare.surface = surface.get();
  prepare.cullRegions->push_back(std::make_shared<Region>());
  render::irenderable::RInfo info;
  info.surface = surface.get();
  // Unlit, so that the materials' colours reach the pixels unchanged.
  info.properties->set(shading::lightModelKey(), std::shared_ptr<shading::LightModel>());

  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ASSERT_TRUE(tree->prepare(prepare));
  for (std::uint32_t pass : {0u, 1u, 2u}) {
    info.pass = pass;
    tree->render(info);
  }
  glFinish();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const std::uint32_t kRed = 0xFF0000FF;
  const std::uint32_t kGreen = 0x00FF00FF;
  const std::uint32_t kBlue = 0x0000FFFF;
  EXPECT_EQ(readPixel(px(-0.5f), px(-0.5f)), kRed);
  EXPECT_EQ(readPixel(px(0.5f), px(-0.5f)), kGreen);
  EXPECT_EQ(readPixel(px(0.0f), px(-0.5f)), kBlack);  // between the squares
  EXPECT_EQ(readPixel(px(0.8f), px(0.8f)), kBlack);   // the hidden square
  EXPECT_EQ(readPixel(2, 62), kBlack);

  // Inside the highlighted square, away from its edges and its diagonal:
  // its blue under the overlay checkerboard.
  int yellow = 0;
  int own = 0;
  for (int y = 52; y < 58; ++y) {
    for (int x = 20; x < 26; ++x) {
      const std::uint32_t pixel = readPixel(x, y);
      EXPECT_EQ(pixel, overlayBit(x, y) ? kYellow : kBlue) << x << ',' << y;
      yellow += pixel == kYellow;
      own += pixel == kBlue;
    }
  }
  EXPECT_GT(yellow, 0);
  EXPECT_GT(own, 0);
  // Its outline, three pixels wide, along the left and bottom edges.
  EXPECT_EQ(readPixel(px(-0.5f), 48), kYellow);
  EXPECT_EQ(readPixel(px(-0.5f) - 1, 48), kYellow);
  EXPECT_EQ(readPixel(32, px(0.1f)), kYellow);
  EXPECT_EQ(readPixel(px(-0.5f) - 4, 48), kBlack);

  // The highlighted hidden square: only the direct stipple (one pixel in
  // eight) in yellow inside (away from its outline), never its own red.
  int stippled = 0;
  for (int y = 41; y < 45; ++y) {
    for (int x = 52; x < 56; ++x) {
      const bool bit = (gl::directStipplePattern()[std::size_t((y % 32) * 4 + (x % 32) / 8)] &
                        (0x80 >> (x % 8))) != 0;
      EXPECT_EQ(readPixel(x, y), bit ? kYellow : kBlack) << x << ',' << y;
      stippled += bit;
    }
  }
  EXPECT_GT(stippled, 0);
  tree->remove(&pickedHidden.drawable, true);

  // Without the highlight the square is plain blue in pass 0 alone.
  tree->remove(&picked.drawable, true);
  Square plain(-0.5f, 0.1f, 0.5f, 0.9f, blue, false, true);
  ASSERT_TRUE(tree->add(&plain.drawable));
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  ASSERT_TRUE(tree->prepare(prepare));
  info.pass = 0;
  tree->render(info);
  glFinish();
  EXPECT_EQ(readPixel(22, 54), kBlue);
  EXPECT_EQ(readPixel(23, 54), kBlue);
  EXPECT_EQ(readPixel(px(-0.5f) - 1, 48), kBlack);
  // Pass 1 draws no surface that is not highlighted.
  glClear(GL_COLOR_BUFFER_BIT);
  info.pass = 1;
  tree->render(info);
  glFinish();
  EXPECT_EQ(readPixel(22, 54), kBlack);
  EXPECT_EQ(readPixel(px(-0.5f), px(-0.5f)), kBlack);
  setMaterialAllocatorLookup(nullptr);
}

// Lines of width 2 with a stipple, and the wireframe option: lines are
// drawn in pass 1 only; with WireframeOnly pass 0 draws nothing and pass 1
// the squares' edges.
class LineSource final : public IPrimitiveSource {
 public:
  explicit LineSource(PrimAttrSetRef set) : set_(std::move(set)) {
    for (float x : {-0.8f, 0.8f}) {
      Vertex v;
      v.position = {x, -0.5f, 0};
      v.r = 255;
      v.g = 255;
      v.b = 255;
      v.a = 255;
      vertices_.push_back(v);
    }
  }
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<LineSource>(*this);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return 1; }
  PrimType primType(uint64_t) const override { return LineType; }
  PrimAttrSetRef attrSet(uint64_t) const override { return set_; }
  void setAttrSet(uint64_t, const PrimAttrSetRef& s) override { set_ = s; }
  const Vertex& vertexRef(uint64_t, uint64_t j, Vertex&) const override { return vertices_[j]; }

 private:
  std::vector<Vertex> vertices_;
  PrimAttrSetRef set_;
};

TEST(PrimitiveTreeDraw, LinesInTheirPassAndTheWireframeOption) {
  testsupport::installLoadRoutineDrawing();
  std::unique_ptr<TestSurface> surface = TestSurface::pbuffer(64, 64);
  surface->loadExtensions();
  ASSERT_TRUE(surface->makeCurrent());

  PrimAttrSetRef lineSet = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setPrimTypeRef(lineSet, LineType);
  PrimAttrSetBuf::setMaterialRef(lineSet, colored(0, 1, 0));
  PrimAttrParams params;
  params.lineWidth = 2;
  params.stippleFactor = 1;
  params.stipplePattern = 0x0F0F;  // four on, four off
  putParamsRef(lineSet, K::ParamsKey, params);
  LineSource lineSource(lineSet);
  DrawablePrim line;
  line.source = &lineSource;
  line.primitives = {0};
  Square square(-0.5f, 0.1f, 0.5f, 0.9f, colored(1, 0, 0), false, true);

  auto tree = std::make_shared<PrimitiveTree>();
  tree->initAttributeKeys();
  ASSERT_TRUE(tree->add(&line));
  ASSERT_TRUE(tree->add(&square.drawable));
  render::PrepareInfo prepare;
  prepare.surface = surface.get();
  prepare.cullRegions->push_back(std::make_shared<Region>());
  render::irenderable::RInfo info;
  info.surface = surface.get();
  info.properties->set(shading::lightModelKey(), std::shared_ptr<shading::LightModel>());
  glViewport(0, 0, 64, 64);
  ASSERT_TRUE(tree->prepare(prepare));

  auto drawPass = [&](std::uint32_t pass) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    info.pass = pass;
    tree->render(info);
    glFinish();
  };
  const int lineY = px(-0.5f);
  // The line's pixels along x: on and off in runs of four, two rows wide.
  auto lineRuns = [&]() {
    int on = 0;
    int off = 0;
    for (int x = 12; x < 52; ++x) {
      (readPixel(x, lineY) == 0x00FF00FF ? on : off)++;
    }
    return std::pair{on, off};
  };
  drawPass(0);
  EXPECT_EQ(lineRuns().first, 0) << "a line drawn in pass 0";
  EXPECT_EQ(readPixel(32, 48), 0xFF0000FF);
  drawPass(1);
  const auto [on, off] = lineRuns();
  EXPECT_GE(on, 16);
  EXPECT_GE(off, 16) << "the stipple leaves gaps";
  EXPECT_EQ(readPixel(32, 48), kBlack) << "a surface drawn in pass 1";
  // Two pixels wide: the row above or below is lit too.
  int wide = 0;
  for (int x = 12; x < 52; ++x) {
    if (readPixel(x, lineY) == 0x00FF00FF &&
        (readPixel(x, lineY + 1) == 0x00FF00FF || readPixel(x, lineY - 1) == 0x00FF00FF)) {
      ++wide;
    }
  }
  EXPECT_GT(wide, 8);

  info.properties->set(treeprops::WireframeOnly, true);
  drawPass(0);
  for (int y = 0; y < 64; y += 3) {
    for (int x = 0; x < 64; x += 3) EXPECT_EQ(readPixel(x, y), kBlack) << x << ',' << y;
  }
  drawPass(1);
  // The square's edge, not its inside.
  int edge = 0;
  for (int x = px(-0.5f) - 2; x <= px(-0.5f) + 2; ++x) edge += readPixel(x, 48) != kBlack;
  EXPECT_GT(edge, 0);
  EXPECT_EQ(readPixel(24, 56), kBlack);
  setMaterialAllocatorLookup(nullptr);
}

}  // namespace primitivetreedrawtest
