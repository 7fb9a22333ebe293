#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/NativeManager.h"
#include "core/notify/HearsChanges.h"
#include "core/sync/HandleTable.h"
#include "primitives/PrimitiveTree.h"
#include "scene/GeomDisplay.h"
#include "scenebind/GeomDisplayClasses.h"
#include "scenebind/ModelSceneClasses.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/TextClasses.h"

namespace camera_scene_binding_test {

using namespace scenebind;

using D2 = std::array<double, 2>;
using D3 = std::array<double, 3>;
using D4 = std::array<double, 4>;
using D6 = std::array<double, 6>;
using M16 = std::array<double, 16>;

// Class keys as Java would hand them out.
constexpr uint32_t kCamera = 1901, kOrtho = 1902, kPerspective = 1903, kScene = 1904,
                   kModelScene = 1905, kObject3D = 1906, kOptions = 1907, kActor = 1908,
                   kLabel = 1909;

void registerKeys() {
  registerNativeClasses();
  const std::pair<uint32_t, const char*> keys[] = {
      {kCamera, "Camera"},
      {kOrtho, "OrthoCamera"},
      {kPerspective, "PerspectiveCamera"},
      {kScene, "Scene"},
      {kModelScene, "ModelScene"},
      {kObject3D, "Object3D"},
      {kOptions, "SceneRenderOptions"},
      {kActor, "GenericActor"},
      {kLabel, "StringRenderer"},
  };
  for (const auto& [key, name] : keys) {
    NativeManager::registerClassKey(
        key, (std::string("quenvale.scene3d.nativebuffered.") + name).c_str());
  }
}

class Batch {
 public:
  Batch& create(uint32_t cls, uint32_t key) { return byte(0).u32(cls).u32(key).counted(); }
  Batch& remove(uint32_t key) { return byte(1).u32(key).counted(); }
  Batch& call(uint32_t cls, uint32_t key, uint32_t method) {
    return byte(3).u32(cls).u32(key).u32(method).counted();
  }
  template <class T>
  Batch& put(const T& value) {
    auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof value);
    return *this;
  }
  Batch& byte(uint8_t v) { return put(v); }
  Batch& u32(uint32_t v) { return put(v); }
  Batch& i32(int32_t v) { return put(v); }
  Batch& keys(const std::vector<uint32_t>& list) {
    i32(static_cast<int32_t>(list.size()));
    for (uint32_t k : list) u32(k);
    return *this;
  }
  // Runs the batch; the reply is read from the front with `next`.
  Batch& run() {
    reply_.assign(512, 0);
    at_ = 0;
    // Emptied first, so that a batch that fails leaves nothing behind for the next one.
    std::vector<unsigned char> bytes = std::move(bytes_);
    const uint32_t count = count_;
    bytes_.clear();
    count_ = 0;
    NativeManager::dispatch(nullptr, bytes.data(), bytes.size(), reply_.data(), reply_.size(),
                            count, false, 0, 0);
    return *this;
  }
  template <class T>
  T next() {
    T value;
    std::memcpy(&value, reply_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }

 private:
  Batch& counted() {
    ++count_;
    return *this;
  }
  std::vector<unsigned char> bytes_;
  uint32_t count_ = 0;
  std::vector<unsigned char> reply_;
  size_t at_ = 0;
};

M16 identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
M16 translation(double x, double y, double z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

void expectNear(const double* a, const double* b, size_t n, double tolerance, const char* what) {
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " [" << i << "]";
}

// Frame vectors, zoom and pan, clip range, model transform and the kinds' own values, set and read
// back through the Camera table on both kinds of camera.
TEST(CameraBindingTest, StoredValuesRoundTripOnBothKinds) {
  registerKeys();
  const uint32_t ortho = 61001, perspective = 61002;
  Batch b;
  b.create(kOrtho, ortho).create(kPerspective, perspective).run();
  for (uint32_t camera : {ortho, perspective}) {
    SCOPED_TRACE(camera);
    b.call(kCamera, camera, 0).put(D3{1, 2, 3}).put(D3{0, 0, -1}).put(D3{0, 1, 0});
    b.call(kCamera, camera, 2).put(D3{4, 5, 6});  // a new eye only
    b.call(kCamera, camera, 1);
    b.call(kCamera, camera, 22).put(2.5).put(D2{0.25, -0.5});
    b.call(kCamera, camera, 23);
    b.call(kCamera, camera, 18).put(0.5).put(40.0);
    b.call(kCamera, camera, 19);
    b.call(kCamera, camera, 6);
    b.call(kCamera, camera, 5).byte(1).put(translation(1, 2, 3)).put(translation(-1, -2, -3));
    b.call(kCamera, camera, 6);
    b.call(kCamera, camera, 5).byte(0);
    b.call(kCamera, camera, 6);
    b.run();
    EXPECT_EQ(b.next<D3>(), (D3{4, 5, 6}));
    EXPECT_EQ(b.next<D3>(), (D3{0, 0, -1}));
    EXPECT_EQ(b.next<D3>(), (D3{0, 1, 0}));
    EXPECT_EQ(b.next<double>(), 2.5);
    EXPECT_EQ(b.next<D2>(), (D2{0.25, -0.5}));
    EXPECT_EQ(b.next<D2>(), (D2{0.5, 40.0}));
    EXPECT_EQ(b.next<uint8_t>(), 0) << "no model transform yet";
    EXPECT_EQ(b.next<uint8_t>(), 1);
    EXPECT_EQ(b.next<M16>(), translation(1, 2, 3)) << "the matrix, not its inverse";
    EXPECT_EQ(b.next<uint8_t>(), 0) << "a clear flag removes the transform";
  }
  b.call(kOrtho, ortho, 0).put(7.5).call(kOrtho, ortho, 1);
  b.call(kPerspective, perspective, 0).put(0.5).call(kPerspective, perspective, 1);
  b.run();
  EXPECT_EQ(b.next<double>(), 7.5);
  EXPECT_EQ(b.next<double>(), 0.5);
  // A zoom below the perspective camera's least one is refused and changes nothing.
  b.call(kCamera, perspective, 20).put(0.01).put(D2{0, 0}).call(kCamera, perspective, 23).run();
  EXPECT_EQ(b.next<double>(), 2.5);
  b.remove(ortho).remove(perspective).run();
}

// The conversions between the camera's spaces: equal spaces give the identity, every
// conversion agrees with the matrix between its spaces, and there and back again is the start.
TEST(CameraBindingTest, SpaceConversionsAgreeWithTheMatricesAndInvert) {
  registerKeys();
  const uint32_t ortho = 61011, perspective = 61012;
  Batch b;
  b.create(kOrtho, ortho).create(kPerspective, perspective).run();
  const D3 world{0.3, -0.2, -1.0};
  for (uint32_t camera : {ortho, perspective}) {
    SCOPED_TRACE(camera);
    b.call(kCamera, camera, 0).put(D3{0, 0, 5}).put(D3{0, 0, 0}).put(D3{0, 1, 0});
    b.call(kCamera, camera, 18).put(1.0).put(20.0).run();
    for (int32_t space = 0; space <= 4; ++space) {
      b.call(kCamera, camera, 16).i32(space).i32(space).run();
      EXPECT_EQ(b.next<M16>(), identity()) << "space " << space;
    }
    // World to normalized device: the vector method and the matrix agree, and back is the start.
    b.call(kCamera, camera, 7).put(D4{world[0], world[1], world[2], 1});
    b.call(kCamera, camera, 16).i32(3).i32(1);
    b.run();
    const D4 ndc = b.next<D4>();
    const M16 m = b.next<M16>();
    for (int r = 0; r < 4; ++r) {
      const double v =
          m[4 * r] * world[0] + m[4 * r + 1] * world[1] + m[4 * r + 2] * world[2] + m[4 * r + 3];
      EXPECT_NEAR(v, ndc[r], 1e-12) << "row " << r;
    }
    b.call(kCamera, camera, 8).put(ndc).run();
    const D4 back = b.next<D4>();
    const D3 backWorld{back[0] / back[3], back[1] / back[3], back[2] / back[3]};
    expectNear(backWorld.data(), world.data(), 3, 1e-12, "world again from NDC");
    // World to window, divided; then the window point with its depth back to world, to NDC
    // (agreeing with the divided NDC vector) and to eye (agreeing with the eye vector).
    b.call(kCamera, camera, 9).put(D4{world[0], world[1], world[2], 1}).run();
    const D3 window = b.next<D3>();
    b.call(kCamera, camera, 10).put(window);
    b.call(kCamera, camera, 12).put(window);
    b.call(kCamera, camera, 14).put(window);
    b.call(kCamera, camera, 13).put(D4{world[0], world[1], world[2], 1});
    b.call(kCamera, camera, 11).put(ndc);
    b.run();
    const D3 world2 = b.next<D3>();
    const D3 ndc2 = b.next<D3>();
    const D3 eye2 = b.next<D3>();
    const D4 eye = b.next<D4>();
    const D3 window2 = b.next<D3>();
    expectNear(world2.data(), world.data(), 3, 1e-9, "world from window");
    const D3 ndcDivided{ndc[0] / ndc[3], ndc[1] / ndc[3], ndc[2] / ndc[3]};
    expectNear(ndc2.data(), ndcDivided.data(), 3, 1e-9, "NDC from window");
    const D3 eyeDivided{eye[0] / eye[3], eye[1] / eye[3], eye[2] / eye[3]};
    expectNear(eye2.data(), eyeDivided.data(), 3, 1e-9, "eye from window");
    expectNear(window2.data(), window.data(), 3, 1e-9, "window from NDC");
  }
  // A point that maps to w = 0 gives non-finite values, not an error.
  b.call(kCamera, perspective, 11).put(D4{1, 1, 1, 0}).run();
  EXPECT_FALSE(std::isfinite(b.next<D3>()[0]));
  // A space number outside 0 to 4 fails the call.
  b.call(kCamera, ortho, 16).i32(3).i32(5);
  EXPECT_ANY_THROW(b.run());
  b.remove(ortho).remove(perspective).run();
}

// Fitting the clip range to a box: an empty box gives each kind its default range, a box without
// depth a range of 10 about its depth on an orthographic camera.
TEST(CameraBindingTest, ClipRangeOfEmptyAndFlatBoxes) {
  registerKeys();
  struct Case {
    const char* what;
    uint32_t cls;
    D6 box;
    D2 range;
  };
  const Case cases[] = {
      {"empty box, orthographic", kOrtho, D6{1, 1, 1, -1, -1, -1}, D2{0, 10}},
      {"empty box, perspective", kPerspective, D6{1, 1, 1, -1, -1, -1}, D2{1, 10}},
      // The eye at z = 5 looking down -z: the plane z = 2 lies at depth 3.
      {"box without depth, orthographic", kOrtho, D6{-1, -1, 2, 1, 1, 2}, D2{-2, 8}},
  };
  uint32_t key = 61020;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b;
    b.create(c.cls, ++key);
    b.call(kCamera, key, 0).put(D3{0, 0, 5}).put(D3{0, 0, 0}).put(D3{0, 1, 0});
    b.call(kCamera, key, 24).put(c.box).put(0.1);
    b.call(kCamera, key, 19);
    b.remove(key);
    b.run();
    const D2 range = b.next<D2>();
    EXPECT_NEAR(range[0], c.range[0], 1e-12);
    EXPECT_NEAR(range[1], c.range[1], 1e-12);
  }
}

// A camera may follow another, but never itself, directly or round a ring of links: such a link
// fails the call with an error and leaves the links as they were.
TEST(CameraBindingTest, LinksToItselfOrRoundARingAreRefused) {
  registerKeys();
  const uint32_t a = 61031, b = 61032, c = 61033;
  Batch batch;
  batch.create(kOrtho, a).create(kOrtho, b).create(kOrtho, c);
  batch.call(kCamera, b, 17).u32(a);  // b follows a
  batch.call(kCamera, c, 17).u32(b);  // c follows b
  batch.run();
  auto cameraA = CameraNatives::header()->get(a);
  auto cameraB = CameraNatives::header()->get(b);
  auto cameraC = CameraNatives::header()->get(c);
  ASSERT_EQ(cameraC->linkedCamera(), cameraB);

  struct Case {
    const char* what;
    uint32_t follower;
    uint32_t leader;
  };
  const Case refused[] = {
      {"a camera following itself", a, a},
      {"a ring of two", a, b},
      {"a ring of three", a, c},
  };
  for (const Case& r : refused) {
    SCOPED_TRACE(r.what);
    batch.call(kCamera, r.follower, 17).u32(r.leader);
    try {
      batch.run();
      ADD_FAILURE() << "the link was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("follow"), std::string::npos) << error.what();
    }
    EXPECT_EQ(cameraA->linkedCamera(), nullptr);
  }
  // The follower copies its leader's changes.
  batch.call(kCamera, a, 2).put(D3{9, 8, 7}).call(kCamera, c, 1).run();
  EXPECT_EQ(batch.next<D3>(), (D3{9, 8, 7}));
  // A followed camera stays alive after Java deletes it; key 0 unlinks, and the ring that was
  // refused is a chain now.
  std::weak_ptr<camera::Camera> weakB = cameraB;
  cameraB.reset();
  batch.remove(b).run();
  EXPECT_FALSE(weakB.expired());
  batch.call(kCamera, c, 17).u32(0).call(kCamera, a, 17).u32(c).run();
  EXPECT_TRUE(weakB.expired());
  EXPECT_EQ(cameraA->linkedCamera(), cameraC);
  batch.call(kCamera, a, 17).u32(0).remove(a).remove(c).run();
}

// A model scene is a scene for the bridge: the scene's camera reaches the inner model, Object3D
// calls climb to the transformed chain, and render options, transform and clip regions are
// those of the chain's parts.
TEST(ModelSceneBindingTest, CallsReachTheRightPartOfTheChain) {
  registerKeys();
  const uint32_t model = 62001, camera = 62002, options = 62003;
  Batch b;
  b.create(kModelScene, model).create(kOrtho, camera).create(kOptions, options).run();
  auto compound = ModelSceneNatives::header()->get(model);
  ASSERT_NE(compound, nullptr);
  ASSERT_NE(SceneNatives::header()->get(model), nullptr) << "a model scene is a scene";

  b.call(kScene, model, 0).u32(camera).call(kScene, model, 1).run();
  EXPECT_EQ(b.next<int32_t>(), static_cast<int32_t>(kOrtho));
  EXPECT_EQ(b.next<uint32_t>(), camera);
  EXPECT_EQ(compound->camera(), CameraNatives::header()->get(camera));
  EXPECT_EQ(compound->model().camera(), compound->camera()) << "the model has the camera too";
  b.call(kScene, model, 0).u32(0).call(kScene, model, 1).run();
  EXPECT_EQ(b.next<int32_t>(), -1);
  EXPECT_EQ(compound->model().camera(), nullptr);

  // Object3D's setVisible climbs ModelScene -> Scene -> IRenderable -> Object3D and hides the
  // chain.
  b.call(kObject3D, model, 1).byte(0).call(kObject3D, model, 2).run();
  EXPECT_EQ(b.next<uint8_t>(), 0);
  EXPECT_FALSE(compound->transformed().isVisible());
  b.call(kObject3D, model, 1).byte(1).run();

  b.call(kModelScene, model, 10).run();  // the model's own, unregistered options
  EXPECT_EQ(b.next<int32_t>(), static_cast<int32_t>(kOptions));
  EXPECT_EQ(b.next<uint32_t>(), 0u);
  b.call(kModelScene, model, 9).u32(options).call(kModelScene, model, 10).run();
  EXPECT_EQ(b.next<int32_t>(), static_cast<int32_t>(kOptions));
  EXPECT_EQ(b.next<uint32_t>(), options);
  b.call(kModelScene, model, 9).u32(0).call(kModelScene, model, 10).run();
  EXPECT_EQ(b.next<int32_t>(), -1);

  b.call(kModelScene, model, 12);
  b.call(kModelScene, model, 11).byte(1).put(translation(1, 2, 3)).put(translation(-1, -2, -3));
  b.call(kModelScene, model, 12);
  b.call(kModelScene, model, 11).byte(0);
  b.call(kModelScene, model, 12);
  b.run();
  EXPECT_EQ(b.next<uint8_t>(), 0);
  EXPECT_EQ(b.next<uint8_t>(), 1);
  EXPECT_EQ(b.next<M16>(), translation(1, 2, 3));
  EXPECT_EQ(b.next<uint8_t>(), 0);

  b.call(kModelScene, model, 5).byte(1).run();
  EXPECT_FALSE(compound->model().primitiveTree().useGpuBuffers()) << "client memory";
  b.call(kModelScene, model, 5).byte(0).run();
  EXPECT_TRUE(compound->model().primitiveTree().useGpuBuffers());

  // A region whose planes repeat one plane is a region of one plane; a region without planes is
  // ignored; removal takes the region sent with the same planes.
  const D4 plane{1, 0, 0, -1}, other{0, 1, 0, -1};
  b.call(kModelScene, model, 6).i32(3).put(plane).put(plane).put(plane);
  b.call(kModelScene, model, 6).i32(0);
  b.call(kModelScene, model, 6).i32(1).put(other);
  b.run();
  ASSERT_EQ(compound->clip().regions().size(), 2u);
  EXPECT_EQ(compound->clip().regions()[0].planes.size(), 1u);
  b.call(kModelScene, model, 7).i32(2).put(plane).put(plane).run();
  ASSERT_EQ(compound->clip().regions().size(), 1u);
  EXPECT_EQ(compound->clip().regions()[0].planes[0].b, 1.0);
  b.call(kModelScene, model, 8).run();
  EXPECT_TRUE(compound->clip().regions().empty());
  // A count beyond the bytes sent fails before anything is read.
  b.call(kModelScene, model, 6).i32(1 << 30);
  EXPECT_ANY_THROW(b.run());

  b.remove(model).remove(camera).remove(options).run();
}

// The model's add lists take live objects only: a list with a key that names none, or names an
// object of another kind, fails the call with a stale-object error and adds nothing. Removal
// skips such keys.
TEST(ModelSceneBindingTest, AddListsNeedLiveObjects) {
  registerKeys();
  const uint32_t model = 62011, actor = 62012, other = 62013, display = 62014;
  Batch b;
  b.create(kModelScene, model).create(kActor, actor).create(kActor, other).run();
  std::shared_ptr<render::ISceneObject> geometry = std::make_shared<scene::GeomDisplay>();
  ISceneObjectNatives::header()->put(display, geometry);
  auto compound = ModelSceneNatives::header()->get(model);
  scene::ModelScene& inner = compound->model();

  struct Case {
    const char* what;
    uint32_t method;
    std::vector<uint32_t> keys;
  };
  const Case refused[] = {
      {"renderables with an unknown key", 0, {actor, 987001}},
      {"renderables with key 0", 0, {0, actor}},
      {"renderables with a scene object", 0, {display}},
      {"scene objects with an unknown key", 2, {display, 987002}},
      {"scene objects with a renderable", 2, {actor}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    b.call(kModelScene, model, c.method).keys(c.keys);
    EXPECT_THROW(b.run(), handles::StaleHandle);
    EXPECT_EQ(inner.pendingCount() + inner.boundedCount() + inner.unboundedCount(), 0u);
    EXPECT_EQ(inner.objectCount(), 0u);
  }

  b.call(kModelScene, model, 0).keys({actor, other});
  b.call(kModelScene, model, 2).keys({display});
  b.run();
  EXPECT_EQ(inner.pendingCount(), 2u);
  EXPECT_EQ(inner.objectCount(), 1u);
  b.call(kModelScene, model, 1).keys({987003, other, 0});
  b.call(kModelScene, model, 3).keys({987004, display});
  b.run();
  EXPECT_EQ(inner.pendingCount(), 1u);
  EXPECT_EQ(inner.objectCount(), 0u);
  b.call(kModelScene, model, 4).run();
  EXPECT_EQ(inner.pendingCount(), 0u);

  ISceneObjectNatives::header()->remove(display);
  b.remove(model).remove(actor).remove(other).run();
}

// A model scene never shows a renderable that hears its changes: itself (its own chain of
// wrappers passes its changes on to it), a scene that shows it, or a scene further round a ring.
// Such a list fails the call with an error and adds nothing, not even its other renderables; a
// change then travels the chain once, and the scenes are freed when Java deletes them.
TEST(ModelSceneBindingTest, RenderablesThatHearTheSceneAreRefused) {
  registerKeys();
  const uint32_t a = 62021, b = 62022, c = 62023, actor = 62024;
  Batch batch;
  batch.create(kModelScene, a).create(kModelScene, b).create(kModelScene, c).create(kActor, actor);
  batch.call(kModelScene, b, 0).keys({a});  // b shows a
  batch.call(kModelScene, c, 0).keys({b});  // c shows b
  batch.run();
  auto held = [](uint32_t key) {
    scene::ModelScene& inner = ModelSceneNatives::header()->get(key)->model();
    return inner.pendingCount() + inner.boundedCount() + inner.unboundedCount();
  };
  ASSERT_EQ(held(b), 1u);
  ASSERT_EQ(held(c), 1u);

  struct Case {
    const char* what;
    uint32_t scene;
    std::vector<uint32_t> list;
  };
  const Case refused[] = {
      {"a scene showing itself", a, {actor, a}},
      {"a scene showing the scene that shows it", a, {b}},
      {"a ring of three", a, {c, actor}},
      {"a scene that shows another showing itself", b, {b}},
  };
  for (const Case& r : refused) {
    SCOPED_TRACE(r.what);
    batch.call(kModelScene, r.scene, 0).keys(r.list);
    try {
      batch.run();
      ADD_FAILURE() << "the list was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("hears its changes"), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(held(a), 0u);
    EXPECT_EQ(held(b), 1u);
    EXPECT_EQ(held(c), 1u);
  }

  // A change of the innermost scene reaches the outer ones and ends.
  batch.call(kObject3D, a, 1).byte(0).call(kObject3D, a, 2).run();
  EXPECT_EQ(batch.next<uint8_t>(), 0);

  std::weak_ptr<CompoundModelScene> scenes[] = {ModelSceneNatives::header()->get(a),
                                                ModelSceneNatives::header()->get(b),
                                                ModelSceneNatives::header()->get(c)};
  batch.remove(a).remove(b).remove(c).remove(actor).run();
  for (const auto& weak : scenes) EXPECT_TRUE(weak.expired());
}

// Chains of links grown from the outside in through the bridge, each link at the bottom, stop at
// the library's depth limit: 257 cameras each following the next, 64 model scenes each showing
// the next, 257 labels anchored in a chain. The link one deeper fails the call with an error
// naming the limit and changes nothing; a change at the bottom still reaches the top.
TEST(ModelSceneBindingTest, ChainsDeeperThanTheLimitAreRefused) {
  registerKeys();
  struct Case {
    const char* what;
    uint32_t cls;
    uint32_t firstKey;
    // Writes the link that makes `holder` hear `heard`.
    void (*link)(Batch&, uint32_t holder, uint32_t heard);
    uint32_t allowed;
    std::shared_ptr<Modifiable> (*held)(uint32_t key);
  };
  const Case cases[] = {
      {"cameras each following the next", kOrtho, 63000,
       [](Batch& b, uint32_t holder, uint32_t heard) { b.call(kCamera, holder, 17).u32(heard); },
       kMaxHearingDepth + 1,
       [](uint32_t key) -> std::shared_ptr<Modifiable> {
         return CameraNatives::header()->get(key);
       }},
      {"model scenes each showing the next", kModelScene, 64000,
       [](Batch& b, uint32_t holder, uint32_t heard) {
         b.call(kModelScene, holder, 0).keys({heard});
       },
       kMaxHearingDepth / 4,
       [](uint32_t key) -> std::shared_ptr<Modifiable> {
         return ModelSceneNatives::header()->get(key);
       }},
      {"labels anchored in a chain", kLabel, 65000,
       [](Batch& b, uint32_t holder, uint32_t heard) {
         b.call(kLabel, holder, 2).put(D3{0, 0, 0}).u32(heard);
       },
       kMaxHearingDepth + 1,
       [](uint32_t key) -> std::shared_ptr<Modifiable> {
         return StringRendererNatives::header()->get(key);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch batch;
    batch.create(c.cls, c.firstKey).run();
    uint32_t count = 1;
    for (;; ++count) {
      const uint32_t next = c.firstKey + count;
      batch.create(c.cls, next);
      c.link(batch, next - 1, next);
      try {
        batch.run();
      } catch (const std::invalid_argument& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("more than 256 links deep"), std::string::npos) << what;
        break;
      }
      ASSERT_LT(count, 2 * kMaxHearingDepth) << "no link refused";
    }
    EXPECT_EQ(count, c.allowed);
    std::shared_ptr<Modifiable> top = c.held(c.firstKey);
    std::shared_ptr<Modifiable> refused = c.held(c.firstKey + count);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(top->hearingDepth(), kMaxHearingDepth);
    EXPECT_EQ(refused->listeners().tag(), Modifiable::Listeners::kNone);
    // A change at the bottom reaches the top.
    int heard = 0;
    struct Counting : IModifiedListener {
      int& heard;
      explicit Counting(int& h) : heard(h) {}
      void modified(Modifiable*, uint32_t) override { ++heard; }
    } counting(heard);
    top->addListener(&counting);
    if (c.cls == kOrtho) {
      batch.call(kCamera, c.firstKey + count - 1, 2).put(D3{0, 0, 9}).run();
    } else {
      batch.call(kObject3D, c.firstKey + count - 1, 1).byte(0).run();
    }
    EXPECT_GE(heard, 1);
    top->removeListener(&counting);
    top.reset();
    refused.reset();
    for (uint32_t k = 0; k <= count; ++k) batch.remove(c.firstKey + k);
    batch.run();
  }
}

}  // namespace camera_scene_binding_test
