// The render string tree drawn on a real context and read back: shown
// labels in their own colours, highlighted ones (shown or not) in yellow,
// hidden ones not at all, every label in the override colour when the
// render properties ask for it; frames change no label and no shared text
// renderer, so nobody is told anything; the context moves to every live
// renderer.

#include "primitives/RenderStringTree.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"
#include "surface/PbufferTestSurface.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace render_string_tree_draw_test {

using namespace primdata;
using namespace primitives;
using T = TextAttrSetBuf;

constexpr int kWidth = 128;
constexpr int kHeight = 64;

// One counter serves the shared renderer and the labels alike, so a zero at the end covers them
// all.
struct Notices : IModifiedListener {
  int count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

// A text source of exactly one string, which is why the index arguments are ignored. Its group
// points back at the object itself, so it must neither move nor go while the tree holds the group;
// the test declares the labels before the tree, and they are destroyed after it.
class OneLabel final : public ITextSrc {
 public:
  OneLabel(double x, double y, bool highlighted, bool shown) : set_(TextAttrSetBuf::defaultRef()) {
    text_.text = u"Well";
    text_.color = {0, 255, 0, 255};
    // Elements 3 and 7 are the x and y translation of a row-major 4x4 matrix; under the test's
    // projection they are pixels from the bottom left.
    text_.anchorTransform[3] = float(x);
    text_.anchorTransform[7] = float(y);
    set_.put(makeAttr(T::FontKey, RenderFont{u"DejaVu Sans", 16, TextRenderer::TextureFont, 0}));
    putBoolRef(set_, T::Flag1Key, highlighted);
    putBoolRef(set_, T::Flag2Key, shown);
    group.source = this;
    group.indices = {0};
  }
  std::shared_ptr<ITextSrc> clone() const override { return nullptr; }
  void transform(const Transform4f&) override {}
  uint64_t textCount() const override { return 1; }
  const RenderString& text(uint64_t) const override { return text_; }
  TextAttrSetRef attrSet(uint64_t) const override { return set_; }
  void setAttrSet(uint64_t, const TextAttrSetRef& set) override { set_ = set; }

  DrawableRenderString group;

 private:
  RenderString text_;
  TextAttrSetRef set_;
};

struct Frame {
  std::vector<unsigned char> rgba = std::vector<unsigned char>(kWidth * kHeight * 4);
  // Counts of pixels by colour class in a rectangle.
  struct Counts {
    int green = 0, yellow = 0, blue = 0, other = 0;
  };
  // The rectangle is half open, so neighbouring quadrants share no pixel, and y counts from the
  // bottom as glReadPixels delivers rows. A channel is on above 40: a half-covered green edge (0,
  // 128, 0) still counts as green, (30, 30, 30) is skipped as background, and white falls into
  // other.
  Counts in(int x0, int y0, int x1, int y1) const {
    Counts c;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = &rgba[std::size_t(y * kWidth + x) * 4];
        if (p[0] <= 40 && p[1] <= 40 && p[2] <= 40) continue;
        if (p[0] > 40 && p[1] > 40 && p[2] <= 40) {
          ++c.yellow;
        } else if (p[0] <= 40 && p[1] > 40 && p[2] <= 40) {
          ++c.green;
        } else if (p[0] <= 40 && p[1] <= 40 && p[2] > 40) {
          ++c.blue;
        } else {
          ++c.other;
        }
      }
    }
    return c;
  }
};

TEST(RenderStringTreeDraw, ColoursByStateAndNoNoticeWhileDrawing) {
  auto surface = std::make_unique<PbufferTestSurface>(kWidth, kHeight, false);
  ASSERT_TRUE(surface->makeCurrent());
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One model unit is one pixel, so an anchor at (4, 40) starts its text in the quadrant x 0 to
  // 64, y 32 to 64.
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  // Over a black background this only darkens the edges of glyphs and keeps their hue, which the
  // colour classes rely on.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // Quadrants: shown (top left), hidden (top right), highlighted and shown
  // (bottom left), highlighted and hidden (bottom right).
  OneLabel shown(4, 40, false, true);
  OneLabel hidden(68, 40, false, false);
  OneLabel picked(4, 8, true, true);
  OneLabel pickedHidden(68, 8, true, false);
  auto tree = std::make_shared<RenderStringTree>();
  tree->initAttributeKeys();
  for (OneLabel* l : {&shown, &hidden, &picked, &pickedHidden}) ASSERT_TRUE(tree->add(&l->group));
  tree->setContext(surface.get());

  render::PrepareInfo prepare;
  prepare.surface = surface.get();
  prepare.cullRegions->push_back(std::make_shared<render::irenderable::Region>());
  ASSERT_TRUE(tree->prepare(prepare));
  const std::vector<RenderStringTreeLeaf*> leaves = tree->stringLeaves();
  ASSERT_EQ(leaves.size(), 4u);
  // All four labels name the same font, so they share one text renderer, and the first leaf's
  // stands for every leaf below.
  ASSERT_EQ(tree->fontCacheSize(), 1u);
  const std::shared_ptr<TextRenderer> renderer = leaves[0]->textRenderer();
  EXPECT_EQ(renderer->context(), surface->sharedContext());

  Notices notices;
  renderer->addListener(&notices);
  // Holding the labels here keeps them alive until their listeners are removed.
  std::vector<std::shared_ptr<StringRenderer>> labels;
  for (RenderStringTreeLeaf* leaf : leaves) {
    EXPECT_EQ(leaf->textRenderer(), renderer);
    std::vector<DrawableRenderString*> groups;
    leaf->collect(groups, nullptr);
    for (DrawableRenderString* g : groups) {
      for (const auto& label : *leaf->labels(g)) labels.push_back(label);
    }
  }
  // Listening starts after prepare, so only notices sent by drawing are counted.
  for (const auto& label : labels) label->addListener(&notices);

  render::irenderable::RInfo info;
  info.surface = surface.get();
  auto frame = [&]() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Every pass is run, so the result does not depend on which of them draws the labels.
    for (std::uint32_t pass : {0u, 1u, 2u}) {
      info.pass = pass;
      tree->render(info);
    }
    glFinish();
    Frame f;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
  };

  // The second round shows that the first frame left nothing behind that changes the next one.
  for (int repeat = 0; repeat < 2; ++repeat) {
    const Frame f = frame();
    const Frame::Counts topLeft = f.in(0, 32, 64, 64);
    EXPECT_GT(topLeft.green, 20);
    EXPECT_EQ(topLeft.yellow + topLeft.blue + topLeft.other, 0);
    const Frame::Counts topRight = f.in(64, 32, 128, 64);
    EXPECT_EQ(topRight.green + topRight.yellow + topRight.blue + topRight.other, 0);
    // The second rectangle belongs to the label whose shown flag is false: highlighting alone must
    // make it appear.
    for (const Frame::Counts& c : {f.in(0, 0, 64, 32), f.in(64, 0, 128, 32)}) {
      EXPECT_GT(c.yellow, 20);
      EXPECT_EQ(c.green + c.blue + c.other, 0);
    }
  }
  EXPECT_EQ(notices.count, 0) << "drawing told a listener";
  // The labels' colours must not stay behind in the renderer they share.
  EXPECT_EQ(renderer->color(), (TextRenderer::Color{0, 0, 0, 0}));

  // One colour for every label that is not highlighted.
  info.properties->set(stringtreeprops::OwnStringColors, false);
  // The override is given in floats from 0 to 1, unlike the labels' own colours, which run from 0
  // to 255.
  info.properties->set(stringtreeprops::StringOverrideColor, themath::Scalar4<float>{0, 0, 1, 1});
  const Frame f = frame();
  const Frame::Counts topLeft = f.in(0, 32, 64, 64);
  EXPECT_GT(topLeft.blue, 20);
  EXPECT_EQ(topLeft.green + topLeft.yellow, 0);
  EXPECT_GT(f.in(0, 0, 64, 32).yellow, 20);
  EXPECT_EQ(notices.count, 0);

  // Another surface: every live renderer moves to its group, one notice
  // from the tree.
  for (const auto& label : labels) label->removeListener(&notices);
  renderer->removeListener(&notices);
  Notices treeNotices;
  tree->addListener(&treeNotices);
  auto other = std::make_unique<PbufferTestSurface>(16, 16, false);
  // Setting the context already in use is no change and sends no notice.
  tree->setContext(surface.get());
  EXPECT_EQ(treeNotices.count, 0);
  tree->setContext(other.get());
  EXPECT_EQ(treeNotices.count, 1);
  EXPECT_EQ(renderer->context(), other->sharedContext());
  tree->setContext(surface.get());
  tree->removeListener(&treeNotices);
  // The tree goes back to the first surface, which is made current before the labels and leaves
  // are dropped, so that GL objects freed with them meet their own context. That surface was
  // declared first and so is destroyed last.
  ASSERT_TRUE(surface->makeCurrent());
  labels.clear();
  tree->clear();
}

}  // namespace render_string_tree_draw_test
