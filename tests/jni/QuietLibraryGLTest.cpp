// The library writes nothing to standard output, and at the log's default threshold nothing
// below a warning reaches standard error, around what used to print the most: a draw that
// builds a shader program, region queries beside a box and a merge into it (whose ray searches
// fail on some of their first rays and try again), and an image file the reader refuses.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/CameraTestKinds.h"
#include "imaging/Image.h"
#include "io/StreamSrc.h"
#include "nmt/PointLocation.h"
#include "nmt/RegionFinding.h"
#include "panel/RenderComponent.h"
#include "panel/RenderPanel.h"
#include "resmodel/ModelTestSupport.h"
#include "shading/ReadBackPrograms.h"
#include "support/LogCapture.h"
#include "surface/PbufferTestSurface.h"
#include "themath/RandomNumberGenerator.h"

namespace quiet_library_cases {

constexpr int kSize = 32;

// When drawn, asks its panel for linear depth, which builds the linearisation's program.
class LinearDepthAsker : public panel::ARenderComponent {
 public:
  explicit LinearDepthAsker(std::function<void(gl::RenderSurface*)> ask) : ask_(std::move(ask)) {}
  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    ask_(surface);
    return true;
  }
  void requestFramebuffer(gl::FramebufferRequest& request) override { request.linearDepth = true; }

 private:
  std::function<void(gl::RenderSurface*)> ask_;
};

// Draws a frame on a new surface (a new context group, so the program is built again).
void drawFrame() {
  panel::installRootPanelFactory();
  PbufferTestSurface surface(kSize, kSize, true);
  surface.setSwapAfterRender(false);
  ASSERT_TRUE(surface.makeCurrent());
  auto root = std::dynamic_pointer_cast<panel::RenderPanel>(surface.panel());
  ASSERT_NE(root, nullptr);
  auto camera = std::make_shared<PerspectiveTestCamera>();
  camera->setViewport({0, 0, kSize, kSize});
  camera->setEye({0, 0, 5});
  camera->setCenter({0, 0, 0});
  camera->setUp({0, 1, 0});
  camera->setClipPlanes(1, 10);
  bool asked = false;
  bool built = false;
  root->setComponent(std::make_shared<LinearDepthAsker>([&](gl::RenderSurface* drawn) {
    render::irenderable::RInfo info;
    info.surface = drawn;
    info.camera = camera;
    glClear(GL_DEPTH_BUFFER_BIT);
    asked = root->linearDepth(info, true) != nullptr;
    // A program bound the way a draw binds its material's: built with the compilers' texts.
    shading::LinearizeDepthProgram program(false);
    built = program.bind(drawn);
    program.unbind();
  }));
  ASSERT_TRUE(surface.render({0, 0, kSize, kSize}));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(built);
  root.reset();
}

// Region queries from points beside a unit box, a square merged through it, and the point
// classification the merges use, asked of points whose first search ray runs through a corner
// of a face: that ray tells nothing, and the search tries the next one.
void queryAndMerge() {
  modeltest::registerAll();
  modeltest::ModelPtr model(new ResModel());
  model->init();
  ASSERT_NE(modeltest::addBox(*model, Point3d(0, 0, 0), Point3d(1, 1, 1)), nullptr);
  for (int i = 0; i < 300; ++i) {
    const Point3d p(1.25 + 0.25 * (i % 3), 0.1 * (i / 3 % 10), 0.1 * (i / 30));
    EXPECT_EQ(nmt::findRegions(*model, p, true, false).size(), 1u);
  }
  const std::vector<Point3d> square{{-1, -1, 0.5}, {2, -1, 0.5}, {2, 2, 0.5}, {-1, 2, 0.5}};
  EXPECT_EQ(model->addPolygonFace(7, square.data(), square.size(), false), 0);
  GeomUtil::resetRandom();
  const Vector2d first = randomDirection2d();
  for (nmt::TopFace* face : model->topModel()->faces) {
    for (double u : {-1.0, 0.0, 1.0, 2.0}) {
      for (double v : {-1.0, 0.0, 1.0, 2.0}) {
        nmt::classifyPointInFace(Point2d(u, v) + first * -0.25, nmt::FaceId(face));
      }
    }
  }
}

// A picture file whose header claims more than the reader takes.
void refuseImage() {
  // A BMP header of a 60000 × 60000 picture of 32 bits a pixel, with no pixels behind it.
  std::vector<char> bytes(54, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, 60000);
  put32(22, 60000);
  bytes[26] = 1;
  bytes[28] = 32;
  auto image = std::make_shared<imaging::Image>();
  image->setPath("claims-too-much.bmp", false);
  image->setSource(std::make_shared<VectorStreamSrc>(std::move(bytes)));
  EXPECT_EQ(image->lockBuffer(), nullptr);
}

void everything() {
  drawFrame();
  queryAndMerge();
  refuseImage();
}

// The severity labels of the log's records in the text.
std::vector<std::string> severities(const std::string& text) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    const std::size_t head = LogCapture::headLength(line);
    if (head != 0) {
      const std::size_t open = line.rfind(" [", head - 2);
      found.emplace_back(line.substr(open + 2, head - 2 - (open + 2)));
    }
    at = end + 1;
  }
  return found;
}

// Everything once with every record printed: the scenes do print below a warning, so the check
// below is not empty. Then again at the default threshold: nothing on standard output, and
// standard error holds only records of a warning or above.
TEST(QuietLibraryGL, NothingBelowAWarningAtTheDefaultThreshold) {
  {
    testing::internal::CaptureStdout();
    LogCapture all;
    everything();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = all.text();
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("] [debug] Compiling Program: "), std::string::npos) << err;
    EXPECT_NE(err.find("] [debug] point_in_face failed at iteration "), std::string::npos) << err;
    EXPECT_NE(err.find("] [warning] Image "), std::string::npos) << err;
  }
  {
    testing::internal::CaptureStdout();
    LogCapture quiet(LogSeverity::warning);
    everything();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = quiet.text();
    EXPECT_EQ(out, "");
    std::size_t lines = 0;
    for (char c : err) lines += c == '\n' ? 1 : 0;
    const std::vector<std::string> labels = severities(err);
    EXPECT_EQ(labels.size(), lines) << "lines that are not log records:\n" << err;
    for (const std::string& label : labels) {
      EXPECT_TRUE(label == "warning" || label == "error" || label == "fatal") << err;
    }
    EXPECT_NE(err.find("] [warning] Image "), std::string::npos) << err;
  }
}

}  // namespace quiet_library_cases
