/*
 * Checks how scene objects, their surfaces and the per-frame records behave, with small recording
 * subclasses in place of real drawing. An object is prepared with a PrepareInfo, which binds it to
 * the context group of a surface, while an RInfo carries the pass number that selects its render
 * method. Picking goes from a scene object to its primitive source and hands over a shared pointer
 * to the object, so a shared pointer must own it. Other tests fix which parts of a record a copy
 * shares or duplicates, when a container stops visiting, and how a camera context remembers the
 * previous frame.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gl/IRenderable.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "render/CameraContext.h"
#include "render/IObject3DContainer.h"
#include "render/ISceneObject.h"
#include "render/PickRequest.h"

using namespace gl;

namespace {

// Keeps the codes in arrival order, so a test sees both which notifications came and how many. The
// tests take it off the object before it goes out of scope, so that the object is not left with a
// pointer to a dead listener.
struct Codes : IModifiedListener {
  std::vector<uint32_t> codes;
  void modified(Modifiable*, uint32_t code) override { codes.push_back(code); }
};

// Records which per-pass operations ran.
class PassRecorder : public IRenderable {
 public:
  std::vector<std::string> calls;
  bool renderFirstOpaque(const render::irenderable::RInfo&) override {
    calls.push_back("first opaque");
    return true;
  }
  bool renderOpaque(const render::irenderable::RInfo&) override {
    calls.push_back("opaque");
    return true;
  }
  bool renderTranslucent(const render::irenderable::RInfo&) override {
    calls.push_back("translucent");
    return true;
  }
};

TEST(SceneInterfaces, RenderDispatchesOnThePassKind) {
  PassRecorder renderable;
  render::irenderable::RInfo info;
  // Only 0, 1 and 2 name a pass. The values 3 and 0xffffffff check that an unknown number calls
  // nothing instead of falling into one of the three methods.
  const std::vector<std::pair<uint32_t, std::vector<std::string>>> cases = {
      {0, {"first opaque"}}, {1, {"opaque"}}, {2, {"translucent"}}, {3, {}}, {0xffffffffu, {}}};
  for (const auto& [pass, expected] : cases) {
    // The same recorder serves all the cases, so calls from the pass before must go first.
    renderable.calls.clear();
    info.pass = pass;
    renderable.render(info);
    EXPECT_EQ(renderable.calls, expected) << "pass " << pass;
  }
  EXPECT_TRUE(render::irenderable::isShadedPass(0));
  EXPECT_TRUE(render::irenderable::isShadedPass(1));
  EXPECT_FALSE(render::irenderable::isShadedPass(2));
  EXPECT_FALSE(render::irenderable::isShadedPass(3));
}

// Answers whatever group the test puts in it, so binding can be tested without a context.
class GroupSurface : public RenderSurface {
 public:
  // Not owned: the test keeps the group alive for as long as the surface may answer it.
  SharedContext* group = nullptr;
  bool makeCurrent() override { return false; }
  std::shared_ptr<GLExtensions> glExtensions() const override { return nullptr; }
  RenderContext* renderContext() const override { return nullptr; }
  SharedContext* sharedContext() const override { return group; }
};

class BindRecorder : public IRenderable {
 public:
  std::vector<SharedContext*> groups;
  void onBind(SharedContext* group) override { groups.push_back(group); }
};

TEST(SceneInterfaces, BindingFollowsTheContextGroup) {
  // Declared before the surface and the renderable, so both groups are destroyed after the objects
  // that point to them.
  SharedContext mine, other;
  GroupSurface surface;
  surface.group = &mine;
  BindRecorder renderable;
  EXPECT_EQ(renderable.boundSurface(), nullptr);
  render::PrepareInfo frame;
  frame.surface = &surface;
  EXPECT_TRUE(renderable.prepare(frame));
  EXPECT_EQ(renderable.boundSurface(), &surface);
  // Preparing binds once: onBind ran a single time, with the group the surface answered.
  EXPECT_EQ(renderable.groups, std::vector<SharedContext*>{&mine});
  renderable.unbind(&other);  // another group's release leaves it bound
  EXPECT_EQ(renderable.boundSurface(), &surface);
  // Release is matched by group, not by surface; this is the group the renderable was bound under,
  // so the surface is forgotten.
  renderable.unbind(&mine);
  EXPECT_EQ(renderable.boundSurface(), nullptr);
}

TEST(SceneInterfaces, FrameRecordsStartEmptyAndShareOnCopy) {
  render::irenderable::RInfo info;
  ASSERT_NE(info.clipRegion, nullptr);
  EXPECT_TRUE(info.clipRegion->planes.empty());
  EXPECT_EQ(info.clipRegion, render::irenderable::RInfo().clipRegion);  // one for the process
  auto region = std::make_shared<render::irenderable::Region>();
  info.setClipping(region, nullptr);
  EXPECT_EQ(info.clipRegion, region);
  render::irenderable::RInfo copy = info;
  EXPECT_EQ(copy.clipRegion, region);

  // The count is read from the shared region at the time of the call: a plane added to the region
  // after the copy was made raises the copy's count from 0 to 1.
  EXPECT_EQ(copy.clipPlaneCount(), 0u);
  region->planes.push_back({0, 0, 1, 0});
  EXPECT_EQ(copy.clipPlaneCount(), 1u);
  EXPECT_EQ(render::irenderable::RInfo().clipPlaneBuffer,
            render::irenderable::defaultClipPlaneBuffer());
  // Each new record has its own empty property set; copies share it.
  ASSERT_NE(info.properties, nullptr);
  EXPECT_NE(render::irenderable::RInfo().properties, info.properties);
  EXPECT_EQ(copy.properties, info.properties);

  render::PrepareInfo frame;
  ASSERT_NE(frame.renderProps, nullptr);
  EXPECT_TRUE(frame.cullRegions->empty());
  EXPECT_NE(render::PrepareInfo().renderProps, frame.renderProps);  // each record its own
}

TEST(SceneInterfaces, VisibilityAndBounds) {
  PassRecorder object;
  Codes codes;
  object.addListener(&codes);
  const themath::BoundingBox3<double> bounds = object.getBounds();
  // Empty bounds are inverted, with the minimum at the largest double and the maximum at its
  // negative, so that any first point added by min and max becomes both ends.
  EXPECT_EQ(bounds.minX, DBL_MAX);
  EXPECT_EQ(bounds.maxZ, -DBL_MAX);
  // A new object is already visible, so this changes nothing and sends no code; hiding it below
  // sends a single 4.
  object.setVisible(true);
  EXPECT_TRUE(codes.codes.empty());
  object.setVisible(false);
  EXPECT_EQ(codes.codes, std::vector<uint32_t>{4});
  object.removeListener(&codes);
}

// A source that records the objects it was asked to pick for (not holding
// them: the object owns its source).
struct RecordingSource : render::IPrimitiveSrc {
  std::vector<IObject*> asked;
  void pick(const render::picking::ObjectPtr& object,
            const render::picking::PickRequest&) override {
    asked.push_back(object.get());
  }
};

class TestSceneObject : public render::ISceneObject {
 public:
  // Held by value, so the pointer that primitiveSource() answers stays valid exactly as long as
  // the object.
  RecordingSource source;
  render::IPrimitiveSrc* primitiveSource() override { return &source; }
  primdata::ITextSrc* textSource() override { return nullptr; }
};

TEST(SceneInterfaces, SceneObjectsPickWhenVisibleOrShaded) {
  // Made shared because pick() passes the source a shared pointer to the object itself.
  auto object = std::make_shared<TestSceneObject>();
  Codes codes;
  object->addListener(&codes);
  const render::picking::PickRequest request;
  object->setVisible(false);
  object->pick(request);
  EXPECT_TRUE(object->source.asked.empty());

  object->setShaded(true);
  object->setShaded(true);
  // Shading makes a hidden object count as visible without touching its own flag, which is why the
  // pick below reaches the source.
  EXPECT_TRUE(object->isVisible());
  EXPECT_FALSE(object->isVisibleFlag());
  EXPECT_TRUE(object->isShaded());
  object->pick(request);
  ASSERT_EQ(object->source.asked.size(), 1u);
  // The source stored IObject pointers, so the object is converted to that base before the
  // addresses are compared.
  EXPECT_EQ(object->source.asked[0], static_cast<IObject*>(object.get()));
  // One 4 comes from hiding and one from the first setShaded(true); the repeated call changes
  // nothing and sends none.
  EXPECT_EQ(codes.codes, (std::vector<uint32_t>{4, 4}));
  object->removeListener(&codes);

  // Not owned by a shared pointer: no self reference to pick with.
  TestSceneObject loose;
  EXPECT_THROW(loose.pick(request), std::bad_weak_ptr);
}

class ListContainer : public render::IObject3DContainer {
 public:
  std::vector<std::shared_ptr<Object3D>> children;
  bool forEachObject(Visitor visitor) override {
    // The visitor arrives by value and is moved on, so the container keeps no copy of it.
    return visitInOrder(children, std::move(visitor));
  }
};

TEST(SceneInterfaces, ForEachObjectStopsAtTheFirstRefusal) {
  ListContainer container;
  int calls = 0;
  auto counting = [&calls](const std::shared_ptr<Object3D>&) {
    ++calls;
    return true;
  };
  EXPECT_TRUE(container.forEachObject(counting));  // empty: true, nothing called
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 3; ++i) container.children.push_back(std::make_shared<PassRecorder>());

  std::vector<Object3D*> seen;
  // Makes a visitor that refuses at the n-th child. It counts by the size of seen, so seen has to
  // be cleared before each walk.
  auto upTo = [&seen](size_t n) {
    return [&seen, n](const std::shared_ptr<Object3D>& child) {
      seen.push_back(child.get());
      return seen.size() < n;
    };
  };
  EXPECT_FALSE(container.forEachObject(upTo(1)));
  EXPECT_EQ(seen, std::vector<Object3D*>{container.children[0].get()});
  seen.clear();
  // The third and last child refuses, so the answer is false although every child was visited.
  // With upTo(4) the same three children are seen, nobody refuses and the answer is true.
  EXPECT_FALSE(container.forEachObject(upTo(3)));
  EXPECT_EQ(seen.size(), 3u);
  seen.clear();
  EXPECT_TRUE(container.forEachObject(upTo(4)));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_THROW(container.forEachObject(nullptr), std::bad_function_call);

  // The visitor is gone when the call returns.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  container.forEachObject(
      [held = std::move(token)](const std::shared_ptr<Object3D>&) { return true; });
  EXPECT_TRUE(watch.expired());
}

TEST(PickRequest, CopiesAreDeep) {
  render::picking::PickRequest original;
  original.mode = render::picking::PickRequest::VolumePick;
  int hits = 0;
  // The counter lives inside the callable, while hits is one variable shared by reference that
  // shows the count of whichever callable ran last.
  original.objectCallback = [count = 0, &hits](const render::picking::ObjectPtr&) mutable {
    hits = ++count;  // state of its own in each copy
  };
  original.pickVolume.addPlane({1, 0, 0, -1});
  // The edges are computed before any copy is taken, so that the checks on the cached edges below
  // have something to copy.
  original.pickVolume.computeEdges(1e-6f);
  original.ray = {{1, 2, 3}, {0, 0, -1}, 10};

  render::picking::PickRequest copy = original;
  copy.pickVolume.addPlane({-1, 0, 0, 0});
  copy.ray.length = 5;
  EXPECT_EQ(original.pickVolume.planes.size(), 1u);
  EXPECT_EQ(copy.pickVolume.planes.size(), 2u);
  EXPECT_EQ(original.ray.length, 10);
  EXPECT_EQ(copy.mode, render::picking::PickRequest::VolumePick);

  copy.objectCallback(nullptr);
  copy.objectCallback(nullptr);
  EXPECT_EQ(hits, 2);
  // The copy has counted to 2 by now, and a shared counter would give 3 here.
  original.objectCallback(nullptr);
  EXPECT_EQ(hits, 1);  // the original's counter did not move with the copy's

  // A copy of a volume with cached edges carries its own cache.
  render::picking::PickRequest cached = original;
  ASSERT_NE(cached.pickVolume.edges(), nullptr);
  EXPECT_NE(cached.pickVolume.edges(), original.pickVolume.edges());

  // Required callables left empty raise on use.
  EXPECT_THROW(copy.hitCallback(nullptr, {}, nullptr, render::picking::Triangle, {}),
               std::bad_function_call);
}

TEST(SceneInterfaces, CameraContextKeepsTheLastFrame) {
  render::CameraContext context;
  EXPECT_EQ(context.transform()[0], 1.0f);
  EXPECT_EQ(context.previousTransform()[5], 1.0f);
  auto* const camera = reinterpret_cast<camera::Camera*>(0x1000);  // identity only
  render::CameraMatrices first;
  // Filling the whole matrix with one value per frame makes any element tell which frame it came
  // from.
  first.modelToNdc.fill(2.0);
  first.hasCustomProjection = true;
  // The offset is taken from elements 3 and 7 of the custom projection, giving {0.25, -0.5}.
  first.customProjection[3] = 0.25;
  first.customProjection[7] = -0.5;
  context.setCamera(camera, first);
  EXPECT_EQ(context.camera(), camera);
  EXPECT_EQ(context.transform()[7], 2.0f);
  EXPECT_EQ(context.previousTransform()[7], 2.0f);  // the first frame is its own previous
  EXPECT_EQ(context.offset(), (render::CameraContext::Offset{0.25f, -0.5f}));
  EXPECT_EQ(context.previousOffset(), (render::CameraContext::Offset{0.25f, -0.5f}));

  render::CameraMatrices second;
  second.modelToNdc.fill(3.0);  // no custom projection: the offset stays
  context.setCamera(camera, second);
  EXPECT_EQ(context.transform()[0], 3.0f);
  // Setting a camera first moves the current transform to the previous one: 2 from the first
  // frame, with 3 now current.
  EXPECT_EQ(context.previousTransform()[0], 2.0f);
  EXPECT_EQ(context.offset(), (render::CameraContext::Offset{0.25f, -0.5f}));
  context.detachCamera();
  EXPECT_EQ(context.camera(), nullptr);
  // After detaching, the previous transform is 3, the last frame's, and no longer 2.
  EXPECT_EQ(context.previousTransform()[0], 3.0f);

  auto key = std::make_shared<int>(1);
  // A child is found by its key together with the flag: the same pair answers the same child, and
  // the other flag a different one.
  const auto child = context.child(key, false);
  EXPECT_EQ(context.child(key, false), child);
  EXPECT_NE(context.child(key, true), child);
  const std::weak_ptr<render::CameraContext> kept = context.child(key, false);
  key.reset();
  EXPECT_FALSE(kept.expired());  // kept until the next camera
  context.setCamera(nullptr, {});
  EXPECT_TRUE(kept.expired());
}

}  // namespace
