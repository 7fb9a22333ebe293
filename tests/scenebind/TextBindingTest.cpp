#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BridgeBatch.h"
#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/TextClasses.h"

namespace text_binding_test {

using namespace scenebind;
using primitives::StringRenderer;
using primitives::TextRenderer;

// Class keys as Java would hand them out.
constexpr uint32_t kLabelClass = 3101;
constexpr uint32_t kFontClass = 3102;
constexpr uint32_t kObject3DClass = 3103;
constexpr uint32_t kActorClass = 3104;
constexpr uint32_t kBoundsClass = 3105;
constexpr uint32_t kOrthoClass = 3106;
constexpr uint32_t kBufferClass = 3107;

void registerKeys() {
  registerNativeClasses();
  const std::pair<uint32_t, const char*> classes[] = {
      {kLabelClass, "StringRenderer"},    {kFontClass, "TextRenderer"},
      {kObject3DClass, "Object3D"},       {kActorClass, "GenericActor"},
      {kBoundsClass, "BoundsCalculator"}, {kOrthoClass, "OrthoCamera"},
      {kBufferClass, "RenderBuffer"},
  };
  for (const auto& [key, name] : classes) {
    NativeManager::registerClassKey(key, (std::string(kSceneClassPackage) + "." + name).c_str());
  }
}

using bridgebatch::Batch;

using D3 = std::array<double, 3>;

// A label given its renderer, text, anchor, colour choice and placement through the bridge, in
// the order of its table; the variable-length colour call is followed by a call that must still
// be read from the right place.
TEST(TextBindingTest, ALabelTakesEveryMethodOfItsTable) {
  registerKeys();
  const uint32_t label = 63001, font = 63002, actor = 63003, box = 63004;
  Batch b;
  b.create(kLabelClass, label).create(kFontClass, font).create(kActorClass, actor);
  b.create(kBoundsClass, box);
  b.call(kLabelClass, label, 0).u32(font);
  b.call(kLabelClass, label, 1).text(std::u16string(u"A\0B", 3));
  b.call(kLabelClass, label, 2).put(D3{1, 2, 3}).u32(actor);
  b.call(kLabelClass, label, 4).byte(1).byte(10).byte(20).byte(30).byte(40);
  b.call(kLabelClass, label, 5).i32(2);
  b.call(kLabelClass, label, 6).i32(1);
  b.call(kLabelClass, label, 7).put(std::array<float, 3>{0.5f, 1, 0});
  b.run();
  std::shared_ptr<StringRenderer> held = StringRendererNatives::header()->get(label);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->textRenderer(), TextRendererNatives::header()->get(font));
  EXPECT_EQ(held->renderString().text, u"A") << "the text ends at its first zero unit";
  ASSERT_NE(held->anchorObject(), nullptr);
  EXPECT_EQ(held->anchorObject().get(),
            static_cast<Object3D*>(GenericActorNatives::header()->get(actor).get()));
  const std::array<float, 16>& anchor = held->renderString().anchorTransform;
  EXPECT_EQ((std::array<float, 3>{anchor[3], anchor[7], anchor[11]}),
            (std::array<float, 3>{1, 2, 3}));
  EXPECT_FALSE(held->useRendererColor());
  EXPECT_EQ(held->renderString().color, (std::array<uint8_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(held->boxAnchor(), 2);
  EXPECT_EQ(held->renderString().alignment, 1);
  EXPECT_EQ(held->renderString().justification, (std::array<float, 3>{0.5f, 1, 0}));

  // The renderer's colour again: no colour bytes are read, so the alignment after it applies.
  // Key 0 takes the anchor object away and still moves the anchor point; an empty text.
  Batch again;
  again.call(kLabelClass, label, 4).byte(0);
  again.call(kLabelClass, label, 6).i32(2);
  again.call(kLabelClass, label, 2).put(D3{-4, 5, 6}).u32(0);
  again.call(kLabelClass, label, 1).u32(0);
  // Without a text box a label in window mode is bounded by its anchor point.
  again.call(kLabelClass, label, 3).u32(box).byte(0);
  again.call(kBoundsClass, box, 0).call(kBoundsClass, box, 1);
  again.call(kLabelClass, label, 0).u32(0);
  // Calls declared in Object3D climb through IRenderable.
  again.call(kObject3DClass, label, 1).byte(0).call(kObject3DClass, label, 2);
  std::vector<unsigned char> reply = again.run();
  EXPECT_TRUE(held->useRendererColor());
  EXPECT_EQ(held->renderString().color, (std::array<uint8_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(held->renderString().alignment, 2);
  EXPECT_EQ(held->anchorObject(), nullptr);
  EXPECT_EQ(held->renderString().anchorTransform[3], -4.0f);
  EXPECT_EQ(held->renderString().text, u"");
  EXPECT_EQ(held->textRenderer(), nullptr);
  EXPECT_EQ(bridgebatch::replyAt<D3>(reply, 0), (D3{-4, 5, 6}));
  EXPECT_EQ(bridgebatch::replyAt<D3>(reply, 24), (D3{-4, 5, 6}));
  EXPECT_EQ(reply[48], 0) << "hidden through Object3D";

  // A calculator key that names none grows nothing and reads on.
  Batch none;
  none.call(kLabelClass, label, 3).u32(987001).byte(1);
  none.call(kLabelClass, label, 5).i32(0);
  none.run();
  EXPECT_EQ(held->boxAnchor(), 0);

  Batch drop;
  drop.remove(label).remove(font).remove(actor).remove(box);
  drop.run();
}

// Keys of objects the label or renderer must hold: 0 is none, a key that names no live object
// fails the batch at that call, and the call after it does not run.
TEST(TextBindingTest, AKeyThatNamesNoLiveObjectFailsTheCall) {
  registerKeys();
  const uint32_t label = 63101, font = 63102;
  Batch make;
  make.create(kLabelClass, label).create(kFontClass, font);
  make.run();
  struct Case {
    const char* what;
    uint32_t cls;
    uint32_t key;
    uint32_t method;
    bool point;
  };
  const Case cases[] = {
      {"a text renderer", kLabelClass, label, 0, false},
      {"an anchor object", kLabelClass, label, 2, true},
      {"a surface", kFontClass, font, 0, false},
      {"a camera", kFontClass, font, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch bad;
    bad.call(c.cls, c.key, c.method);
    if (c.point) bad.put(D3{0, 0, 0});
    bad.u32(987002);
    bad.call(kFontClass, font, 4).put(33.0f);
    EXPECT_ANY_THROW(bad.run());
    EXPECT_NE(TextRendererNatives::header()->get(font)->font().size, 33.0f);
  }
  Batch drop;
  drop.remove(label).remove(font);
  drop.run();
}

// A label anchored to itself, or to a label anchored to it, would notify without end: the call
// fails with the bridge's error, the label keeps its anchor and the point is not moved; once
// deleted by Java, neither label is kept alive by the other.
TEST(TextBindingTest, AnAnchorThatHearsTheLabelIsRefused) {
  registerKeys();
  const uint32_t a = 63111, b = 63112, c = 63113;
  Batch batch;
  batch.create(kLabelClass, a).create(kLabelClass, b).create(kLabelClass, c);
  batch.call(kLabelClass, b, 2).put(D3{1, 1, 1}).u32(a);  // b anchored to a
  batch.call(kLabelClass, c, 2).put(D3{1, 1, 1}).u32(b);  // c anchored to b
  batch.run();
  std::weak_ptr<StringRenderer> labelA = StringRendererNatives::header()->get(a);
  std::weak_ptr<StringRenderer> labelB = StringRendererNatives::header()->get(b);
  ASSERT_EQ(labelB.lock()->anchorObject(), labelA.lock());
  struct Case {
    const char* what;
    uint32_t label;
    uint32_t anchor;
  };
  const Case refused[] = {
      {"a label anchored to itself", a, a},
      {"two labels anchored to each other", a, b},
      {"a ring of three", a, c},
  };
  for (const Case& r : refused) {
    SCOPED_TRACE(r.what);
    Batch bad;
    bad.call(kLabelClass, r.label, 2).put(D3{5, 6, 7}).u32(r.anchor);
    try {
      bad.run();
      ADD_FAILURE() << "the anchor was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("anchored"), std::string::npos) << error.what();
    }
    EXPECT_EQ(labelA.lock()->anchorObject(), nullptr);
    EXPECT_NE(labelA.lock()->renderString().anchorTransform[3], 5.0f);
  }
  Batch drop;
  drop.remove(a).remove(b).remove(c).run();
  EXPECT_TRUE(labelA.expired());
  EXPECT_TRUE(labelB.expired());
}

// The renderer's font description, colour, placement and transform through its table.
TEST(TextBindingTest, ARendererTakesEveryMethodOfItsTable) {
  registerKeys();
  const uint32_t font = 63201, camera = 63202, buffer = 63203;
  Batch b;
  b.create(kFontClass, font).create(kOrthoClass, camera).create(kBufferClass, buffer);
  b.call(kFontClass, font, 0).u32(buffer);
  b.call(kFontClass, font, 1).u32(camera);
  b.call(kFontClass, font, 2).text(std::u16string(u"Sans\0X", 6));
  b.call(kFontClass, font, 3).put(std::array<float, 4>{0.25f, 0.5f, 0.75f, 1});
  b.call(kFontClass, font, 4).put(20.0f);
  b.call(kFontClass, font, 5).byte(7).call(kFontClass, font, 6);
  b.call(kFontClass, font, 7).i32(7).call(kFontClass, font, 8);
  b.call(kFontClass, font, 9).i32(3).i32(-4).i32(99).i32(98);
  std::array<double, 16> matrix{};
  for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<double>(i);
  b.call(kFontClass, font, 12).byte(1).put(matrix);
  std::vector<unsigned char> reply = b.run();
  std::shared_ptr<TextRenderer> held = TextRendererNatives::header()->get(font);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->context(), nullptr);
  EXPECT_EQ(held->context(), RenderBufferNatives::header()->get(buffer)->sharedContext());
  EXPECT_EQ(held->camera(), CameraNatives::header()->get(camera));
  EXPECT_EQ(held->font().name, std::u16string(u"Sans\0X", 6)) << "every unit is kept";
  EXPECT_EQ(held->color(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(held->font().size, 20.0f);
  EXPECT_EQ(reply[0], 1) << "the leader flag";
  EXPECT_EQ(held->font().modelSpace, 1);
  EXPECT_EQ(bridgebatch::replyAt<int32_t>(reply, 1), 1);
  EXPECT_EQ(held->pixelOffset(), (std::array<int32_t, 2>{3, -4}));
  held->setPenPosition({1, 0, 0});
  EXPECT_EQ(held->pen(), (TextRenderer::Vec3{3.0 / 27, 11.0 / 27, 19.0 / 27}))
      << "the pen goes through the transform";

  // Styles: 0 pixmap, 2 bitmap, anything else a texture font; the transform cleared without
  // reading a matrix, so the style call after it is read in place.
  struct Style {
    int32_t sent;
    int32_t kind;
  };
  for (Style s : {Style{0, 0}, Style{2, 2}, Style{5, 1}, Style{-1, 1}, Style{1, 1}}) {
    SCOPED_TRACE(s.sent);
    Batch style;
    style.call(kFontClass, font, 12).byte(0);
    style.call(kFontClass, font, 10).i32(s.sent).call(kFontClass, font, 11);
    style.call(kFontClass, font, 7).i32(0).call(kFontClass, font, 8);
    std::vector<unsigned char> r = style.run();
    EXPECT_EQ(held->font().kind, s.kind);
    EXPECT_EQ(bridgebatch::replyAt<int32_t>(r, 0), s.kind);
    EXPECT_EQ(bridgebatch::replyAt<int32_t>(r, 4), 0);
  }

  Batch none;
  none.call(kFontClass, font, 0).u32(0).call(kFontClass, font, 1).u32(0);
  none.run();
  EXPECT_EQ(held->context(), nullptr);
  EXPECT_EQ(held->camera(), nullptr);
  held->setPenPosition({1, 2, 3});
  EXPECT_EQ(held->pen(), (TextRenderer::Vec3{1, 2, 3})) << "no pen transform any more";
  Batch drop;
  drop.remove(font).remove(camera).remove(buffer);
  drop.run();
}

}  // namespace text_binding_test
