// The transformed renderer and the pick transforms: the transform and its
// notices, bounds carried by T, regions carried into the child's frame,
// picks carried in and hits carried back, and drawing through a camera that
// includes T (on a pbuffer of the GL tests' Xvfb server).

#include "scene/TransformedRenderer.h"

#include "camera/PerspectiveCamera.h"
#include "core/notify/HearsChanges.h"
#include "gl/SharedContext.h"
#include "render/CameraContext.h"
#include "scene/GenericActor.h"
#include "themath/ClipRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <GL/gl.h>

#include "support/HeardChain.h"
#include "surface/PbufferTestSurface.h"

namespace transformed_renderer_test {

using namespace scene;
namespace picking = render::picking;
using Box = themath::BoundingBox3<double>;
using Region = themath::ConvexHull3<double>;

struct Heard : IModifiedListener {
  std::vector<uint32_t> kinds;
  void modified(Modifiable*, uint32_t kind) override { kinds.push_back(kind); }
};

MatrixD translation(double x, double y, double z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

MatrixD rotationZ(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

MatrixD inverseOf(MatrixD m) {
  EXPECT_TRUE(themath::invert4x4(m));
  return m;
}

// A child with fixed bounds that records what reaches it and reports the
// hits it is told to.
class Probe : public gl::IRenderable, public picking::IPickable<picking::ScenePickTraits> {
 public:
  Box bounds{0, 0, 0, 1, 1, 1};
  render::PrepareInfo prepared;
  render::irenderable::RInfo drawn;
  int draws = 0;
  picking::PickRequest received;
  themath::Scalar3<float> hitPoint{1, 2, 3};
  themath::Scalar3<float> hitNormal{0, 0, 1};
  const MatrixF* hitTransform = nullptr;
  // Sampled during render.
  MatrixD glModelView{};
  bool normalizeOn = false;

  void growBounds(Box& box) const override { box.expandBox(bounds); }
  bool prepare(const render::PrepareInfo& info) override {
    prepared = info;
    return true;
  }
  void render(const render::irenderable::RInfo& info) override {
    drawn = info;
    ++draws;
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) glModelView[i] = m[i];
    glModelView = themath::transpose4x4(glModelView);
    normalizeOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
  }
  void pick(const picking::PickRequest& request) override {
    received = request;
    if (request.mode == picking::PickRequest::RayPick && request.hitCallback) {
      request.hitCallback(nullptr, hitPoint, hitTransform, picking::Triangle, hitNormal);
    }
  }
};

TEST(TransformedRenderer, SetTransformNotices) {
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<TransformedRenderer>(probe);
  Heard heard;
  renderer->addListener(&heard);
  const MatrixD t = translation(10, 0, 0);
  const MatrixD tInverse = inverseOf(t);
  const MatrixD other = translation(5, 5, 5);
  struct Step {
    const char* what;
    const MatrixD* t;
    const MatrixD* inverse;
    std::vector<uint32_t> kinds;
  };
  const Step steps[] = {
      {"removing when there is none", nullptr, nullptr, {}}, {"a transform", &t, &tInverse, {1}},
      {"the same T with another inverse", &t, &other, {}},   {"another T", &other, &tInverse, {1}},
      {"removed by a null inverse", &t, nullptr, {1}},       {"removing again", nullptr, &t, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    heard.kinds.clear();
    EXPECT_TRUE(renderer->setTransform(s.t, s.inverse));
    EXPECT_EQ(heard.kinds, s.kinds);
  }
  EXPECT_FALSE(renderer->hasTransform());
  EXPECT_EQ(renderer->transform(), themath::identity4x4<double>());
  // A singular T is refused.
  const MatrixD flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(renderer->setTransform(&flat, &flat));
  EXPECT_FALSE(renderer->hasTransform());
  // The child's changes reach the renderer's listeners with their kind.
  heard.kinds.clear();
  probe->modified(uint32_t{4});
  EXPECT_EQ(heard.kinds, std::vector<uint32_t>{4});
  renderer->removeListener(&heard);
}

TEST(TransformedRenderer, BoundsCarriedByT) {
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<TransformedRenderer>(probe);
  const MatrixD r = rotationZ(M_PI / 4);
  const MatrixD rInverse = inverseOf(r);
  ASSERT_TRUE(renderer->setTransform(&r, &rInverse));
  Box b = renderer->getBounds();
  EXPECT_NEAR(b.minX, -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(b.maxX, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(b.minY, 0, 1e-12);
  EXPECT_NEAR(b.maxY, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(b.minZ, 0, 1e-12);
  EXPECT_NEAR(b.maxZ, 1, 1e-12);
  // Cached: a general change of the child keeps it, a content change drops it.
  probe->bounds = Box(0, 0, 0, 2, 2, 2);
  probe->modified(uint32_t{0});
  EXPECT_NEAR(renderer->getBounds().maxZ, 1, 1e-12);
  probe->modified(uint32_t{1});
  EXPECT_NEAR(renderer->getBounds().maxZ, 2, 1e-12);
  // A hidden child has no bounds.
  probe->setVisible(false);
  EXPECT_FALSE(renderer->getBounds().isValid());
  // Grown into a box at map coordinates, the result keeps both.
  probe->setVisible(true);
  const MatrixD far = translation(512000, 6121000, -1500);
  const MatrixD farInverse = inverseOf(far);
  ASSERT_TRUE(renderer->setTransform(&far, &farInverse));
  Box grown(0, 0, 0, 1, 1, 1);
  renderer->growBounds(grown);
  EXPECT_EQ(grown.maxX, 512002);
  EXPECT_EQ(grown.maxY, 6121002);
  EXPECT_EQ(grown.minZ, -1500);
}

TEST(TransformedRenderer, PrepareCarriesTheRegions) {
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<TransformedRenderer>(probe);
  const MatrixD t = translation(10, 0, 0);
  const MatrixD tInverse = inverseOf(t);
  ASSERT_TRUE(renderer->setTransform(&t, &tInverse));
  render::PrepareInfo info;
  info.viewRegion = std::make_shared<Region>(themath::regionOfBox(Box(9, -1, -1, 11, 1, 1)));
  info.cullRegions->push_back(
      std::make_shared<Region>(themath::regionOfBox(Box(10, 0, 0, 12, 1, 1))));
  info.clipRegions->push_back(std::make_shared<Region>());
  ASSERT_TRUE(renderer->prepare(info));
  // In the child's frame the view region lies about the origin.
  ASSERT_NE(probe->prepared.viewRegion, nullptr);
  EXPECT_TRUE(probe->prepared.viewRegion->containsPoint({0, 0, 0}, 1e-9));
  EXPECT_FALSE(probe->prepared.viewRegion->containsPoint({10, 0, 0}, 1e-9));
  EXPECT_TRUE((*probe->prepared.cullRegions)[0]->containsPoint({1, 0.5, 0.5}, 1e-9));
  EXPECT_FALSE((*probe->prepared.cullRegions)[0]->containsPoint({11, 0.5, 0.5}, 1e-9));
  EXPECT_TRUE((*probe->prepared.clipRegions)[0]->planes.empty());
  // The caller's regions are untouched.
  EXPECT_TRUE(info.viewRegion->containsPoint({10, 0, 0}, 1e-9));
  // A clip list shorter than the cull list.
  info.cullRegions->push_back(std::make_shared<Region>());
  EXPECT_THROW(renderer->prepare(info), std::out_of_range);
  // A hidden child is not prepared.
  probe->prepared = render::PrepareInfo();
  probe->setVisible(false);
  EXPECT_TRUE(renderer->prepare(info));
  EXPECT_EQ(probe->prepared.viewRegion, nullptr);
}

TEST(PickTransforms, RaysRegionsAndBoxes) {
  // A ray under a uniform scale by 2.
  const MatrixF scale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const PickRay ray{{0, 0, 0}, {1, 0, 0}, 5};
  const PickRay scaled = transformPickRay(ray, scale);
  EXPECT_EQ(scaled.origin.x, 0);
  EXPECT_EQ(scaled.direction.x, 1);
  EXPECT_EQ(scaled.length, 10);
  // A direction made longer by a skew is normalized; a zero one stays zero.
  const MatrixF skew = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const PickRay skewed = transformPickRay({{0, 0, 0}, {0, 1, 0}, 1}, skew);
  EXPECT_NEAR(skewed.direction.x, std::sqrt(0.5f), 1e-7);
  EXPECT_NEAR(skewed.length, std::sqrt(2.0f), 1e-6);
  EXPECT_EQ(transformPickRay({{1, 1, 1}, {0, 0, 0}, 0}, skew).direction.x, 0);

  // The whole space and the empty region pass unchanged.
  const MatrixF shift = toFloatMatrix(translation(3, 0, 0));
  RegionF whole;
  transformClipRegionF(whole, shift);
  EXPECT_TRUE(whole.planes.empty());
  RegionF empty = themath::emptyRegion<float>();
  transformClipRegionF(empty, shift);
  EXPECT_TRUE(isEmptyRegionF(empty));
  EXPECT_TRUE(isEmptyRegionF(toFloatRegion(themath::emptyRegion<double>())));
  EXPECT_TRUE(toFloatRegion(Region()).planes.empty());
  // A box region carried by the plane matrix of a translation: a child
  // point p is inside when T p was inside before.
  const MatrixD t = translation(512000, 6121000, 0);
  Region box = themath::regionOfBox(Box(512000, 6121000, 0, 512001, 6121001, 1));
  transformClipRegion(box, themath::transpose4x4(t));
  EXPECT_TRUE(box.containsPoint({0.5, 0.5, 0.5}, 1e-9));
  EXPECT_FALSE(box.containsPoint({1.5, 0.5, 0.5}, 1e-9));

  // Boxes.
  const themath::BoundingBox3<float> unit(0, 0, 0, 1, 1, 1);
  const themath::BoundingBox3<float> turned =
      transformBoxF(toFloatMatrix(rotationZ(M_PI / 4)), unit);
  EXPECT_NEAR(turned.minX, -std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(turned.maxY, std::sqrt(2.0f), 1e-6);
  EXPECT_FALSE(transformBoxF(shift, themath::BoundingBox3<float>()).isValid());
  const MatrixF a = toFloatMatrix(translation(1, 2, 3));
  EXPECT_EQ(multiply4x4F(a, toFloatMatrix(translation(-1, -2, -3))), themath::identity4x4<float>());
}

TEST(TransformedRenderer, HitsComeBackInTheParentsFrame) {
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<TransformedRenderer>(probe);
  const MatrixD t = translation(10, 0, 0);
  const MatrixD tInverse = inverseOf(t);
  ASSERT_TRUE(renderer->setTransform(&t, &tInverse));

  struct Hit {
    themath::Scalar3<float> point;
    MatrixF transform;
    themath::Scalar3<float> normal;
  };
  std::vector<Hit> hits;
  std::vector<themath::BoundingBox3<float>> boxesAsked;
  picking::PickRequest request;
  request.ray = {{11, 0.5f, 5}, {0, 0, -1}, 10};
  request.boxTest = [&](const themath::BoundingBox3<float>& box) {
    boxesAsked.push_back(box);
    return themath::SearchEnums::Intersects;
  };
  request.hitCallback = [&](const picking::ObjectPtr&, const themath::Scalar3<float>& p,
                            const MatrixF* transform, picking::GeomType,
                            const themath::Scalar3<float>& n) {
    hits.push_back({p, transform ? *transform : MatrixF{}, n});
  };
  renderer->pick(request);
  // The child saw the ray in its own frame.
  EXPECT_EQ(probe->received.ray.origin.x, 1);
  EXPECT_EQ(probe->received.ray.length, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].point.x, 11);
  EXPECT_EQ(hits[0].point.y, 2);
  EXPECT_EQ(hits[0].point.z, 3);
  EXPECT_EQ(hits[0].transform, toFloatMatrix(tInverse));
  EXPECT_EQ(hits[0].normal.z, 1);
  // A transform the child reports still gives T's inverse: the renderer
  // asks for it.
  const MatrixF childTransform = toFloatMatrix(translation(0, 7, 0));
  probe->hitTransform = &childTransform;
  renderer->pick(request);
  EXPECT_EQ(hits.back().transform, toFloatMatrix(tInverse));
  // Built without the flag, the child's transform comes first.
  const picking::PickRequest relay =
      makeTransformedPickTest(request, t, t, tInverse, themath::transpose4x4(t), false);
  relay.hitCallback(nullptr, {0, 0, 0}, &childTransform, picking::Triangle, {0, 0, 1});
  EXPECT_EQ(hits.back().transform, multiply4x4F(childTransform, toFloatMatrix(tInverse)));
  // The box test is asked about the box carried back by T.
  probe->received.boxTest(themath::BoundingBox3<float>(0, 0, 0, 1, 1, 1));
  ASSERT_FALSE(boxesAsked.empty());
  EXPECT_EQ(boxesAsked.back().minX, 10);
  EXPECT_EQ(boxesAsked.back().maxX, 11);

  // A volume pick: the volume and direction in the child's frame.
  picking::PickRequest volume;
  volume.mode = picking::PickRequest::VolumePick;
  volume.pickVolume = toFloatRegion(themath::regionOfBox(Box(10, 0, 0, 11, 1, 1)));
  volume.direction = {0, 0, -1};
  renderer->pick(volume);
  EXPECT_TRUE(probe->received.pickVolume.containsPoint({0.5f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_FALSE(probe->received.pickVolume.containsPoint({10.5f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_EQ(probe->received.direction.z, -1);
}

TEST(TransformedRenderer, PicksAnActorUnderATranslation) {
  auto actor = std::make_shared<GenericActor>();
  actor->addTriangle({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  actor->updateBounds();
  auto renderer = std::make_shared<TransformedRenderer>(actor);
  const MatrixD t = translation(512000, 6121000, -20);
  const MatrixD tInverse = inverseOf(t);
  ASSERT_TRUE(renderer->setTransform(&t, &tInverse));
  std::vector<themath::Scalar3<float>> points;
  std::vector<MatrixF> transforms;
  picking::PickRequest request;
  request.kindFilter = [](picking::GeomType) { return true; };
  request.objectFilter = [](const picking::ObjectPtr&) { return true; };
  // Faces only: the triangle's edges and corners are picked too otherwise.
  request.objectKindFilter = [](const picking::ObjectPtr&, picking::GeomType kind) {
    return kind == picking::Triangle;
  };
  request.boxTest = [](const themath::BoundingBox3<float>&) {
    return themath::SearchEnums::Intersects;
  };
  request.hitCallback = [&](const picking::ObjectPtr&, const themath::Scalar3<float>& p,
                            const MatrixF* transform, picking::GeomType,
                            const themath::Scalar3<float>&) {
    points.push_back(p);
    transforms.push_back(transform ? *transform : MatrixF{});
  };
  request.ray = {{512000.25f, 6121000.5f, -10}, {0, 0, -1}, 20};
  renderer->pick(request);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 512000.25f);
  EXPECT_EQ(points[0].y, 6121000.5f);
  EXPECT_EQ(points[0].z, -20);
  EXPECT_EQ(transforms[0], toFloatMatrix(tInverse));
  // A ray beside the moved triangle misses it.
  points.clear();
  request.ray.origin = {0.25f, 0.25f, 10};
  renderer->pick(request);
  EXPECT_TRUE(points.empty());
}

TEST(TransformedRendererGL, DrawsTheChildThroughACameraWithT) {
  PbufferTestSurface surface(64, 64, false);
  ASSERT_TRUE(surface.makeCurrent());
  auto cam = std::make_shared<camera::PerspectiveCamera>();
  ASSERT_TRUE(cam->setViewport({0, 0, 64, 64}));
  cam->setEye({0, 0, 10});
  cam->setCenter({0, 0, 0});
  cam->setUp({0, 1, 0});
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<TransformedRenderer>(probe);
  const MatrixD t = translation(3, -2, 1);
  const MatrixD tInverse = inverseOf(t);
  ASSERT_TRUE(renderer->setTransform(&t, &tInverse));

  render::PrepareInfo prepare;
  prepare.surface = &surface;
  prepare.camera = cam;
  prepare.viewRegion = std::make_shared<Region>(themath::regionOfBox(Box(2, -3, 0, 4, -1, 2)));
  ASSERT_TRUE(renderer->prepare(prepare));

  render::irenderable::RInfo info;
  info.surface = &surface;
  info.camera = cam;
  info.cameraContext = std::make_shared<render::CameraContext>();
  info.viewRegion = prepare.viewRegion;
  glDisable(GL_NORMALIZE);
  {
    camera::Camera::FrameScope frame = cam->begin(surface);
    renderer->render(info);
    EXPECT_EQ(probe->draws, 1);
    ASSERT_NE(probe->drawn.camera, nullptr);
    EXPECT_NE(probe->drawn.camera, cam);
    EXPECT_EQ(*probe->drawn.camera->modelTransform(), t);
    EXPECT_TRUE(probe->normalizeOn);
    const MatrixD expected =
        themath::multiply4x4(cam->getMatrix(camera::ModelSpace, camera::EyeSpace), t);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(probe->glModelView[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i])));
    }
    // The view region the child got is the one prepared for it.
    EXPECT_EQ(probe->drawn.viewRegion, probe->prepared.viewRegion);
    EXPECT_TRUE(probe->drawn.viewRegion->containsPoint({0, 0, 0}, 1e-9));
    // Afterwards the frame's camera is in force again, GL_NORMALIZE off.
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(probe->drawn.camera->isBegun());
  }
  // With the identity: no clone, no GL_NORMALIZE.
  const MatrixD identity = themath::identity4x4<double>();
  ASSERT_TRUE(renderer->setTransform(&identity, &identity));
  renderer->render(info);
  EXPECT_EQ(probe->drawn.camera, cam);
  EXPECT_FALSE(probe->normalizeOn);
  surface.sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TransformedRenderer, DrawingWithTNeedsASharedPointer) {
  auto probe = std::make_shared<Probe>();
  TransformedRenderer unowned(probe);
  const MatrixD t = translation(1, 0, 0);
  const MatrixD tInverse = inverseOf(t);
  ASSERT_TRUE(unowned.setTransform(&t, &tInverse));
  render::irenderable::RInfo info;
  EXPECT_THROW(unowned.render(info), std::bad_weak_ptr);
  EXPECT_THROW(TransformedRenderer(nullptr), std::invalid_argument);
  // Visiting hands out the child.
  int visited = 0;
  unowned.forEachObject([&](const std::shared_ptr<Object3D>& o) {
    visited += o.get() == probe.get();
    return true;
  });
  EXPECT_EQ(visited, 1);
}

// A wrapper made over a child checks the link as the setters do: a child that
// would make the wrapper hear through a chain deeper than the limit is
// refused (the constructor throws), one just within it is taken.
TEST(TransformedRenderer, AWrapperKeepsTheDepthLimit) {
  struct Case {
    std::uint32_t childDepth;
    bool taken;
  };
  for (const Case c : {Case{kMaxHearingDepth - 1, true}, Case{kMaxHearingDepth, false}}) {
    SCOPED_TRACE(c.childDepth);
    auto probe = std::make_shared<Probe>();
    const HeardChain chain(c.childDepth, *probe);
    ASSERT_EQ(probe->hearingDepth(), c.childDepth);
    if (c.taken) {
      const TransformedRenderer wrapper(probe);
      EXPECT_EQ(wrapper.hearingDepth(), kMaxHearingDepth);
    } else {
      EXPECT_THROW(TransformedRenderer{probe}, std::invalid_argument);
      EXPECT_EQ(probe->listeners().tag(), Modifiable::Listeners::kNone);
    }
  }
}

}  // namespace transformed_renderer_test
