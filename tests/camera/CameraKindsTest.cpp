// The orthographic, perspective and axes cameras and the view operations:
// projections against GLM, clip ranges, zoom and pan about a point, fitting,
// pixel mode, the follower's notices. Pure maths, no GL.

#include "camera/AxesCamera.h"
#include "camera/OrthoCamera.h"
#include "camera/PerspectiveCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#define GLM_FORCE_XYZW_ONLY
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/matrix.hpp>

namespace camera_kinds_test {

using namespace camera;
using Matrix = Camera::Matrix;
using Vec2 = Camera::Vec2;
using Vec3 = Camera::Vec3;
using Box = Camera::Box;

// Checks the cameras' matrices, clip ranges, fits, zooms and notices against GLM or against values
// worked out by hand. Most tests start from frontCamera(), whose eye sits 10 units up the z axis,
// change one camera through its setters, call validate() and then read the cached results. Notices
// objects count the change announcements. They live on the stack and are registered by address, so
// each is removed from its camera once its count has been used. Where a call is refused, the tests
// expect both the state and the count to stay as they were.
struct Notices : IModifiedListener {
  int count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

// GLM indexes a matrix by column first, while Matrix is a flat array in row order, so the two
// indices swap here. The x translation g[3][0], for example, lands in m[3].
Matrix fromGlm(const glm::dmat4& g) {
  Matrix m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[4 * r + c] = g[c][r];
  }
  return m;
}

// The largest absolute difference over the 16 elements, so a single tolerance bounds every element
// of the matrix.
double maxDifference(const Matrix& a, const Matrix& b) {
  double d = 0;
  for (int i = 0; i < 16; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

bool allFinite(const Matrix& m) {
  return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

// A camera looking down -z from (0, 0, 10) with y up.
template <class Kind>
std::shared_ptr<Kind> frontCamera(IntRect viewport = {0, 0, 800, 600}) {
  // With these settings a point at height z lies 10 - z in front of the eye: the near plane is at
  // z = 9 and the far plane at z = -90. Many expected values below rest on this.
  auto c = std::make_shared<Kind>();
  EXPECT_TRUE(c->setViewport(viewport));
  c->setEye({0, 0, 10});
  c->setCenter({0, 0, 0});
  c->setUp({0, 1, 0});
  c->setClipPlanes(1, 100);
  return c;
}

// Each side of the view box is the unzoomed half extent times (pan - 1/zoom) or (pan + 1/zoom).
// For "zoom and pan" the half-width is 10 and the half-height 5, so left is 10 * (0.5 - 0.25) =
// 2.5, right is 10 * 0.75 = 7.5, bottom is 5 * (-1 - 0.25) = -6.25 and top is 5 * -0.75 = -3.75.
TEST(OrthoCamera, ViewBoxAndProjection) {
  struct Case {
    const char* what;
    double viewHeight;
    // Tells whether viewHeight is the height or the width of the view. Taken as a width, 10 at
    // aspect 2 leaves a height of 5, hence the half extents 5 and 2.5.
    bool isHeight;
    double zoom;
    Vec2 pan;
    OrthoCamera::ViewBox box;  // left, right, bottom, top, near, far
  };
  const double w = 10;  // halfW of a height of 10 at aspect 2
  const Case cases[] = {
      {"a height", 10, true, 1, {0, 0}, {-10, 10, -5, 5, 1, 100}},
      {"a width", 10, false, 1, {0, 0}, {-5, 5, -2.5, 2.5, 1, 100}},
      {"pan by one half-width", 10, true, 1, {1, 0}, {0, 2 * w, -5, 5, 1, 100}},
      {"zoom 2 halves the extent", 10, true, 2, {0, 0}, {-5, 5, -2.5, 2.5, 1, 100}},
      {"zoom and pan", 10, true, 4, {0.5, -1}, {2.5, 7.5, -6.25, -3.75, 1, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cam = frontCamera<OrthoCamera>({0, 0, 400, 200});
    cam->setViewHeight(c.viewHeight, c.isHeight);
    cam->setZoomPan(c.zoom, c.pan);
    // The setters come first and validate() after them, since viewBox() and stepMatrixCached() are
    // read as the result of the last validation.
    cam->validate();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(cam->viewBox()[i], c.box[i], 1e-12) << i;
    const auto& b = c.box;
    const Matrix reference = fromGlm(glm::ortho(b[0], b[1], b[2], b[3], b[4], b[5]));
    EXPECT_LE(maxDifference(cam->stepMatrixCached(EyeSpace, NdcSpace), reference), 1e-14);
    // The inverse is requested separately and compared with GLM's numeric inverse. Its tolerance
    // is wider than that of the projection because inverting adds rounding of its own.
    Matrix inverse;
    cam->projectionMatrix(true, inverse);
    EXPECT_LE(maxDifference(inverse,
                            fromGlm(glm::inverse(glm::ortho(b[0], b[1], b[2], b[3], b[4], b[5])))),
              1e-12);
  }
}

// The reference frustum is built here from the angle, the aspect and the zoom and pan,
// independently of the camera, and then handed to GLM.
TEST(PerspectiveCamera, FrustumAndProjection) {
  struct Case {
    const char* what;
    double angle;
    bool vertical;
    IntRect viewport;
    double nearD, farD;
    double zoom;
    Vec2 pan;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"right angle, square", M_PI / 2, true, {0, 0, 100, 100}, 1, 10, 1, {0, 0}},
      {"wide viewport", 0.8, true, {0, 0, 640, 480}, 0.5, 500, 1, {0, 0}},
      {"zoomed and panned", 0.8, true, {0, 0, 640, 480}, 0.5, 500, 3, {0.2, -0.4}},
      {"a horizontal angle", 1.2, false, {0, 0, 300, 600}, 2, 50, 1, {0, 0}},
      {"far plane at infinity", 0.8, true, {0, 0, 640, 480}, 0.5, inf, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cam = frontCamera<PerspectiveCamera>(c.viewport);
    cam->setFieldOfView(c.angle, c.vertical);
    cam->setClipPlanes(c.nearD, c.farD);
    cam->setZoomPan(c.zoom, c.pan);
    cam->validate();
    const double aspect = double(c.viewport.width) / c.viewport.height;
    // A horizontal angle is turned into a vertical one by dividing the angle itself by the aspect,
    // not its tangent. The case with 1.2 at 300 by 600 has aspect 0.5 and so a vertical angle of
    // 2.4 radians.
    const double fovy = c.vertical ? c.angle : c.angle / aspect;
    // Half the height of the frustum on the near plane. At a right angle and near distance 1 it is
    // tan(45 degrees) = 1, which gives the -1 to 1 sides checked at the end of the test.
    const double half = c.nearD * std::tan(fovy / 2), halfW = half * aspect;
    const double l = halfW * (c.pan[0] - 1 / c.zoom), r = halfW * (c.pan[0] + 1 / c.zoom);
    const double b = half * (c.pan[1] - 1 / c.zoom), t = half * (c.pan[1] + 1 / c.zoom);
    // glm::frustum would divide infinity by infinity for an infinite far plane, so that case takes
    // the limit form. That function accepts neither zoom nor pan, so a case with an infinite far
    // plane has to keep zoom 1 and pan 0.
    const glm::dmat4 g = std::isinf(c.farD) ? glm::infinitePerspective(fovy, aspect, c.nearD)
                                            : glm::frustum(l, r, b, t, c.nearD, c.farD);
    // Checks the reference itself: without zoom or pan the hand-made frustum must agree with
    // glm::perspective.
    if (c.zoom == 1 && c.pan == Vec2{0, 0} && !std::isinf(c.farD)) {
      EXPECT_LE(maxDifference(fromGlm(glm::perspective(fovy, aspect, c.nearD, c.farD)), fromGlm(g)),
                1e-12);
    }
    EXPECT_LE(maxDifference(cam->stepMatrixCached(EyeSpace, NdcSpace), fromGlm(g)), 1e-12);
    // The inverse undoes the projection (also with the infinite far plane).
    Matrix inverse;
    cam->projectionMatrix(true, inverse);
    const Matrix product = themath::multiply4x4(inverse, cam->stepMatrixCached(EyeSpace, NdcSpace));
    EXPECT_LE(maxDifference(product, themath::identity4x4<double>()), 1e-12);
  }
  // The right-angle case's frustum on the near plane.
  auto cam = frontCamera<PerspectiveCamera>({0, 0, 100, 100});
  cam->setFieldOfView(M_PI / 2, true);
  cam->setClipPlanes(1, 10);
  cam->validate();
  const PerspectiveCamera::Frustum expected{-1, 1, -1, 1, 1, 10};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(cam->frustumParameters()[i], expected[i], 1e-15);
}

// Window depth runs from 0 at the near plane to 1 at the far plane. It is linear in the distance
// for the orthographic camera only: between 2 and 50 the distance 26 gives (26 - 2) / 48 = 0.5.
// The perspective camera is therefore checked at the ends and against its matrices.
TEST(CameraKinds, WindowDepth) {
  auto p = frontCamera<PerspectiveCamera>();
  p->setClipPlanes(2, 50);
  auto o = frontCamera<OrthoCamera>();
  o->setClipPlanes(2, 50);
  EXPECT_NEAR(p->windowDepth(2), 0, 1e-15);
  EXPECT_NEAR(p->windowDepth(50), 1, 1e-15);
  EXPECT_NEAR(o->windowDepth(2), 0, 1e-15);
  EXPECT_NEAR(o->windowDepth(50), 1, 1e-15);
  EXPECT_NEAR(o->windowDepth(26), 0.5, 1e-15);
  // The same depth the matrices give a point at that eye distance.
  p->validate();
  o->validate();
  for (double distance : {2.0, 3.0, 10.0, 49.0}) {
    // The eye is at z = 10, so z = 10 - distance puts the point at the wanted eye distance. The
    // sideways offsets must not matter, as depth is measured along the view axis.
    const Vec3 point{0.3, -0.2, 10 - distance};
    EXPECT_NEAR(p->windowDepthValidated(distance), p->windowDepthOfPoint(point), 1e-12);
    EXPECT_NEAR(o->windowDepthValidated(distance), o->windowDepthOfPoint(point), 1e-12);
  }
}

TEST(CameraKinds, RaysDepthsAndScales) {
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective ? "perspective" : "orthographic");
    std::shared_ptr<Camera> cam;
    if (perspective) {
      cam = frontCamera<PerspectiveCamera>();
    } else {
      auto ortho = frontCamera<OrthoCamera>();
      ortho->setViewHeight(10, true);
      cam = ortho;
    }
    // A zoom and an off-centre pan make sure that the scales and the ray construction take both
    // into account.
    cam->setZoomPan(1.5, {0.2, -0.1});
    cam->validate();
    const Vec3 p{1, -0.5, -3};  // 13 units before the eye
    const Vec3 ray = cam->rayDirection(WorldSpace, p);
    if (perspective) {
      // The perspective ray is the point minus the eye, not normalised: -3 - 10 = -13 in z. Its
      // depth is the straight distance to the eye, about 13.05, not the 13 along the view axis.
      EXPECT_EQ(ray, (Vec3{1, -0.5, -13}));
      EXPECT_NEAR(cam->depthOf(WorldSpace, p), std::sqrt(1 + 0.25 + 169), 1e-12);
    } else {
      // All orthographic rays are parallel, so the direction is centre minus eye whatever the
      // point, and the depth is measured along the axis.
      EXPECT_EQ(ray, (Vec3{0, 0, -10}));
      EXPECT_NEAR(cam->depthOf(WorldSpace, p), 13, 1e-12);
    }
    // NDC units per world unit across and up the view at the point.
    const Vec3 ndc = cam->transformPoint(p, WorldSpace, NdcSpace);
    // A step across or up the view keeps the distance to the eye. The mapping to NDC is linear at
    // a fixed distance, so a step of one whole unit gives the exact scale and not just an
    // estimate.
    const Vec3 right = cam->transformPoint({p[0] + 1, p[1], p[2]}, WorldSpace, NdcSpace);
    const Vec3 up = cam->transformPoint({p[0], p[1] + 1, p[2]}, WorldSpace, NdcSpace);
    EXPECT_NEAR(cam->horizontalScaleValidated({p[0], p[1], p[2], 1}), right[0] - ndc[0], 1e-12);
    EXPECT_NEAR(cam->verticalScaleValidated({p[0], p[1], p[2], 1}), up[1] - ndc[1], 1e-12);
    // The point of the ray through one point at the depth of another shows
    // where the first does, at the second's window depth.
    const Vec3 depthPoint{-2, 3, -20};
    const Vec3 on = cam->pointAtDepthValidated(depthPoint, p);
    const Vec3 onWindow = cam->transformPoint(on, WorldSpace, WindowSpace);
    const Vec3 pWindow = cam->transformPoint(p, WorldSpace, WindowSpace);
    EXPECT_NEAR(onWindow[0], pWindow[0], 1e-9);
    EXPECT_NEAR(onWindow[1], pWindow[1], 1e-9);
    EXPECT_NEAR(cam->windowDepthOfPoint(on), cam->windowDepthOfPoint(depthPoint), 1e-12);
  }
  // The orthographic eye: behind the view box on the axis of the view, 1.93
  // box diagonals behind its centre.
  auto ortho = frontCamera<OrthoCamera>();
  ortho->setViewHeight(10, true);
  // Width, height and depth of the view box: 10 * 800 / 600, 10 and 100 - 1. The centre of the box
  // is at z = 10 - 50.5 = -40.5 and its diagonal is about 100.39, so the eye is expected near z =
  // 153.26.
  const double w = 10 * 4.0 / 3, h = 10, d = 99;
  const double expectedZ = 10 - (1 + 100) / 2.0 + 1.93 * std::sqrt(w * w + h * h + d * d);
  const Vec3 eye = ortho->eyePosition();
  EXPECT_NEAR(eye[0], 0, 1e-12);
  EXPECT_NEAR(eye[1], 0, 1e-12);
  EXPECT_NEAR(eye[2], expectedZ, 1e-9);
}

TEST(CameraKinds, ClipRanges) {
  struct Case {
    const char* what;
    bool perspective;
    Box box;  // the front camera's eye is at z = 10
    double nearD, farD;
  };
  // The second term is the smaller, about 0.0119. It is the near distance expected when the box
  // reaches behind the eye, since a perspective near plane has to stay in front of it.
  const double minNear = std::min(0.1, 20.002 / 1677.7216);
  const Case cases[] = {
      {"perspective, 10 to 20 away", true, Box(-1, -1, -10, 1, 1, 0), 9.95, 20.05025},
      {"perspective, behind the eye", true, Box(-1, -1, 11, 1, 1, 20), 1, 10},
      {"perspective, empty", true, Box(), 1, 10},
      {"perspective, flat at 4", true, Box(-1, -1, 6, 1, 1, 6), 2, 6},
      {"perspective, reaching behind the eye", true, Box(-1, -1, -10, 1, 1, 15), minNear,
       20 + minNear / 2},
      {"orthographic, 10 to 20 away", false, Box(-1, -1, -10, 1, 1, 0), 9.95, 20.05},
      {"orthographic, flat at 4", false, Box(-1, -1, 6, 1, 1, 6), -1, 9},
      {"orthographic, empty", false, Box(), 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Camera> cam;
    if (c.perspective) {
      cam = frontCamera<PerspectiveCamera>();
    } else {
      cam = frontCamera<OrthoCamera>();
    }
    // frontCamera() has set the planes to 1 and 100, so the 1 to 10 expected for an empty or
    // hidden box shows that the call replaces them there too.
    cam->fitClipRange(c.box, 0.005);
    EXPECT_NEAR(cam->nearDistance(), c.nearD, 1e-9);
    EXPECT_NEAR(cam->farDistance(), c.farD, 1e-9);
  }
}

// The second argument of padBox() acts as a half size. An empty box becomes -5 to 5 around the
// origin and a point grows by 5 on every side. For a box flat in y at 2 the kinds differ: the
// orthographic one pads to 2 - 5 = -3 and 2 + 5 = 7, the perspective one by 0.001 only. A solid
// box comes back unchanged.
TEST(CameraKinds, PadBox) {
  struct Case {
    const char* what;
    Box box;
    Box camera;       // the orthographic kind's (the camera's own rule)
    Box perspective;  // the perspective kind's
  };
  const Case cases[] = {
      {"empty", Box(), Box(-5, -5, -5, 5, 5, 5), Box(-5, -5, -5, 5, 5, 5)},
      {"flat in y", Box(0, 2, 0, 1, 2, 1), Box(0, -3, 0, 1, 7, 1), Box(0, 1.999, 0, 1, 2.001, 1)},
      {"a point", Box(1, 2, 3, 1, 2, 3), Box(-4, -3, -2, 6, 7, 8), Box(-4, -3, -2, 6, 7, 8)},
      {"a solid", Box(0, 0, 0, 1, 2, 3), Box(0, 0, 0, 1, 2, 3), Box(0, 0, 0, 1, 2, 3)},
  };
  OrthoCamera ortho;
  PerspectiveCamera perspective;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto near = [](const Box& a, const Box& b) {
      return std::fabs(a.minX - b.minX) < 1e-12 && std::fabs(a.minY - b.minY) < 1e-12 &&
             std::fabs(a.minZ - b.minZ) < 1e-12 && std::fabs(a.maxX - b.maxX) < 1e-12 &&
             std::fabs(a.maxY - b.maxY) < 1e-12 && std::fabs(a.maxZ - b.maxZ) < 1e-12;
    };
    EXPECT_TRUE(near(ortho.padBox(c.box, 5), c.camera));
    EXPECT_TRUE(near(perspective.padBox(c.box, 5), c.perspective));
  }
}

// An orthographic camera refuses the state of a perspective one. The axes camera counts as the
// perspective kind: its state can be copied into a PerspectiveCamera, and its clone is a plain
// PerspectiveCamera that is no longer an AxesCamera.
TEST(CameraKinds, CopyOnlyFromTheSameKind) {
  auto ortho = frontCamera<OrthoCamera>();
  auto perspective = frontCamera<PerspectiveCamera>();
  perspective->setEye({5, 5, 5});
  Notices heard;
  ortho->addListener(&heard);
  EXPECT_FALSE(ortho->copyFrom(*perspective));
  // Linking across kinds is accepted, but the copies it would trigger are refused: the later
  // setEye() on the leader changes nothing here and announces nothing.
  EXPECT_TRUE(ortho->setLinkedCamera(perspective));
  perspective->setEye({7, 7, 7});
  EXPECT_EQ(ortho->eye(), (Vec3{0, 0, 10}));
  EXPECT_EQ(heard.count, 0);
  ortho->removeListener(&heard);
  // The kinds' own state comes along with the same kind.
  auto other = std::make_shared<PerspectiveCamera>();
  perspective->setFieldOfView(0.3, false);
  EXPECT_TRUE(other->copyFrom(*perspective));
  EXPECT_EQ(other->viewAngle(), 0.3);
  EXPECT_FALSE(other->isVertical());
  auto axes = std::make_shared<AxesCamera>(nullptr);
  EXPECT_TRUE(other->copyFrom(*axes));
  // Replaces the 0.3 copied just before, so the second copy really took effect.
  EXPECT_EQ(other->viewAngle(), 0.7853981633974483);
  auto orthoClone = std::dynamic_pointer_cast<OrthoCamera>(ortho->clone());
  ASSERT_NE(orthoClone, nullptr);
  EXPECT_EQ(orthoClone->eye(), ortho->eye());
  EXPECT_NE(std::dynamic_pointer_cast<PerspectiveCamera>(axes->clone()), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<AxesCamera>(axes->clone()), nullptr);
}

// Pixel mode makes one world unit one pixel: the view height equals the viewport height, and eye
// and centre sit over the middle of the viewport, 800 / 2 and 600 / 2. All of these settings
// together give one notice.
TEST(OrthoCamera, PixelMode) {
  OrthoCamera cam;
  Notices heard;
  cam.addListener(&heard);
  ASSERT_TRUE(cam.setPixelMode({0, 0, 800, 600}, -1, 1));
  EXPECT_EQ(heard.count, 1);
  EXPECT_EQ(cam.eye(), (Vec3{400, 300, 0}));
  EXPECT_EQ(cam.center(), (Vec3{400, 300, -1}));
  EXPECT_EQ(cam.viewHeight(), 600);
  EXPECT_TRUE(cam.isHeight());
  cam.validate();
  // World x, y are surface pixels.
  for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{800, 600, 0.5}, Vec3{123.5, 456.25, -0.5}}) {
    const Vec3 window = cam.transformPoint(p, WorldSpace, WindowSpace);
    EXPECT_NEAR(window[0], p[0], 1e-9);
    EXPECT_NEAR(window[1], p[1], 1e-9);
  }
  // A surface that is not laid out yet is refused and changes nothing.
  EXPECT_FALSE(cam.setPixelMode({0, 0, 0, 0}, -1, 1));
  EXPECT_EQ(heard.count, 1);
  EXPECT_EQ(cam.viewHeight(), 600);
  cam.removeListener(&heard);
}

// After an unusable projection the matrix and the view box both stay those of the last good
// validation, so readers never see a mix of old and new. The setters still take the value, and the
// next usable height ends the kept state.
TEST(CameraKinds, AMatrixWithoutExtentKeepsTheLastValidOne) {
  auto cam = frontCamera<OrthoCamera>();
  cam->setViewHeight(10, true);
  cam->validate();
  const Matrix before = cam->modelToNdcMatrix();
  const OrthoCamera::ViewBox box = cam->viewBox();
  cam->setViewHeight(0, true);  // a projection without extent
  cam->validate();
  EXPECT_TRUE(cam->lastUpdateKept());
  EXPECT_EQ(cam->modelToNdcMatrix(), before);
  EXPECT_EQ(cam->viewBox(), box);
  ASSERT_NE(cam->frustum(), nullptr);
  cam->setViewHeight(20, true);
  cam->validate();
  EXPECT_FALSE(cam->lastUpdateKept());
  EXPECT_NE(cam->modelToNdcMatrix(), before);
  // A viewport without area is refused before it reaches the matrices.
  EXPECT_FALSE(cam->setViewport({0, 0, 0, 0}));
  cam->validate();
  EXPECT_TRUE(allFinite(cam->modelToNdcMatrix()));
}

// The axes camera keeps a distance of 3 from its fixed centre (0.5, 0.5, 0.5), in the direction
// from the main camera's centre to its eye. With the main eye at (10, 0, 0) that gives x = 0.5 + 3
// = 3.5 and leaves y at 0.5.
TEST(AxesCamera, FollowsTheViewDirection) {
  auto main = frontCamera<PerspectiveCamera>();
  auto axes = std::make_shared<AxesCamera>(main);
  EXPECT_EQ(axes->eye(), (Vec3{0, 0, 3}));
  EXPECT_EQ(axes->center(), (Vec3{0.5, 0.5, 0.5}));
  EXPECT_EQ(axes->nearDistance(), 1.5);
  EXPECT_EQ(axes->farDistance(), 4);
  EXPECT_EQ(axes->aspect(), 1);
  EXPECT_TRUE(axes->isVertical());
  // Constructing the axes camera does not yet take over the direction. The first notice from the
  // main camera does, even one about clip planes: the eye goes from (0, 0, 3) to (0.5, 0.5, 0.5 +
  // 3).
  main->setClipPlanes(2, 200);
  EXPECT_EQ(axes->eye(), (Vec3{0.5, 0.5, 3.5}));
  main->setEye({10, 0, 0});
  main->setUp({0, 0, 1});
  EXPECT_NEAR(axes->eye()[0], 3.5, 1e-15);
  EXPECT_NEAR(axes->eye()[1], 0.5, 1e-15);
  EXPECT_EQ(axes->up(), (Vec3{0, 0, 1}));
  axes->follow(nullptr);
  // If it were still following, x would go back to 0.5, so 3.5 proves that the link is gone.
  main->setEye({0, 10, 0});
  EXPECT_NEAR(axes->eye()[0], 3.5, 1e-15);
}

// What counts is the resulting zoom as well as the factor: 0.4 * 0.5 = 0.2 is too small for the
// perspective camera though both numbers are ordinary, and 1e-300 * 1e-300 is zero in double
// precision. A refused zoom must leave zoom, pan and matrices exactly as they were, hence the
// comparisons without tolerance.
TEST(CameraView, ZoomFactorsThatAreRefused) {
  struct Case {
    const char* what;
    bool perspective;
    double zoom;
    double factor;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"zero", false, 1, 0},
      {"zero, perspective", true, 1, 0},
      {"negative", false, 1, -2},
      {"not a number", false, 1, nan},
      {"infinite", false, 1, inf},
      {"below the perspective minimum", true, 0.4, 0.5},
      {"a zoom that underflows to zero", false, 1e-300, 1e-300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Camera> cam;
    if (c.perspective) {
      cam = frontCamera<PerspectiveCamera>();
    } else {
      cam = frontCamera<OrthoCamera>();
    }
    cam->setZoomPan(c.zoom, {0.25, 0.5});
    cam->validate();
    const Matrix before = cam->modelToNdcMatrix();
    Notices heard;
    cam->addListener(&heard);
    EXPECT_FALSE(cam->zoomBy(c.factor, {1, 1}));
    EXPECT_FALSE(cam->zoomAbout(c.factor, {1, 1}));
    EXPECT_EQ(heard.count, 0);
    EXPECT_EQ(cam->zoom(), c.zoom);
    EXPECT_EQ(cam->pan(), (Vec2{0.25, 0.5}));
    cam->validate();
    EXPECT_EQ(cam->modelToNdcMatrix(), before);
    cam->removeListener(&heard);
  }
}

// The window position of an eye-space point on the near plane.
Vec2 onScreen(Camera& cam, const Vec2& p) {
  // Validates on each call, because the callers have just changed zoom and pan. The point goes to
  // z = -nearDistance() as the camera looks down -z in eye space; in perspective its window
  // position depends on that depth.
  cam.validate();
  const Vec3 w = cam.transformPoint({p[0], p[1], -cam.nearDistance()}, EyeSpace, WindowSpace);
  return {w[0], w[1]};
}

TEST(CameraView, ZoomAboutKeepsThePointAndZoomByCentresIt) {
  struct Case {
    const char* what;
    bool perspective;
    Vec3 eye;  // the camera looks down -z at the point below the eye
    double factor;
    Vec2 point;  // eye space, on the near plane
  };
  const Case cases[] = {
      {"orthographic in", false, {0, 0, 10}, 2, {1.5, -0.75}},
      {"orthographic out", false, {0, 0, 10}, 0.5, {-2, 1}},
      {"perspective in", true, {0, 0, 10}, 1.5, {0.2, 0.1}},
      {"perspective out", true, {0, 0, 10}, 0.8, {-0.3, 0.05}},
      {"orthographic at map coordinates", false, {512345.25, 6123456.5, 250}, 3, {0.3, -0.2}},
      {"perspective at map coordinates", true, {512345.25, 6123456.5, 250}, 3, {0.03, -0.02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Camera> cam;
    if (c.perspective) {
      cam = frontCamera<PerspectiveCamera>();
    } else {
      auto ortho = frontCamera<OrthoCamera>();
      ortho->setViewHeight(8, true);
      cam = ortho;
    }
    cam->setEye(c.eye);
    // The centre moves along with the eye. Left at the origin, it would tilt the view away from -z
    // in the cases at map coordinates.
    cam->setCenter({c.eye[0], c.eye[1], c.eye[2] - 10});
    cam->setZoomPan(1.25, {0.1, -0.05});
    const Vec2 before = onScreen(*cam, c.point);
    Notices heard;
    cam->addListener(&heard);
    // zoomAbout() changes zoom and pan together, yet listeners must hear it once. An announcement
    // between the two would show them a view in which the point has jumped.
    ASSERT_TRUE(cam->zoomAbout(c.factor, c.point));
    EXPECT_EQ(heard.count, 1);
    EXPECT_DOUBLE_EQ(cam->zoom(), 1.25 * c.factor);
    const Vec2 after = onScreen(*cam, c.point);
    EXPECT_NEAR(after[0], before[0], 1e-6);
    EXPECT_NEAR(after[1], before[1], 1e-6);
    // zoomBy puts the point at the centre of the viewport.
    ASSERT_TRUE(cam->zoomBy(c.factor, c.point));
    const Vec2 centred = onScreen(*cam, c.point);
    EXPECT_NEAR(centred[0], 400, 1e-6);
    EXPECT_NEAR(centred[1], 300, 1e-6);
    cam->removeListener(&heard);
  }
  // Factor 1 leaves zoom and pan as they were.
  auto cam = frontCamera<OrthoCamera>();
  cam->setZoomPan(2, {0.5, 0.25});
  ASSERT_TRUE(cam->zoomAbout(1, {3, 4}));
  EXPECT_EQ(cam->zoom(), 2);
  EXPECT_NEAR(cam->pan()[0], 0.5, 1e-15);
  EXPECT_NEAR(cam->pan()[1], 0.25, 1e-15);
}

TEST(CameraView, PanForPointAnnouncesNothing) {
  auto cam = frontCamera<OrthoCamera>();
  cam->setViewHeight(10, true);
  cam->setZoomPan(3, {0.5, 0.5});
  cam->validate();
  const Matrix before = cam->modelToNdcMatrix();
  Notices heard;
  cam->addListener(&heard);
  // Half the unzoomed height is 5 and half the width 5 * 4/3.
  const Vec2 q = cam->panForPoint({5 * 4.0 / 3, -2.5});
  EXPECT_NEAR(q[0], 1, 1e-12);
  EXPECT_NEAR(q[1], -0.5, 1e-12);
  EXPECT_EQ(heard.count, 0);
  EXPECT_EQ(cam->zoom(), 3);
  cam->validate();
  EXPECT_EQ(cam->modelToNdcMatrix(), before);
  cam->removeListener(&heard);
}

// Runs both camera kinds through every view and box. The boxes include flat, single-point and
// empty ones and some far from the origin, where rounding is coarse.
TEST(CameraView, FitShowsTheWholeBox) {
  struct BoxCase {
    const char* what;
    Box box;
  };
  const BoxCase boxes[] = {
      {"unit cube", Box(0, 0, 0, 1, 1, 1)},
      {"long and flat", Box(-50, -2, 0, 50, 2, 0)},
      {"at map coordinates", Box(512000, 6121000, -3000, 514000, 6122500, -1500)},
      {"thin at map coordinates", Box(512000, 6121000, -2000, 512000.5, 6121000.25, -1999)},
      {"a point", Box(3, 4, 5, 3, 4, 5)},
      {"a point at map coordinates", Box(512345, 6123456, -1500, 512345, 6123456, -1500)},
      {"empty", Box()},
      {"a line along the view", Box(0, 0, -10, 0, 0, 10)},
  };
  struct View {
    const char* what;
    IntRect viewport;
    bool refit;  // keep an oblique view instead of the reset view
    bool sphere;
  };
  const View views[] = {
      {"wide, reset", {0, 0, 800, 400}, false, false},
      {"tall, reset", {0, 0, 300, 900}, false, false},
      {"wide, oblique", {0, 0, 800, 400}, true, false},
      {"tall, oblique", {0, 0, 300, 900}, true, false},
      {"tall, sphere", {0, 0, 300, 900}, false, true},
  };
  for (bool perspective : {false, true}) {
    for (const View& v : views) {
      for (const BoxCase& b : boxes) {
        SCOPED_TRACE(std::string(perspective ? "perspective, " : "orthographic, ") + v.what + ", " +
                     b.what);
        std::shared_ptr<Camera> cam;
        if (perspective) {
          cam = std::make_shared<PerspectiveCamera>();
        } else {
          cam = std::make_shared<OrthoCamera>();
        }
        ASSERT_TRUE(cam->setViewport(v.viewport));
        Notices heard;
        cam->addListener(&heard);
        if (v.refit) {
          cam->setEye({0, 0, 0});
          // From the eye at the origin this is an oblique view direction; the up vector is
          // perpendicular to it (-2 + 2 + 0 = 0). Each setter may announce a change, so the count
          // is cleared before refit().
          cam->setCenter({-1, 2, -1.5});
          cam->setUp({2, 1, 0});
          heard.count = 0;
          cam->refit(b.box, {0, 0}, v.sphere);
        } else {
          cam->resetView(b.box, {0, 0}, v.sphere);
        }
        EXPECT_EQ(heard.count, 1);
        cam->removeListener(&heard);
        // Fitting places the eye and the view, while the clip planes are set separately. padBox()
        // comes first so that a flat, single-point or empty box still has some depth to put
        // between the planes.
        cam->fitClipRange(cam->padBox(b.box, 5), 0.005);
        cam->validate();
        EXPECT_FALSE(cam->lastUpdateKept());
        EXPECT_NE(cam->eye(), cam->center());
        EXPECT_TRUE(allFinite(cam->modelToNdcMatrix()));
        // Without a valid box there are no corners to look for; the checks above still apply to
        // it.
        if (!b.box.isValid()) continue;
        for (int k = 0; k < 8; ++k) {
          // Bits 0, 1 and 2 of k choose the maximum in x, y and z: k = 5 is (maxX, minY, maxZ).
          const Vec3 corner{k & 1 ? b.box.maxX : b.box.minX, k & 2 ? b.box.maxY : b.box.minY,
                            k & 4 ? b.box.maxZ : b.box.minZ};
          const Vec3 ndc = cam->transformPoint(corner, ModelSpace, NdcSpace);
          for (int i = 0; i < 3; ++i) {
            // The z axis is checked as well, so a corner cut off by the near or far plane fails
            // too. The small allowance is for corners that lie exactly on the edge of the view.
            EXPECT_LE(std::fabs(ndc[i]), 1 + 1e-9) << "corner " << k << " axis " << i;
          }
        }
      }
    }
  }
}

TEST(CameraView, RefitWithoutADirectionResets) {
  auto cam = std::make_shared<OrthoCamera>();  // eye, center and up all zero
  ASSERT_TRUE(cam->setViewport({0, 0, 100, 100}));
  // With eye and centre equal there is no direction to keep, so the result is the reset view:
  // centred on the box, y up, looking from the +z side.
  cam->refit(Box(0, 0, 0, 2, 2, 2), {0, 0}, false);
  EXPECT_EQ(cam->center(), (Vec3{1, 1, 1}));
  EXPECT_EQ(cam->up(), (Vec3{0, 1, 0}));
  EXPECT_GT(cam->eye()[2], 1);
}

TEST(CameraView, DepthAndScale) {
  auto cam = frontCamera<PerspectiveCamera>();
  cam->setClipPlanes(2, 40);
  cam->validate();
  // The eye is at z = 10, so the box from z = -5 to 3 spans the distances 10 - 3 = 7 to 10 + 5 =
  // 15.
  const Vec2 range = cam->depthRange(Box(-1, -1, -5, 1, 1, 3));
  EXPECT_NEAR(range[0], 7, 1e-12);
  EXPECT_NEAR(range[1], 15, 1e-12);
  // A size asked for in window space comes back as its magnitude; the depth of 0.3 plays no part.
  EXPECT_EQ(cam->scaleAtDepth(-12.5, 0.3, WindowSpace), 12.5);
  // At the near plane one pixel spans (right - left) / width of world units.
  const double pixel = cam->scaleAtDepth(1, 0, WorldSpace);
  const auto& f = cam->frustumParameters();
  EXPECT_NEAR(pixel, (f[1] - f[0]) / 800, 1e-12);
  // No model transform is set and the view does not scale, so a length is the same in model, world
  // and eye space.
  EXPECT_NEAR(cam->scaleAtDepth(1, 0, ModelSpace), pixel, 1e-12);
  EXPECT_NEAR(cam->scaleAtDepth(1, 0, EyeSpace), pixel, 1e-12);
}

TEST(CameraView, WindowRectVolume) {
  auto cam = frontCamera<PerspectiveCamera>();
  cam->validate();
  // The sizes are half extents: 20 and 10 around (400, 300) describe the same rectangle as the
  // corners (380, 290) and (420, 310) below. The open volume leaves out the near and far planes,
  // hence 4 instead of 6.
  const Camera::Region closed = cam->windowRectVolume({400, 300}, 20, 10, false);
  const Camera::Region open = cam->windowRectVolume({400, 300}, 20, 10, true);
  EXPECT_EQ(closed.planes.size(), 6u);
  EXPECT_EQ(open.planes.size(), 4u);
  // The point under the rectangle's centre is inside, one beside it is not;
  // one behind the far plane is inside the open volume only.
  EXPECT_TRUE(closed.containsPoint({0, 0, 0}, 1e-9));
  EXPECT_FALSE(closed.containsPoint({3, 0, 0}, 1e-9));
  // 210 units before the eye and so beyond the far plane at 100, yet on the view axis and
  // therefore inside the four side planes.
  EXPECT_FALSE(closed.containsPoint({0, 0, -200}, 1e-9));
  EXPECT_TRUE(open.containsPoint({0, 0, -200}, 1e-9));
  const Camera::Region fromCorners =
      cam->windowRectVolumeFromCorners({380, 290}, {420, 310}, false);
  ASSERT_EQ(fromCorners.planes.size(), closed.planes.size());
  for (std::size_t i = 0; i < closed.planes.size(); ++i) {
    EXPECT_NEAR(fromCorners.planes[i].d, closed.planes[i].d, 1e-12);
  }
  EXPECT_EQ(cam->windowSquareVolume({400, 300}, 5, true).planes.size(), 4u);
}

TEST(CameraState, OneNoticePerCopy) {
  auto leader = frontCamera<OrthoCamera>();
  auto follower = std::make_shared<OrthoCamera>();
  Notices heard;
  follower->addListener(&heard);
  ASSERT_TRUE(follower->setLinkedCamera(leader));
  EXPECT_EQ(heard.count, 1) << "the first copy";
  // In row order: scales of 1, 2 and 4 with a translation of (4, 5, 6). The scales differ on
  // purpose, as a uniform one would leave normal directions alone and make the comparison of
  // normal matrices weaker.
  const Matrix m = {1, 0, 0, 4, 0, 2, 0, 5, 0, 0, 4, 6, 0, 0, 0, 1};
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in order on the same pair of cameras and their effects add up, so the checks
  // after the loop see the state left by all of them.
  const Step steps[] = {
      {"eye",
       [&] {
         leader->setEye({1, 2, 3});
       }},
      {"viewport with a new aspect",
       [&] {
         leader->setViewport({0, 0, 100, 300});
       }},
      {"model transform", [&] { leader->setModelTransform(&m, nullptr); }},
      {"view height", [&] { leader->setViewHeight(7, false); }},
      {"zoom about a point",
       [&] {
         leader->zoomAbout(2, {0.5, 0.5});
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    int leaderNotices = 0;
    Notices leaderHeard;
    leader->addListener(&leaderHeard);
    // Both counters start at zero for each step: the leader's in a fresh object, the follower's by
    // this reset.
    heard.count = 0;
    s.change();
    leaderNotices = leaderHeard.count;
    leader->removeListener(&leaderHeard);
    // One copy per notice of the leader that changed the state: never more
    // notices than the leader's.
    EXPECT_GE(heard.count, 1);
    EXPECT_LE(heard.count, leaderNotices);
  }
  EXPECT_EQ(follower->viewHeight(), 7);
  EXPECT_FALSE(follower->isHeight());
  EXPECT_EQ(*follower->modelNormalMatrix(), *leader->modelNormalMatrix());
  // A copy of an equal state announces nothing.
  heard.count = 0;
  // Copying succeeds although there is nothing to change; the return value tells whether the kinds
  // match, not whether anything moved.
  EXPECT_TRUE(follower->copyFrom(*leader));
  EXPECT_EQ(heard.count, 0);
  follower->removeListener(&heard);
}

}  // namespace camera_kinds_test
