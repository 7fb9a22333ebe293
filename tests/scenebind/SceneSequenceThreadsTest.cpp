// Seeded random sequences of scene objects through the command bridge on two
// threads started together, as Java's scene call sequences run them: each
// thread makes, links, unlinks, changes and deletes objects of its own, and
// both threads' scenes, renderers and labels show one shared actor, which
// neither changes (links are made under the process's lock of links, so two
// threads may start and stop showing one object at once). Meant for the
// thread sanitizer; under the other builds it checks the outcomes alone.

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <cstdint>
#include <exception>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "BridgeBatch.h"
#include "bridge/NativeRegistry.h"
#include "core/sync/HandleTable.h"
#include "scenebind/SceneClasses.h"

namespace scene_sequence_threads_test {

using bridgebatch::Batch;
using bridgebatch::nativebuffered;

// The methods the sequences call, by declaring class and name.
constexpr std::pair<const char*, const char*> kMethods[] = {
    {"ModelScene", "addRenderables"},
    {"ModelScene", "removeRenderables"},
    {"Scene", "setCamera"},
    {"SceneRenderer", "addObject"},
    {"SceneRenderer", "removeObject"},
    {"SceneRenderer", "setCamera"},
    {"OverlayLayout", "add"},
    {"OverlayLayout", "remove"},
    {"BoxLayout", "add"},
    {"RenderPanel", "setLayout"},
    {"StringRenderer", "setAnchor"},
    {"OrthoCamera", "setHeight"},
    {"Object3D", "setVisible"},
    {"ARenderComponent", "setEnabled"},
};

// Each method's index in the table of the class that declares it, as Java's writers know it.
// Filled, with the class keys of every class named, before the threads start: the tests'
// tables of keys are not for two threads to fill.
std::map<std::pair<std::string, std::string>, uint32_t>& indices() {
  static std::map<std::pair<std::string, std::string>, uint32_t> table;
  return table;
}

void learnTheTables() {
  for (const auto& [declaring, name] : kMethods) {
    INativeHeader* header = headerForName(nativebuffered(declaring));
    ASSERT_NE(header, nullptr) << declaring;
    bridgebatch::classKey(nativebuffered(declaring));
    const std::vector<std::string_view> names = header->methodNames(false);
    bool found = false;
    for (uint32_t i = 0; i < names.size() && !found; ++i) {
      if (names[i] != name) continue;
      indices()[{declaring, name}] = i;
      found = true;
    }
    ASSERT_TRUE(found) << declaring << "." << name;
  }
}

uint32_t methodIndex(const char* declaring, const char* name) {
  return indices().at({declaring, name});
}

// What a call may answer besides completing: a link refused (a ring, too deep, a component of
// another kind) or an object of another class or deleted (a stale key). Anything else fails.
enum class Outcome { kDone, kRefused, kStale };

Outcome run(Batch& batch) {
  try {
    batch.run();
    return Outcome::kDone;
  } catch (const handles::StaleHandle&) {
    return Outcome::kStale;
  } catch (const std::invalid_argument&) {
    return Outcome::kRefused;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "a refusal of another kind: " << e.what();
    return Outcome::kRefused;
  }
}

struct Obj {
  const char* cls;
  uint32_t key;
  bool deleted = false;
};

constexpr const char* kClasses[] = {"ModelScene",    "OrthoCamera",  "StringRenderer",
                                    "SceneRenderer", "RenderPanel",  "OverlayLayout",
                                    "BoxLayout",     "GenericActor", "ClearableBackground"};

bool is(const Obj& o, std::string_view cls) {
  return o.cls == cls;
}

// One thread's sequence: objects keyed from `firstKey`, the shared actor given by key.
class Sequence {
 public:
  Sequence(uint32_t seed, uint32_t firstKey, uint32_t shared)
      : random_(seed), nextKey_(firstKey), shared_(shared) {}

  void step() {
    const int draw = pick(100);
    if (draw < 15 || pool_.size() < 4) {
      make();
    } else if (draw < 25) {
      remove();
    } else if (draw < 45) {
      showShared();
    } else if (draw < 80) {
      link();
    } else {
      change();
    }
  }

  // Deletes what is left; each delete completes.
  void freeAll() {
    for (Obj& o : pool_) {
      if (o.deleted) continue;
      Batch b;
      b.remove(o.key);
      ASSERT_EQ(run(b), Outcome::kDone) << o.cls << " " << o.key;
      o.deleted = true;
    }
    pool_.clear();
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  Obj* any(std::string_view cls) {
    std::vector<Obj*> found;
    for (Obj& o : pool_) {
      if (is(o, cls) && (!o.deleted || pick(8) == 0)) found.push_back(&o);
    }
    return found.empty() ? nullptr
                         : found[static_cast<size_t>(pick(static_cast<int>(found.size())))];
  }

  void make() {
    const char* cls = kClasses[pick(static_cast<int>(std::size(kClasses)))];
    Batch b;
    b.create(nativebuffered(cls), nextKey_);
    ASSERT_EQ(run(b), Outcome::kDone) << cls;
    pool_.push_back({cls, nextKey_++});
  }

  void remove() {
    if (pool_.empty()) return;
    Obj& o = pool_[static_cast<size_t>(pick(static_cast<int>(pool_.size())))];
    Batch b;
    b.remove(o.key);
    // A key deleted before names nothing: its delete does nothing.
    EXPECT_EQ(run(b), Outcome::kDone) << o.cls << " " << o.key;
    o.deleted = true;
  }

  // A call on a deleted object is refused as stale; a live one completes or is refused.
  void expect(const Obj& on, Outcome outcome, const char* what) {
    if (on.deleted) {
      EXPECT_EQ(outcome, Outcome::kStale) << what << " on deleted " << on.cls << " " << on.key;
    }
  }

  // The shared actor shown and hidden by this thread's scenes, renderers and labels.
  void showShared() {
    const bool add = pick(2) == 0;
    switch (pick(3)) {
      case 0:
        if (Obj* scene = any("ModelScene")) {
          Batch b;
          b.call(nativebuffered("ModelScene"), scene->key,
                 methodIndex("ModelScene", add ? "addRenderables" : "removeRenderables"))
              .u32(1)
              .u32(shared_);
          expect(*scene, run(b), "showing the shared actor");
        }
        break;
      case 1:
        if (Obj* renderer = any("SceneRenderer")) {
          Batch b;
          b.call(nativebuffered("SceneRenderer"), renderer->key,
                 methodIndex("SceneRenderer", add ? "addObject" : "removeObject"))
              .u32(shared_);
          expect(*renderer, run(b), "rendering the shared actor");
        }
        break;
      default:
        if (Obj* label = any("StringRenderer")) {
          Batch b;
          b.call(nativebuffered("StringRenderer"), label->key,
                 methodIndex("StringRenderer", "setAnchor"))
              .put(std::array<double, 3>{0, 0, 0})
              .u32(add ? shared_ : 0);
          expect(*label, run(b), "anchoring to the shared actor");
        }
        break;
    }
  }

  // Links between the thread's own objects, rings and wrong kinds included.
  void link() {
    Obj* a = nullptr;
    Obj* b = nullptr;
    Batch batch;
    switch (pick(7)) {
      case 0:
        a = any("ModelScene");
        b = any(pick(2) == 0 ? "GenericActor" : "StringRenderer");
        if (a == nullptr || b == nullptr) return;
        batch
            .call(nativebuffered("ModelScene"), a->key,
                  methodIndex("ModelScene", pick(3) == 0 ? "removeRenderables" : "addRenderables"))
            .u32(1)
            .u32(b->key);
        break;
      case 1:
        a = any("ModelScene");
        b = any("OrthoCamera");
        if (a == nullptr || b == nullptr) return;
        batch.call(nativebuffered("Scene"), a->key, methodIndex("Scene", "setCamera")).u32(b->key);
        break;
      case 2:
        a = any("SceneRenderer");
        b = any(pick(2) == 0 ? "ModelScene" : "OrthoCamera");
        if (a == nullptr || b == nullptr) return;
        batch
            .call(nativebuffered("SceneRenderer"), a->key,
                  methodIndex("SceneRenderer", is(*b, "OrthoCamera") ? "setCamera" : "addObject"))
            .u32(b->key);
        break;
      case 3: {
        a = any("OverlayLayout");
        static constexpr const char* kComponents[] = {"RenderPanel", "SceneRenderer",
                                                      "ClearableBackground"};
        b = any(kComponents[pick(3)]);
        if (a == nullptr || b == nullptr) return;
        const bool add = pick(3) != 0;
        batch
            .call(nativebuffered("OverlayLayout"), a->key,
                  methodIndex("OverlayLayout", add ? "add" : "remove"))
            .u32(b->key);
        if (add) batch.i32(0).put(1.0f).put(1.0f);
        break;
      }
      case 4:
        a = any("BoxLayout");
        b = any(pick(2) == 0 ? "RenderPanel" : "ClearableBackground");
        if (a == nullptr || b == nullptr) return;
        batch.call(nativebuffered("BoxLayout"), a->key, methodIndex("BoxLayout", "add"))
            .u32(b->key)
            .i32(1)
            .i32(3);
        break;
      case 5:
        a = any("RenderPanel");
        b = any(pick(2) == 0 ? "OverlayLayout" : "BoxLayout");
        if (a == nullptr || b == nullptr) return;
        batch.call(nativebuffered("RenderPanel"), a->key, methodIndex("RenderPanel", "setLayout"))
            .u32(b->key);
        break;
      default:
        a = any("StringRenderer");
        b = any(pick(2) == 0 ? "StringRenderer" : "ModelScene");
        if (a == nullptr || b == nullptr) return;
        batch
            .call(nativebuffered("StringRenderer"), a->key,
                  methodIndex("StringRenderer", "setAnchor"))
            .put(std::array<double, 3>{1, 2, 3})
            .u32(b->key);
        break;
    }
    expect(*a, run(batch), "a link");
  }

  // Changes of the thread's own objects, heard by what links them.
  void change() {
    Batch b;
    Obj* o = nullptr;
    switch (pick(3)) {
      case 0:
        o = any("OrthoCamera");
        if (o == nullptr) return;
        b.call(nativebuffered("OrthoCamera"), o->key, methodIndex("OrthoCamera", "setHeight"))
            .put(0.5 + pick(10));
        break;
      case 1:
        o = any(pick(2) == 0 ? "GenericActor" : "StringRenderer");
        if (o == nullptr) return;
        b.call(nativebuffered("Object3D"), o->key, methodIndex("Object3D", "setVisible"))
            .byte(static_cast<uint8_t>(pick(2)));
        break;
      default:
        o = any("ClearableBackground");
        if (o == nullptr) return;
        b.call(nativebuffered("ARenderComponent"), o->key,
               methodIndex("ARenderComponent", "setEnabled"))
            .byte(static_cast<uint8_t>(pick(2)));
        break;
    }
    expect(*o, run(b), "a change");
  }

  std::mt19937 random_;
  uint32_t nextKey_;
  const uint32_t shared_;
  std::vector<Obj> pool_;
};

TEST(SceneSequenceThreads, TwoThreadsOfScenesShowingOneActor) {
  scenebind::registerNativeClasses();
  learnTheTables();
  for (const char* cls : kClasses) bridgebatch::classKey(nativebuffered(cls));
  ASSERT_FALSE(HasFailure());
  constexpr uint32_t kShared = 4'100'000;
  {
    Batch b;
    b.create(nativebuffered("GenericActor"), kShared);
    ASSERT_EQ(run(b), Outcome::kDone);
  }
  constexpr int kRounds = 150;
  constexpr int kSteps = 300;
  std::barrier together(2);
  auto sequences = [&](uint32_t side) {
    for (int round = 0; round < kRounds; ++round) {
      together.arrive_and_wait();
      const uint32_t seed = static_cast<uint32_t>(round) * 2 + side;
      Sequence s(seed, 4'200'000 + side * 1'000'000 + static_cast<uint32_t>(round) * 10'000,
                 kShared);
      for (int i = 0; i < kSteps; ++i) s.step();
      s.freeAll();
      if (testing::Test::HasFailure()) {
        ADD_FAILURE() << "thread " << side << " round " << round << " (seed " << seed << ")";
        // The other thread's later rounds no longer wait for this one.
        together.arrive_and_drop();
        return;
      }
    }
  };
  std::thread other(sequences, 1u);
  sequences(0u);
  other.join();
  // Shown by nothing any more, the shared actor is deleted.
  Batch b;
  b.remove(kShared);
  EXPECT_EQ(run(b), Outcome::kDone);
}

}  // namespace scene_sequence_threads_test
