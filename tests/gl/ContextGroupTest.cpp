// Context groups and the GL resources in them, on real contexts: where a
// resource is listed, in which context it is deleted, and what is current
// afterwards.

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "gl/MakeCurrentScope.h"
#include "gl/Resource.h"
#include "gl/SharedContext.h"

using namespace gl;

namespace {

// A GL buffer object name; records the context its name was deleted in.
class TestBuffer : public GLResource {
 public:
  enum class Gen { Make, Fail, NoName };

  explicit TestBuffer(bool shared, Gen gen = Gen::Make) : GLResource(shared), gen_(gen) {}
  ~TestBuffer() override { releaseFrom(owner()); }

  int made = 0;
  int deleted = 0;
  glx::Context deletedIn = nullptr;
  bool existedWhenDeleted = false;

 protected:
  bool genName(SharedContext* group, std::uint32_t* name) override {
    if (gen_ == Gen::Fail) return false;
    if (gen_ == Gen::NoName) return true;
    const auto& vbo = group->glExtensions()->ARB_vertex_buffer_object;
    GLuint buffer = 0;
    vbo.glGenBuffersARB(1, &buffer);
    vbo.glBindBufferARB(GL_ARRAY_BUFFER, buffer);  // makes the object itself
    vbo.glBindBufferARB(GL_ARRAY_BUFFER, 0);
    *name = buffer;
    ++made;
    return true;
  }
  bool deleteName(SharedContext* group, std::uint32_t name) override {
    const auto& vbo = group->glExtensions()->ARB_vertex_buffer_object;
    deletedIn = glx::currentBinding().context;
    existedWhenDeleted = vbo.glIsBufferARB(name);
    vbo.glDeleteBuffersARB(1, &name);
    ++deleted;
    return true;
  }
  // Records into laterDeletes, which outlives the buffer.
  GLNameDeleter laterDeleter() const override {
    return [record = laterDeletes](SharedContext* group, std::uint32_t name) {
      const auto& vbo = group->glExtensions()->ARB_vertex_buffer_object;
      record->push_back({name, glx::currentBinding().context, bool(vbo.glIsBufferARB(name))});
      vbo.glDeleteBuffersARB(1, &name);
      return true;
    };
  }

 public:
  struct LaterDelete {
    std::uint32_t name;
    glx::Context in;
    bool existed;
  };
  std::shared_ptr<std::vector<LaterDelete>> laterDeletes =
      std::make_shared<std::vector<LaterDelete>>();

 private:
  Gen gen_;
};

// A thread that runs the calls it is given, one at a time, until it ends:
// a render thread that is still alive between the test's steps.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() { end(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  std::thread::id id() const { return thread_.get_id(); }

  // Runs the call on the worker and waits for its answer.
  template <class Call>
  auto run(Call call) -> decltype(call()) {
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto answer = task.get_future();
    {
      const std::lock_guard lock(mutex_);
      calls_.emplace_back([&task] { task(); });
    }
    ready_.notify_one();
    return answer.get();
  }

  void end() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return ending_ || !calls_.empty(); });
        if (calls_.empty()) return;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
  bool ending_ = false;
  std::thread thread_;
};

// Whether making the surface current threw WrongThreadError.
bool refused(RenderSurface& surface) {
  try {
    surface.makeCurrent();
  } catch (const WrongThreadError&) {
    return true;
  }
  return false;
}

// Clears the current context's colour buffer and reads one pixel back.
std::array<int, 3> clearAndRead(float red, float green, float blue) {
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::array<GLubyte, 4> pixel{};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return {pixel[0], pixel[1], pixel[2]};
}

class ContextGroupTest : public testing::Test {
 protected:
  void SetUp() override {
    a_ = TestSurface::pbuffer(16, 16);
    b_ = TestSurface::pbuffer(16, 16, a_.get());
    other_ = TestSurface::pbuffer(16, 16);
    for (TestSurface* s : {a_.get(), b_.get(), other_.get()}) s->loadExtensions();
  }
  void TearDown() override { glx::restoreBinding({}); }

  bool isBuffer(TestSurface& surface, std::uint32_t name) {
    MakeCurrentScope scope(surface);
    return surface.glExtensions()->ARB_vertex_buffer_object.glIsBufferARB(name);
  }

  std::unique_ptr<TestSurface> a_;
  std::unique_ptr<TestSurface> b_;
  std::unique_ptr<TestSurface> other_;
};

TEST_F(ContextGroupTest, SharedResourceLivesUntilTheLastSurfaceLeaves) {
  const std::shared_ptr<SharedContext> group = a_->group();
  ASSERT_EQ(b_->group(), group);
  EXPECT_EQ(group->surfaces().size(), 2u);
  EXPECT_EQ(a_->resourcePool(), b_->resourcePool());

  TestBuffer buffer(true);
  bool created = false;
  ASSERT_TRUE(buffer.ensureCreated(group.get(), false, &created));
  EXPECT_TRUE(created);
  EXPECT_TRUE(group->contains(&buffer));
  EXPECT_EQ(buffer.owner(), group.get());
  const std::uint32_t name = buffer.name();

  a_->makePrivateGroup();
  EXPECT_NE(a_->group(), group);
  EXPECT_TRUE(a_->group()->empty());
  EXPECT_EQ(buffer.deleted, 0);
  EXPECT_EQ(buffer.owner(), group.get());
  EXPECT_TRUE(isBuffer(*b_, name));

  // The last surface leaves during another surface's frame: the buffer is
  // deleted in the leaving surface's context, and the frame's context is
  // current again afterwards.
  ASSERT_TRUE(other_->makeCurrent());
  b_->makePrivateGroup();
  EXPECT_EQ(buffer.deleted, 1);
  EXPECT_EQ(buffer.deletedIn, b_->context().context());
  EXPECT_TRUE(buffer.existedWhenDeleted);
  EXPECT_EQ(glx::currentBinding().context, other_->context().context());
  EXPECT_EQ(glx::currentBinding().draw, other_->context().drawable());
  EXPECT_EQ(buffer.owner(), nullptr);
  EXPECT_FALSE(buffer.hasName());
  EXPECT_TRUE(group->empty());
  EXPECT_TRUE(group->surfaces().empty());
  EXPECT_FALSE(isBuffer(*b_, name));
}

// A surface without a context of its own that draws through another's, as
// the off-screen surfaces of the panel layer draw through a window.
class DrawingThrough : public RenderSurface {
 public:
  explicit DrawingThrough(TestSurface& parent) : parent_(parent) { shareGroupWith(parent); }
  ~DrawingThrough() override { makePrivateGroup(); }

  bool makeCurrent() override { return parent_.makeCurrent(); }
  RenderContext* renderContext() const override { return parent_.renderContext(); }
  ResourcePool* resources() override { return parent_.resources(); }

 private:
  TestSurface& parent_;
};

// The shared names live in the group's contexts: surfaces that only draw
// through the leaving surface's context keep none of them alive, and the
// names are deleted in that context while it is there (a window about to
// make its context again); a member with a context of its own keeps them.
TEST_F(ContextGroupTest, SharedResourcesGoWithTheLastContextOfTheGroup) {
  DrawingThrough throughA(*a_);
  DrawingThrough throughOther(*other_);
  const std::shared_ptr<SharedContext> shared = a_->group();
  const std::shared_ptr<SharedContext> alone = other_->group();
  TestBuffer kept(true);
  TestBuffer released(true);
  ASSERT_TRUE(kept.ensureCreated(shared.get(), false));
  ASSERT_TRUE(released.ensureCreated(alone.get(), false));
  // Drawing through the last context of the group made it current there.
  alone->setCurrentSurface(&throughOther);
  const std::uint32_t name = released.name();

  a_->makePrivateGroup();
  EXPECT_EQ(kept.deleted, 0);
  EXPECT_EQ(kept.owner(), shared.get());
  EXPECT_TRUE(isBuffer(*b_, kept.name()));

  other_->makePrivateGroup();
  EXPECT_EQ(released.deleted, 1);
  EXPECT_EQ(released.deletedIn, other_->context().context());
  EXPECT_TRUE(released.existedWhenDeleted);
  EXPECT_EQ(released.owner(), nullptr);
  EXPECT_TRUE(alone->empty());
  EXPECT_TRUE(alone->hasSurface(&throughOther));
  EXPECT_EQ(alone->currentSurface(), &throughOther);
  EXPECT_FALSE(isBuffer(*other_, name));
}

TEST_F(ContextGroupTest, EnsureCreatedAnswersWhetherTheResourceExists) {
  SharedContext empty;
  EXPECT_FALSE(empty.makeCurrent());
  EXPECT_EQ(empty.glExtensions(), nullptr);
  EXPECT_EQ(empty.glxExtensions(), nullptr);
  EXPECT_EQ(empty.currentResources(), nullptr);
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    TestBuffer buffer(shared);
    bool created = true;
    EXPECT_FALSE(buffer.ensureCreated(&empty, false, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(buffer.owner(), nullptr);
    EXPECT_EQ(buffer.made, 0);
    EXPECT_EQ(buffer.name(), GLResource::kNoName);
  }

  SharedContext* group = a_->group().get();
  TestBuffer failing(true, TestBuffer::Gen::Fail);
  EXPECT_FALSE(failing.ensureCreated(group, false));
  EXPECT_EQ(failing.owner(), nullptr);
  EXPECT_FALSE(group->contains(&failing));

  TestBuffer buffer(true);
  bool created = false;
  ASSERT_TRUE(buffer.ensureCreated(group, false, &created));
  EXPECT_TRUE(created);
  const std::uint32_t first = buffer.name();
  EXPECT_TRUE(buffer.ensureCreated(group, false, &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(buffer.made, 1);
  EXPECT_EQ(buffer.name(), first);
  // Forced: released and made again, and it exists.
  EXPECT_TRUE(buffer.ensureCreated(group, true, &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(buffer.made, 2);
  EXPECT_EQ(buffer.deleted, 1);
  EXPECT_TRUE(group->contains(&buffer));

  // Moved to another group: released in the old one, made in the new one.
  EXPECT_TRUE(buffer.ensureCreated(other_->group().get(), false, &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(buffer.deleted, 2);
  EXPECT_FALSE(group->contains(&buffer));
  EXPECT_TRUE(other_->group()->contains(&buffer));
}

TEST_F(ContextGroupTest, SurfaceResourceIsDeletedInItsSurfacesContext) {
  SharedContext* group = a_->group().get();
  group->setCurrentSurface(a_.get());
  TestBuffer buffer(false);
  ASSERT_TRUE(buffer.ensureCreated(group, false));
  EXPECT_TRUE(a_->resources()->contains(&buffer));
  EXPECT_FALSE(b_->resources()->contains(&buffer));
  EXPECT_FALSE(group->contains(&buffer));
  EXPECT_EQ(group->findSurfaceOwning(&buffer), a_.get());

  ASSERT_TRUE(b_->makeCurrent());
  EXPECT_TRUE(buffer.releaseFrom(group));
  EXPECT_EQ(buffer.deletedIn, a_->context().context());
  EXPECT_EQ(glx::currentBinding().context, b_->context().context());
  EXPECT_EQ(glx::currentBinding().draw, b_->context().drawable());
  EXPECT_FALSE(a_->resources()->contains(&buffer));
  EXPECT_FALSE(buffer.releaseFrom(group));  // nothing left to release

  // A surface giving up its context releases its own resources only.
  ASSERT_TRUE(buffer.ensureCreated(group, false));
  TestBuffer shared(true);
  ASSERT_TRUE(shared.ensureCreated(group, false));
  EXPECT_TRUE(group->releaseSurfaceResources(a_.get()));
  EXPECT_EQ(buffer.deleted, 2);
  EXPECT_EQ(shared.deleted, 0);
  EXPECT_FALSE(group->releaseSurfaceResources(other_.get()));
}

// A resource without a GL name still leaves its list when released, and a
// destroyed resource is never left listed.
TEST_F(ContextGroupTest, ReleasedAndDestroyedResourcesLeaveTheirLists) {
  SharedContext* group = a_->group().get();
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    TestBuffer nameless(shared, TestBuffer::Gen::NoName);
    ASSERT_TRUE(nameless.ensureCreated(group, false));
    EXPECT_TRUE(nameless.isListedIn(group));
    EXPECT_TRUE(nameless.releaseFrom(group));
    EXPECT_FALSE(nameless.isListedIn(group));
    EXPECT_EQ(nameless.owner(), nullptr);
    EXPECT_EQ(nameless.deleted, 0);
  }
  {
    auto buffer = std::make_unique<TestBuffer>(true, TestBuffer::Gen::NoName);
    ASSERT_TRUE(buffer->ensureCreated(group, false));
    EXPECT_FALSE(group->empty());
  }
  EXPECT_TRUE(group->empty());
}

// A resource dropped on another thread than the group's makes no GL call
// there: it leaves its list at once and its name waits until the group's
// thread makes the group current, which deletes it in the right context
// (the group's for a shared name, the making surface's for another).
TEST_F(ContextGroupTest, ResourceDroppedOnAnotherThreadIsFreedAtTheNextMakeCurrent) {
  const std::shared_ptr<SharedContext> group = a_->group();
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    group->setCurrentSurface(b_.get());
    auto buffer = std::make_unique<TestBuffer>(shared);
    ASSERT_TRUE(buffer->ensureCreated(group.get(), false));
    ASSERT_EQ(b_->resources()->contains(buffer.get()), !shared);
    const std::uint32_t name = buffer->name();
    const auto record = buffer->laterDeletes;
    group->setCurrentSurface(a_.get());
    ASSERT_TRUE(other_->makeCurrent());

    glx::Context currentThere = nullptr;
    std::thread worker([&] {
      buffer.reset();
      currentThere = glx::currentBinding().context;
    });
    worker.join();
    EXPECT_EQ(currentThere, nullptr);
    EXPECT_TRUE(group->empty());
    EXPECT_TRUE(b_->resources()->empty());
    EXPECT_EQ(group->pendingReleases(), 1u);
    EXPECT_TRUE(record->empty());
    EXPECT_TRUE(isBuffer(*a_, name));

    ASSERT_TRUE(group->makeCurrent());
    EXPECT_EQ(group->pendingReleases(), 0u);
    ASSERT_EQ(record->size(), 1u);
    EXPECT_EQ(record->front().name, name);
    EXPECT_TRUE(record->front().existed);
    EXPECT_EQ(record->front().in, shared ? a_->context().context() : b_->context().context());
    // makeCurrent leaves the group's surface current, not the one the
    // deletes needed.
    EXPECT_EQ(glx::currentBinding().context, a_->context().context());
    EXPECT_FALSE(isBuffer(*a_, name));
  }
}

// Names dropped on another thread are deleted when the group's last surface
// leaves, before its context goes; a resource dropped after its group is
// gone finds nothing to do.
TEST_F(ContextGroupTest, ResourceDroppedOnAnotherThreadIsNotLeakedWhenTheGroupGoes) {
  const std::weak_ptr<SharedContext> group = other_->group();
  auto dropped = std::make_unique<TestBuffer>(true);
  auto late = std::make_unique<TestBuffer>(true);
  ASSERT_TRUE(dropped->ensureCreated(group.lock().get(), false));
  ASSERT_TRUE(late->ensureCreated(group.lock().get(), false));
  const auto record = dropped->laterDeletes;
  std::thread([&] { dropped.reset(); }).join();
  ASSERT_EQ(group.lock()->pendingReleases(), 1u);

  other_.reset();
  EXPECT_TRUE(group.expired());
  ASSERT_EQ(record->size(), 1u);
  EXPECT_TRUE(record->front().existed);
  EXPECT_EQ(late->deleted, 1);  // released by the last surface to leave
  EXPECT_EQ(late->owner(), nullptr);
  std::thread([&] { late.reset(); }).join();
}

// Only the group's render thread makes its contexts current, in every build:
// on another thread each way in throws and binds nothing, and a release is
// refused without throwing (releases run in destructors).
TEST_F(ContextGroupTest, OnlyTheRenderThreadMakesTheGroupsContextsCurrent) {
  SharedContext* group = a_->group().get();
  ASSERT_EQ(group->ownerThread(), std::this_thread::get_id());
  struct Way {
    const char* name;
    std::function<bool()> makeCurrent;
  };
  const std::vector<Way> ways = {
      {"surface", [&] { return b_->makeCurrent(); }},
      {"group", [&] { return group->makeCurrent(); }},
      {"scope", [&] { return MakeCurrentScope(*a_).made; }},
      {"record with its error",
       [&] {
         glx::XError error;
         return a_->context().makeCurrent(&error);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    bool threw = false;
    glx::Context currentThere = nullptr;
    std::thread([&] {
      try {
        way.makeCurrent();
      } catch (const WrongThreadError&) {
        threw = true;
      }
      currentThere = glx::currentBinding().context;
    }).join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(currentThere, nullptr);
  }
  bool released = true;
  glx::Context currentThere = nullptr;
  std::thread([&] {
    released = a_->makeCurrentForRelease();
    currentThere = glx::currentBinding().context;
  }).join();
  EXPECT_FALSE(released);
  EXPECT_EQ(currentThere, nullptr);
  EXPECT_TRUE(a_->makeCurrent());
  EXPECT_TRUE(b_->makeCurrentForRelease());
}

// A group no thread has made current yet belongs to the first that does;
// handing it over moves the rule to the new thread, and a surface that
// leaves for a group of its own keeps the render thread it had.
TEST_F(ContextGroupTest, TheRenderThreadIsTheFirstToMakeCurrentOrTheOneHandedTo) {
  const auto fresh = TestSurface::pbuffer(16, 16);
  const std::shared_ptr<SharedContext> group = fresh->group();
  EXPECT_EQ(group->ownerThread(), std::thread::id{});
  Worker loader;
  EXPECT_TRUE(loader.run([&] {
    const bool made = fresh->makeCurrent();
    glx::restoreBinding({});
    return made;
  }));
  EXPECT_EQ(group->ownerThread(), loader.id());
  EXPECT_THROW(fresh->makeCurrent(), WrongThreadError);
  EXPECT_EQ(glx::currentBinding().context, nullptr);

  group->setOwnerThread(std::this_thread::get_id());
  EXPECT_TRUE(fresh->makeCurrent());
  EXPECT_TRUE(loader.run([&] { return refused(*fresh); }));

  loader.run([&] { group->setOwnerThread(std::this_thread::get_id()); });
  fresh->makePrivateGroup();
  EXPECT_NE(fresh->group(), group);
  EXPECT_EQ(fresh->group()->ownerThread(), loader.id());
  EXPECT_THROW(fresh->makeCurrent(), WrongThreadError);
}

// A group handed to a thread by its id before that thread used GL belongs
// to that thread once it does, and to no other meanwhile.
TEST_F(ContextGroupTest, AGroupHandedToAThreadBeforeItUsedGlWaitsForIt) {
  const auto fresh = TestSurface::pbuffer(16, 16);
  std::promise<void> handed;
  std::thread::id receiver;
  bool madeThere = false;
  std::thread thread([&] {
    handed.get_future().wait();
    madeThere = fresh->makeCurrent();
    glx::restoreBinding({});
  });
  receiver = thread.get_id();
  fresh->group()->setOwnerThread(receiver);
  EXPECT_THROW(fresh->makeCurrent(), WrongThreadError);
  handed.set_value();
  thread.join();
  EXPECT_TRUE(madeThere);
  EXPECT_EQ(fresh->group()->ownerThread(), receiver);
}

// Once the render thread has ended, the next thread that makes one of the
// group's contexts current takes the group over for good: the context the
// ended thread left current was released at its end, the pictures drawn
// stay, and a surface that left for a group of its own took the ended
// thread with it. Asking whether a thread may use the group claims nothing.
TEST_F(ContextGroupTest, AGroupWhoseRenderThreadEndedIsTakenByTheNextThread) {
  const auto fresh = TestSurface::pbuffer(16, 16);
  const std::shared_ptr<SharedContext> first = fresh->group();
  glx::Context leftCurrent = nullptr;
  std::array<int, 3> drawn{};
  std::thread([&] {
    if (!fresh->makeCurrent()) return;
    drawn = clearAndRead(0.0f, 1.0f, 0.0f);
    glFinish();
    leftCurrent = glx::currentBinding().context;
  }).join();
  ASSERT_EQ(leftCurrent, fresh->context().context());
  EXPECT_EQ(drawn, (std::array<int, 3>{0, 255, 0}));
  const std::shared_ptr<const ThreadRecord> ended = first->renderThread();
  ASSERT_NE(ended, nullptr);
  EXPECT_TRUE(ended->ended());
  EXPECT_FALSE(ended->endedWithContext());

  fresh->makePrivateGroup();
  const std::shared_ptr<SharedContext> group = fresh->group();
  EXPECT_EQ(group->renderThread(), ended);
  EXPECT_TRUE(group->availableToThisThread());
  EXPECT_NO_THROW(fresh->requireRenderThread());
  EXPECT_EQ(group->renderThread(), ended) << "a check claims nothing";

  ASSERT_TRUE(fresh->makeCurrent());
  EXPECT_EQ(group->ownerThread(), std::this_thread::get_id());
  std::array<GLubyte, 4> kept{};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kept.data());
  EXPECT_EQ((std::array<int, 3>{kept[0], kept[1], kept[2]}), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(clearAndRead(0.0f, 0.0f, 1.0f), (std::array<int, 3>{0, 0, 255}));

  // Taken for good: while this thread lives, others are refused again.
  Worker other;
  EXPECT_FALSE(other.run([&] { return group->availableToThisThread(); }));
  EXPECT_TRUE(other.run([&] { return refused(*fresh); }));
  EXPECT_TRUE(other.run([&] {
    try {
      fresh->requireRenderThread();
    } catch (const WrongThreadError&) {
      return true;
    }
    return false;
  }));
  EXPECT_EQ(group->ownerThread(), std::this_thread::get_id());
}

// The check of calls that change a surface before they make its context
// current: any thread while the group has no render thread (without
// becoming it), only the render thread once it has one.
TEST_F(ContextGroupTest, TheRenderThreadCheckOfSurfacesClaimsNothing) {
  const auto fresh = TestSurface::pbuffer(16, 16);
  Worker worker;
  EXPECT_TRUE(worker.run([&] { return fresh->group()->availableToThisThread(); }));
  EXPECT_EQ(fresh->group()->renderThread(), nullptr);
  ASSERT_TRUE(fresh->makeCurrent());
  EXPECT_TRUE(fresh->group()->availableToThisThread());
  EXPECT_FALSE(worker.run([&] { return fresh->group()->availableToThisThread(); }));
}

// A thread's end releases the context of this layer it left current; a
// thread releasing it itself is left with none.
TEST_F(ContextGroupTest, ReleasingTheOwnContextLeavesNoneCurrent) {
  ASSERT_TRUE(a_->makeCurrent());
  EXPECT_TRUE(glx::releaseOwnContext());
  EXPECT_EQ(glx::currentBinding().context, nullptr);
  EXPECT_TRUE(glx::releaseOwnContext()) << "nothing current";
}

TEST_F(ContextGroupTest, SurfacesJoinAndLeave) {
  SharedContext* group = a_->group().get();
  EXPECT_FALSE(group->removeSurface(other_.get()));
  EXPECT_EQ(group->surfaces().size(), 2u);
  group->setCurrentSurface(b_.get());
  EXPECT_EQ(group->activeSurface(), b_.get());
  EXPECT_EQ(group->currentResources(), b_->resources());
  b_->makePrivateGroup();
  EXPECT_EQ(group->currentSurface(), nullptr);
  EXPECT_EQ(group->activeSurface(), a_.get());
  EXPECT_TRUE(b_->group()->hasSurface(b_.get()));
  EXPECT_NE(b_->materialPrograms(), a_->materialPrograms());
  EXPECT_EQ(&b_->group()->bufferPool(SharedContext::kClipPlanesPool),
            &b_->group()->bufferPool(SharedContext::kClipPlanesPool));
  EXPECT_TRUE(b_->group()->bufferPool(SharedContext::kCameraTransformsPool).empty());
}

}  // namespace
