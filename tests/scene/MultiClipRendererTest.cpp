// The multi-clip renderer: its region list and notices, the records derived
// from the regions (joined where they touch), its bounds, the copies of a
// frame and their back-to-front order, picking through every copy (with a
// real generic actor), and drawing clipped to the regions (on a pbuffer of
// the GL tests' Xvfb server).

#include "scene/MultiClipRenderer.h"

#include "camera/PerspectiveCamera.h"
#include "gl/SharedContext.h"
#include "render/CameraContext.h"
#include "scene/GenericActor.h"
#include "themath/ClipRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>

#include "support/FailingAllocationControl.h"
#include "surface/PbufferTestSurface.h"

namespace multi_clip_renderer_test {

using namespace scene;
namespace picking = render::picking;
using Box = themath::BoundingBox3<double>;
using Plane = themath::HullPlane<double>;

const MatrixD kIdentity = themath::identity4x4<double>();

MatrixD translation(double x, double y, double z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

RegionD boxRegion(double x0, double y0, double z0, double x1, double y1, double z1) {
  return themath::regionOfBox(Box(x0, y0, z0, x1, y1, z1));
}

// The slab x0 <= x <= x1.
RegionD slabX(double x0, double x1) {
  RegionD r;
  r.addPlane({-1, 0, 0, x0});
  r.addPlane({1, 0, 0, -x1});
  return r;
}

struct Heard : IModifiedListener {
  std::vector<uint32_t> kinds;
  void modified(Modifiable*, uint32_t kind) override { kinds.push_back(kind); }
};

// A child with fixed bounds that records what reaches it. Drawn, it fills
// the quad [-5, 5] x [-5, 5] at z = 0 in its colour.
class Probe : public gl::IRenderable, public picking::IPickable<picking::ScenePickTraits> {
 public:
  Box bounds{0, 0, 0, 1, 1, 1};
  render::PrepareInfo prepared;
  int prepares = 0;
  std::vector<render::irenderable::RInfo> drawn;
  std::vector<std::size_t> clipPlanesOn;
  std::vector<picking::PickRequest> received;
  MatrixD modelView{};
  MatrixD projection{};

  void growBounds(Box& box) const override { box.expandBox(bounds); }
  bool prepare(const render::PrepareInfo& info) override {
    prepared = info;
    ++prepares;
    return true;
  }
  void render(const render::irenderable::RInfo& info) override {
    drawn.push_back(info);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &limit);
    std::size_t on = 0;
    for (GLint k = 0; k < limit; ++k) {
      on += glIsEnabled(GL_CLIP_PLANE0 + static_cast<GLenum>(k)) == GL_TRUE;
    }
    clipPlanesOn.push_back(on);
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) modelView[i] = m[i];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    for (int i = 0; i < 16; ++i) projection[i] = m[i];
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3d(-5, -5, 0);
    glVertex3d(5, -5, 0);
    glVertex3d(5, 5, 0);
    glVertex3d(-5, 5, 0);
    glEnd();
  }
  // Ray picks report this point as a hit, when set.
  std::optional<themath::Scalar3<float>> hitPoint;
  void pick(const picking::PickRequest& request) override {
    received.push_back(request);
    if (hitPoint && request.mode == picking::PickRequest::RayPick) {
      request.hitCallback(nullptr, *hitPoint, nullptr, picking::Triangle, {0, 0, 1});
    }
  }
};

Box boundsOf(const MultiClipRenderer& renderer) {
  return renderer.getBounds();
}

void expectBox(const Box& b, const Box& e, double tolerance) {
  EXPECT_NEAR(b.minX, e.minX, tolerance);
  EXPECT_NEAR(b.minY, e.minY, tolerance);
  EXPECT_NEAR(b.minZ, e.minZ, tolerance);
  EXPECT_NEAR(b.maxX, e.maxX, tolerance);
  EXPECT_NEAR(b.maxY, e.maxY, tolerance);
  EXPECT_NEAR(b.maxZ, e.maxZ, tolerance);
}

render::PrepareInfo prepareWithView(const RegionD& view) {
  render::PrepareInfo info;
  info.viewRegion = std::make_shared<RegionD>(view);
  return info;
}

TEST(MultiClipRenderer, RegionListAndNotices) {
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  Heard heard;
  renderer->addListener(&heard);
  const RegionD cube = boxRegion(0, 0, 0, 1, 1, 1);
  RegionD reordered = cube;
  std::swap(reordered.planes[0], reordered.planes[1]);
  const MatrixD moved = translation(10, 0, 0);
  const MatrixD flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  struct Step {
    std::string what;
    std::function<bool()> call;
    bool answer;
    std::vector<uint32_t> kinds;
    std::size_t regions;
  };
  const std::vector<Step> steps = {
      {"add", [&] { return renderer->setClipRegion(cube, kIdentity); }, true, {1}, 1},
      {"same region and transform",
       [&] { return renderer->setClipRegion(cube, kIdentity); },
       false,
       {},
       1},
      {"new transform", [&] { return renderer->setClipRegion(cube, moved); }, true, {1}, 1},
      {"singular transform", [&] { return renderer->setClipRegion(cube, flat); }, false, {}, 1},
      {"planes in another order are another region",
       [&] { return renderer->removeClipRegion(reordered); },
       false,
       {},
       1},
      {"remove", [&] { return renderer->removeClipRegion(cube); }, true, {1}, 0},
      {"remove again", [&] { return renderer->removeClipRegion(cube); }, false, {}, 0},
      {"clear",
       [&] {
         renderer->clearClipRegions();
         return true;
       },
       true,
       {1},
       0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    heard.kinds.clear();
    EXPECT_EQ(s.call(), s.answer);
    EXPECT_EQ(heard.kinds, s.kinds);
    EXPECT_EQ(renderer->regions().size(), s.regions);
  }
  EXPECT_EQ(renderer->transforms().size(), 0u);
  // The child's changes reach the renderer's listeners with their kind.
  heard.kinds.clear();
  probe->modified(uint32_t{4});
  EXPECT_EQ(heard.kinds, std::vector<uint32_t>{4});
  renderer->removeListener(&heard);
}

TEST(MultiClipRenderer, RecordsAndBounds) {
  struct Region {
    RegionD region;
    MatrixD transform;
  };
  struct Case {
    std::string name;
    Box child;
    std::vector<Region> regions;
    std::size_t records;
    Box bounds;
  };
  const Box unitChild(0, 0, 0, 1, 1, 1);
  const Box map(5e5, 6e6, 0, 5e5 + 4, 6e6 + 4, 1);
  const std::vector<Case> cases = {
      {"no regions: the child's bounds", Box(0, 0, 0, 2, 2, 2), {}, 0, Box(0, 0, 0, 2, 2, 2)},
      {"a region without planes turns clipping off",
       Box(0, 0, 0, 2, 2, 2),
       {{boxRegion(0, 0, 0, 1, 1, 1), kIdentity}, {RegionD(), kIdentity}},
       0,
       Box(0, 0, 0, 2, 2, 2)},
      {"one region clips the bounds",
       Box(0, 0, 0, 2, 2, 2),
       {{boxRegion(0.5, 0.5, 0.5, 5, 5, 5), kIdentity}},
       1,
       Box(0.5, 0.5, 0.5, 2, 2, 2)},
      {"an empty region has a record and no bounds",
       Box(0, 0, 0, 2, 2, 2),
       {{boxRegion(0, 0, 0, 1, 1, 1), kIdentity}, {themath::emptyRegion<double>(), kIdentity}},
       2,
       Box(0, 0, 0, 1, 1, 1)},
      {"boxes touching on a face are one record",
       Box(0, 0, 0, 2, 2, 2),
       {{boxRegion(0, 0, 0, 1, 1, 1), kIdentity}, {boxRegion(1, 0, 0, 2, 1, 1), kIdentity}},
       1,
       Box(0, 0, 0, 2, 1, 1)},
      {"boxes sharing part of a face stay two",
       Box(0, 0, 0, 2, 2, 2),
       {{boxRegion(0, 0, 0, 1, 1, 1), kIdentity}, {boxRegion(1, 0.5, 0, 2, 1.5, 1), kIdentity}},
       2,
       Box(0, 0, 0, 2, 1.5, 1)},
      {"a moved region",
       Box(0, 0, 0, 2, 2, 2),
       {{boxRegion(0, 0, 0, 1, 1, 1), translation(10, 0, 0)}},
       1,
       Box(10, 0, 0, 11, 1, 1)},
      {"a flat child is padded",
       Box(0, 0, 0, 1, 1, 0),
       {{boxRegion(-1, -1, -1, 2, 2, 2), kIdentity}},
       1,
       Box(0, 0, -1e-4, 1, 1, 1e-4)},
      {"four touching boxes at map coordinates",
       map,
       {{boxRegion(5e5, 6e6, 0, 5e5 + 2, 6e6 + 2, 1), kIdentity},
        {boxRegion(5e5 + 2, 6e6 + 2, 0, 5e5 + 4, 6e6 + 4, 1), kIdentity},
        {boxRegion(5e5 + 2, 6e6, 0, 5e5 + 4, 6e6 + 2, 1), kIdentity},
        {boxRegion(5e5, 6e6 + 2, 0, 5e5 + 2, 6e6 + 4, 1), kIdentity}},
       1,
       map},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = std::make_shared<Probe>();
    probe->bounds = c.child;
    auto renderer = std::make_shared<MultiClipRenderer>(probe);
    for (const Region& r : c.regions) renderer->setClipRegion(r.region, r.transform);
    EXPECT_EQ(renderer->records().size(), c.records);
    expectBox(boundsOf(*renderer), c.bounds, 1e-6);
  }
  // Moved regions come first, and the bounds follow the child's changes.
  auto probe = std::make_shared<Probe>();
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), kIdentity);
  renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1.5), translation(0, 0, 5));
  ASSERT_EQ(renderer->records().size(), 2u);
  EXPECT_EQ(renderer->records()[0].transform, translation(0, 0, 5));
  expectBox(boundsOf(*renderer), Box(0, 0, 0, 1, 1, 6), 1e-9);
  probe->bounds = Box(0, 0, 0, 0.5, 0.5, 0.5);
  expectBox(boundsOf(*renderer), Box(0, 0, 0, 1, 1, 6), 1e-9);  // not announced: cached
  probe->modified(uint32_t{1});
  expectBox(boundsOf(*renderer), Box(0, 0, 0, 0.5, 0.5, 5.5), 1e-9);
}

TEST(MultiClipRenderer, CopiesOfAFrame) {
  auto probe = std::make_shared<Probe>();
  probe->bounds = Box(-10, -10, -10, 10, 10, 10);
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  const RegionD view = boxRegion(-5, -5, -5, 5, 5, 5);

  // No regions: one pass-through copy, the child prepared with the info.
  render::PrepareInfo info = prepareWithView(view);
  ASSERT_TRUE(renderer->prepare(info));
  ASSERT_EQ(renderer->activeRecords().size(), 1u);
  EXPECT_EQ(probe->prepared.cullRegions, info.cullRegions);
  EXPECT_EQ(probe->prepared.viewRegion, info.viewRegion);
  EXPECT_EQ(renderer->activeRecords()[0].cullRegion->planes, view.planes);

  // A region outside the view is left out; one inside is narrowed to it.
  renderer->setClipRegion(boxRegion(20, 0, 0, 21, 1, 1), kIdentity);
  renderer->setClipRegion(boxRegion(0, 0, 0, 8, 1, 1), kIdentity);
  ASSERT_TRUE(renderer->prepare(info));
  ASSERT_EQ(renderer->activeRecords().size(), 1u);
  ASSERT_EQ(probe->prepared.cullRegions->size(), 1u);
  ASSERT_EQ(probe->prepared.clipRegions->size(), 1u);
  const RegionD& cull = *(*probe->prepared.cullRegions)[0];
  EXPECT_TRUE(cull.containsPoint({4.9, 0.5, 0.5}, 0));
  EXPECT_FALSE(cull.containsPoint({5.1, 0.5, 0.5}, 1e-9));
  EXPECT_TRUE((*probe->prepared.clipRegions)[0]->containsPoint({7.9, 0.5, 0.5}, 0));

  // A moved region is culled against the view carried into its frame.
  renderer->clearClipRegions();
  renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), translation(20, 0, 0));
  ASSERT_TRUE(renderer->prepare(info));
  EXPECT_TRUE(renderer->activeRecords().empty());
  EXPECT_TRUE(probe->prepared.cullRegions->empty());
  EXPECT_TRUE(probe->prepared.clipRegions->empty());
  renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), translation(4.5, 0, 0));
  ASSERT_TRUE(renderer->prepare(info));
  ASSERT_EQ(renderer->activeRecords().size(), 1u);
  const RegionD& movedCull = *renderer->activeRecords()[0].cullRegion;
  EXPECT_TRUE(movedCull.containsPoint({0.4, 0.5, 0.5}, 0));  // at x = 4.9 in the frame
  EXPECT_FALSE(movedCull.containsPoint({0.6, 0.5, 0.5}, 1e-9));

  // The pass-through copy names its camera context with a key of its own, not with the renderer:
  // a renderer dropped after a frame is destroyed, never kept alive by its own copy.
  std::weak_ptr<MultiClipRenderer> dropped;
  {
    auto owned = std::make_shared<MultiClipRenderer>(probe);
    ASSERT_TRUE(owned->prepare(info));
    ASSERT_EQ(owned->activeRecords().size(), 1u);
    dropped = owned;
  }
  EXPECT_TRUE(dropped.expired());
}

TEST(MultiClipRenderer, BackToFrontFromEitherSide) {
  struct Case {
    std::string name;
    std::array<double, 3> eye;
    Box child;
    std::vector<double> firstCorners;  // min x of each active copy, in order
  };
  const Box child(-10, -10, -10, 10, 10, 10);
  const std::vector<Case> cases = {
      {"eye at x = 10: the box near it last", {10, 0.5, 0.5}, child, {0, 2}},
      {"eye at x = -10: the box near it last", {-10, 0.5, 0.5}, child, {2, 0}},
      {"an empty child keeps record order", {-10, 0.5, 0.5}, Box(), {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = std::make_shared<Probe>();
    probe->bounds = c.child;
    auto renderer = std::make_shared<MultiClipRenderer>(probe);
    renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), kIdentity);
    renderer->setClipRegion(boxRegion(2, 0, 0, 3, 1, 1), kIdentity);
    auto cam = std::make_shared<camera::PerspectiveCamera>();
    ASSERT_TRUE(cam->setViewport({0, 0, 64, 64}));
    cam->setEye(c.eye);
    cam->setCenter({1.5, 0.5, 0.5});
    cam->setUp({0, 0, 1});
    render::PrepareInfo info = prepareWithView(boxRegion(-20, -20, -20, 20, 20, 20));
    info.camera = cam;
    ASSERT_TRUE(renderer->prepare(info));
    std::vector<double> order;
    for (const ClipDrawRecord& r : renderer->activeRecords()) {
      Box b;
      themath::growBoxByVertices(r.region, 1e-6, b);
      order.push_back(b.minX);
    }
    EXPECT_EQ(order, c.firstCorners);
  }
}

// The min x of each active copy's region, in drawing order.
std::vector<double> copyCorners(const MultiClipRenderer& renderer) {
  std::vector<double> corners;
  for (const ClipDrawRecord& r : renderer.activeRecords()) {
    Box b;
    themath::growBoxByVertices(r.region, 1e-6, b);
    corners.push_back(b.minX);
  }
  return corners;
}

// Once a first frame has run, frames over the same regions, view and eye
// allocate nothing and hand the child the same copies: with no region (the
// pass-through copy), one region, and three (one of them moved). A frame
// whose eye or view moved works its copies out again.
TEST(MultiClipRenderer, LaterFramesAllocateNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<RegionD, MatrixD>> regions;
  };
  const std::vector<Case> cases = {
      {"no region", {}},
      {"one region", {{boxRegion(0, 0, 0, 1, 1, 1), kIdentity}}},
      {"three regions, one moved",
       {{boxRegion(0, 0, 0, 1, 1, 1), kIdentity},
        {boxRegion(2, 0, 0, 3, 1, 1), kIdentity},
        {boxRegion(0.25, 0, 0, 0.75, 1, 1), translation(4, 0, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = std::make_shared<Probe>();
    probe->bounds = Box(-10, -10, -10, 10, 10, 10);
    auto renderer = std::make_shared<MultiClipRenderer>(probe);
    for (const auto& [region, transform] : c.regions) renderer->setClipRegion(region, transform);
    auto cam = std::make_shared<camera::PerspectiveCamera>();
    ASSERT_TRUE(cam->setViewport({0, 0, 64, 64}));
    cam->setEye({10, 0.5, 0.5});
    cam->setCenter({1.5, 0.5, 0.5});
    cam->setUp({0, 0, 1});
    render::PrepareInfo info = prepareWithView(boxRegion(-20, -20, -20, 20, 20, 20));
    info.camera = cam;
    ASSERT_TRUE(renderer->prepare(info));
    const std::vector<double> firstOrder = copyCorners(*renderer);
    const auto firstCulls = probe->prepared.cullRegions;
    const std::size_t copies = firstCulls->size();
    EXPECT_EQ(copies, c.regions.empty() ? 0u : c.regions.size());

    bool allocated = false;
    bool threw = false;
    {
      failalloc::FailNth failing(1);
      try {
        for (int i = 0; i < 3; ++i) renderer->prepare(info);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      allocated = failing.failed();
    }
    EXPECT_FALSE(allocated);
    EXPECT_FALSE(threw);
    EXPECT_EQ(probe->prepares, 4);
    EXPECT_EQ(probe->prepared.cullRegions, firstCulls);
    EXPECT_EQ(copyCorners(*renderer), firstOrder);
    if (c.regions.size() < 2) continue;

    // The eye on the other side draws the copies in the opposite order.
    cam->setEye({-10, 0.5, 0.5});
    ASSERT_TRUE(renderer->prepare(info));
    std::vector<double> reversed = firstOrder;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(copyCorners(*renderer), reversed);
    // A view that leaves out all but the first region's copy.
    render::PrepareInfo narrowed = prepareWithView(boxRegion(-20, -20, -20, 1.5, 20, 20));
    narrowed.camera = cam;
    ASSERT_TRUE(renderer->prepare(narrowed));
    EXPECT_EQ(copyCorners(*renderer), std::vector<double>{0});
    EXPECT_EQ(probe->prepared.cullRegions->size(), 1u);
  }
}

// Picks with a real actor: two upright triangles across the x axis at
// x = 0.5 and x = 2.5, a region around each.
class ActorPick : public ::testing::Test {
 protected:
  void SetUp() override {
    actor = std::make_shared<GenericActor>();
    for (double x : {0.5, 2.5}) {
      actor->addTriangle({1, 1, 1, 1}, {x, -1, -1}, {x, 3, -1}, {x, -1, 3});
    }
    actor->updateBounds();
    renderer = std::make_shared<MultiClipRenderer>(actor);
    request.kindFilter = [](picking::GeomType) { return true; };
    request.objectFilter = [](const picking::ObjectPtr&) { return true; };
    request.objectKindFilter = [](const picking::ObjectPtr&, picking::GeomType kind) {
      return kind == picking::Triangle;
    };
    request.boxTest = [](const themath::BoundingBox3<float>&) {
      return themath::SearchEnums::Intersects;
    };
    request.hitCallback = [this](const picking::ObjectPtr&, const themath::Scalar3<float>& p,
                                 const MatrixF* transform, picking::GeomType,
                                 const themath::Scalar3<float>&) {
      points.push_back(p);
      transforms.push_back(transform ? *transform : MatrixF{});
    };
    request.objectCallback = [this](const picking::ObjectPtr&) { ++objects; };
  }

  void prepare() {
    // A view around the origin and the map place the copies are moved to.
    ASSERT_TRUE(
        renderer->prepare(prepareWithView(boxRegion(-50, -50, -50, 5e5 + 50, 6e6 + 50, 50))));
  }

  std::shared_ptr<GenericActor> actor;
  std::shared_ptr<MultiClipRenderer> renderer;
  picking::PickRequest request;
  std::vector<themath::Scalar3<float>> points;
  std::vector<MatrixF> transforms;
  int objects = 0;
};

TEST_F(ActorPick, ARayThroughBothRegionsHitsInEachCopy) {
  renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), kIdentity);
  renderer->setClipRegion(boxRegion(2, 0, 0, 3, 1, 1), kIdentity);
  prepare();
  request.ray = {{-1, 0.5f, 0.5f}, {1, 0, 0}, 10};
  renderer->pick(request);
  ASSERT_EQ(points.size(), 2u);
  std::vector<float> xs = {points[0].x, points[1].x};
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{0.5f, 2.5f}));

  // A ray beside both regions reaches no copy.
  points.clear();
  request.ray = {{-1, 2, 0.5f}, {1, 0, 0}, 10};
  renderer->pick(request);
  EXPECT_TRUE(points.empty());

  // Only the first region: the triangle at x = 2.5 lies outside every
  // copy, though the ray crosses it.
  renderer->removeClipRegion(boxRegion(2, 0, 0, 3, 1, 1));
  prepare();
  request.ray = {{-1, 0.5f, 0.5f}, {1, 0, 0}, 10};
  renderer->pick(request);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 0.5f);

  // Volume picks: a volume that meets no region reaches no copy; one that
  // meets the region finds the actor once.
  request.mode = picking::PickRequest::VolumePick;
  request.pickVolume = toFloatRegion(boxRegion(2, 0, 0, 3, 1, 1));
  renderer->pick(request);
  EXPECT_EQ(objects, 0);
  request.pickVolume = toFloatRegion(boxRegion(0, 0, 0, 3, 1, 1));
  renderer->pick(request);
  EXPECT_EQ(objects, 1);
}

TEST_F(ActorPick, AMovedCopyCarriesTheRayAndTheHits) {
  // The region around the first triangle, shown moved by (10, 0, 0) at
  // map coordinates' scale of offsets too.
  for (const MatrixD& t : {translation(10, 0, 0), translation(5e5, 6e6, 0)}) {
    SCOPED_TRACE(t[3]);
    renderer->clearClipRegions();
    renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), t);
    prepare();
    points.clear();
    transforms.clear();
    request.ray = {
        {static_cast<float>(t[3]) - 1, static_cast<float>(t[7]) + 0.5f, 0.5f}, {1, 0, 0}, 10};
    renderer->pick(request);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, static_cast<float>(t[3] + 0.5));
    EXPECT_EQ(points[0].y, static_cast<float>(t[7] + 0.5));
    MatrixD inverse = t;
    ASSERT_TRUE(themath::invert4x4(inverse));
    EXPECT_EQ(transforms[0], toFloatMatrix(inverse));
    // The unmoved place of the region shows nothing.
    points.clear();
    request.ray = {{-1, 0.5f, 0.5f}, {1, 0, 0}, 10};
    renderer->pick(request);
    EXPECT_TRUE(points.empty());
  }
}

TEST(MultiClipRenderer, ProbedPicksPerCopy) {
  auto probe = std::make_shared<Probe>();
  probe->bounds = Box(-10, -10, -10, 10, 10, 10);
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  renderer->setClipRegion(boxRegion(0, 0, 0, 1, 1, 1), kIdentity);
  renderer->setClipRegion(boxRegion(2, 0, 0, 3, 1, 1), kIdentity);
  ASSERT_TRUE(renderer->prepare(prepareWithView(boxRegion(-5, -5, -5, 5, 5, 5))));
  picking::PickRequest request;
  // Every object: the child is asked once per copy, unchanged.
  request.mode = picking::PickRequest::EveryObject;
  renderer->pick(request);
  EXPECT_EQ(probe->received.size(), 2u);
  // A ray is trimmed to each copy's region.
  probe->received.clear();
  request.mode = picking::PickRequest::RayPick;
  request.hitCallback = [](const picking::ObjectPtr&, const themath::Scalar3<float>&,
                           const MatrixF*, picking::GeomType, const themath::Scalar3<float>&) {};
  request.ray = {{-1, 0.5f, 0.5f}, {1, 0, 0}, 10};
  renderer->pick(request);
  ASSERT_EQ(probe->received.size(), 2u);
  std::vector<std::pair<float, float>> spans;
  for (const auto& r : probe->received) {
    spans.emplace_back(r.ray.origin.x, r.ray.origin.x + r.ray.length);
  }
  std::sort(spans.begin(), spans.end());
  EXPECT_NEAR(spans[0].first, 0, 2e-4);
  EXPECT_NEAR(spans[0].second, 1, 2e-4);
  EXPECT_NEAR(spans[1].first, 2, 2e-4);
  EXPECT_NEAR(spans[1].second, 3, 2e-4);
  // Hits the child reports outside a copy's region (beyond 1e-4) are
  // dropped; those on its faces are kept.
  struct HitCase {
    std::string name;
    themath::Scalar3<float> point;
    std::size_t kept;  // of the two copies
  };
  for (const HitCase& h : std::vector<HitCase>{{"inside the first region", {0.5f, 0.5f, 0.5f}, 1},
                                               {"on its face", {1.00005f, 0.5f, 0.5f}, 1},
                                               {"between the regions", {1.5f, 0.5f, 0.5f}, 0},
                                               {"inside the second", {2.5f, 0.5f, 0.5f}, 1}}) {
    SCOPED_TRACE(h.name);
    std::size_t hits = 0;
    request.hitCallback = [&hits](const picking::ObjectPtr&, const themath::Scalar3<float>&,
                                  const MatrixF*, picking::GeomType,
                                  const themath::Scalar3<float>&) { ++hits; };
    probe->hitPoint = h.point;
    renderer->pick(request);
    EXPECT_EQ(hits, h.kept);
  }
  probe->hitPoint.reset();
  // An invisible renderer picks nothing.
  probe->received.clear();
  renderer->setVisible(false);
  renderer->pick(request);
  EXPECT_TRUE(probe->received.empty());
}

// Where a point of the plane z = 0 lands in the 64 x 64 window.
std::array<int, 2> windowPixel(const Probe& probe, double x, double y) {
  const std::array<double, 4> eye =
      themath::apply4x4(themath::transpose4x4(probe.modelView), std::array<double, 4>{x, y, 0, 1});
  const std::array<double, 4> clip =
      themath::apply4x4(themath::transpose4x4(probe.projection), eye);
  return {static_cast<int>(std::floor((clip[0] / clip[3] + 1) * 32)),
          static_cast<int>(std::floor((clip[1] / clip[3] + 1) * 32))};
}

TEST(MultiClipRendererGL, AQuadClippedToTwoSlabs) {
  PbufferTestSurface surface(64, 64, false);
  ASSERT_TRUE(surface.makeCurrent());
  auto cam = std::make_shared<camera::PerspectiveCamera>();
  ASSERT_TRUE(cam->setViewport({0, 0, 64, 64}));
  cam->setEye({0, 0, 20});
  cam->setCenter({0, 0, 0});
  cam->setUp({0, 1, 0});
  auto probe = std::make_shared<Probe>();
  probe->bounds = Box(-5, -5, 0, 5, 5, 0);
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  renderer->setClipRegion(slabX(-4, -2), kIdentity);
  renderer->setClipRegion(slabX(1, 3), kIdentity);

  render::PrepareInfo prepare = prepareWithView(boxRegion(-20, -20, -20, 20, 20, 20));
  prepare.surface = &surface;
  prepare.camera = cam;
  ASSERT_TRUE(renderer->prepare(prepare));
  ASSERT_EQ(renderer->activeRecords().size(), 2u);

  render::irenderable::RInfo info;
  info.surface = &surface;
  info.camera = cam;
  info.cameraContext = std::make_shared<render::CameraContext>();
  info.viewRegion = prepare.viewRegion;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  {
    camera::Camera::FrameScope frame = cam->begin(surface);
    renderer->render(info);
  }
  glFinish();
  ASSERT_EQ(probe->drawn.size(), 2u);
  EXPECT_EQ(probe->drawn[0].regionIndex, 0u);
  EXPECT_EQ(probe->drawn[1].regionIndex, 1u);
  EXPECT_EQ(probe->clipPlanesOn, (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(probe->drawn[0].clipPlaneCount(), 2u);
  // The clip planes are off again afterwards.
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));

  std::vector<unsigned char> pixels(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  auto red = [&](double x) {
    const std::array<int, 2> at = windowPixel(*probe, x, 0.3);
    EXPECT_TRUE(at[0] >= 0 && at[0] < 64 && at[1] >= 0 && at[1] < 64);
    if (!(at[0] >= 0 && at[0] < 64 && at[1] >= 0 && at[1] < 64)) return false;
    return pixels[static_cast<std::size_t>((at[1] * 64 + at[0]) * 4)] > 128;
  };
  struct Sample {
    double x;
    bool inside;
  };
  for (const Sample& s : std::vector<Sample>{{-4.7, false},
                                             {-3.6, true},
                                             {-2.4, true},
                                             {-1.5, false},
                                             {0, false},
                                             {1.4, true},
                                             {2.6, true},
                                             {3.5, false},
                                             {4.5, false}}) {
    SCOPED_TRACE(s.x);
    EXPECT_EQ(red(s.x), s.inside);
  }
  surface.sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Without regions the child is drawn once, unclipped, with the frame's
// view; a moved copy is drawn through a clone of the camera whose model
// transform includes T, with the copy's planes in the child's frame.
TEST(MultiClipRendererGL, PassThroughAndMovedCopies) {
  PbufferTestSurface surface(64, 64, false);
  ASSERT_TRUE(surface.makeCurrent());
  auto cam = std::make_shared<camera::PerspectiveCamera>();
  ASSERT_TRUE(cam->setViewport({0, 0, 64, 64}));
  cam->setEye({0, 0, 20});
  cam->setCenter({0, 0, 0});
  cam->setUp({0, 1, 0});
  auto probe = std::make_shared<Probe>();
  probe->bounds = Box(-5, -5, 0, 5, 5, 0);
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  render::PrepareInfo prepare = prepareWithView(boxRegion(-20, -20, -20, 20, 20, 20));
  prepare.surface = &surface;
  prepare.camera = cam;
  render::irenderable::RInfo info;
  info.surface = &surface;
  info.camera = cam;
  info.cameraContext = std::make_shared<render::CameraContext>();
  info.viewRegion = prepare.viewRegion;

  ASSERT_TRUE(renderer->prepare(prepare));
  {
    camera::Camera::FrameScope frame = cam->begin(surface);
    for (uint32_t pass = 0; pass < 3; ++pass) {
      info.pass = pass;
      renderer->render(info);
    }
  }
  ASSERT_EQ(probe->drawn.size(), 3u);
  EXPECT_EQ(probe->clipPlanesOn, (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(probe->drawn[2].camera, cam);
  EXPECT_EQ(probe->drawn[2].clipPlaneCount(), 0u);
  EXPECT_EQ(probe->drawn[2].viewRegion->planes, prepare.viewRegion->planes);

  probe->drawn.clear();
  probe->clipPlanesOn.clear();
  const MatrixD t = translation(3, 0, 0);
  ASSERT_TRUE(renderer->setClipRegion(slabX(-1, 1), t));
  ASSERT_TRUE(renderer->prepare(prepare));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  {
    camera::Camera::FrameScope frame = cam->begin(surface);
    renderer->render(info);
  }
  ASSERT_EQ(probe->drawn.size(), 1u);
  EXPECT_EQ(probe->clipPlanesOn, std::vector<std::size_t>{2});
  ASSERT_NE(probe->drawn[0].camera, nullptr);
  EXPECT_NE(probe->drawn[0].camera, cam);
  EXPECT_EQ(*probe->drawn[0].camera->modelTransform(), t);
  EXPECT_FALSE(probe->drawn[0].camera->isBegun());
  // The slab around the child's x = 0 shows at x = 3 in the frame.
  std::vector<unsigned char> pixels(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const MatrixD view = cam->getMatrix(camera::ModelSpace, camera::EyeSpace);
  probe->modelView = themath::transpose4x4(view);
  auto red = [&](double x) {
    const std::array<int, 2> at = windowPixel(*probe, x, 0.3);
    return pixels[static_cast<std::size_t>((at[1] * 64 + at[0]) * 4)] > 128;
  };
  for (const auto& [x, inside] : std::vector<std::pair<double, bool>>{
           {0, false}, {1.5, false}, {2.3, true}, {3, true}, {3.7, true}, {4.5, false}}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(red(x), inside);
  }
  surface.sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A region of more planes than GL has clip planes: GL gets as many as it
// has (no GL error), and so do the material programs through the clip
// region of the render information.
TEST(MultiClipRendererGL, MorePlanesThanGLClipPlanes) {
  PbufferTestSurface surface(64, 64, false);
  ASSERT_TRUE(surface.makeCurrent());
  GLint limit = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &limit);
  ASSERT_GT(limit, 0);
  // A prism of limit + 4 sides around the z axis, with top and bottom.
  RegionD prism;
  const int sides = limit + 4;
  for (int k = 0; k < sides; ++k) {
    const double a = 2 * M_PI * k / sides;
    prism.addPlane({std::cos(a), std::sin(a), 0, -3});
  }
  prism.addPlane({0, 0, 1, -1});
  prism.addPlane({0, 0, -1, -1});
  auto cam = std::make_shared<camera::PerspectiveCamera>();
  ASSERT_TRUE(cam->setViewport({0, 0, 64, 64}));
  cam->setEye({0, 0, 20});
  cam->setCenter({0, 0, 0});
  cam->setUp({0, 1, 0});
  auto probe = std::make_shared<Probe>();
  probe->bounds = Box(-5, -5, 0, 5, 5, 0);
  auto renderer = std::make_shared<MultiClipRenderer>(probe);
  ASSERT_TRUE(renderer->setClipRegion(prism, kIdentity));
  render::PrepareInfo prepare = prepareWithView(boxRegion(-20, -20, -20, 20, 20, 20));
  prepare.surface = &surface;
  prepare.camera = cam;
  ASSERT_TRUE(renderer->prepare(prepare));
  ASSERT_EQ(renderer->activeRecords().size(), 1u);
  ASSERT_EQ(renderer->activeRecords()[0].region.planes.size(), static_cast<std::size_t>(sides + 2));
  render::irenderable::RInfo info;
  info.surface = &surface;
  info.camera = cam;
  info.cameraContext = std::make_shared<render::CameraContext>();
  while (glGetError() != GL_NO_ERROR) {
  }
  {
    camera::Camera::FrameScope frame = cam->begin(surface);
    renderer->render(info);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_EQ(probe->drawn.size(), 1u);
  EXPECT_EQ(probe->clipPlanesOn, std::vector<std::size_t>{static_cast<std::size_t>(limit)});
  EXPECT_EQ(probe->drawn[0].clipPlaneCount(), static_cast<std::size_t>(limit));
  surface.sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
}

}  // namespace multi_clip_renderer_test
