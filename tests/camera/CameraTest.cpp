/*
 * Holds the camera library to GLM, an independent implementation, by building the same random
 * cameras on both sides and comparing matrices, points and volumes within small relative errors. A
 * shared builder draws a camera together with its GLM projection, model matrix and view inputs,
 * and the converters bridge the two storage orders. The later tests cover state: which changes
 * send notices, which input is refused without a trace, and how linked cameras copy one another.
 * Cached results are read after validate() or through a call that validates, since a noticed
 * change drops them. The matrix inversion behind the refusals and the quad face test are checked
 * on their own as well.
 */
#include "camera/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera/CameraTestKinds.h"
#include "themath/ClipRegion.h"

#define GLM_FORCE_XYZW_ONLY
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/matrix.hpp>

using namespace camera;

namespace {

using Matrix = Camera::Matrix;
using Vec3 = Camera::Vec3;

// Keeps the codes in order of arrival, so a test can check how many notices came and what they
// carried. The camera is given a plain pointer to it, so each test takes it off again before the
// two go out of scope.
struct Counter : IModifiedListener {
  std::vector<uint32_t> codes;
  void modified(Modifiable*, uint32_t code) override { codes.push_back(code); }
};

// GLM keeps its matrices column by column.
Matrix fromGlm(const glm::dmat4& g) {
  Matrix m;
  for (int r = 0; r < 4; ++r) {
    // The first index of a GLM matrix is the column, while ours runs along the rows. An x
    // translation sits in g[3][0] and lands in m[3]; with the indices swapped every matrix would
    // come out transposed.
    for (int c = 0; c < 4; ++c) m[4 * r + c] = g[c][r];
  }
  return m;
}

glm::dmat4 toGlm(const Matrix& m) {
  glm::dmat4 g;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) g[c][r] = m[4 * r + c];
  }
  return g;
}

// The largest entry difference relative to the reference's largest entry.
double relativeError(const Matrix& ours, const Matrix& reference) {
  // Dividing by one scale for the whole matrix keeps entries that should be zero from blowing up
  // the error: next to a largest entry of 100, a stray 1e-12 counts as 1e-14. The reference needs
  // at least one nonzero entry, as it supplies the divisor.
  double scale = 0, error = 0;
  for (int i = 0; i < 16; ++i) {
    scale = std::max(scale, std::fabs(reference[i]));
    error = std::max(error, std::fabs(ours[i] - reference[i]));
  }
  return error / scale;
}

// The floor of 1 on the scale makes the error absolute near the origin, where a relative one would
// magnify rounding. With the reference at (200, 50, 0.5), an offset of 2e-10 gives 1e-12; with it
// at (0, 0, 0.001), an offset of 1e-13 stays 1e-13.
double relativeError(const Vec3& ours, const glm::dvec3& reference) {
  const double scale =
      std::max({std::fabs(reference.x), std::fabs(reference.y), std::fabs(reference.z), 1.0});
  return std::max({std::fabs(ours[0] - reference.x), std::fabs(ours[1] - reference.y),
                   std::fabs(ours[2] - reference.z)}) /
         scale;
}

bool allFinite(const Matrix& m) {
  return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

// A random camera: eye and center in a 200-unit cube, an up vector at right
// angles to the view (or, with squareUp false, at any angle to it of more
// than about 6 degrees), a viewport, clip planes, perspective or
// orthographic, and a model transform (rotation, non-uniform scale,
// translation) on most of them.
struct RandomCamera {
  std::shared_ptr<Camera> camera;
  glm::dmat4 projection;  // GLM's
  glm::dmat4 model{1.0};
  glm::dvec3 eye, center, up;
  glm::dvec4 viewport;
};

// All draws come from the caller's generator, so a draw added or removed here changes every later
// camera of a test, and with them the inputs its tolerances were met on. The setters receive the
// same numbers that build the GLM side; the two must be changed together.
RandomCamera makeRandomCamera(std::mt19937_64& rng, bool squareUp = true) {
  std::uniform_real_distribution<double> coord(-100, 100), unit(-1, 1), positive(0.2, 3);
  RandomCamera rc;
  rc.eye = {coord(rng), coord(rng), coord(rng)};
  // Drawn again while the two points are less than 1 apart, because the view direction is their
  // normalized difference and loses precision as they close in.
  do {
    rc.center = {coord(rng), coord(rng), coord(rng)};
  } while (glm::length(rc.center - rc.eye) < 1);
  const glm::dvec3 d = glm::normalize(rc.center - rc.eye);
  glm::dvec3 any;
  // The length of the cross product is that of the drawn vector times the sine of its angle to the
  // view. The limit thus drops vectors almost along the view and almost zero ones, neither of
  // which fixes an up direction.
  do {
    any = {unit(rng), unit(rng), unit(rng)};
  } while (glm::length(glm::cross(any, d)) < 0.1);
  // Subtracting the part along d leaves a vector at right angles to the view. The random length of
  // 0.2 to 3 then checks that the camera, like lookAt, takes only a direction from the up vector.
  rc.up = glm::normalize(squareUp ? any - glm::dot(any, d) * d : any) * positive(rng);
  const int x = int(rng() % 200), y = int(rng() % 200);
  // The added 1 keeps both sides positive: the aspect divides by the height, and setViewport
  // refuses an empty rectangle.
  const int w = 1 + int(rng() % 1920), h = 1 + int(rng() % 1080);
  rc.viewport = {x, y, w, h};
  const double nearD = std::uniform_real_distribution<double>(0.05, 5)(rng);
  const double farD = nearD * std::uniform_real_distribution<double>(10, 1000)(rng);
  const double aspect = double(w) / double(h);
  if (rng() % 2) {
    // The concrete type is held here because the base class does not offer fovyRadians. That is a
    // plain field whose change sends no notice, so it is set before anything is validated.
    auto camera = std::make_shared<PerspectiveTestCamera>();
    camera->fovyRadians = std::uniform_real_distribution<double>(0.2, 2.5)(rng);
    rc.projection = glm::perspective(camera->fovyRadians, aspect, nearD, farD);
    rc.camera = camera;
  } else {
    auto camera = std::make_shared<OrthoTestCamera>();
    camera->halfHeight = std::uniform_real_distribution<double>(0.5, 50)(rng);
    const double t = camera->halfHeight, r = t * aspect;
    rc.projection = glm::ortho(-r, r, -t, t, nearD, farD);
    rc.camera = camera;
  }
  Camera& c = *rc.camera;
  c.setEye({rc.eye.x, rc.eye.y, rc.eye.z});
  c.setCenter({rc.center.x, rc.center.y, rc.center.z});
  c.setUp({rc.up.x, rc.up.y, rc.up.z});
  EXPECT_TRUE(c.setViewport({x, y, w, h}));
  c.setClipPlanes(nearD, farD);
  // Three cameras in four get a model transform; the others keep none, and rc.model stays the
  // identity to match. GLM multiplies each new factor on the right, so a point is scaled first,
  // then rotated, then moved. The fixed 1.5 keeps the rotation axis away from zero, and scale
  // factors of at least 0.2 keep the matrix invertible.
  if (rng() % 4 != 0) {
    glm::dmat4 m(1.0);
    m = glm::translate(m, glm::dvec3(coord(rng), coord(rng), coord(rng)));
    m = glm::rotate(m, unit(rng) * 3, glm::normalize(glm::dvec3(unit(rng), unit(rng), 1.5)));
    m = glm::scale(m, glm::dvec3(positive(rng), positive(rng), positive(rng)));
    rc.model = m;
    const Matrix ours = fromGlm(m);
    EXPECT_TRUE(c.setModelTransform(&ours, nullptr));
  }
  return rc;
}

TEST(CameraMatrices, AgreeWithGlmOverRandomCameras) {
  std::mt19937_64 rng(20261215);
  constexpr double kRelative = 1e-12;
  double worst = 0;
  for (int n = 0; n < 200; ++n) {
    SCOPED_TRACE("camera " + std::to_string(n));
    RandomCamera rc = makeRandomCamera(rng);
    const Camera& c = *rc.camera;
    const glm::dmat4 view = glm::lookAt(rc.eye, rc.center, rc.up);
    const glm::dmat4 modelView = view * rc.model;
    const glm::dmat4 modelToNdc = rc.projection * modelView;

    struct Pair {
      CameraSpace from, to;
      glm::dmat4 reference;
    };
    // The references for the backward directions invert the whole GLM product, so they do not
    // depend on the camera's own inverses. GLM applies the rightmost factor first, which is why
    // the model matrix stands last in each product.
    const std::vector<Pair> pairs = {
        {WorldSpace, EyeSpace, view},
        {EyeSpace, WorldSpace, glm::inverse(view)},
        {EyeSpace, NdcSpace, rc.projection},
        {NdcSpace, EyeSpace, glm::inverse(rc.projection)},
        {ModelSpace, EyeSpace, modelView},
        {EyeSpace, ModelSpace, glm::inverse(modelView)},
        {ModelSpace, NdcSpace, modelToNdc},
        {NdcSpace, ModelSpace, glm::inverse(modelToNdc)},
        {ModelSpace, WorldSpace, rc.model},
        {WorldSpace, ModelSpace, glm::inverse(rc.model)},
        {WorldSpace, NdcSpace, rc.projection * view},
    };
    c.validate();
    for (const Pair& p : pairs) {
      const Matrix reference = fromGlm(p.reference);
      Matrix composed;
      // Both routes to a matrix, the one composed on request and the one read after validate(),
      // are held to the same reference, so an error in just one of them shows up as such.
      c.composeMatrix(p.from, p.to, composed);
      const double cached = relativeError(c.getMatrix(p.from, p.to), reference);
      const double fresh = relativeError(composed, reference);
      EXPECT_LE(cached, kRelative) << p.from << "->" << p.to;
      EXPECT_LE(fresh, kRelative) << p.from << "->" << p.to;
      worst = std::max({worst, cached, fresh});
    }
    EXPECT_LE(relativeError(c.modelToNdcMatrixValidated(), fromGlm(modelToNdc)), kRelative);

    // Points through the window: GLM's project and unProject take the same
    // viewport and a depth of 0 at the near plane to 1 at the far plane.
    std::uniform_real_distribution<double> ndc(-0.9, 0.9);
    for (int k = 0; k < 4; ++k) {
      // Starting from a point within 0.9 of the NDC centre and going backward yields a model point
      // that is sure to lie in the view volume. Its w is then well away from zero when it is
      // projected again.
      const glm::dvec4 inside =
          glm::inverse(modelToNdc) * glm::dvec4(ndc(rng), ndc(rng), ndc(rng), 1);
      const glm::dvec3 point = glm::dvec3(inside) / inside.w;
      const glm::dvec3 window = glm::project(point, modelView, rc.projection, rc.viewport);
      const Vec3 ours = c.transformPoint({point.x, point.y, point.z}, ModelSpace, WindowSpace);
      EXPECT_LE(relativeError(ours, window), kRelative);
      const Vec3 back = c.transformPoint({window.x, window.y, window.z}, WindowSpace, ModelSpace);
      const glm::dvec3 glmBack = glm::unProject(window, modelView, rc.projection, rc.viewport);
      EXPECT_LE(relativeError(back, glmBack), 1e-9);  // both sides invert an ill-posed map
      EXPECT_LE(relativeError(back, point), 1e-9);
      // Stepping through every space gives what the cached shortcuts give.
      const Camera::Vec4 h{point.x, point.y, point.z, 1};
      Camera::Vec4 stepped = h;
      // The space numbers fall from ModelSpace to WindowSpace, and each pass takes the vector from
      // space s to s - 1. The input is passed as a copy because the output is written to the same
      // variable. The division by w waits until the last step, as the steps work on homogeneous
      // vectors.
      for (int s = ModelSpace; s > WindowSpace; --s) {
        c.stepTransform(stepped, CameraSpace(s), false, Camera::Vec4(stepped));
      }
      const Vec3 steppedPoint{stepped[0] / stepped[3], stepped[1] / stepped[3],
                              stepped[2] / stepped[3]};
      EXPECT_LE(relativeError(steppedPoint, window), kRelative);
    }
  }
  std::printf("largest relative matrix error: %.3g\n", worst);
}

// An up vector that is not square to the view: the view basis is made
// orthonormal, so the view matrix is GLM's lookAt, a window point carried to
// the model and back lands where it started, and the volume behind a window
// rectangle holds exactly the points that project into the rectangle.
TEST(CameraMatrices, AnUpNotSquareToTheViewIsMadeSquare) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(0, 1), ndc(-1.3, 1.3);
  for (int n = 0; n < 200; ++n) {
    SCOPED_TRACE("camera " + std::to_string(n));
    RandomCamera rc = makeRandomCamera(rng, false);
    // The first camera is fixed so that one known slanted case is always run: the view direction
    // (-2, -1, -9) / 9.27 has a dot product of about -0.11 with the up vector. The model transform
    // the builder may have set is cleared on both sides; viewport and projection stay as drawn.
    if (n == 0) {
      // eye (2, 1, 9) looking at the origin with up (0, 1, 0), no model
      // transform.
      rc.eye = {2, 1, 9};
      rc.center = {0, 0, 0};
      rc.up = {0, 1, 0};
      rc.model = glm::dmat4(1.0);
      rc.camera->setEye({2, 1, 9});
      rc.camera->setCenter({0, 0, 0});
      rc.camera->setUp({0, 1, 0});
      ASSERT_TRUE(rc.camera->setModelTransform(nullptr, nullptr));
    }
    const Camera& c = *rc.camera;
    c.validate();
    const glm::dmat4 view = glm::lookAt(rc.eye, rc.center, rc.up);
    EXPECT_LE(relativeError(c.getMatrix(WorldSpace, EyeSpace), fromGlm(view)), 1e-12);
    EXPECT_LE(relativeError(c.getMatrix(EyeSpace, WorldSpace), fromGlm(glm::inverse(view))), 1e-12);
    const std::array<double, 9> axes = c.viewAxes();
    // Transposed because GLM's first index picks a column: rows[0] to rows[2] are then the rows of
    // the view matrix, which hold the three axes. Entry 5 of the axes, for instance, is compared
    // with rows[1][2], the z part of the second axis.
    const glm::dmat4 rows = glm::transpose(view);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(axes[i], rows[i / 3][i % 3], 1e-12) << i;

    const auto& v = c.viewport();
    const double vx = v.x, vy = v.y, vw = v.width, vh = v.height;
    for (int k = 0; k < 20; ++k) {
      const Vec3 window{vx + unit(rng) * vw, vy + unit(rng) * vh, 0.02 + 0.96 * unit(rng)};
      const Vec3 model = c.transformPoint(window, WindowSpace, ModelSpace);
      const Vec3 back = c.transformPoint(model, ModelSpace, WindowSpace);
      // The tolerance in pixels grows with the viewport, since window coordinates do: about 0.001
      // pixel at a width of 1000. Depth always runs from 0 to 1 and needs no such factor.
      EXPECT_NEAR(back[0], window[0], 1e-6 * (1 + vw));
      EXPECT_NEAR(back[1], window[1], 1e-6 * (1 + vh));
      EXPECT_NEAR(back[2], window[2], 1e-6);
    }

    const Camera::Vec2 centre{vx + unit(rng) * vw, vy + unit(rng) * vh};
    // These are half sizes, 5 to 35 percent of the viewport, so a 1000 pixel wide one gives 50 to
    // 350. With the centre anywhere in the viewport, the rectangle may hang over its edge, and the
    // volume has to follow it there.
    const double hw = (0.05 + 0.3 * unit(rng)) * vw, hh = (0.05 + 0.3 * unit(rng)) * vh;
    const Camera::Region region = c.windowRectVolume(centre, hw, hh, false);
    const Matrix ndcToModel = c.getMatrix(NdcSpace, ModelSpace);
    for (int k = 0; k < 200; ++k) {
      // Coordinates up to 1.3 put points on both sides of every face. In a perspective view the
      // depth of a point ahead stays below (far + near) / (far - near), which is 1.22 for far = 10
      // near, so a depth of 1.3 comes out behind the eye. Its window depth is still 1.15, so the
      // margin is negative and the region must leave it out.
      const Camera::Vec4 h =
          themath::apply4x4(ndcToModel, Camera::Vec4{ndc(rng), ndc(rng), ndc(rng), 1});
      const Vec3 model{h[0] / h[3], h[1] / h[3], h[2] / h[3]};
      const Vec3 window = c.transformPoint(model, ModelSpace, WindowSpace);
      // How far inside the rectangle and the depth range the point projects,
      // in pixels and depth units; near zero a rounding decides, so skip it.
      const double margin =
          std::min({hw - std::fabs(window[0] - centre[0]), hh - std::fabs(window[1] - centre[1]),
                    window[2], 1 - window[2]});
      if (std::fabs(margin) < 1e-6) continue;
      EXPECT_EQ(region.containsPoint({model[0], model[1], model[2]}, 0.0), margin > 0)
          << "window " << window[0] << ", " << window[1] << ", " << window[2];
    }
  }
}

TEST(CameraMatrices, CustomProjectionFollowsTheKindsProjection) {
  std::mt19937_64 rng(7);
  RandomCamera rc = makeRandomCamera(rng);
  // The custom matrix multiplies the kind's projection from the left and so acts on its result.
  // For w = 1, the point (0.1, 0.1) is doubled to (0.2, 0.2) and moved to (0.45, -0.3). In the
  // other order the shift would apply in eye space.
  const glm::dmat4 custom = glm::translate(glm::dmat4(1.0), glm::dvec3(0.25, -0.5, 0)) *
                            glm::scale(glm::dmat4(1.0), glm::dvec3(2, 2, 1));
  const Matrix ours = fromGlm(custom);
  ASSERT_TRUE(rc.camera->setCustomProjection(&ours, nullptr));
  ASSERT_NE(rc.camera->inverseCustomProjection(), nullptr);
  rc.camera->validate();
  EXPECT_LE(
      relativeError(rc.camera->getMatrix(EyeSpace, NdcSpace), fromGlm(custom * rc.projection)),
      1e-12);
  EXPECT_LE(relativeError(rc.camera->getMatrix(NdcSpace, EyeSpace),
                          fromGlm(glm::inverse(custom * rc.projection))),
            1e-12);
}

TEST(CameraMatrices, WindowToNdc) {
  PerspectiveTestCamera c;
  ASSERT_TRUE(c.setViewport({10, 20, 200, 100}));
  c.validate();
  struct Case {
    Vec3 window, ndc;
  };
  const std::vector<Case> cases = {
      {{10, 20, 0}, {-1, -1, -1}},
      {{210, 120, 1}, {1, 1, 1}},
      {{110, 70, 0.5}, {0, 0, 0}},
      {{60, 95, 0.25}, {-0.5, 0.5, -0.5}},
  };
  Matrix step;
  c.stepMatrix(WindowSpace, true, step);
  // For x the viewport gives 2 (x - 10) / 200 - 1 = 0.01 x - 1.1, for y 2 (y - 20) / 100 - 1 =
  // 0.02 y - 1.4, and for depth 2 z - 1. The window point (60, 95, 0.25) thus becomes (-0.5, 0.5,
  // -0.5).
  EXPECT_EQ(step, (Matrix{0.01, 0, 0, -1.1, 0, 0.02, 0, -1.4, 0, 0, 2, -1, 0, 0, 0, 1}));
  for (const Case& k : cases) {
    EXPECT_EQ(c.transformPoint(k.window, WindowSpace, NdcSpace), k.ndc);
    EXPECT_EQ(c.transformPoint(k.ndc, NdcSpace, WindowSpace), k.window);
    // The step on a homogeneous vector agrees with its matrix for any w.
    Camera::Vec4 out;
    // Doubling all four numbers names the same point, which shows whether the offsets are
    // multiplied by w: for x = 60 the step has to give 0.01 * 120 - 1.1 * 2 = -1, twice the
    // expected -0.5.
    c.stepTransform(out, WindowSpace, true, {2 * k.window[0], 2 * k.window[1], 2 * k.window[2], 2});
    EXPECT_EQ(out, (Camera::Vec4{2 * k.ndc[0], 2 * k.ndc[1], 2 * k.ndc[2], 2}));
  }
  EXPECT_EQ(c.getMatrix(WindowSpace, WindowSpace), themath::identity4x4<double>());
  const Camera::Vec4 v{1, 2, 3, 4};
  EXPECT_EQ(c.transformHomogeneous(v, EyeSpace, EyeSpace), v);
}

TEST(CameraState, NoticeCounts) {
  PerspectiveTestCamera c;
  ASSERT_TRUE(c.setViewport({0, 0, 200, 100}));
  c.setClipPlanes(1, 10);
  Counter counter;
  c.addListener(&counter);
  struct Step {
    std::string name;
    std::function<void()> action;
    size_t notices;
  };
  // Each step starts from the state the one before it left, so their order matters. The aspect is
  // 2 at first, stays 2 at 400 by 200 and becomes 1 at 400 by 400, where a second notice is
  // expected.
  const std::vector<Step> steps = {
      {"same viewport",
       [&] {
         EXPECT_TRUE(c.setViewport({0, 0, 200, 100}));
       },
       0},
      {"moved, same aspect",
       [&] {
         EXPECT_TRUE(c.setViewport({5, 5, 400, 200}));
       },
       1},
      {"new aspect",
       [&] {
         EXPECT_TRUE(c.setViewport({5, 5, 400, 400}));
       },
       2},
      {"same clip planes", [&] { c.setClipPlanes(1, 10); }, 0},
      {"new far plane", [&] { c.setClipPlanes(1, 20); }, 1},
      {"zoom and pan, even unchanged",
       [&] {
         c.setZoomPan(1, {0, 0});
       },
       1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Cleared before validate(), so a notice sent by validating would be counted against the step
    // as well.
    counter.codes.clear();
    c.validate();
    ASSERT_NE(c.frustum(), nullptr);
    s.action();
    // The round brackets build a vector of that many zeros, so the comparison covers both the
    // number of notices and their code, 0.
    EXPECT_EQ(counter.codes, std::vector<uint32_t>(s.notices, 0));
    // Every notice leaves the camera without its frustum until validated.
    EXPECT_EQ(c.frustum() == nullptr, s.notices > 0);
  }
  EXPECT_EQ(c.aspect(), 1.0);
  c.removeListener(&counter);
}

TEST(CameraState, EmptyViewportIsRefused) {
  std::mt19937_64 rng(3);
  RandomCamera rc = makeRandomCamera(rng);
  Camera& c = *rc.camera;
  const IntRect before = c.viewport();
  const double aspect = c.aspect();
  Counter counter;
  c.addListener(&counter);
  // Zero height, zero width, both, and a negative width. A refusal has to come before anything is
  // stored: no notice, the old viewport and aspect, and matrices that are still finite in every
  // direction.
  for (IntRect empty :
       {IntRect{0, 0, 640, 0}, IntRect{0, 0, 0, 480}, IntRect{0, 0, 0, 0}, IntRect{3, 3, -5, 10}}) {
    EXPECT_FALSE(c.setViewport(empty));
  }
  EXPECT_TRUE(counter.codes.empty());
  EXPECT_EQ(c.viewport(), before);
  EXPECT_EQ(c.aspect(), aspect);
  c.validate();
  for (int s = WindowSpace; s <= ModelSpace; ++s) {
    for (int t = WindowSpace; t <= ModelSpace; ++t) {
      EXPECT_TRUE(allFinite(c.getMatrix(CameraSpace(s), CameraSpace(t)))) << s << "->" << t;
    }
  }
  c.removeListener(&counter);
}

TEST(Invert4x4, RefusesSingularMatrices) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The rows 1 to 16 have no zero to give them away: the third row is twice the second less the
  // first. Rounding can leave a tiny remainder there instead of zero, so a test for exactly zero
  // might let the matrix through.
  const std::vector<std::pair<std::string, Matrix>> singular = {
      {"zero", Matrix{}},
      {"flattened z", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"rank two rows 1..16", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"equal columns", {1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 1, 0, 0, 0, 0, 1}},
      {"NaN entry", {1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"infinite entry", {inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const auto& [name, m] : singular) {
    SCOPED_TRACE(name);
    Matrix copy = m;
    EXPECT_FALSE(themath::invert4x4(copy));
    EXPECT_FALSE(themath::inverseTranspose4x4(copy));
    EXPECT_EQ(std::memcmp(copy.data(), m.data(), sizeof m), 0);  // untouched, NaN included
  }
  // Regular ones, tiny and large scales included, invert to a true inverse.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> entry(-1, 1);
  // The determinant of a 4x4 matrix grows with the fourth power of the scale, so these matrices
  // differ by a factor of 1e48 in it. A fixed limit on the determinant would refuse the small
  // ones, though they are as regular as the rest.
  for (double scale : {1e-6, 1.0, 1e6}) {
    for (int n = 0; n < 20; ++n) {
      Matrix m;
      for (double& v : m) v = entry(rng) * scale;
      Matrix inverse = m;
      ASSERT_TRUE(themath::invert4x4(inverse));
      EXPECT_LE(relativeError(fromGlm(glm::inverse(toGlm(m))), inverse), 1e-9);
    }
  }
  // Moves to map coordinates: the translation column makes the rows long
  // without touching the determinant.
  const std::vector<std::pair<std::string, Matrix>> moves = {
      {"translation", {1, 0, 0, 512000, 0, 1, 0, 6121000, 0, 0, 1, -1500, 0, 0, 0, 1}},
      {"rotation and translation",
       {0, -1, 0, 512345.5, 1, 0, 0, 6123456.25, 0, 0, 1, -2000, 0, 0, 0, 1}},
      {"scaled by a thousandth",
       {1e-3, 0, 0, 512000, 0, 1e-3, 0, 6121000, 0, 0, 1e-3, 0, 0, 0, 0, 1}},
  };
  for (const auto& [name, m] : moves) {
    SCOPED_TRACE(name);
    Matrix inverse = m;
    ASSERT_TRUE(themath::invert4x4(inverse));
    // In the last column large numbers have to cancel. For the matrix scaled by a thousandth, the
    // inverse holds -5.12e8, and 1e-3 * -5.12e8 + 512000 must come to 0 within 1e-9.
    const Matrix product = themath::multiply4x4(m, inverse);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(product[i], themath::identity4x4<double>()[i], 1e-9) << i;
    }
  }
}

TEST(CameraState, SingularTransformsAreRefused) {
  PerspectiveTestCamera c;
  ASSERT_TRUE(c.setViewport({0, 0, 100, 100}));
  c.setEye({0, 0, 5});
  c.setUp({0, 1, 0});
  const Matrix good = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
  ASSERT_TRUE(c.setModelTransform(&good, nullptr));
  const Matrix flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  Counter counter;
  c.addListener(&counter);
  EXPECT_FALSE(c.setModelTransform(&flat, nullptr));
  EXPECT_FALSE(c.setModelTransform(nullptr, &flat));
  // A valid transform does not excuse a singular inverse passed with it: the call is refused as a
  // whole, and none of the two is stored.
  EXPECT_FALSE(c.setModelTransform(&good, &flat));
  EXPECT_FALSE(c.setCustomProjection(&flat, nullptr));
  EXPECT_TRUE(counter.codes.empty());
  EXPECT_EQ(*c.modelTransform(), good);  // the accepted transform stays
  EXPECT_EQ(c.customProjection(), nullptr);
  // A singular projection with its own pseudo-inverse is the caller's choice.
  EXPECT_TRUE(c.setCustomProjection(&flat, &good));
  c.validate();
  EXPECT_TRUE(allFinite(c.modelToNdcMatrix()));
  c.removeListener(&counter);
}

TEST(CameraState, ModelTransformForms) {
  PerspectiveTestCamera c;
  const Matrix m = {1, 0, 0, 4, 0, 2, 0, 5, 0, 0, 4, 6, 0, 0, 0, 1};
  // Undoes m exactly: y' = 2 y + 5 turns into y = 0.5 y' - 2.5. The scales are powers of two, so
  // no rounding enters and the tests below may compare for equality.
  const Matrix mInverse = {1, 0, 0, -4, 0, 0.5, 0, -2.5, 0, 0, 0.25, -1.5, 0, 0, 0, 1};
  ASSERT_TRUE(c.setModelTransform(&m, nullptr));
  EXPECT_EQ(*c.inverseModelTransform(), mInverse);
  EXPECT_EQ(*c.modelNormalMatrix(), themath::transpose4x4(mInverse));
  EXPECT_EQ(*c.inverseModelNormalMatrix(), themath::transpose4x4(m));

  // With only an inverse given, no forward matrix is derived: model to world is the identity,
  // while world to model uses the given matrix. The two directions are then not inverses of each
  // other, so code that reads one cannot infer the other.
  ASSERT_TRUE(c.setModelTransform(nullptr, &mInverse));
  EXPECT_EQ(c.modelTransform(), nullptr);
  c.validate();
  EXPECT_EQ(c.getMatrix(ModelSpace, WorldSpace), themath::identity4x4<double>());
  EXPECT_EQ(c.getMatrix(WorldSpace, ModelSpace), mInverse);
  EXPECT_EQ(c.transformPoint({4, 5, 6}, WorldSpace, ModelSpace), (Vec3{0, 0, 0}));

  ASSERT_TRUE(c.setModelTransform(nullptr, nullptr));
  EXPECT_EQ(c.modelTransform(), nullptr);
  EXPECT_EQ(c.modelNormalMatrix(), nullptr);
  EXPECT_EQ(c.inverseModelTransform(), nullptr);
  EXPECT_EQ(c.inverseModelNormalMatrix(), nullptr);
  c.validate();
  EXPECT_EQ(c.getMatrix(WorldSpace, ModelSpace), themath::identity4x4<double>());
  EXPECT_EQ(c.transformPoint({1, 2, 3}, WorldSpace, ModelSpace), (Vec3{1, 2, 3}));
}

TEST(CameraState, FrustumFacesPointOutward) {
  std::mt19937_64 rng(5);
  for (int n = 0; n < 20; ++n) {
    RandomCamera rc = makeRandomCamera(rng);
    const themath::Box3<double>* box = rc.camera->frustumValidated();
    ASSERT_NE(box, nullptr);
    const glm::dmat4 toNdc = rc.projection * glm::lookAt(rc.eye, rc.center, rc.up) * rc.model;
    // c0 is the NDC corner (-1, 1, -1), on the near face.
    const glm::dvec4 c0 = glm::inverse(toNdc) * glm::dvec4(-1, 1, -1, 1);
    EXPECT_LE(relativeError(Vec3{box->corners()[0].x, box->corners()[0].y, box->corners()[0].z},
                            glm::dvec3(c0) / c0.w),
              1e-9);
    // The centre of the NDC cube lies inside the frustum whatever the camera, so a plane whose
    // normal points outward has a negative value there. One flipped face would show as a positive
    // value.
    const Vec3 middle = rc.camera->transformPoint({0, 0, 0}, NdcSpace, ModelSpace);
    for (int f = 0; f < 6; ++f) {
      EXPECT_LT(box->face(f).plane().valueAt(middle[0], middle[1], middle[2]), 0) << "face " << f;
    }
    themath::BoundingBox3<double> bounds = rc.camera->getBounds();
    EXPECT_TRUE(bounds.containsPoint(middle[0], middle[1], middle[2], 0.0));
  }
}

TEST(CameraState, FrustumRegion) {
  std::mt19937_64 rng(9);
  for (int n = 0; n < 20; ++n) {
    RandomCamera rc = makeRandomCamera(rng);
    const Camera& c = *rc.camera;
    for (bool simplified : {false, true}) {
      themath::ConvexHull3<double> region;
      themath::frustumHull(*c.frustumValidated(), region, simplified);
      ASSERT_EQ(region.planes.size(), 6u);
      // Only the simplified hull carries edges. Both forms must answer the probes alike, and these
      // lie at least 0.05 off the cube's faces, so rounding does not decide them.
      EXPECT_EQ(region.edges() != nullptr, simplified);
      // Inside exactly where the NDC point is inside the cube.
      struct Probe {
        Vec3 ndc;
        bool inside;
      };
      for (const Probe& p :
           {Probe{{0, 0, 0}, true}, Probe{{0.9, -0.9, 0.9}, true}, Probe{{1.1, 0, 0}, false},
            Probe{{0, 0, -1.05}, false}, Probe{{0, -1.2, 0.5}, false}}) {
        const Vec3 m = c.transformPoint(p.ndc, NdcSpace, ModelSpace);
        EXPECT_EQ(region.containsPoint({m[0], m[1], m[2]}, 1e-9), p.inside)
            << p.ndc[0] << "," << p.ndc[1] << "," << p.ndc[2];
      }
    }
  }
}

TEST(CameraState, LinkedCameraCopiesTheLeader) {
  auto leader = std::make_shared<OrthoTestCamera>();
  auto follower = std::make_shared<OrthoTestCamera>();
  // Linked before the leader changes, so the values below can only have arrived through the
  // leader's later notices. Both cameras keep the default halfHeight, which lets the projections
  // match exactly.
  follower->setLinkedCamera(leader);
  leader->setEye({1, 2, 3});
  leader->setCenter({0, 0, 0});
  leader->setUp({0, 0, 1});
  leader->setZoomPan(2, {0.5, -0.5});
  ASSERT_TRUE(leader->setViewport({1, 2, 300, 200}));
  leader->setClipPlanes(0.5, 50);
  const Matrix m = {1, 0, 0, 4, 0, 2, 0, 5, 0, 0, 4, 6, 0, 0, 0, 1};
  ASSERT_TRUE(leader->setModelTransform(&m, nullptr));
  ASSERT_TRUE(leader->setCustomProjection(&m, nullptr));
  EXPECT_EQ(follower->eye(), leader->eye());
  EXPECT_EQ(follower->up(), leader->up());
  EXPECT_EQ(follower->zoom(), 2);
  EXPECT_EQ(follower->pan(), leader->pan());
  EXPECT_EQ(follower->viewport(), leader->viewport());
  EXPECT_EQ(follower->aspect(), 1.5);
  EXPECT_EQ(follower->farDistance(), 50);
  EXPECT_EQ(*follower->inverseModelTransform(), *leader->inverseModelTransform());
  EXPECT_EQ(*follower->customProjection(), m);
  leader->validate();
  follower->validate();
  EXPECT_EQ(follower->modelToNdcMatrix(), leader->modelToNdcMatrix());
  // Unlinked, it stays where it was.
  follower->setLinkedCamera(nullptr);
  leader->setEye({9, 9, 9});
  EXPECT_EQ(follower->eye(), (Vec3{1, 2, 3}));
  auto clone = leader->clone();
  EXPECT_EQ(clone->eye(), (Vec3{9, 9, 9}));
}

TEST(CameraState, LinksThatWouldFormARingAreRefused) {
  // Each case links cameras in a chain, then asks for the link that would
  // close it into a ring. A ring copies itself on every notice until the
  // stack runs out.
  struct Case {
    const char* what;
    int cameras;  // a chain 0 <- 1 <- ... (camera i + 1 follows camera i)
    int follower;
    int leader;
  };
  const Case cases[] = {
      {"a camera linked to itself", 1, 0, 0},
      {"two cameras following each other", 2, 0, 1},
      {"a ring of three", 3, 0, 2},
      {"a follower of a follower linked to itself", 3, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::shared_ptr<OrthoTestCamera>> cams;
    for (int i = 0; i < c.cameras; ++i) cams.push_back(std::make_shared<OrthoTestCamera>());
    for (int i = 1; i < c.cameras; ++i) ASSERT_TRUE(cams[i]->setLinkedCamera(cams[i - 1]));
    // Null when the follower is the head of the chain, and the camera before it otherwise; a
    // refused link must leave either as it was.
    const std::shared_ptr<Camera> before = cams[c.follower]->linkedCamera();
    Counter heard;
    cams[c.follower]->addListener(&heard);
    EXPECT_FALSE(cams[c.follower]->setLinkedCamera(cams[c.leader]));
    EXPECT_EQ(cams[c.follower]->linkedCamera(), before) << "the link stays as it was";
    EXPECT_TRUE(heard.codes.empty()) << "nothing is copied";
    // The chain still follows its head, once per change.
    cams[0]->setEye({4, 5, 6});
    for (const auto& cam : cams) EXPECT_EQ(cam->eye(), (Vec3{4, 5, 6}));
    cams[c.follower]->removeListener(&heard);
  }
  // A link beside the chain is no ring: a camera may follow the follower of
  // another, and the same leader twice.
  auto leader = std::make_shared<OrthoTestCamera>();
  auto middle = std::make_shared<OrthoTestCamera>();
  auto last = std::make_shared<OrthoTestCamera>();
  EXPECT_TRUE(middle->setLinkedCamera(leader));
  EXPECT_TRUE(last->setLinkedCamera(middle));
  EXPECT_TRUE(last->setLinkedCamera(leader));
  EXPECT_TRUE(last->setLinkedCamera(leader));
  // Unlinked, the former leader may follow.
  EXPECT_TRUE(middle->setLinkedCamera(nullptr));
  // The chain now runs from middle through leader to last, the reverse of the first link. The eye
  // set on middle therefore reaches last over two links.
  EXPECT_TRUE(leader->setLinkedCamera(middle));
  middle->setEye({7, 8, 9});
  EXPECT_EQ(last->eye(), (Vec3{7, 8, 9}));
}

TEST(Faces, QuadContainsItsCornersAndEdges) {
  // The corners run counterclockwise seen from +z, which gives the plane normal (0, 0, 1).
  // Reversing their order would turn the sign of c.
  const themath::Quad3<double> quad({0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0});
  EXPECT_EQ(quad.plane().c, 1.0);
  EXPECT_EQ(quad.vertex(7).x, 0.0);  // out-of-range indices give corner 0
  struct Case {
    themath::Scalar3<double> p;
    bool inside;
  };
  // All probes lie in the plane z = 0, so the cases test the outline alone. Points on an edge or a
  // corner count as inside, while 0.01 beyond an edge is already outside.
  const std::vector<Case> cases = {
      {{0, 0, 0}, true},   {{2, 1, 0}, true},       {{1, 0, 0}, true},      {{2, 0.5, 0}, true},
      {{1, 0.5, 0}, true}, {{2.01, 0.5, 0}, false}, {{1, -0.01, 0}, false}, {{-1, 2, 0}, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(quad.containsPoint(k.p), k.inside) << k.p.x << "," << k.p.y;
  }
}

}  // namespace
