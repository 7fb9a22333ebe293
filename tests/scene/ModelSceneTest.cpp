// The model scene: renderable bookkeeping, culling against one and several
// regions, removal between prepare and render, refiling of objects whose box
// changed, picking in the three modes with kind folding, frames after the
// first that allocate nothing, and a drawing of a displayed square read back
// from a 64 x 64 frame.

#include "scene/ModelScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gl/GLTestSurface.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primdata/PrimitiveCollection.h"
#include "primitives/PrimitiveTree.h"
#include "render/Material.h"
#include "scene/GeomDisplay.h"
#include "scene/MultiClipRenderer.h"
#include "scene/PickTransforms.h"
#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"
#include "support/FailingAllocation.h"
#include "support/LoadRoutineDrawing.h"
#include "themath/ClipRegion.h"
#include "themath/HullBoxTest.h"
#include "themath/SearchTests.h"

namespace modelscenetest {

using render::PrepareInfo;
using render::irenderable::Region;
using render::irenderable::RInfo;
using render::picking::GeomType;
using render::picking::PickRequest;
using scene::ModelScene;
using BoxD = themath::BoundingBox3<double>;
using BoxF = themath::BoundingBox3<float>;
using Pickable = render::picking::IPickable<render::picking::ScenePickTraits>;

// A renderable that records what the scene hands it.
class Probe : public gl::IRenderable, public Pickable {
 public:
  // Without an argument the box stays default constructed, which holds no points: the tests find
  // such a probe under the unbounded renderables. Handing in a box, as cube(0, 0, 0, 1), makes it
  // bounded.
  explicit Probe(BoxD box = {}) : box(box) {}
  // The box is read anew at each call, so a test moves a probe by assigning to the box. The scene
  // has no part in that assignment and learns of it through a notice, or not at all.
  void growBounds(BoxD& b) const override { b.expandBox(box); }
  bool prepare(const PrepareInfo& info) override {
    // The copied info still refers to the region lists it came with, as the lists are reached
    // through a pointer. A scene that rewrote a list in a later frame would therefore alter this
    // record, which is what KeptRegionListsAreNotReused looks for.
    prepares.push_back(info);
    return true;
  }
  void render(const RInfo& info) override { renders.emplace_back(info.pass, info.regionIndex); }
  void setTime(float) override { ++times; }
  void pick(const PickRequest&) override { ++picks; }

  BoxD box;
  std::vector<PrepareInfo> prepares;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> renders;
  int times = 0;
  int picks = 0;
};

// A scene object without geometry that reports one hit per kind asked.
class FakeObject : public render::ISceneObject {
 public:
  explicit FakeObject(BoxD box) : box(box) {}
  render::IPrimitiveSrc* primitiveSource() override { return nullptr; }
  primdata::ITextSrc* textSource() override { return nullptr; }
  void growBounds(BoxD& b) const override { b.expandBox(box); }
  // The count goes up before any filter is asked, so picks tells how often the scene chose this
  // object as a candidate, while the hits tell what passed the kind filter. An empty filter lets
  // each kind through. shared_from_this needs the object to be owned by a shared_ptr, so the tests
  // create it with make_shared.
  void pick(const PickRequest& request) override {
    ++picks;
    const render::picking::ObjectPtr self = shared_from_this();
    for (int kind : kinds) {
      if (request.kindFilter && !request.kindFilter(GeomType(kind))) continue;
      if (request.hitCallback) request.hitCallback(self, {}, nullptr, GeomType(kind), {});
    }
  }
  BoxD box;
  std::vector<int> kinds;
  int picks = 0;
};

// Counts the scene's own notices.
struct Notices : IModifiedListener {
  void modified(Modifiable*, uint32_t code) override { codes.push_back(code); }
  std::vector<uint32_t> codes;
};

// The last argument is half the edge: cube(3, 0, 0, 1) runs from 2 to 4 in x and from -1 to 1 in y
// and z.
BoxD cube(double x, double y, double z, double h) {
  return {x - h, y - h, z - h, x + h, y + h, z + h};
}

// Goes through the scene's own conversion to float, so that a volume built here is rounded as the
// regions of the culling test are.
themath::ConvexHull3<float> volume(const BoxD& box) {
  return scene::toFloatRegion(themath::regionOfBox(box));
}

// Makes a new region object on each call. The expectations on region lists compare these pointers
// and not the planes, so two calls with equal boxes give regions that count as different.
std::shared_ptr<Region> boxRegion(const BoxD& box) {
  auto region = std::make_shared<Region>();
  *region = themath::regionOfBox(box);
  return region;
}

// Each region goes into both lists at the same position. The scene takes the two lists as
// parallel: with a cull list longer than the clip list, prepare throws std::out_of_range, which
// InvisibleContentAndRegionsBeyondTheLists checks.
PrepareInfo framePrepare(gl::RenderSurface* surface,
                         const std::vector<std::shared_ptr<Region>>& regions) {
  PrepareInfo info;
  info.surface = surface;
  for (const auto& r : regions) {
    info.cullRegions->push_back(r);
    info.clipRegions->push_back(r);
  }
  return info;
}

// Stores a null light model under the scene's light model key. The drawing test compares exact
// colours, which lighting would change, and the other tests need no lights for what they count.
std::shared_ptr<ModelScene> unlitScene() {
  auto scene = std::make_shared<ModelScene>();
  scene->renderProps()->set(shading::lightModelKey(), std::shared_ptr<shading::LightModel>());
  return scene;
}

// Each row gives a region, a box and the class the box must get. The tolerance decides the rows on
// the boundary: a box lying on x = 1 is inside the unit cube, while a point at x = 1.01 is already
// outside, so the tolerance has to stay below 0.01.
TEST(ModelSceneBoxes, CullingKeepsWhatContainmentKeeps) {
  using themath::SearchEnums;
  const themath::ConvexHull3<float> unit = volume({0, 0, 0, 1, 1, 1});
  themath::ConvexHull3<float> marker;
  // A hull without planes bounds nothing and so stands for the whole space, as the first row
  // shows. Emptiness therefore needs a plane of its own to mark it, and code that builds an empty
  // region must not just leave the planes out.
  marker.planes.push_back(themath::ConvexHull3<float>::kEmptyMarker);
  struct Case {
    const char* name;
    const themath::ConvexHull3<float>* region;
    BoxF box;
    SearchEnums::Containment expected;
  };
  const themath::ConvexHull3<float> whole;
  const Case cases[] = {
      {"whole space", &whole, {5, 5, 5, 6, 6, 6}, SearchEnums::Inside},
      {"empty marker", &marker, {0, 0, 0, 1, 1, 1}, SearchEnums::Outside},
      {"inside", &unit, {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f}, SearchEnums::Inside},
      {"crossing", &unit, {0.5f, 0.5f, 0.5f, 2, 2, 2}, SearchEnums::Intersects},
      {"beyond", &unit, {2, 2, 2, 3, 3, 3}, SearchEnums::Outside},
      // A flat box lying on the face x = 1: contained, so never culled.
      {"flat on a face", &unit, {1, 0.2f, 0.2f, 1, 0.8f, 0.8f}, SearchEnums::Inside},
      {"touching a face from outside", &unit, {1, 0, 0, 2, 1, 1}, SearchEnums::Intersects},
      {"point on a face", &unit, {1, 0.5f, 0.5f, 1, 0.5f, 0.5f}, SearchEnums::Inside},
      {"point outside", &unit, {1.01f, 0.5f, 0.5f, 1.01f, 0.5f, 0.5f}, SearchEnums::Outside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(themath::classifyHullBox(*c.region, c.box, ModelScene::kRegionTolerance), c.expected)
        << c.name;
    // A box shrunk to a point can be asked in two ways, and both must agree. The point (1, 0.5,
    // 0.5) is Inside and contained; (1.01, 0.5, 0.5) is Outside and not contained. If the box test
    // were the stricter one, culling would drop content that the region contains.
    if (c.box.minX == c.box.maxX && c.box.minY == c.box.maxY && c.box.minZ == c.box.maxZ) {
      const bool contained = c.region->containsPoint({c.box.minX, c.box.minY, c.box.minZ},
                                                     ModelScene::kRegionTolerance);
      EXPECT_EQ(contained, c.expected == SearchEnums::Inside) << c.name;
    }
  }
}

TEST(ModelSceneContent, RenderablesAreIndexedLazilyByTheirBounds) {
  auto scene = std::make_shared<ModelScene>();
  Notices notices;
  scene->addListener(&notices);
  auto boxed = std::make_shared<Probe>(cube(0, 0, 0, 1));
  auto empty = std::make_shared<Probe>();
  // The list names boxed twice, and the scene keeps it once: two renderables are pending
  // afterwards, and of these one turns out bounded and one unbounded.
  scene->addRenderables({boxed, empty, boxed});
  EXPECT_EQ(notices.codes, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(scene->pendingCount(), 2u);

  // Asking for the bounds is what files the pending renderables, so the counts of bounded and
  // unbounded ones are read after this call. Reading them before it would miss the two that still
  // wait.
  BoxD bounds = scene->getBounds();
  EXPECT_EQ(bounds, cube(0, 0, 0, 1));
  EXPECT_EQ(scene->boundedCount(), 1u);
  EXPECT_EQ(scene->unboundedCount(), 1u);
  // With both flags false the box comes back as it was passed, although the scene holds a bounded
  // renderable at the origin that would have enlarged it.
  BoxD unchanged = cube(5, 5, 5, 1);
  EXPECT_EQ(scene->growBounds(unchanged, false, false), cube(5, 5, 5, 1));

  // Bounds that appear move the renderable into the index, and back.
  empty->box = cube(3, 0, 0, 1);
  // The notice is what makes the scene ask for the box again. The new box reaches from 2 to 4 in
  // x, and joined with the one from -1 to 1 it gives bounds from -1 to 4.
  empty->modified(1);
  EXPECT_EQ(scene->getBounds(), (BoxD{-1, -1, -1, 4, 1, 1}));
  EXPECT_EQ(scene->boundedCount(), 2u);
  empty->box = BoxD{};
  empty->modified(1);
  EXPECT_EQ(scene->getBounds(), cube(0, 0, 0, 1));
  EXPECT_EQ(scene->unboundedCount(), 1u);

  // Removing a pending renderable stops listening to it.
  notices.codes.clear();
  // The notice puts boxed back among the pending ones, and no call for the bounds follows, so the
  // removal meets it in that state. It was the last renderable with a box, hence the empty bounds
  // afterwards.
  boxed->modified(1);
  scene->removeRenderables({boxed});
  EXPECT_EQ(notices.codes.back(), 0u);
  EXPECT_EQ(boxed->listeners().tag(), Modifiable::Listeners::kNone);
  EXPECT_EQ(scene->getBounds(), BoxD{});

  // The walk sees objects, then renderables, and stops at the first refusal.
  auto object = std::make_shared<FakeObject>(cube(0, 0, 0, 1));
  scene->addObjects({object});
  std::vector<const Object3D*> walked;
  EXPECT_TRUE(scene->forEachObject([&](const std::shared_ptr<Object3D>& o) {
    walked.push_back(o.get());
    return true;
  }));
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(walked[0], object.get());
  int calls = 0;
  // The callback refuses on its first call and would accept on a second one. A count of 1 with a
  // false result thus shows that the walk ended at the refusal and did not go on to the
  // renderable.
  EXPECT_FALSE(scene->forEachObject([&](const std::shared_ptr<Object3D>&) { return ++calls > 1; }));
  EXPECT_EQ(calls, 1);

  scene->setTime(1);
  EXPECT_EQ(empty->times, 1);
  // A hidden scene does not pass the time on: the count stays at 1 through the second setTime. The
  // scene is shown again before the steps that follow.
  scene->setVisible(false);
  scene->setTime(2);
  EXPECT_EQ(empty->times, 1);
  scene->setVisible(true);

  notices.codes.clear();
  scene->clear();
  scene->clear();
  EXPECT_EQ(notices.codes, (std::vector<uint32_t>{1, 1, 1, 1}));
  EXPECT_EQ(empty->listeners().tag(), Modifiable::Listeners::kNone);
  // The listener is a local declared after the scene and so is destroyed before it. Taking it off
  // here keeps the scene from holding a pointer to a listener that is gone.
  scene->removeListener(&notices);
}

// An object is withdrawn under the box it was filed with, also when its box
// changed without a notice; a dangling entry would be reached by the next
// volume pick after the object is gone.
TEST(ModelSceneContent, ObjectsLeaveTheIndexUnderTheirFiledBox) {
  auto scene = std::make_shared<ModelScene>();
  // Enough objects for a tree of several levels, so that a removal under
  // the wrong box misses the entry.
  std::vector<std::shared_ptr<FakeObject>> others;
  // The cubes stand 3 apart and are 2 wide, so they leave gaps: the first covers 9 to 11 in x, the
  // next 12 to 14. None of them touches the moved object, which is filed around the origin.
  for (int i = 0; i < 200; ++i) {
    others.push_back(std::make_shared<FakeObject>(cube(10 + 3 * i, 0, 0, 1)));
  }
  auto moved = std::make_shared<FakeObject>(cube(0, 0, 0, 1));
  scene->addObjects({moved});
  scene->addObjects({others.begin(), others.end()});
  moved->box = cube(5000, 5000, 5000, 1);  // no notice
  scene->removeObjects({moved});
  moved.reset();

  PickRequest request;
  request.mode = PickRequest::VolumePick;  // whole space
  scene->pick(request);
  // Exactly one pick each shows two things: the removal took no neighbour out of the index, and no
  // object is entered twice.
  for (const auto& o : others) ASSERT_EQ(o->picks, 1);
  EXPECT_EQ(scene->objectCount(), 200u);
  const std::shared_ptr<FakeObject> kept = others[0];

  // A notified change refiles the object under its new box.
  kept->box = cube(-10, 0, 0, 1);
  // The object was filed around x = 10. The first volume, from -12 to -8, must now reach it and
  // brings the count to 2. The second, from 8 to 12, covers the old place, and the count stays at
  // 2 only if the old entry is gone.
  kept->modified(1);
  request.pickVolume = volume({-12, -2, -2, -8, 2, 2});
  scene->pick(request);
  EXPECT_EQ(kept->picks, 2);
  request.pickVolume = volume({8, -2, -2, 12, 2, 2});
  scene->pick(request);
  EXPECT_EQ(kept->picks, 2);
}

TEST(ModelScenePick, ModesReachTheirCandidatesAndFoldKinds) {
  auto scene = std::make_shared<ModelScene>();
  auto near = std::make_shared<FakeObject>(cube(0, 0, 0, 1));
  auto far = std::make_shared<FakeObject>(cube(20, 0, 0, 1));
  auto unboxed = std::make_shared<FakeObject>(BoxD{});
  for (auto* o : {near.get(), far.get(), unboxed.get()}) o->kinds = {1, 2, 3, 4, 5};
  auto probeNear = std::make_shared<Probe>(cube(0, 0, 0, 1));
  auto probeFar = std::make_shared<Probe>(cube(20, 0, 0, 1));
  auto probeUnbounded = std::make_shared<Probe>();
  // This one has the renderable base alone, without the Pickable base that Probe adds. It stays in
  // the scene through all the picks below, so each mode has to get past content that cannot be
  // picked.
  auto plain = std::make_shared<gl::IRenderable>();
  scene->addObjects({near, far, unboxed});
  scene->addRenderables({probeNear, probeFar, probeUnbounded, plain});

  std::vector<int> hits;
  std::vector<int> asked;
  PickRequest request;
  // Notes each kind it is asked about and accepts it. Together with the hits this shows separately
  // what reaches the filter and what reaches the callback, which differ once kinds are folded.
  request.kindFilter = [&](GeomType kind) {
    asked.push_back(int(kind));
    return true;
  };
  request.hitCallback = [&](const render::picking::ObjectPtr&, const themath::Scalar3<float>&,
                            const themath::Matrix4x4<float>*, GeomType kind,
                            const themath::Scalar3<float>&) { hits.push_back(int(kind)); };
  const BoxF nearBox{-2, -2, -2, 2, 2, 2};
  // A plain overlap test takes the place of a ray's box test here. The box from -2 to 2 meets the
  // cubes at the origin and misses those at x = 20, which start at 19. No ray has to be aimed, as
  // the fakes do not look at one.
  request.boxTest = [nearBox](const BoxF& b) {
    return nearBox.overlaps(b) ? themath::SearchEnums::Intersects : themath::SearchEnums::Outside;
  };

  // Ray: the near ones by their boxes, and the unbounded renderable.
  scene->pick(request);
  EXPECT_EQ(near->picks, 1);
  EXPECT_EQ(far->picks, 0);
  EXPECT_EQ(unboxed->picks, 0);
  EXPECT_EQ(probeNear->picks, 1);
  EXPECT_EQ(probeFar->picks, 0);
  EXPECT_EQ(probeUnbounded->picks, 1);
  EXPECT_EQ(hits, (std::vector<int>{1, 2, 3, 4, 5}));

  // Volume: the empty region takes no indexed content.
  request.mode = PickRequest::VolumePick;
  request.pickVolume.planes = {themath::ConvexHull3<float>::kEmptyMarker};
  scene->pick(request);
  // The sum of 2 is what the ray pick left behind, one for near and one for probeNear. The empty
  // region has added nothing to it, while the unbounded renderable was picked again, since it has
  // no box to be ruled out by.
  EXPECT_EQ(near->picks + far->picks + probeNear->picks + probeFar->picks, 2);
  EXPECT_EQ(probeUnbounded->picks, 2);
  request.pickVolume = volume({18, -2, -2, 22, 2, 2});
  scene->pick(request);
  EXPECT_EQ(far->picks, 1);
  EXPECT_EQ(probeFar->picks, 1);
  EXPECT_EQ(near->picks, 1);

  // Every object: also the one without a box.
  request.mode = PickRequest::EveryObject;
  scene->pick(request);
  EXPECT_EQ(near->picks, 2);
  EXPECT_EQ(far->picks, 2);
  EXPECT_EQ(unboxed->picks, 1);
  // Each boxed probe was picked twice, once by the ray or the second volume and once here. The
  // unbounded one was picked by all four calls: the ray, the two volumes and this one.
  EXPECT_EQ(probeNear->picks + probeFar->picks + probeUnbounded->picks, 2 + 2 + 4);

  // Folding: triangles never reach the filter or the callback.
  scene->renderProps()->setBoolProperty(scene::modelprops::FoldPickKinds, true);
  hits.clear();
  asked.clear();
  request.mode = PickRequest::RayPick;
  scene->pick(request);
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(hits, (std::vector<int>{1, 0, 0, 1}));

  // The value is none of the three modes, and such a request picks nothing. The count of 3 comes
  // from the first ray pick, the pick of every object and the folded ray pick.
  request.mode = 7;
  scene->pick(request);
  EXPECT_EQ(near->picks, 3);

  scene->setVisible(false);
  scene->pick(request);
  // A hidden scene is asked in the widest mode as well, since the unknown mode set above would
  // reach nothing even in a visible scene.
  request.mode = PickRequest::EveryObject;
  scene->pick(request);
  EXPECT_EQ(near->picks, 3);
}

// Ray picks through the scene's object index find exactly the face hits of
// a pick of every display with the same ray.
TEST(ModelScenePick, RayPicksMatchABruteForcePickOfEveryDisplay) {
  // The fixed seed repeats the same displays and rays on each run with the same library, so the
  // ray number in a failure message can be run again.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> centre(-10, 10);
  std::uniform_real_distribution<float> offset(-2, 2);
  auto scene = std::make_shared<ModelScene>();
  std::vector<std::shared_ptr<scene::GeomDisplay>> displays;
  for (int d = 0; d < 30; ++d) {
    auto collection = std::make_shared<primdata::PrimitiveCollection>();
    const float cx = centre(random), cy = centre(random), cz = centre(random);
    for (int t = 0; t < 8; ++t) {
      primdata::Vertex v[3];
      for (auto& corner : v) {
        // Corners lie within 2 of a centre that is itself within 10 of the origin, so the content
        // fits between -12 and 12. The ray origins are scaled by 1.2 to fill the same range, and
        // many rays therefore start among the displays and not in front of them.
        corner.position = {cx + offset(random), cy + offset(random), cz + offset(random)};
      }
      collection->addTriangle(primdata::PrimAttrSetBuf::defaultRef(), v[0], v[1], v[2]);
    }
    auto display = std::make_shared<scene::GeomDisplay>();
    display->setPrimitiveSource(collection);
    displays.push_back(display);
  }
  scene->addObjects({displays.begin(), displays.end()});

  using Hit = std::tuple<const IObject*, float, float, float>;
  std::vector<Hit> hits;
  PickRequest request;
  request.kindFilter = [](GeomType) { return true; };
  request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
  // Keeps the comparison to faces: hits of other kinds on the same display do not enter either
  // list.
  request.objectKindFilter = [](const render::picking::ObjectPtr&, GeomType kind) {
    return kind == render::picking::Triangle;
  };
  request.hitCallback = [&](const render::picking::ObjectPtr& object,
                            const themath::Scalar3<float>& p, const themath::Matrix4x4<float>*,
                            GeomType, const themath::Scalar3<float>&) {
    hits.emplace_back(object.get(), p.x, p.y, p.z);
  };
  std::normal_distribution<float> normal;
  std::size_t total = 0;
  for (int i = 0; i < 10000; ++i) {
    themath::LineSeg3<float> ray;
    ray.origin = {centre(random) * 1.2f, centre(random) * 1.2f, centre(random) * 1.2f};
    // Three normally distributed components, scaled to length 1, give directions spread evenly
    // over the sphere. Components drawn from a cube would favour its corners. The unit length also
    // makes the ray's length of 40 a distance in scene units.
    themath::Scalar3<float> d{normal(random), normal(random), normal(random)};
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ray.direction = {d.x / n, d.y / n, d.z / n};
    ray.length = 40;
    request.ray = ray;
    // The request carries the ray and the box test as separate members, and both have to be set
    // from the same ray. With a test left from the previous ray the index would choose displays
    // along the wrong line, and the two lists would differ.
    request.boxTest =
        themath::LineRTreeTest<float>(ray.origin, ray.direction, 0.0f, ray.length, 1e-3f);
    hits.clear();
    scene->pick(request);
    std::vector<Hit> found = hits;
    hits.clear();
    for (const auto& display : displays) display->pick(request);
    // The index visits the displays in an order of its own, so both lists are sorted before they
    // are compared. The coordinates may be compared exactly, as the same display computes them
    // from the same ray both times. Repeated entries stay in the lists, so a display reached twice
    // through the index would fail too.
    std::sort(found.begin(), found.end());
    std::sort(hits.begin(), hits.end());
    ASSERT_EQ(found, hits) << "ray " << i;
    total += hits.size();
  }
  // Two empty lists are equal as well, so this makes sure that the rays did hit a good number of
  // faces.
  EXPECT_GT(total, 1000u);
}

// A request that leaves its filters empty accepts every object and kind; the
// filters were called unchecked, and an empty one threw std::bad_function_call.
TEST(ModelScenePick, EmptyFiltersAcceptEverything) {
  auto collection = std::make_shared<primdata::PrimitiveCollection>();
  primdata::Vertex v[3];
  v[0].position = {-1, -1, 0};
  v[1].position = {1, -1, 0};
  v[2].position = {0, 1, 0};
  collection->addTriangle(primdata::PrimAttrSetBuf::defaultRef(), v[0], v[1], v[2]);
  auto display = std::make_shared<scene::GeomDisplay>();
  display->setPrimitiveSource(collection);
  auto scene = std::make_shared<ModelScene>();
  scene->addObjects({display});

  int hits = 0;
  PickRequest request;
  request.hitCallback = [&](const render::picking::ObjectPtr&, const themath::Scalar3<float>&,
                            const themath::Matrix4x4<float>*, GeomType,
                            const themath::Scalar3<float>&) { ++hits; };
  // The ray starts 5 above the triangle's plane and points down, so it meets the triangle at the
  // origin after half of its length of 10.
  request.ray.origin = {0, 0, 5};
  request.ray.direction = {0, 0, -1};
  request.ray.length = 10;
  request.boxTest = themath::LineRTreeTest<float>(request.ray.origin, request.ray.direction, 0.0f,
                                                  request.ray.length, 1e-3f);
  ASSERT_NO_THROW(scene->pick(request));
  // The number is kept and not fixed in advance, because one ray may report more than one kind for
  // the same triangle. What must hold is that it is above zero and that filters accepting
  // everything give the same number.
  const int unfiltered = hits;
  EXPECT_GT(unfiltered, 0);

  // The same as filters that accept everything.
  hits = 0;
  request.kindFilter = [](GeomType) { return true; };
  request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const render::picking::ObjectPtr&, GeomType) { return true; };
  scene->pick(request);
  EXPECT_EQ(hits, unfiltered);
}

class ModelSceneGL : public ::testing::Test {
 protected:
  // The surface is made current because the tests read and set OpenGL state directly, which needs
  // a current context. A failed assertion here keeps the test body from running.
  void SetUp() override {
    surface_ = TestSurface::pbuffer(64, 64);
    ASSERT_TRUE(surface_);
    surface_->loadExtensions();
    ASSERT_TRUE(surface_->makeCurrent());
  }
  // Draws three passes, and within each pass every region, so the calls for two regions are (0,
  // 0), (0, 1), (1, 0) and so on. The recorded lists depend on this order. The number of regions
  // is the caller's choice and need not match the last prepare: some tests ask for fewer or more
  // on purpose.
  void renderPasses(ModelScene& scene, std::uint64_t regions) {
    for (std::uint32_t pass : {0u, 1u, 2u}) {
      for (std::uint64_t k = 0; k < regions; ++k) {
        RInfo info;
        info.surface = surface_.get();
        info.pass = pass;
        info.regionIndex = k;
        scene.render(info);
      }
    }
  }
  std::unique_ptr<TestSurface> surface_;
};

// Exactly the renderables whose boxes lie inside or cross a frustum are
// prepared and drawn.
TEST_F(ModelSceneGL, CullingMatchesABruteForceClassification) {
  auto scene = unlitScene();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(-10, 10);
  std::uniform_real_distribution<double> size(0.01, 1);
  std::vector<std::shared_ptr<Probe>> probes;
  for (int i = 0; i < 10000; ++i) {
    probes.push_back(
        std::make_shared<Probe>(cube(place(random), place(random), place(random), size(random))));
  }
  scene->addRenderables({probes.begin(), probes.end()});
  // A truncated pyramid looking down -z, six planes.
  auto frustum = std::make_shared<Region>();
  // Dividing by the root of 2 gives the four slanted planes unit normals, so the tolerance is a
  // distance for them too. A point is inside where the plane's expression is not positive: (0, 0,
  // -5) gives -4 at the near plane z = -1 and -3 at the far plane z = -8. At that depth the
  // pyramid reaches from -5 to 5 in x and y.
  const double s = 1 / std::sqrt(2.0);
  frustum->addPlane({s, 0, s, 0});
  frustum->addPlane({-s, 0, s, 0});
  frustum->addPlane({0, s, s, 0});
  frustum->addPlane({0, -s, s, 0});
  frustum->addPlane({0, 0, 1, 1});
  frustum->addPlane({0, 0, -1, -8});
  const themath::ConvexHull3<float> frustumF = scene::toFloatRegion(*frustum);

  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {frustum})));
  renderPasses(*scene, 1);
  int kept = 0;
  for (const auto& p : probes) {
    // The expected result is worked out in float with the scene's tolerance. A box that just
    // grazes a plane could fall on the other side of the limit in double, and the strict
    // comparison over 10000 boxes would then fail.
    const BoxF b{float(p->box.minX), float(p->box.minY), float(p->box.minZ),
                 float(p->box.maxX), float(p->box.maxY), float(p->box.maxZ)};
    const bool meets = themath::classifyHullBox(frustumF, b, ModelScene::kRegionTolerance) !=
                       themath::SearchEnums::Outside;
    kept += meets;
    ASSERT_EQ(p->prepares.size(), meets ? 1u : 0u);
    ASSERT_EQ(p->renders.size(), meets ? 3u : 0u);
  }
  // Guards the comparison against a region that keeps nothing or nearly everything, in which case
  // culling would hardly be tested.
  EXPECT_GT(kept, 100);
  EXPECT_LT(kept, 9000);
}

TEST_F(ModelSceneGL, AStraddlingRenderableIsPreparedOnceAndDrawnPerRegion) {
  auto scene = unlitScene();
  // The box runs from 0.5 to 1.5 in x and is cut by the plane x = 1, where the first region ends
  // and the second begins. The third region starts at 20 and holds none of the boxed probes.
  auto straddling = std::make_shared<Probe>(cube(1, 0, 0, 0.5));
  auto inFirst = std::make_shared<Probe>(cube(-5, 0, 0, 0.5));
  auto unbounded = std::make_shared<Probe>();
  scene->addRenderables({straddling, inFirst, unbounded});
  const auto a = boxRegion({-10, -10, -10, 1, 10, 10});
  const auto b = boxRegion({1, -10, -10, 10, 10, 10});
  const auto c = boxRegion({20, -10, -10, 30, 10, 10});
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {a, b, c})));
  ASSERT_EQ(straddling->prepares.size(), 1u);
  // One prepare has to serve both regions, so the renderable gets lists narrowed to the two it
  // meets, in the scene's order. Its draws still come with the scene's region numbers, 0 and 1.
  EXPECT_EQ(*straddling->prepares[0].cullRegions, (std::vector<std::shared_ptr<Region>>{a, b}));
  EXPECT_EQ(*straddling->prepares[0].clipRegions, (std::vector<std::shared_ptr<Region>>{a, b}));
  EXPECT_EQ(inFirst->prepares.size(), 1u);
  EXPECT_EQ(unbounded->prepares.size(), 1u);

  renderPasses(*scene, 3);
  using Draw = std::pair<std::uint32_t, std::uint64_t>;
  EXPECT_EQ(straddling->renders,
            (std::vector<Draw>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  EXPECT_EQ(inFirst->renders, (std::vector<Draw>{{0, 0}, {1, 0}, {2, 0}}));
  // Without a box it cannot be culled, so it is drawn in three passes of all three regions, also
  // in the one where nothing else is.
  EXPECT_EQ(unbounded->renders.size(), 9u);
}

// A renderable removed between prepare and render is not drawn: the lists
// of the last prepare do not keep it (this runs under the address
// sanitizer with the renderable destroyed).
TEST_F(ModelSceneGL, ARemovedRenderableIsNotDrawnWithoutANewPrepare) {
  for (std::size_t regions : {1u, 2u}) {
    auto scene = unlitScene();
    auto gone = std::make_shared<Probe>(cube(0, 0, 0, 1));
    auto stays = std::make_shared<Probe>(cube(0, 0, 0, 1));
    scene->addRenderables({gone, stays});
    // Default regions have no planes and so cover the whole space. Both probes are in each of
    // them, and with two regions they belong to several at once, which the scene keeps track of in
    // a different way.
    std::vector<std::shared_ptr<Region>> list(regions, std::make_shared<Region>());
    ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), list)));
    renderPasses(*scene, 1);  // leaves draw counters behind with two regions
    scene->removeRenderables({gone});
    gone.reset();
    renderPasses(*scene, regions);
    // Three draws came from the single region before the removal, and three for each region after
    // it: 6 in all with one region, 9 with two.
    EXPECT_EQ(stays->renders.size(), 3 + 3 * regions) << regions;
    for (const auto& region : scene->regionRenderables()) EXPECT_EQ(region.size(), 1u);
  }
}

TEST_F(ModelSceneGL, InvisibleContentAndRegionsBeyondTheLists) {
  auto scene = unlitScene();
  auto hidden = std::make_shared<Probe>(cube(0, 0, 0, 1));
  hidden->setVisible(false);
  scene->addRenderables({hidden});
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {std::make_shared<Region>()})));
  renderPasses(*scene, 1);
  EXPECT_TRUE(hidden->prepares.empty());
  EXPECT_TRUE(hidden->renders.empty());
  // With no region nothing bounded is prepared, and a render finds no list.
  hidden->setVisible(true);
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {})));
  // Asks for region 0 although the last prepare had none. The scene has to return without drawing
  // and must not index an empty list.
  renderPasses(*scene, 1);
  EXPECT_TRUE(hidden->prepares.empty());
  EXPECT_TRUE(hidden->renders.empty());
  PrepareInfo faulty = framePrepare(surface_.get(), {std::make_shared<Region>()});
  faulty.cullRegions->push_back(std::make_shared<Region>());
  EXPECT_THROW(scene->prepare(faulty), std::out_of_range);
}

// Counts what the scene hands it, without allocating.
class CountingProbe : public gl::IRenderable {
 public:
  explicit CountingProbe(BoxD box = {}) : box(box) {}
  void growBounds(BoxD& b) const override { b.expandBox(box); }
  // Only numbers are kept. Probe copies each info into a vector, and the growth of that vector
  // would count as an allocation of the frame under test.
  bool prepare(const PrepareInfo& info) override {
    ++prepares;
    regionsSeen += info.cullRegions->size();
    return true;
  }
  void render(const RInfo&) override { ++renders; }
  BoxD box;
  int prepares = 0;
  std::size_t regionsSeen = 0;
  int renders = 0;
};

// Once a first frame has run, frames over the same content and regions
// allocate nothing: prepare with one region and with three (renderables
// straddling two of them get records of their own), and every pass of every
// region drawn. Any allocation on this thread fails the frames.
TEST_F(ModelSceneGL, FramesAfterTheFirstAllocateNothing) {
  const auto a = boxRegion({-10, -10, -10, 1, 10, 10});
  const auto b = boxRegion({1, -10, -10, 10, 10, 10});
  const auto c = boxRegion({20, -10, -10, 30, 10, 10});
  for (const std::vector<std::shared_ptr<Region>>& regions :
       {std::vector<std::shared_ptr<Region>>{a}, std::vector<std::shared_ptr<Region>>{a, b, c}}) {
    auto scene = unlitScene();
    std::vector<std::shared_ptr<CountingProbe>> probes;
    for (int i = 0; i < 40; ++i) {
      // Centres run from -8 to 7.6 in steps of 0.4. A cube crosses x = 1 if its centre is within
      // 0.5 of it, which holds for numbers 22 and 23, at 0.8 and 1.2.
      probes.push_back(std::make_shared<CountingProbe>(cube(-8.0 + 0.4 * i, 0, 0, 0.5)));
    }
    probes.push_back(std::make_shared<CountingProbe>());  // unbounded
    scene->addRenderables({probes.begin(), probes.end()});
    scene->addObjects({std::make_shared<FakeObject>(cube(0, 0, 0, 1))});
    // The prepare info and the draw infos are built once, outside the frame. Building them
    // allocates, and inside the frame that would be blamed on the scene.
    const PrepareInfo prepare = framePrepare(surface_.get(), regions);
    std::vector<RInfo> draws;
    for (std::uint32_t pass : {0u, 1u, 2u}) {
      for (std::uint64_t k = 0; k < regions.size(); ++k) {
        RInfo info;
        info.surface = surface_.get();
        info.pass = pass;
        info.regionIndex = k;
        draws.push_back(info);
      }
    }
    const auto frame = [&] {
      scene->prepare(prepare);
      for (const RInfo& info : draws) scene->render(info);
    };
    // The first frame may allocate: it files the renderables and brings the scene's storage to the
    // size that the later frames use again.
    frame();
    const int firstPrepares = probes.back()->prepares;
    bool threw = false;
    bool allocated = false;
    {
      // The very first allocation within this scope fails. Two results are kept, since an
      // exception caught inside the scene would leave threw false while failed() still reports it.
      // The expectations come after the scope, as the test macros may allocate themselves.
      failalloc::FailNth failing(1);
      try {
        for (int i = 0; i < 3; ++i) frame();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      allocated = failing.failed();
    }
    EXPECT_FALSE(allocated) << regions.size() << " regions";
    EXPECT_FALSE(threw);
    // The first frame and the three checked ones make four. The unbounded probe is compared with
    // its own count after one frame, so the check shows that the checked frames really prepared
    // the content.
    EXPECT_EQ(probes.back()->prepares, 4 * firstPrepares);
    // The straddling renderables were prepared once a frame with both
    // regions, and drawn in each.
    if (regions.size() == 3) {
      const CountingProbe& straddling = *probes[22];  // x from 0.3 to 1.3
      EXPECT_EQ(straddling.prepares, 4);
      // Four frames with two regions each give 8 regions seen, and four frames of three passes in
      // two regions give 24 draws. The third region adds nothing, as it starts at x = 20.
      EXPECT_EQ(straddling.regionsSeen, 8u);
      EXPECT_EQ(straddling.renders, 4 * 3 * 2);
    }
  }
}

// Two renderables across two regions, each removing the other when
// prepared: the first prepared removes and destroys the second, which is
// then neither prepared nor drawn (under the address sanitizer).
TEST_F(ModelSceneGL, ARenderableRemovedByAnotherPrepareIsSkipped) {
  class Remover : public Probe {
   public:
    using Probe::Probe;
    // The call is recorded before the callback runs, so the survivor's count is right whatever the
    // callback removes.
    bool prepare(const PrepareInfo& info) override {
      Probe::prepare(info);
      if (onPrepare) onPrepare();
      return true;
    }
    std::function<void()> onPrepare;
  };
  auto scene = unlitScene();
  auto a = std::make_shared<Remover>(cube(1, 0, 0, 0.5));
  auto b = std::make_shared<Remover>(cube(1, 0.2, 0, 0.5));
  // The scene gives up its hold first, and the reset then drops the test's own reference, so the
  // other renderable is destroyed while the scene is still in the middle of its prepare. The check
  // for null is there because either of the two may come first.
  a->onPrepare = [&] {
    if (b) scene->removeRenderables({b});
    b.reset();
  };
  b->onPrepare = [&] {
    if (a) scene->removeRenderables({a});
    a.reset();
  };
  scene->addRenderables({a, b});
  const auto left = boxRegion({-10, -10, -10, 1, 10, 10});
  const auto right = boxRegion({1, -10, -10, 10, 10, 10});
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {left, right})));
  // Exactly one of the two is left. Both gone would mean that the removed one was still prepared,
  // both left that no callback ran. Which one survives depends on the scene's order and is left
  // open.
  ASSERT_NE(a == nullptr, b == nullptr);
  const std::shared_ptr<Remover>& survivor = a ? a : b;
  EXPECT_EQ(survivor->prepares.size(), 1u);
  renderPasses(*scene, 2);
  EXPECT_EQ(survivor->renders.size(), 6u);
}

// A region list a renderable kept from its prepare stays as it was handed
// over: the next frame gives the renderable a list of its own.
TEST_F(ModelSceneGL, KeptRegionListsAreNotReused) {
  auto scene = unlitScene();
  auto straddling = std::make_shared<Probe>(cube(1, 0, 0, 0.5));
  scene->addRenderables({straddling});
  const auto a = boxRegion({-10, -10, -10, 1, 10, 10});
  const auto b = boxRegion({1, -10, -10, 10, 10, 10});
  // The third region starts at 0.8 and so cuts the same box from 0.5 to 1.5. The second frame
  // therefore also has two regions for the renderable, but other ones and in another order, so
  // writing them into the first frame's list would show.
  const auto c = boxRegion({0.8, -10, -10, 10, 10, 10});
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {a, b})));
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {c, a})));
  ASSERT_EQ(straddling->prepares.size(), 2u);
  EXPECT_EQ(*straddling->prepares[0].cullRegions, (std::vector<std::shared_ptr<Region>>{a, b}));
  EXPECT_EQ(*straddling->prepares[1].cullRegions, (std::vector<std::shared_ptr<Region>>{c, a}));
  EXPECT_EQ(*straddling->prepares[1].clipRegions, (std::vector<std::shared_ptr<Region>>{c, a}));
  // A region changed in place is converted again.
  *c = themath::regionOfBox({5, -10, -10, 10, 10, 10});
  // The pointer is the same as in the frame before, but the region now starts at 5 and misses the
  // box. A conversion remembered by pointer alone would still list it. The remaining list holds
  // the region at position 1 only.
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {c, a})));
  ASSERT_EQ(straddling->prepares.size(), 3u);
  EXPECT_EQ(*straddling->prepares[2].cullRegions, (std::vector<std::shared_ptr<Region>>{a}));
}

// Under the multi-clip renderer a ray through two regions reaches the
// scene's displays once per copy, each copy with its part of the ray.
TEST_F(ModelSceneGL, ARayThroughTwoClipRegionsHitsInEachCopy) {
  auto scene = unlitScene();
  auto display = [](std::initializer_list<float> xs) {
    auto collection = std::make_shared<primdata::PrimitiveCollection>();
    for (float x : xs) {
      primdata::Vertex a, b, c;
      a.position = {x, -1, -1};
      // Seen along x the triangle has its corners at (-1, -1), (3, -1) and (-1, 3) in y and z. The
      // ray at (0.5, 0.5) passes through its interior, well away from the edges.
      b.position = {x, 3, -1};
      c.position = {x, -1, 3};
      collection->addTriangle(primdata::PrimAttrSetBuf::defaultRef(), a, b, c);
    }
    auto d = std::make_shared<scene::GeomDisplay>();
    d->setPrimitiveSource(collection);
    return d;
  };
  auto first = display({0.5f, 1.5f});
  auto second = display({2.5f});
  scene->addObjects({first, second});
  auto renderer = std::make_shared<scene::MultiClipRenderer>(scene);
  const themath::Matrix4x4<double> identity = themath::identity4x4<double>();
  // The two regions leave the stretch from 1 to 2 free. The ray crosses triangles at 0.5, 1.5 and
  // 2.5; the one at 1.5 belongs to the first display but lies in that gap, so it must not be hit.
  renderer->setClipRegion(themath::regionOfBox(BoxD{0, 0, 0, 1, 1, 1}), identity);
  renderer->setClipRegion(themath::regionOfBox(BoxD{2, 0, 0, 3, 1, 1}), identity);
  PrepareInfo info;
  info.surface = surface_.get();
  info.viewRegion = boxRegion({-50, -50, -50, 50, 50, 50});
  ASSERT_TRUE(renderer->prepare(info));

  std::vector<std::pair<const IObject*, float>> hits;
  PickRequest request;
  request.kindFilter = [](GeomType) { return true; };
  request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const render::picking::ObjectPtr&, GeomType kind) {
    return kind == render::picking::Triangle;
  };
  request.hitCallback = [&](const render::picking::ObjectPtr& object,
                            const themath::Scalar3<float>& p, const themath::Matrix4x4<float>*,
                            GeomType, const themath::Scalar3<float>&) {
    hits.emplace_back(object.get(), p.x);
  };
  request.ray = {{-1, 0.5f, 0.5f}, {1, 0, 0}, 10};
  request.boxTest = themath::LineRTreeTest<float>(request.ray.origin, request.ray.direction, 0.0f,
                                                  request.ray.length, 1e-4f);
  renderer->pick(request);
  // Sorting along the ray makes the comparison independent of the order in which the copies are
  // picked.
  std::sort(hits.begin(), hits.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  using Hit = std::pair<const IObject*, float>;
  EXPECT_EQ(hits, (std::vector<Hit>{{first.get(), 0.5f}, {second.get(), 2.5f}}));
}

// A renderable that records the depth state it is drawn with.
class DepthProbe : public Probe {
 public:
  // Reads the state from OpenGL at the moment of drawing, so it shows what the scene has really
  // set and not what its properties say.
  void render(const RInfo& info) override {
    GLboolean test = GL_FALSE;
    GLboolean write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_TEST, &test);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    states.emplace_back(info.pass, test == GL_TRUE, write == GL_TRUE);
  }
  std::vector<std::tuple<std::uint32_t, bool, bool>> states;
};

TEST_F(ModelSceneGL, DepthStateFollowsThePropertiesAndThePass) {
  auto scene = unlitScene();
  auto probe = std::make_shared<DepthProbe>();
  scene->addRenderables({probe});
  // Both settings start out opposite to what the scene should establish. The true values recorded
  // below can then only come from the scene, and the test flag found off afterwards shows that it
  // was put back.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {std::make_shared<Region>()})));
  renderPasses(*scene, 1);
  using State = std::tuple<std::uint32_t, bool, bool>;
  EXPECT_EQ(probe->states,
            (std::vector<State>{{0, true, true}, {1, true, true}, {2, true, false}}));
  // The scene's state is undone after each render.
  GLboolean test = GL_TRUE;
  glGetBooleanv(GL_DEPTH_TEST, &test);
  EXPECT_EQ(test, GL_FALSE);

  probe->states.clear();
  // The properties are changed without another prepare, so the scene has to read them while it
  // renders. Pass 2 leaves depth writing off in either case.
  scene->renderProps()->setBoolProperty(scene::modelprops::DepthTest, false);
  scene->renderProps()->setBoolProperty(scene::modelprops::DepthWrite, false);
  renderPasses(*scene, 1);
  EXPECT_EQ(probe->states,
            (std::vector<State>{{0, false, false}, {1, false, false}, {2, false, false}}));
}

// Two triangles of an axis-aligned square, all of one set.
class SquareSource final : public primdata::IPrimitiveSource {
 public:
  SquareSource(float x0, float y0, float x1, float y1, primdata::PrimAttrSetRef set)
      : set_(std::move(set)) {
    // Both triangles run counter-clockwise seen from +z, which agrees with the normal set below.
    // They share the diagonal from the first to the third corner of the square.
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) {
      primdata::Vertex v;
      v.position = {c[0], c[1], 0};
      v.normal = {0, 0, 1};
      v.r = v.a = 255;
      v.g = v.b = 0;
      v.edgeFlag = true;
      vertices_.push_back(v);
    }
  }
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<SquareSource>(*this);
  }
  void transform(const primdata::Transform4f&) override {}
  uint64_t primitiveCount() const override { return 2; }
  primdata::PrimType primType(uint64_t) const override { return primdata::TriangleType; }
  primdata::PrimAttrSetRef attrSet(uint64_t) const override { return set_; }
  // One set serves both triangles, so setting it for either changes it for the other as well.
  void setAttrSet(uint64_t, const primdata::PrimAttrSetRef& s) override { set_ = s; }
  // Returns a reference into the source's own storage and leaves the passed vertex unused, so the
  // result is valid as long as the source lives. The three corners of a triangle lie together:
  // corner 2 of triangle 1 is entry 5, the last.
  const primdata::Vertex& vertexRef(uint64_t i, uint64_t j, primdata::Vertex&) const override {
    return vertices_[i * 3 + j];
  }

 private:
  std::vector<primdata::Vertex> vertices_;
  primdata::PrimAttrSetRef set_;
};

TEST_F(ModelSceneGL, DrawsTheSquaresOfItsDisplays) {
  testsupport::installLoadRoutineDrawing();
  auto red = std::make_shared<render::Material>();
  red->setColor(render::materialprops::Diffuse, {1, 0, 0, 1});
  red->setColor(render::materialprops::Ambient, {1, 0, 0, 1});
  auto makeSet = [&] {
    primdata::PrimAttrSetRef set = primdata::PrimAttrSetBuf::defaultRef();
    primdata::PrimAttrSetBuf::setPrimTypeRef(set, primdata::TriangleType);
    primdata::PrimAttrSetBuf::setMaterialRef(set, red);
    return set;
  };
  // The test sets no matrices, so the coordinates are taken as running from -1 to 1 over the 64
  // pixels. The left square covers about 3 to 29 in both directions and the right one about 35 to
  // 61, which puts pixels 16 and 48 well inside.
  auto left = std::make_shared<scene::GeomDisplay>();
  left->setPrimitiveSource(std::make_shared<SquareSource>(-0.9f, -0.9f, -0.1f, -0.1f, makeSet()));
  auto right = std::make_shared<scene::GeomDisplay>();
  right->setPrimitiveSource(std::make_shared<SquareSource>(0.1f, 0.1f, 0.9f, 0.9f, makeSet()));
  auto scene = unlitScene();
  scene->addObjects({left, right});
  // The expected values are written as float because the vertices are float. Widened to double,
  // 0.9f differs from 0.9, and the comparison is exact.
  EXPECT_EQ(scene->getBounds(), (BoxD{-0.9f, -0.9f, 0, 0.9f, 0.9f, 0}));

  auto drawFrame = [&] {
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ASSERT_TRUE(scene->prepare(framePrepare(surface_.get(), {std::make_shared<Region>()})));
    renderPasses(*scene, 1);
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  };
  // Packs the channels with red in the highest byte and alpha in the lowest, so opaque red reads
  // 0xFF0000FF. Rows count from the bottom: (16, 16) is in the lower left square and (48, 16) in
  // the empty lower right.
  auto pixel = [](int x, int y) {
    std::uint8_t p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
  };
  const std::uint32_t kRed = 0xFF0000FF;
  const std::uint32_t kBlack = 0x000000FF;
  drawFrame();
  EXPECT_EQ(pixel(16, 16), kRed);
  EXPECT_EQ(pixel(48, 48), kRed);
  EXPECT_EQ(pixel(48, 16), kBlack);

  // A hidden display leaves the frame; a removed one too.
  right->setVisible(false);
  drawFrame();
  EXPECT_EQ(pixel(48, 48), kBlack);
  EXPECT_EQ(pixel(16, 16), kRed);
  // The other display is still hidden, so after this removal the frame has nothing left to draw.
  scene->removeObjects({left});
  drawFrame();
  EXPECT_EQ(pixel(16, 16), kBlack);

  // A new source replaces the old one in the trees.
  right->setVisible(true);
  // The new square lies in the lower right, where no earlier frame drew. Pixel (48, 16) shows that
  // the new geometry is drawn, and (48, 48) that the old one is gone. The bounds follow as well
  // and no longer include the removed left display.
  right->setPrimitiveSource(std::make_shared<SquareSource>(0.1f, -0.9f, 0.9f, -0.1f, makeSet()));
  drawFrame();
  EXPECT_EQ(pixel(48, 16), kRed);
  EXPECT_EQ(pixel(48, 48), kBlack);
  EXPECT_EQ(scene->getBounds(), (BoxD{0.1f, -0.9f, 0, 0.9f, -0.1f, 0}));
}

}  // namespace modelscenetest
