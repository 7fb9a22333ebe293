// Labels drawn on a real context (Mesa under Xvfb) and read back: the
// measured box holds every pixel of the text, in the text's colour, for the
// three font kinds; the metrics used for measuring are the drawing font's
// own; string renderers draw their lines where the layout puts them, in
// their own colour, without a notice from the shared renderer.

#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "primdata/FontFiles.h"
#include "primitives/FontFace.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"
#include "surface/PbufferTestSurface.h"

#include <gtest/gtest.h>

#include <FTGL/ftgl.h>
#include <GL/gl.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace text_draw_test {

using namespace primdata;
using namespace primitives;
using Box = themath::BoundingBox3<double>;

constexpr int kWidth = 128;
constexpr int kHeight = 64;

struct Notices : IModifiedListener {
  int count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

// RGB of every pixel, rows from the bottom.
struct Frame {
  std::vector<unsigned char> rgba = std::vector<unsigned char>(kWidth * kHeight * 4);
  const unsigned char* at(int x, int y) const { return &rgba[std::size_t(y * kWidth + x) * 4]; }
  bool lit(int x, int y) const {
    const unsigned char* p = at(x, y);
    return p[0] > 40 || p[1] > 40 || p[2] > 40;
  }
};

class TextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kWidth, kHeight, false);
    ASSERT_TRUE(surface_->makeCurrent());
    setUpView();
    info_.surface = surface_.get();
    info_.pass = render::irenderable::TranslucentPass;
  }
  void TearDown() override { surface_.reset(); }

  // The current context's view: one model unit a pixel, the origin at the
  // bottom left, cleared, blending as in the translucent pass labels are
  // drawn in.
  static void setUpView() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // As in the translucent pass labels are drawn in.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  Frame read() {
    glFinish();
    Frame f;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
    return f;
  }

  // Lit pixels inside the box grown by a pixel, and outside it.
  static std::pair<int, int> litInsideOutside(const Frame& f, const Box& box) {
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (!f.lit(x, y)) continue;
        const bool in =
            x + 1 > box.minX - 1 && x < box.maxX + 1 && y + 1 > box.minY - 1 && y < box.maxY + 1;
        (in ? inside : outside)++;
      }
    }
    return {inside, outside};
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  render::irenderable::RInfo info_;
};

std::string fontPath() {
  return resolveFontFile(u"DejaVu Sans").path;
}

// The metrics labels are measured with (made without GL) are those of the
// font that draws them, kind by kind: the texture font's glyphs measure as
// the pixmap glyphs do, bitmap glyphs have boxes of their own.
TEST_F(TextDraw, MeasuringMetricsAreTheDrawingFontsOwn) {
  const std::string path = fontPath();
  ASSERT_FALSE(path.empty());
  const wchar_t* strings[] = {
      L"Hello",    L"AVAWAY",       L"W\u00e4rme \u03a9\u03bc\u03ad\u03b3\u03b1",
      L"a\u4e2db", L"g\U0001D11Ey", L" x "};
  for (int kind = 0; kind < 3; ++kind) {
    std::unique_ptr<FTFont> font;
    if (kind == 0) font = std::make_unique<FTGLPixmapFont>(path.c_str());
    if (kind == 1) font = std::make_unique<FTGLTextureFont>(path.c_str());
    if (kind == 2) font = std::make_unique<FTGLBitmapFont>(path.c_str());
    ASSERT_EQ(font->Error(), 0);
    for (unsigned size : {13u, 18u, 72u}) {
      // As the renderer sets it: the font keeps a size equal to the one it
      // holds, whatever the resolution, so it is set to another size first.
      ASSERT_TRUE(font->FaceSize(size + 1, 96));
      ASSERT_TRUE(font->FaceSize(size, 96));
      font->CharMap(FT_ENCODING_UNICODE);
      auto face = FontFace::open(path, kind == TextRenderer::BitmapFont);
      ASSERT_TRUE(face && face->setCharSize(size, 96));
      EXPECT_NEAR(face->lineHeight(), font->LineHeight(), 1e-3) << kind << " " << size;
      for (const wchar_t* s : strings) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size << " string "
                                        << std::wstring(s).size());
        const std::wstring wide(s);
        const FTBBox expected = font->BBox(s);
        const FontFace::Box ours = face->bbox(std::u32string(wide.begin(), wide.end()));
        EXPECT_NEAR(ours[0], expected.Lower().Xf(), 1e-3);
        EXPECT_NEAR(ours[1], expected.Lower().Yf(), 1e-3);
        EXPECT_NEAR(ours[3], expected.Upper().Xf(), 1e-3);
        EXPECT_NEAR(ours[4], expected.Upper().Yf(), 1e-3);
      }
    }
  }
}

TEST_F(TextDraw, LabelPixelsLieInItsMeasuredBoxInItsColour) {
  struct Case {
    const char* what;
    int32_t kind;
    float size;
    std::u16string text;
  };
  const Case cases[] = {
      {"texture font", TextRenderer::TextureFont, 20, u"Hello"},
      {"small texture font, scaled", TextRenderer::TextureFont, 12, u"Hello"},
      {"pixmap font", TextRenderer::PixmapFont, 20, u"Hello"},
      {"bitmap font", TextRenderer::BitmapFont, 20, u"Hello"},
      {"non-ASCII", TextRenderer::TextureFont, 20, u"\u00c4\u00df \u03a9\u03bc"},
      {"a glyph the font lacks", TextRenderer::PixmapFont, 20, u"a\u4e2db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClear(GL_COLOR_BUFFER_BIT);
    TextRenderer r(surface_.get());
    r.setFont(RenderFont{u"DejaVu Sans", c.size, c.kind, 0});
    r.begin(info_);
    r.setPenPosition({10.25, 20.5, 0});
    Box box;
    ASSERT_TRUE(r.measure(c.text, box));
    r.drawString(c.text, {1, 0, 0, 1});
    r.end();
    EXPECT_TRUE(r.hasGLFont());
    const Frame f = read();
    const auto [inside, outside] = litInsideOutside(f, box);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // The text's colour: red only.
    int red = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* p = f.at(x, y);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
        red += p[0] > 200 ? 1 : 0;
      }
    }
    EXPECT_GT(red, 5);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(TextDraw, StringRendererDrawsLinesInItsOwnColourSilently) {
  auto r = std::make_shared<TextRenderer>(surface_.get());
  r->setFont(RenderFont{u"DejaVu Sans", 16, TextRenderer::TextureFont, 0});
  r->setColor({1, 0, 0, 1});
  Notices rendererNotices;
  r->addListener(&rendererNotices);
  auto label = std::make_shared<StringRenderer>();
  label->setTextRenderer(r);
  label->setText(u"Top\nBottom");
  label->setAnchorPoint({8, 6, 0});
  label->setColor({0, 255, 0, 255});
  label->setUseRendererColor(false);
  Notices labelNotices;
  label->addListener(&labelNotices);

  for (int frame = 0; frame < 3; ++frame) label->renderTranslucent(info_);
  EXPECT_EQ(rendererNotices.count, 0);
  EXPECT_EQ(labelNotices.count, 0);
  EXPECT_EQ(r->color(), (TextRenderer::Color{1, 0, 0, 1}));

  // Each line in its place: the last on the anchor, the first a line above.
  const Frame f = read();
  const auto placed = label->layoutLines();
  ASSERT_EQ(placed.size(), 2u);
  Box whole;
  for (const auto& line : placed) {
    r->setPenRaw({8 + line.x, 6 + line.y, 0});
    Box lineBox;
    ASSERT_TRUE(r->measure(line.line, lineBox));
    whole.expandBox(lineBox);
    int lit = 0;
    for (int y = int(lineBox.minY); y < int(lineBox.maxY); ++y) {
      for (int x = int(lineBox.minX); x < int(lineBox.maxX); ++x) lit += f.lit(x, y) ? 1 : 0;
    }
    EXPECT_GT(lit, 20) << std::string(line.line.begin(), line.line.end());
  }
  const auto [inside, outside] = litInsideOutside(f, whole);
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(f.at(x, y)[0], 0) << x << " " << y;
  }
  label->removeListener(&labelNotices);
  r->removeListener(&rendererNotices);
}

TEST_F(TextDraw, AFontThatCannotBeReadDrawsAndMeasuresNothing) {
  TextRenderer r(surface_.get());
  r.setFont(RenderFont{u"/etc/passwd", 20, TextRenderer::TextureFont, 0});
  r.begin(info_);
  r.setPenPosition({10, 20, 0});
  Box box;
  EXPECT_FALSE(r.measure(u"Hello", box));
  r.drawString(u"Hello");
  r.end();
  EXPECT_FALSE(r.hasGLFont());
  EXPECT_FALSE(r.fontError().empty());
  const auto [inside, outside] = litInsideOutside(read(), Box(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(inside + outside, 0);
}

// The font lives in the context group: made at the first bind, kept over a
// size change that keeps the glyph size or only resets its face size, made
// again after a change of name or kind, destroyed when the renderer leaves
// the group.
TEST_F(TextDraw, FontLifecycleInTheGroup) {
  TextRenderer r;
  r.setFont(RenderFont{u"DejaVu Sans", 12, TextRenderer::TextureFont, 0});
  EXPECT_FALSE(r.hasGLFont());
  r.begin(info_);
  r.end();
  ASSERT_TRUE(r.hasGLFont());
  EXPECT_EQ(r.owner(), surface_->sharedContext());
  EXPECT_EQ(r.context(), surface_->sharedContext());
  struct Step {
    const char* what;
    RenderFont font;
    bool keepsFont;
  };
  const Step steps[] = {
      {"size within the glyph size", {u"DejaVu Sans", 14, 1, 0}, true},
      {"new glyph size", {u"DejaVu Sans", 30, 1, 0}, true},
      {"model space", {u"DejaVu Sans", 30, 1, 1}, true},
      {"new kind", {u"DejaVu Sans", 30, 0, 1}, false},
      {"new name", {u"DejaVu Serif", 30, 0, 1}, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    r.setFont(s.font);
    EXPECT_EQ(r.hasGLFont(), s.keepsFont);
    r.begin(info_);
    r.setPenPosition({4, 4, 0});
    r.drawString(u"x");
    r.end();
    EXPECT_TRUE(r.hasGLFont());
  }
  r.unbind(surface_->sharedContext());
  EXPECT_FALSE(r.hasGLFont());
  EXPECT_EQ(r.owner(), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The names among the first 256 that name textures in the current context.
std::vector<GLuint> liveTextures() {
  std::vector<GLuint> names;
  for (GLuint name = 1; name <= 256; ++name) {
    if (glIsTexture(name)) names.push_back(name);
  }
  return names;
}

// A renderer dropped on a loader thread makes no GL call there, even while
// the loader has a context of its own group current: its font waits in its
// group's pending releases, and the render thread frees the font's
// textures in the group's context at its next make-current.
TEST_F(TextDraw, ARendererDroppedOnALoaderThreadLeavesItsFontToTheRenderThread) {
  const std::vector<GLuint> before = liveTextures();
  auto r = std::make_unique<TextRenderer>(surface_.get());
  r->setFont(RenderFont{u"DejaVu Sans", 20, TextRenderer::TextureFont, 0});
  r->begin(info_);
  r->setPenPosition({4, 4, 0});
  r->drawString(u"Hello");
  r->end();
  ASSERT_TRUE(r->hasGLFont());
  const std::vector<GLuint> withFont = liveTextures();
  ASSERT_GT(withFont.size(), before.size());
  gl::SharedContext* group = surface_->sharedContext();

  std::vector<GLuint> loaderBefore;
  std::vector<GLuint> loaderAfter;
  std::thread([&] {
    PbufferTestSurface own(16, 16, false);
    if (!own.makeCurrent()) return;
    GLuint textures[16];
    glGenTextures(16, textures);
    for (GLuint texture : textures) glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    loaderBefore = liveTextures();
    r.reset();
    loaderAfter = liveTextures();
    glDeleteTextures(16, textures);
  }).join();
  EXPECT_EQ(loaderBefore.size(), 16u);
  EXPECT_EQ(loaderAfter, loaderBefore);
  EXPECT_EQ(group->pendingReleases(), 1u);

  ASSERT_TRUE(surface_->makeCurrent());
  EXPECT_EQ(liveTextures(), withFont);
  ASSERT_TRUE(group->makeCurrent());
  EXPECT_EQ(group->pendingReleases(), 0u);
  EXPECT_EQ(liveTextures(), before);
}

// One renderer drawn through two context groups in turn (labels of a scene
// shown in two windows made without a share surface) keeps a font in each
// group: drawing in one leaves the other's glyph textures alone, so no turn
// makes a font again. A group that goes takes its font with it, and the
// renderer draws on in the other.
TEST_F(TextDraw, ARendererDrawnThroughTwoGroupsInTurnKeepsAFontInEach) {
  auto other = std::make_unique<PbufferTestSurface>(kWidth, kHeight, false);
  gl::SharedContext* first = surface_->sharedContext();
  gl::SharedContext* second = other->sharedContext();
  ASSERT_NE(first, second);
  render::irenderable::RInfo otherInfo = info_;
  otherInfo.surface = other.get();
  TextRenderer r;
  r.setFont(RenderFont{u"DejaVu Sans", 20, TextRenderer::TextureFont, 0});
  // Lit pixels of "Hello" drawn on the surface.
  const auto drawn = [&](PbufferTestSurface& surface, const render::irenderable::RInfo& info) {
    EXPECT_TRUE(surface.makeCurrent());
    setUpView();
    r.begin(info);
    r.setPenPosition({4, 20, 0});
    r.drawString(u"Hello", {1, 1, 1, 1});
    r.end();
    const auto [inside, outside] = litInsideOutside(read(), Box(0, 0, 0, 0, 0, 0));
    return inside + outside;
  };

  ASSERT_GT(drawn(*surface_, info_), 20);
  const std::vector<GLuint> firstTextures = liveTextures();
  for (int turn = 0; turn < 3; ++turn) {
    SCOPED_TRACE(turn);
    EXPECT_GT(drawn(*other, otherInfo), 20);
    EXPECT_EQ(r.owner(), second);
    ASSERT_TRUE(surface_->makeCurrent());
    EXPECT_EQ(liveTextures(), firstTextures) << "the first group's font was released";
    EXPECT_TRUE(r.hasGLFontIn(first));
    EXPECT_TRUE(r.hasGLFontIn(second));
    EXPECT_GT(drawn(*surface_, info_), 20);
    EXPECT_EQ(r.owner(), first);
    EXPECT_EQ(liveTextures(), firstTextures) << "the first group's font was made again";
  }

  other.reset();
  EXPECT_FALSE(r.hasGLFontIn(second));
  EXPECT_GT(drawn(*surface_, info_), 20);
  EXPECT_EQ(liveTextures(), firstTextures);
  // A new group takes the record the gone one left.
  auto third = std::make_unique<PbufferTestSurface>(kWidth, kHeight, false);
  render::irenderable::RInfo thirdInfo = info_;
  thirdInfo.surface = third.get();
  EXPECT_GT(drawn(*third, thirdInfo), 20);
  EXPECT_TRUE(r.hasGLFontIn(third->sharedContext()));
  EXPECT_TRUE(r.hasGLFontIn(first));
  r.unbind(third->sharedContext());
  EXPECT_FALSE(r.hasGLFontIn(third->sharedContext()));
  EXPECT_TRUE(r.hasGLFontIn(first));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A camera looking at the scene from beside the axis: window-mode
// labels land at their anchor's window position, upright, and no clip plane
// cuts them; model-space text stays subject to the clip planes.
TEST_F(TextDraw, WindowModeThroughACameraIgnoresClipPlanes) {
  auto cam = std::make_shared<camera::OrthoCamera>();
  ASSERT_TRUE(cam->setViewport({0, 0, kWidth, kHeight}));
  // Off the axis, the up vector square to the view (the camera takes the up
  // vector as given).
  cam->setEye({4, 0, 10});
  cam->setCenter({0, 0, 0});
  cam->setUp({0, 1, 0});
  cam->setClipPlanes(1, 100);
  cam->setViewHeight(8, true);
  info_.camera = cam;
  // A plane that keeps nothing.
  const double none[4] = {0, 0, 0, -1};
  for (int32_t kind : {TextRenderer::TextureFont, TextRenderer::PixmapFont}) {
    SCOPED_TRACE(kind);
    glClear(GL_COLOR_BUFFER_BIT);
    camera::Camera::FrameScope frame = cam->begin(*surface_);
    glClipPlane(GL_CLIP_PLANE0, none);
    glEnable(GL_CLIP_PLANE0);
    auto r = std::make_shared<TextRenderer>(surface_.get());
    r->setFont(RenderFont{u"DejaVu Sans", 16, kind, 0});
    r->setCamera(cam);
    auto label = std::make_shared<StringRenderer>();
    label->setTextRenderer(r);
    label->setText(u"Well 7");
    label->setAnchorPoint({-2, -1, 0.5});
    label->setColor({0, 0, 255, 255});
    label->setUseRendererColor(false);
    label->renderTranslucent(info_);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    glDisable(GL_CLIP_PLANE0);
    frame.release();
    // The text box placed at the anchor's window position.
    Box window;
    label->expandBounds(window, true, true);
    const camera::Camera::Vec3 anchor =
        cam->transformPoint({-2, -1, 0.5}, camera::ModelSpace, camera::WindowSpace);
    EXPECT_NEAR(window.minX, anchor[0] + label->textBox().minX, 1e-6);
    EXPECT_NEAR(window.minY, anchor[1] + label->textBox().minY, 1e-6);
    const auto [inside, outside] = litInsideOutside(read(), window);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
  }

  // Model-space text is flat in the model and clipped like the model.
  for (bool clipped : {false, true}) {
    glClear(GL_COLOR_BUFFER_BIT);
    camera::Camera::FrameScope frame = cam->begin(*surface_);
    glClipPlane(GL_CLIP_PLANE0, none);
    if (clipped) glEnable(GL_CLIP_PLANE0);
    TextRenderer r(surface_.get());
    r.setFont(RenderFont{u"DejaVu Sans", 1, TextRenderer::TextureFont, 1});
    r.setCamera(cam);
    r.begin(info_);
    r.setPenPosition({-2, -1, 0});
    r.drawString(u"Flat", {1, 1, 1, 1});
    r.end();
    glDisable(GL_CLIP_PLANE0);
    frame.release();
    const auto [inside, outside] = litInsideOutside(read(), Box(0, 0, 0, 0, 0, 0));
    if (clipped) {
      EXPECT_EQ(inside + outside, 0);
    } else {
      EXPECT_GT(inside + outside, 20);
    }
  }
}

}  // namespace text_draw_test
