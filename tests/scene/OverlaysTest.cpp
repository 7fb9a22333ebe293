// The cursor, grid and origin overlays: the grid's step and line tables,
// its refusals of spacings and views that give no grid, the rubber band's
// corners, and, on a 64 × 64 pbuffer of the GL tests' Xvfb server, the
// pixels of each overlay drawn by a scene renderer whose orthographic camera
// shows one world unit per pixel.

#include "scene/Overlays.h"

#include "camera/OrthoCamera.h"
#include "camera/PerspectiveCamera.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "scene/Backgrounds.h"
#include "scene/GenericActor.h"
#include "scene/SceneRenderer.h"
#include "shading/MatPgmAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <GL/gl.h>

#include "support/LoadRoutineDrawing.h"
#include "surface/PbufferTestSurface.h"

namespace overlaystest {

using scene::CursorTool;
using scene::GridDisplay;
using scene::OriginDisp;
using Bytes = std::array<int, 4>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GridDisplay, StepTable) {
  struct Case {
    double spacing;
    double tenPixels;  // model length of ten window pixels
    std::optional<double> step;
  };
  const Case cases[] = {
      {1, 10.0 / 3.0, 4},    // cells of 3 pixels: doubled twice to 12 pixels
      {1, 10, 16},           // one pixel per unit
      {1, 1, 1},             // exactly ten pixels
      {20, 10, 20},          // wider than ten pixels already
      {0.5, 3, 4},           // 0.5 · 2^3
      {3, 7, 12},            // 3 · 2^2
      {0, 1, std::nullopt},  // a spacing that is not positive or not finite
      {-1, 1, std::nullopt},
      {kNaN, 1, std::nullopt},
      {kInf, 1, std::nullopt},
      {1, 0, std::nullopt},  // a viewport without area: no pixel size
      {1, kInf, std::nullopt},
      {1, kNaN, std::nullopt},
      {1e-300, 1e300, std::nullopt},  // a step beyond the doubles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spacing << " " << c.tenPixels);
    EXPECT_EQ(GridDisplay::step(c.spacing, c.tenPixels), c.step);
  }
}

TEST(GridDisplay, LineTable) {
  struct Case {
    double min, max, step;
    bool drawn;
    double first;
    std::int64_t count;
  };
  const Case cases[] = {
      {-1.0, 2.5, 1, true, -1, 4},  // -1, 0, 1, 2
      {-33, 33, 16, true, -32, 5},  // -32 .. 32
      {0.5, 0.7, 1, true, 1, 0},    // no multiple inside
      {-1e9, 1e9, 1, false, 0, 0},  // more lines than any view shows
      {0, kInf, 1, false, 0, 0},    // a view without bounds
      {0, 1, 0, false, 0, 0},       // no step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " " << c.step);
    const auto l = GridDisplay::lines(c.min, c.max, c.step);
    ASSERT_EQ(l.has_value(), c.drawn);
    if (!l) continue;
    EXPECT_EQ(l->first, c.first);
    EXPECT_EQ(l->count, c.count);
  }
}

struct Counting : IModifiedListener {
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
  std::vector<uint32_t> codes;
};

TEST(GridDisplay, NoticesAndCamerasThatGiveNoGrid) {
  GridDisplay grid;
  Counting heard;
  grid.addListener(&heard);
  grid.setColors({1, 0, 0, 1}, {0, 1, 0, 1});
  grid.setColors({1, 0, 0, 1}, {0, 1, 0, 1});
  grid.setFlags(true, false);
  grid.setFlags(true, false);
  grid.setSpacing(2);
  grid.setSpacing(2);
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{0, 4, 1}));
  grid.removeListener(&heard);

  // Decided before any GL call: a perspective camera answers false; lines
  // without points draw nothing and answer true.
  render::irenderable::RInfo info;
  info.camera = std::make_shared<camera::PerspectiveCamera>();
  EXPECT_FALSE(grid.renderOpaque(info));
  info.camera = std::make_shared<camera::OrthoCamera>();
  EXPECT_TRUE(grid.renderOpaque(info));
}

TEST(CursorTool, RubberBandLoop) {
  CursorTool tool;
  tool.setAnchor(100, 50);
  tool.setDragState(20, 80, true, 0);
  const auto loop = tool.rubberBandLoop();
  EXPECT_EQ(loop[0], (CursorTool::Point2{20, 50}));
  EXPECT_EQ(loop[1], (CursorTool::Point2{100, 50}));
  EXPECT_EQ(loop[2], (CursorTool::Point2{100, 80}));
  EXPECT_EQ(loop[3], (CursorTool::Point2{20, 80}));
}

constexpr int kSize = 64;
const scene::OverlayColor kLine{1, 0, 0, 1};
const scene::OverlayColor kPoint{0, 1, 0, 1};
const scene::OverlayColor kMarker{1, 1, 0, 1};
const scene::OverlayColor kCross{0, 1, 1, 1};

Bytes bytes(const scene::OverlayColor& c) {
  auto b = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  return {b(c[0]), b(c[1]), b(c[2]), 0};
}
const Bytes kBlackBytes{0, 0, 0, 0};

// A scene renderer over a black background; its camera looks down -z at
// (cx, cy) with one world unit per pixel, so world (x, y) lies at window
// (x - cx + 32, y - cy + 32).
class OverlaysGL : public testing::Test {
 protected:
  void SetUp() override {
    // What the library installs when it loads: groups made from now on
    // hold its material programs.
    testsupport::installLoadRoutineDrawing();
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, false);
    ASSERT_TRUE(surface_->makeCurrent());
    auto root = std::dynamic_pointer_cast<panel::RenderPanel>(surface_->panel());
    ASSERT_NE(root, nullptr);
    auto background = std::make_shared<scene::ClearableBackground>();
    background->setColor({0, 0, 0, 1});
    camera_ = std::make_shared<camera::OrthoCamera>();
    camera_->setViewHeight(kSize, true);
    lookAt(0.5, 0.5);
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
  void lookAt(double cx, double cy) {
    camera_->setEye({cx, cy, 10});
    camera_->setCenter({cx, cy, 0});
    camera_->setUp({0, 1, 0});
  }
  Bytes at(int x, int y) {
    Bytes b = readRgba(x, y);
    b[3] = 0;
    return b;
  }
  bool render() { return surface_->render({0, 0, kSize, kSize}); }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<camera::OrthoCamera> camera_;
  std::shared_ptr<scene::SceneRenderer> renderer_;
};

// Spacing 1 at one pixel per unit becomes a step of 16: lines at world
// -16, 0 and 16, window 15.5, 31.5 and 47.5 (pixels 15, 31, 47), with
// points at the crossings.
TEST_F(OverlaysGL, GridLinesAndPoints) {
  auto grid = std::make_shared<GridDisplay>();
  grid->setColors(kLine, kPoint);
  grid->setSpacing(1);
  grid->setFlags(true, true);
  renderer_->add(grid);
  ASSERT_TRUE(render());
  for (int c : {15, 31, 47}) {
    EXPECT_EQ(at(c, 5), bytes(kLine)) << c;
    EXPECT_EQ(at(5, c), bytes(kLine)) << c;
    EXPECT_EQ(at(c, c), bytes(kPoint)) << c;
  }
  for (int c : {8, 23, 40}) EXPECT_EQ(at(c, 5), kBlackBytes) << c;
  // A view 10 degrees off the z axis (|d.z| = 0.985, more than 0.01 from
  // 1) shows no grid.
  camera_->setEye({0.5 + 10 * std::tan(10 * M_PI / 180), 0.5, 10});
  ASSERT_TRUE(render());
  EXPECT_EQ(at(31, 5), kBlackBytes);
  // Nor does a spacing that is not positive.
  lookAt(0.5, 0.5);
  grid->setSpacing(0);
  ASSERT_TRUE(render());
  EXPECT_EQ(at(31, 5), kBlackBytes);
}

// The origin at window (21.5, 26.5): its two axis lines cross the whole
// view, to the viewport's edges.
TEST_F(OverlaysGL, OriginLinesReachTheEdges) {
  lookAt(10.5, 5.5);
  auto origin = std::make_shared<OriginDisp>();
  origin->setColor(kLine);
  renderer_->add(origin);
  ASSERT_TRUE(render());
  for (int x : {0, 10, 40, 63}) EXPECT_EQ(at(x, 26), bytes(kLine)) << x;
  for (int y : {0, 50, 63}) EXPECT_EQ(at(21, y), bytes(kLine)) << y;
  EXPECT_EQ(at(40, 40), kBlackBytes);
  // Moved by the matrix: the origin at world (8, -4), window (29.5, 22.5).
  origin->setMatrix({1, 0, 0, 8, 0, 1, 0, -4, 0, 0, 1, 0, 0, 0, 0, 1});
  ASSERT_TRUE(render());
  EXPECT_EQ(at(0, 22), bytes(kLine));
  EXPECT_EQ(at(63, 22), bytes(kLine));
  EXPECT_EQ(at(29, 63), bytes(kLine));
  EXPECT_EQ(at(0, 26), kBlackBytes);
}

// The marker ±4 pixels about the point (20.5, 40.5) in window pixels, the
// crosshair across the view, and the highlight point over the marker.
TEST_F(OverlaysGL, CursorMarkerCrosshairAndPoint) {
  auto tool = std::make_shared<CursorTool>();
  tool->setColors(kMarker, kPoint, kCross);
  tool->setDragState(20.5, 40.5, false, 0);
  renderer_->add(tool);
  ASSERT_TRUE(render());
  for (int d : {-3, 0, 3}) {
    EXPECT_EQ(at(20 + d, 40), bytes(kMarker)) << d;
    EXPECT_EQ(at(20, 40 + d), bytes(kMarker)) << d;
  }
  EXPECT_EQ(at(20, 5), kBlackBytes);
  EXPECT_EQ(at(26, 40), kBlackBytes);

  tool->setFlags(true, false);
  tool->setDragState(20.5, 40.5, false, 1);
  ASSERT_TRUE(render());
  EXPECT_EQ(at(20, 5), bytes(kCross));
  EXPECT_EQ(at(60, 40), bytes(kCross));
  EXPECT_EQ(at(20, 40), bytes(kPoint));
}

// A red opaque triangle over the lower left half (x + y <= 0) and a half
// transparent blue quad from world (-10, -10) to (20, 20): the triangle goes
// to the first opaque pass, the quad to the translucent one, and the quad is
// blended over the triangle and over the black background.
using ActorsGL = OverlaysGL;
TEST_F(ActorsGL, OpaqueTriangleUnderATranslucentQuad) {
  auto actor = std::make_shared<scene::GenericActor>();
  const scene::GenericActor::Colour red{1, 0, 0, 1};
  const scene::GenericActor::Colour blue{0, 0, 1, 0.5f};
  actor->clear();
  actor->addTriangle(red, {-31, -31, 0}, {31, -31, 0}, {-31, 31, 0});
  actor->addQuad(blue, {-10, -10, 0}, {20, -10, 0}, {20, 20, 0}, {-10, 20, 0});
  actor->updateBounds();
  EXPECT_EQ(actor->collection(0).primitiveCount(), 1u);
  EXPECT_EQ(actor->collection(1).primitiveCount(), 0u);
  EXPECT_EQ(actor->collection(2).primitiveCount(), 1u);
  renderer_->add(actor);
  ASSERT_TRUE(render());
  // Window = world + 31.5.
  auto over = [](const scene::GenericActor::Colour& src, const scene::OverlayColor& dst) {
    const float a = src[3];
    return scene::OverlayColor{src[0] * a + dst[0] * (1 - a), src[1] * a + dst[1] * (1 - a),
                               src[2] * a + dst[2] * (1 - a), 1};
  };
  auto near = [&](int x, int y, const scene::OverlayColor& c) {
    const Bytes got = at(x, y);
    const Bytes want = bytes(c);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(std::abs(got[i] - want[i]), 1) << "(" << x << ", " << y << ") channel " << i;
    }
  };
  near(11, 11, {1, 0, 0, 1});              // the triangle alone
  near(25, 25, over(blue, {1, 0, 0, 1}));  // the quad over the triangle
  near(46, 46, over(blue, {0, 0, 0, 1}));  // the quad over the background
  near(55, 55, {0, 0, 0, 1});              // neither
}

}  // namespace overlaystest
