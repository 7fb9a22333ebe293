// Display objects filled through the bridge, drawn on a 64 × 64 pbuffer of
// the GL tests' Xvfb server by a scene renderer whose orthographic camera
// shows one world unit per pixel: the generic actor's four record layouts,
// written byte by byte at the offsets Java writes them, and the cursor
// tool's drag rectangle as its init command turns it on.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <GL/gl.h>

#include "BridgeBatch.h"
#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "scene/Backgrounds.h"
#include "scene/SceneRenderer.h"
#include "scenebind/DisplayObjectClasses.h"
#include "scenebind/SceneClasses.h"
#include "shading/MatPgmAllocators.h"
#include "support/LoadRoutineDrawing.h"
#include "surface/PbufferTestSurface.h"

namespace display_objects_gl_test {

using bridgebatch::Batch;
using bridgebatch::classKey;
using bridgebatch::nativebuffered;
using bridgebatch::replyAt;
using Colour = std::array<float, 4>;
using D3 = std::array<double, 3>;
using Rgb = std::array<int, 3>;

constexpr int kSize = 64;
const std::string kActor = nativebuffered("GenericActor");
const std::string kCursor = "quenvale.scene3d.navtools.CursorTool";

// A primitive record of the generic actor: the colour at 0, points at the given offsets, and
// bytes that are not used (the three doubles before a face's corners) left as 0xFF, which as
// doubles are NaNs.
template <size_t N>
struct Record {
  std::array<unsigned char, N> bytes;
  explicit Record(const Colour& colour) {
    bytes.fill(0xFF);
    std::memcpy(bytes.data(), colour.data(), sizeof colour);
  }
  Record& at(size_t offset, const D3& p) {
    std::memcpy(bytes.data() + offset, p.data(), sizeof p);
    return *this;
  }
};

// A scene renderer over a black background; its camera looks down -z at (0.5, 0.5) with one
// world unit per pixel, so world (x, y) lies at window (x + 31.5, y + 31.5).
class BindingsGL : public testing::Test {
 protected:
  void SetUp() override {
    scenebind::registerNativeClasses();
    testsupport::installLoadRoutineDrawing();
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, false);
    ASSERT_TRUE(surface_->makeCurrent());
    auto root = std::dynamic_pointer_cast<panel::RenderPanel>(surface_->panel());
    ASSERT_NE(root, nullptr);
    auto background = std::make_shared<scene::ClearableBackground>();
    background->setColor({0, 0, 0, 1});
    camera_ = std::make_shared<camera::OrthoCamera>();
    camera_->setViewHeight(kSize, true);
    camera_->setEye({0.5, 0.5, 10});
    camera_->setCenter({0.5, 0.5, 0});
    camera_->setUp({0, 1, 0});
    renderer_ = std::make_shared<scene::SceneRenderer>();
    renderer_->setCamera(camera_);
    auto layout = std::make_shared<panel::OverlayLayout>();
    layout->add(background, 0, 1.0f, 1.0f);
    layout->add(renderer_, 0, 1.0f, 1.0f);
    root->setLayout(layout);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    surface_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    renderer_.reset();
    surface_.reset();
    gl::glx::restoreBinding({});
  }
  bool render() { return surface_->render({0, 0, kSize, kSize}); }
  static Rgb at(int x, int y) {
    const std::array<int, 4> rgba = readRgba(x, y);
    return {rgba[0], rgba[1], rgba[2]};
  }
  static void expectNear(int x, int y, const Colour& want) {
    const Rgb got = at(x, y);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(std::abs(got[i] - static_cast<int>(want[i] * 255 + 0.5f)), 1)
          << "(" << x << ", " << y << ") channel " << i;
    }
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<camera::OrthoCamera> camera_;
  std::shared_ptr<scene::SceneRenderer> renderer_;
};

// An opaque red triangle over the lower left half, a half transparent blue quad over
// (-10, -10) to (20, 20), a green line along y = 25 and a yellow point of 3 pixels at (25, 0),
// each sent as its record: the colours where each lies, the blend computed here.
TEST_F(BindingsGL, TheActorsRecordLayoutsAreDrawn) {
  const Colour red{1, 0, 0, 1}, blue{0, 0, 1, 0.5f}, green{0, 1, 0, 1}, yellow{1, 1, 0, 1};
  Record<112> triangle(red);
  triangle.at(40, {-31, -31, 0}).at(64, {31, -31, 0}).at(88, {-31, 31, 0});
  Record<136> quad(blue);
  quad.at(40, {-10, -10, 0}).at(64, {20, -10, 0}).at(88, {20, 20, 0}).at(112, {-10, 20, 0});
  Record<64> line(green);
  line.at(16, {-31, 25, 0}).at(40, {31, 25, 0});
  Record<40> point(yellow);
  point.at(16, {25, 0, 1});

  const uint32_t actor = 73001;
  Batch fill;
  fill.create(kActor, actor).call(kActor, actor, 0);  // beginUpdate
  fill.call(kActor, actor, 10).put(triangle.bytes).call(kActor, actor, 9).put(quad.bytes);
  fill.call(kActor, actor, 8).put(line.bytes).call(kActor, actor, 7).put(point.bytes);
  fill.call(kActor, actor, 18).put(3.0);  // setPointSize
  fill.call(kActor, actor, 1);            // endUpdate
  fill.run();
  std::shared_ptr<scene::GenericActor> object =
      scenebind::GenericActorNatives::header()->get(actor);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->collection(0).primitiveCount(), 1u) << "the opaque triangle";
  EXPECT_EQ(object->collection(1).primitiveCount(), 2u) << "the opaque line and point";
  EXPECT_EQ(object->collection(2).primitiveCount(), 1u) << "the translucent quad";

  renderer_->add(object);
  ASSERT_TRUE(render());
  auto over = [](const Colour& src, const Colour& dst) {
    const float a = src[3];
    return Colour{src[0] * a + dst[0] * (1 - a), src[1] * a + dst[1] * (1 - a),
                  src[2] * a + dst[2] * (1 - a), 1};
  };
  const Colour black{0, 0, 0, 1};
  expectNear(11, 11, red);                // the triangle alone
  expectNear(25, 25, over(blue, red));    // the quad over the triangle
  expectNear(46, 46, over(blue, black));  // the quad over the background
  expectNear(10, 56, green);              // the line
  expectNear(56, 31, yellow);             // the point's middle
  expectNear(55, 52, black);              // none of them

  Batch remove;
  remove.remove(actor);
  remove.run();
}

// The dashed drag rectangle from (10.5, 10.5) to (50.5, 40.5) in window pixels is drawn only
// while the drag is active and its rectangle shown.
TEST_F(BindingsGL, TheCursorToolsDragRectangle) {
  const uint32_t tool = 73101;
  Batch make;
  make.create(kCursor, tool);
  make.run();
  std::shared_ptr<scene::CursorTool> object = scenebind::CursorToolNatives::header()->get(tool);
  ASSERT_NE(object, nullptr);
  renderer_->add(object);
  const Colour magenta{1, 0, 1, 1};
  struct Case {
    bool dragActive, rectangleShown;
    bool drawn;
  };
  for (const Case& c :
       {Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(std::to_string(c.dragActive) + " active, " + std::to_string(c.rectangleShown) +
                 " shown");
    Batch init;
    init.init(tool).byte(1).put(std::array<double, 2>{10.5, 10.5});
    init.put(std::array<double, 2>{50.5, 40.5}).byte(0);
    init.put(Colour{0, 1, 1, 1}).put(magenta).put(Colour{1, 1, 1, 1});
    init.byte(0).byte(c.dragActive).byte(c.rectangleShown);
    init.run();
    ASSERT_TRUE(render());
    int onBottomEdge = 0;
    for (int x = 12; x <= 44; ++x) onBottomEdge += at(x, 10) == Rgb{255, 0, 255};
    if (c.drawn) {
      EXPECT_GT(onBottomEdge, 0);
    } else {
      EXPECT_EQ(onBottomEdge, 0);
    }
    // The marker around the cursor point is always drawn.
    EXPECT_EQ(at(50, 43), (Rgb{255, 0, 255}));
  }
  Batch remove;
  remove.remove(tool);
  remove.run();
}

}  // namespace display_objects_gl_test
