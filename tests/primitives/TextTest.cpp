// Measuring and placing labels: the glyph-size rule, the face size and the
// pen snap; measurement against FreeType's own glyph metrics; font names;
// the layout of lines; anchors, bounds, picks and change notices of string
// renderers. None of it needs a GL context: the drawing is tested in
// text/TextDrawTest.cpp.

#include "primdata/FontFiles.h"
#include "primdata/PickFixture.h"
#include "primdata/TextSource.h"
#include "primitives/FontFace.h"
#include "primitives/RecordingGL.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"

#include <gtest/gtest.h>

#include <FTGL/ftgl.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace text_cases {

using namespace primdata;
using namespace primitives;
using Box = themath::BoundingBox3<double>;

// Counts the notices of one object by code.
struct Notices : IModifiedListener {
  std::vector<uint32_t> codes;
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
};

RenderFont dejaVu(float size, int32_t kind = TextRenderer::TextureFont, int32_t modelSpace = 0) {
  return RenderFont{u"DejaVu Sans", size, kind, modelSpace};
}

std::string dejaVuPath() {
  return resolveFontFile(u"DejaVu Sans").path;
}

// The extent of a string computed here from FreeType's glyphs directly:
// each glyph's outline box at the pen, the pen moved by the glyph's advance
// (the drawing font applies no kerning). The reference the renderer's measurement must meet.
struct FreeTypeReference {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  explicit FreeTypeReference(unsigned points) {
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, dejaVuPath().c_str(), 0, &face), 0);
    EXPECT_EQ(FT_Set_Char_Size(face, 0, points * 64, 96, 96), 0);
  }
  ~FreeTypeReference() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // minX, minY, maxX, maxY and the advance.
  std::array<double, 5> extent(const std::u32string& s) const {
    std::array<double, 5> e{1e30, 1e30, -1e30, -1e30, 0};
    double pen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(FT_Load_Char(face, s[i], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      FT_BBox b;
      FT_Outline_Get_CBox(&face->glyph->outline, &b);
      e[0] = std::min(e[0], pen + b.xMin / 64.0);
      e[1] = std::min(e[1], b.yMin / 64.0);
      e[2] = std::max(e[2], pen + b.xMax / 64.0);
      e[3] = std::max(e[3], b.yMax / 64.0);
      pen += face->glyph->advance.x / 64.0;
    }
    e[4] = pen;
    return e;
  }
};

TEST(TextRendererRules, GlyphSizeFaceSizeAndScale) {
  struct Case {
    RenderFont font;
    float glyph;
    unsigned face;
  };
  const Case cases[] = {
      {dejaVu(12), 18, 18},                                  // a new renderer's font
      {dejaVu(14), 18, 18},                                  // small texture fonts share 18
      {dejaVu(30.5f), 30.5f, 31},                            // halves round up
      {dejaVu(13.5f, TextRenderer::PixmapFont), 13.5f, 14},  // raster: own size
      {dejaVu(12.49f, TextRenderer::BitmapFont), 12.49f, 12},
      {dejaVu(-3, TextRenderer::BitmapFont), 0, 0},        // never below zero
      {dejaVu(12, TextRenderer::TextureFont, 1), 72, 72},  // model space: 72
      {dejaVu(100, TextRenderer::PixmapFont, 1), 72, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.font.size << " kind " << c.font.kind
                                    << " model " << c.font.modelSpace);
    EXPECT_FLOAT_EQ(TextRenderer::glyphSizeOf(c.font), c.glyph);
    EXPECT_EQ(TextRenderer::faceSizeOf(c.glyph), c.face);
    TextRenderer r;
    r.setFont(c.font);
    EXPECT_FLOAT_EQ(r.glyphSize(), c.glyph);
    if (c.glyph > 0) {
      EXPECT_FLOAT_EQ(r.scale(), c.font.size / c.glyph);
    }
  }
  TextRenderer fresh;
  EXPECT_FLOAT_EQ(fresh.glyphSize(), 18);
  EXPECT_FLOAT_EQ(fresh.scale(), 12.0f / 18.0f);
}

TEST(TextRendererRules, PenSnapAndPlacement) {
  const double cases[][2] = {{10.5, 11}, {20.49, 20}, {-0.5, 0}, {-0.51, -1}, {3, 3}, {7.999, 8}};
  for (const auto& c : cases) EXPECT_EQ(TextRenderer::snapToPixel(c[0]), c[1]) << c[0];

  // Raster kinds snap in window mode; a texture font and model space do not.
  struct Case {
    int32_t kind, modelSpace;
    TextRenderer::Vec3 placed;
  };
  const Case placements[] = {{TextRenderer::PixmapFont, 0, {13, 15, 0.25}},
                             {TextRenderer::BitmapFont, 0, {13, 15, 0.25}},
                             {TextRenderer::TextureFont, 0, {12.5, 15.49, 0.25}},
                             {TextRenderer::PixmapFont, 1, {10.5, 20.49, 0.25}}};
  for (const Case& c : placements) {
    TextRenderer r;
    r.setFont(dejaVu(12, c.kind, c.modelSpace));
    r.setPixelOffset(2, -5);
    r.setPenRaw({10.5, 20.49, 0.25});
    const bool withOffset = c.modelSpace == 0;
    const TextRenderer::Vec3 p = r.placedPen(withOffset);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(p[i], c.placed[i]) << c.kind << " " << i;
  }
  // The pen transform maps the point with a perspective divide.
  TextRenderer r;
  const TextRenderer::Matrix m{2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
  r.setTransform(&m);
  r.setPenPosition({3, 4, 5});
  EXPECT_EQ(r.pen(), (TextRenderer::Vec3{3.5, 4, 5}));
  r.setTransform(nullptr);
  r.setPenPosition({3, 4, 5});
  EXPECT_EQ(r.pen(), (TextRenderer::Vec3{3, 4, 5}));
}

TEST(TextRendererRules, SetFontNotifiesExtentOnceAndOnlyOnChange) {
  TextRenderer r;
  Notices heard;
  r.addListener(&heard);
  EXPECT_TRUE(r.setFont(r.font()));
  EXPECT_TRUE(heard.codes.empty());
  r.setFont(dejaVu(12));
  r.setFont(dejaVu(14));  // same glyph size: the scale alone changes
  EXPECT_FLOAT_EQ(r.glyphSize(), 18);
  EXPECT_FLOAT_EQ(r.scale(), 14.0f / 18.0f);
  r.setFont(dejaVu(14));
  r.setColor({1, 0, 0, 1});
  r.setColor({1, 0, 0, 1});
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{1, 1, 0}));
  r.removeListener(&heard);
}

TEST(TextRendererMeasure, MatchesFreeTypeGlyphMetrics) {
  ASSERT_FALSE(dejaVuPath().empty()) << "fonts-dejavu-core is not installed";
  struct Case {
    const char* name;
    std::u16string text;
    std::u32string codePoints;
    float size;
  };
  const Case cases[] = {
      {"ascii", u"Hello", U"Hello", 12},
      {"kerned pair", u"AVAWAY", U"AVAWAY", 30},
      {"accents and greek", u"ärme Ωμέγα", U"ärme Ωμέγα", 24},
      // DejaVu Sans has no CJK glyphs: each is measured as the font's
      // missing-glyph symbol, like the glyphs drawn for them.
      {"missing glyph", u"a\u4E2Db", U"a\u4E2Db", 20},
      // One code point outside the basic plane, given as a surrogate pair.
      {"surrogate pair", u"x\U0001D11Ey", U"x\U0001D11Ey", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextRenderer r;
    r.setFont(dejaVu(c.size));
    const double k = r.scale();
    const FreeTypeReference ft(TextRenderer::faceSizeOf(r.glyphSize()));
    const auto e = ft.extent(c.codePoints);
    r.setPenRaw({5, -2, 0.5});
    Box box;
    ASSERT_TRUE(r.measure(c.text, box));
    EXPECT_NEAR(box.minX, 5 + k * e[0], 1e-4);
    EXPECT_NEAR(box.maxX, 5 + k * e[2], 1e-4);
    EXPECT_NEAR(box.minY, -2 + k * e[1], 1e-4);
    EXPECT_NEAR(box.maxY, -2 + k * e[3], 1e-4);
    EXPECT_EQ(box.minZ, 0.5);
    EXPECT_EQ(box.maxZ, 0.5);
    EXPECT_GT(e[4], 0);
  }
  // "Hello" at 18 points, 96 dpi: the advances FreeType gives, glyph by glyph.
  auto face = FontFace::open(dejaVuPath());
  ASSERT_TRUE(face);
  ASSERT_TRUE(face->setCharSize(18, 96));
  const FreeTypeReference ft(18);
  EXPECT_NEAR(face->advance(U"Hello"), ft.extent(U"Hello")[4], 1e-4);
}

// Measuring needs no context: it makes no GL call for any kind of font
// (this program records the calls a font library makes to put glyphs into
// GL textures, as the texture font itself shows).
TEST(TextRendererMeasure, MakesNoGLCall) {
  for (int32_t kind :
       {TextRenderer::PixmapFont, TextRenderer::TextureFont, TextRenderer::BitmapFont}) {
    recordinggl::calls().clear();
    TextRenderer r;
    r.setFont(dejaVu(14, kind));
    Box box;
    EXPECT_TRUE(r.measure(u"Measured \u03a9 \u4e2d", box));
    EXPECT_GT(r.lineHeight(), 0);
    EXPECT_TRUE(recordinggl::calls().empty()) << kind << ": " << recordinggl::calls().front();
  }
  recordinggl::calls().clear();
  FTGLTextureFont texture(dejaVuPath().c_str());
  texture.FaceSize(14, 96);
  texture.BBox(L"Measured");
  EXPECT_FALSE(recordinggl::calls().empty());
  recordinggl::calls().clear();
}

TEST(TextRendererMeasure, PixelOffsetInWindowModeOnlyAndLineHeight) {
  TextRenderer window;
  window.setFont(dejaVu(12));
  window.setPixelOffset(3, 4);
  TextRenderer model;
  model.setFont(dejaVu(12, TextRenderer::TextureFont, 1));
  model.setPixelOffset(3, 4);
  Box a, b, plain;
  ASSERT_TRUE(window.measure(u"Hi", a));
  window.setPixelOffset(0, 0);
  ASSERT_TRUE(window.measure(u"Hi", plain));
  EXPECT_NEAR(a.minX - plain.minX, 3, 1e-9);
  EXPECT_NEAR(a.maxY - plain.maxY, 4, 1e-9);
  ASSERT_TRUE(model.measure(u"Hi", b));
  // Model space: glyphs at 72, scaled by 12 / 72, no offset.
  EXPECT_NEAR(b.maxX - b.minX, plain.maxX - plain.minX, 0.05 * (plain.maxX - plain.minX));

  // min(1.5 × glyph size, the font's line height at the face size) × scale.
  auto face = FontFace::open(dejaVuPath());
  ASSERT_TRUE(face && face->setCharSize(18, 96));
  EXPECT_FLOAT_EQ(window.lineHeight(), std::min(27.0f, face->lineHeight()) * 12 / 18);
  ASSERT_TRUE(face->setCharSize(72, 96));
  EXPECT_FLOAT_EQ(model.lineHeight(), std::min(108.0f, face->lineHeight()) * 12 / 72);
}

TEST(TextRendererMeasure, FontNamesAndRefusedFiles) {
  struct Case {
    const char* what;
    std::u16string name;
    bool found;
  };
  const Case cases[] = {
      {"family", u"DejaVu Sans", true},
      {"family and style", u"DejaVu Serif:bold", true},
      {"installed file", u"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", true},
      {"empty", u"", false},
      {"a file that is no installed font", u"/etc/passwd", false},
      {"a path out of the font folder", u"/usr/share/fonts/../../../etc/passwd", false},
      {"a missing file", u"/usr/share/fonts/truetype/dejavu/Missing.ttf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FontFileChoice choice = resolveFontFile(c.name);
    EXPECT_EQ(!choice.path.empty(), c.found) << choice.path;
    EXPECT_EQ(choice.error.empty(), c.found) << choice.error;
    TextRenderer r;
    r.setFont(RenderFont{c.name, 12, 1, 0});
    Box box;
    EXPECT_EQ(r.measure(u"Hi", box), c.found);
    if (!c.found) {
      EXPECT_FALSE(box.isValid());
      EXPECT_EQ(r.lineHeight(), 0);
      if (!c.name.empty()) {
        EXPECT_FALSE(r.fontError().empty());
      }
    }
  }
}

// An object with fixed bounds to anchor labels at.
struct BoundsObject : Object3D {
  Box bounds;
  explicit BoundsObject(Box b) : bounds(b) {}
  void growBounds(Box& box) const override { box.expandBox(bounds); }
};

std::shared_ptr<TextRenderer> renderer(int32_t modelSpace = 0, float size = 12) {
  auto r = std::make_shared<TextRenderer>();
  r->setFont(dejaVu(size, TextRenderer::TextureFont, modelSpace));
  return r;
}

TEST(StringRendererLayout, LinesAlignmentAndLineHeights) {
  const std::vector<std::u16string_view> lines = StringRenderer::splitLines(u"A\nB");
  EXPECT_EQ(lines, (std::vector<std::u16string_view>{u"A", u"B"}));
  EXPECT_EQ(StringRenderer::splitLines(u"A\n"), (std::vector<std::u16string_view>{u"A", u""}));
  EXPECT_EQ(StringRenderer::splitLines(u""), (std::vector<std::u16string_view>{u""}));
  EXPECT_EQ(StringRenderer::splitLines(u"\r\n").size(), 2u);

  auto r = renderer();
  Box ab, abcd;
  r->setPenRaw({0, 0, 0});
  ASSERT_TRUE(r->measure(u"ab", ab));
  ASSERT_TRUE(r->measure(u"abcd", abcd));
  const double h = r->lineHeight();
  ASSERT_GT(h, 0);
  const double difference = abcd.maxX - ab.maxX;
  ASSERT_GT(difference, 5);
  struct Case {
    int32_t alignment;
    double shift;
  };
  const Case cases[] = {{0, 0}, {1, difference / 2}, {2, difference}, {7, 0}};
  for (const Case& c : cases) {
    StringRenderer label;
    label.setTextRenderer(r);
    label.setText(u"ab\nabcd");
    label.setAlignment(c.alignment);
    const auto placed = label.layoutLines();
    ASSERT_EQ(placed.size(), 2u);
    // Last line first, on the anchor; the first one line height above.
    EXPECT_EQ(placed[0].line, u"abcd");
    EXPECT_NEAR(placed[0].x, 0, 1e-9);
    EXPECT_EQ(placed[0].y, 0);
    EXPECT_EQ(placed[1].line, u"ab");
    EXPECT_NEAR(placed[1].x, c.shift, 1e-9) << c.alignment;
    EXPECT_NEAR(placed[1].y, h, 1e-9);
    // The text box spans both lines.
    EXPECT_NEAR(label.textBox().maxX, abcd.maxX, 1e-9);
    EXPECT_NEAR(label.textBox().maxY, h + ab.maxY, 1e-9);
  }
}

TEST(StringRendererAnchor, BoxAnchorsJustificationAndBounds) {
  struct Case {
    const char* what;
    bool withObject;
    Box objectBounds;
    int32_t boxAnchor;
    StringRenderer::Vec3 anchor;
  };
  const Box bounds(0, 0, 0, 2, 4, 6);
  const Case cases[] = {
      {"no object", false, {}, 2, {1, 1, 1}},
      {"minimum corner", true, bounds, 0, {1, 1, 1}},
      {"maximum corner", true, bounds, 1, {3, 5, 7}},
      {"centre", true, bounds, 2, {2, 3, 4}},
      {"other value: origin", true, bounds, 9, {1, 1, 1}},
      {"empty bounds", true, Box(), 2, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StringRenderer label;
    label.setTextRenderer(renderer());
    label.setAnchorPoint({1, 1, 1});
    if (c.withObject) label.setAnchorObject(std::make_shared<BoundsObject>(c.objectBounds));
    label.setBoxAnchor(c.boxAnchor);
    EXPECT_EQ(label.anchorPoint(Box(0, 0, 0, 10, 20, 0), nullptr), c.anchor);
    // Window mode without justification: the bounds are the anchor alone.
    label.setText(u"Label");
    Box grown;
    label.growBounds(grown);
    EXPECT_EQ(grown,
              Box(c.anchor[0], c.anchor[1], c.anchor[2], c.anchor[0], c.anchor[1], c.anchor[2]));
  }

  // Model space, justification (0.5, 0.5, 0): the text rectangle centred on
  // the anchor.
  StringRenderer label;
  label.setTextRenderer(renderer(1, 2));
  label.setText(u"Well A-12");
  label.setAnchorPoint({100, 50, 3});
  label.setJustification({0.5f, 0.5f, 0});
  Box grown;
  label.growBounds(grown);
  const Box& text = label.textBox();
  ASSERT_TRUE(text.isValid());
  EXPECT_NEAR((grown.minX + grown.maxX) / 2,
              100 + (text.minX + text.maxX) / 2 - 0.5 * (text.maxX - text.minX), 1e-5);
  EXPECT_NEAR(grown.maxX - grown.minX, text.maxX - text.minX, 1e-9);
  EXPECT_NEAR(grown.maxY - grown.minY, text.maxY - text.minY, 1e-9);
  EXPECT_EQ(grown.minZ, 3);
  // Without justification the rectangle starts at the anchor's pen.
  label.setJustification({0, 0, 0});
  Box plain;
  label.growBounds(plain);
  EXPECT_NEAR(plain.minX, 100 + text.minX, 1e-9);
  EXPECT_NEAR(plain.minY, 50 + text.minY, 1e-9);
}

TEST(StringRendererNotices, SettersCodesAndTextBoxDirt) {
  auto r = renderer();
  auto label = std::make_shared<StringRenderer>();
  Notices heard;
  label->addListener(&heard);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<uint32_t> codes;
  };
  const Step steps[] = {
      {"renderer", [&] { label->setTextRenderer(r); }, {0}},
      {"same renderer", [&] { label->setTextRenderer(r); }, {}},
      {"text", [&] { label->setText(u"abc"); }, {1}},
      {"same text", [&] { label->setText(u"abc"); }, {}},
      {"colour",
       [&] {
         label->setColor({1, 2, 3, 4});
       },
       {0}},
      {"own colour", [&] { label->setUseRendererColor(false); }, {0}},
      {"alignment", [&] { label->setAlignment(2); }, {0}},
      {"justification",
       [&] {
         label->setJustification({1, 0, 0});
       },
       {1}},
      {"anchor point",
       [&] {
         label->setAnchorPoint({1, 2, 3});
       },
       {1}},
      {"same anchor point",
       [&] {
         label->setAnchorPoint({1, 2, 3});
       },
       {}},
      {"box anchor", [&] { label->setBoxAnchor(0); }, {1}},
      {"anchor object",
       [&] { label->setAnchorObject(std::make_shared<BoundsObject>(Box(0, 0, 0, 1, 1, 1))); },
       {0, 1}},
      {"renderer's colour",
       [&] {
         r->setColor({0, 1, 0, 1});
       },
       {0}},
      {"renderer's font", [&] { r->setFont(dejaVu(30)); }, {1}},
      {"render string, justification alone",
       [&] {
         RenderString s = label->renderString();
         s.justification = {0, 0, 0};
         label->setRenderString(s);
       },
       {0}},
      {"render string, new text",
       [&] {
         RenderString s = label->renderString();
         s.text = u"xyz";
         label->setRenderString(s);
       },
       {1}},
  };
  for (const Step& s : steps) {
    heard.codes.clear();
    s.act();
    EXPECT_EQ(heard.codes, s.codes) << s.what;
  }

  // The text box follows the text and the renderer's font, and stays as it
  // is for a text set again.
  const double narrow = label->textBox().maxX;
  EXPECT_FALSE(label->textBoxDirty());
  label->setText(u"xyz");
  EXPECT_FALSE(label->textBoxDirty());
  r->setFont(dejaVu(60));
  EXPECT_TRUE(label->textBoxDirty());
  EXPECT_NEAR(label->textBox().maxX, narrow * 2, narrow * 0.05);
  // A copy listens to the renderer as well.
  StringRenderer copy(*label);
  EXPECT_FALSE(copy.textBoxDirty());
  r->setFont(dejaVu(30));
  EXPECT_TRUE(copy.textBoxDirty());
  EXPECT_NEAR(copy.textBox().maxX, narrow, narrow * 0.05);
  label->removeListener(&heard);
}

// An anchor object that hears the label's own changes would make the two
// notify each other without end and hold each other alive: the label itself,
// a label anchored to it (directly or along a chain), an object that listens
// to it. Such an anchor is refused and the label keeps the one it had; an
// anchor that only the label hears is taken.
TEST(StringRendererAnchor, AnAnchorThatHearsTheLabelIsRefused) {
  struct Case {
    std::string what;
    // Makes the anchor to offer to `label`, given two more labels.
    std::function<std::shared_ptr<Object3D>(const std::shared_ptr<StringRenderer>& label,
                                            const std::shared_ptr<StringRenderer>& b,
                                            const std::shared_ptr<StringRenderer>& c)>
        anchor;
    bool taken;
  };
  auto listener = std::make_shared<BoundsObject>(Box(0, 0, 0, 1, 1, 1));
  const std::vector<Case> cases = {
      {"itself", [](auto& label, auto&, auto&) { return label; }, false},
      {"a label anchored to it",
       [](auto& label, auto& b, auto&) {
         EXPECT_TRUE(b->setAnchorObject(label));
         return b;
       },
       false},
      {"the end of a chain anchored to it",
       [](auto& label, auto& b, auto& c) {
         EXPECT_TRUE(b->setAnchorObject(label));
         EXPECT_TRUE(c->setAnchorObject(b));
         return c;
       },
       false},
      {"an object listening to it",
       [&](auto& label, auto&, auto&) {
         label->addListener(listener.get());
         return listener;
       },
       false},
      {"a label it does not reach", [](auto&, auto& b, auto&) { return b; }, true},
      {"the start of a chain it ends",
       [](auto&, auto& b, auto& c) {
         EXPECT_TRUE(c->setAnchorObject(b));
         return c;
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto label = std::make_shared<StringRenderer>();
    auto b = std::make_shared<StringRenderer>();
    auto c = std::make_shared<StringRenderer>();
    auto before = std::make_shared<BoundsObject>(Box(0, 0, 0, 1, 1, 1));
    ASSERT_TRUE(label->setAnchorObject(before));
    std::shared_ptr<Object3D> anchor = k.anchor(label, b, c);
    Notices heard;
    label->addListener(&heard);
    EXPECT_EQ(static_cast<bool>(label->setAnchorObject(anchor)), k.taken);
    EXPECT_EQ(label->anchorObject(), k.taken ? anchor : before);
    EXPECT_EQ(heard.codes, (k.taken ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{}));
    // Changes end: each object hears the label's change at most once.
    heard.codes.clear();
    label->setAnchorPoint({1, 2, 3});
    EXPECT_EQ(heard.codes, std::vector<uint32_t>{1});
    label->removeListener(&heard);
    label->removeListener(listener.get());
    // Dropped by the test, the label goes: nothing it anchors holds it.
    std::weak_ptr<StringRenderer> gone = label;
    anchor.reset();
    c.reset();
    b.reset();
    label.reset();
    EXPECT_TRUE(gone.expired());
  }
}

TEST(StringRendererPick, ModesVisibilityAndTheTextRectangle) {
  auto label = std::make_shared<StringRenderer>();
  label->setTextRenderer(renderer(1, 10));
  label->setText(u"Pick me");
  label->setAnchorPoint({0, 0, 0});
  const Box& text = label->textBox();
  ASSERT_TRUE(text.isValid());
  const float midX = float(text.minX + text.maxX) / 2;
  const float midY = float(text.minY + text.maxY) / 2;
  struct Case {
    const char* what;
    float x, y;
    std::size_t hits;
  };
  const Case cases[] = {{"centre", midX, midY, 1},
                        {"beside", float(text.maxX) + 1, midY, 0},
                        {"above", midX, float(text.maxY) + 1, 0}};
  for (const Case& c : cases) {
    // The text rectangle's face; its edges and corners are not asked for.
    pickfixture::Recorder rec({render::picking::Triangle});
    rec.ray({c.x, c.y, 5}, {0, 0, -1}, 10);
    label->pick(rec.request);
    EXPECT_EQ(rec.hits.size(), c.hits) << c.what;
  }
  pickfixture::Recorder all;
  all.request.mode = render::picking::PickRequest::EveryObject;
  label->pick(all.request);
  EXPECT_EQ(all.objects, 1);
  pickfixture::Recorder volume;
  volume.hull(pickfixture::box(midX - 0.1f, midX + 0.1f, midY - 0.1f, midY + 0.1f, -1, 1));
  label->pick(volume.request);
  EXPECT_EQ(volume.objects, 1);
  label->setVisible(false);
  pickfixture::Recorder hidden;
  hidden.request.mode = render::picking::PickRequest::EveryObject;
  label->pick(hidden.request);
  EXPECT_EQ(hidden.objects, 0);

  // Not owned by a shared pointer: no self to report.
  StringRenderer loose;
  EXPECT_THROW(loose.pick(all.request), std::bad_weak_ptr);
}

TEST(TextSources, EmptySource) {
  const std::shared_ptr<EmptyTextSrc>& empty = EmptyTextSrc::instance();
  EXPECT_EQ(empty->textCount(), 0u);
  EXPECT_EQ(empty->clone(), empty);
  EXPECT_EQ(empty->text(5), RenderString());
  EXPECT_EQ(empty->attrSet(0).get(), TextAttrSetBuf::defaultRef().get());
  pickfixture::Recorder every;
  every.request.mode = render::picking::PickRequest::EveryObject;
  empty->pick(nullptr, every.request);
  EXPECT_EQ(every.objects, 1);
  every.request.objectFilter = [](const render::picking::ObjectPtr&) { return false; };
  empty->pick(nullptr, every.request);
  EXPECT_EQ(every.objects, 1);
}

}  // namespace text_cases
