#include "render/PropertySet.h"
#include "render/SceneRenderProps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Set = render::PropertySet<unsigned int>;
template <class T>
using Prop = Set::Prop<T>;

const Prop<float> kWidth{4, 0.0f};
const Prop<bool> kLit{1, true};
const Prop<themath::Scalar4<float>> kTint{7, {1, 1, 1, 1}};
const Prop<unsigned int> kCount{9, 3};

// Records every notice with the set that sent it.
struct Recorder : render::IPropertySetListener<unsigned int> {
  std::vector<std::pair<const Set*, unsigned int>> heard;
  void propertyChanged(Set& set, const unsigned int& id) override { heard.emplace_back(&set, id); }
};

struct SetModRecorder : IModifiedListener {
  std::vector<uint32_t> codes;
  void modified(Modifiable*, uint32_t code) override { codes.push_back(code); }
};

// One row of the get/set matrix: a parent value (or none), the child's own
// value before (or none), the value set on the child, and what must follow.
struct SetCase {
  std::string name;
  bool parentHolds;
  float parentValue;
  bool childHolds;
  float childValue;
  float newValue;
  bool storedAfter;  // the child holds the id afterwards
  float seenAfter;
  bool told;  // the child's listener heard of it
};

TEST(PropertySet, SetMatrix) {
  const std::vector<SetCase> cases = {
      {"new value on an empty chain", false, 0, false, 0, 2.5f, true, 2.5f, true},
      {"default erases and shows the parent", true, 5, true, 2, 0.0f, false, 5, true},
      {"default over a parent value, nothing local", true, 5, false, 0, 0.0f, false, 5, true},
      {"default on an empty chain tells nobody", false, 0, false, 0, 0.0f, false, 0, false},
      {"parent's value stored silently", true, 5, false, 0, 5.0f, true, 5, false},
      {"same value again", false, 0, true, 2, 2.0f, true, 2, false},
      {"-0.0 equals the default and erases", false, 0, true, 2, -0.0f, false, 0, true},
      {"-0.0 on an empty chain is no change", false, 0, false, 0, -0.0f, false, 0, false},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<Set>();
    if (c.parentHolds) parent->set(kWidth, c.parentValue);
    Set child(parent);
    if (c.childHolds) child.set(kWidth, c.childValue);
    Recorder recorder;
    child.addListener(&recorder);
    child.set(kWidth, c.newValue);
    EXPECT_EQ(child.containsKey(kWidth), c.storedAfter);
    EXPECT_EQ(child.get(kWidth), c.seenAfter);
    EXPECT_EQ(recorder.heard.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(recorder.heard[0], std::make_pair(static_cast<const Set*>(&child), 4u));
    }
    child.removeListener(&recorder);
  }
}

TEST(PropertySet, LookupFallsThroughTheChainToTheDefault) {
  auto grand = std::make_shared<Set>();
  auto parent = std::make_shared<Set>(grand);
  Set child(parent);
  EXPECT_EQ(child.get(kCount), 3u);
  grand->set(kCount, 11u);
  EXPECT_EQ(child.get(kCount), 11u);
  parent->set(kCount, 12u);
  EXPECT_EQ(child.get(kCount), 12u);
  EXPECT_FALSE(child.containsId(kCount.id));
  EXPECT_TRUE(parent->containsId(kCount.id));
  // A NaN never equals anything: stored, and every set of it is a change.
  Recorder recorder;
  child.addListener(&recorder);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  child.set(kWidth, nan);
  child.set(kWidth, nan);
  EXPECT_TRUE(std::isnan(child.get(kWidth)));
  EXPECT_EQ(recorder.heard.size(), 2u);
  child.removeListener(&recorder);
}

TEST(PropertySet, ParentChangesReachChildrenThatDoNotOverride) {
  auto parent = std::make_shared<Set>();
  Set relaying(parent);
  Set overriding(parent);
  overriding.set(kWidth, 9.0f);
  Recorder heardRelaying, heardOverriding;
  relaying.addListener(&heardRelaying);
  overriding.addListener(&heardOverriding);

  parent->set(kWidth, 1.0f);
  ASSERT_EQ(heardRelaying.heard.size(), 1u);
  EXPECT_EQ(heardRelaying.heard[0].first, &relaying);  // the child, not the parent
  EXPECT_EQ(heardRelaying.heard[0].second, kWidth.id);
  EXPECT_TRUE(heardOverriding.heard.empty());
  EXPECT_EQ(overriding.get(kWidth), 9.0f);

  relaying.removeListener(&heardRelaying);
  overriding.removeListener(&heardOverriding);
}

TEST(PropertySet, ChildrenLeaveTheParentsListenersWhenTheyDie) {
  auto parent = std::make_shared<Set>();
  {
    Set child(parent);
    Set copy(child);  // copies register with the same parent
    EXPECT_EQ(parent->listeners().size(), 2u);
  }
  EXPECT_TRUE(parent->listeners().empty());
  parent->set(kWidth, 1.0f);  // nothing left to call
}

// Sets made on loader threads join and leave a parent that the drawing
// thread shares with them while that thread tells the parent's listeners of
// a change (passed on to the children's own listeners); every child has
// left at the end.
TEST(PropertySet, ChildrenOfOtherThreadsJoinAndLeaveASharedParent) {
  struct Counter : render::IPropertySetListener<unsigned int> {
    std::atomic<int> heard{0};
    void propertyChanged(Set& /*set*/, const unsigned int& /*id*/) override { ++heard; }
  };
  auto parent = std::make_shared<Set>();
  parent->set(kWidth, 2.0f);
  Counter counter;
  auto makeChildren = [&] {
    for (int i = 0; i < 500; ++i) {
      Set child(parent);
      child.addListener(&counter);
      EXPECT_EQ(child.get(kWidth), 2.0f);
    }
  };
  std::thread first(makeChildren);
  std::thread second(makeChildren);
  for (int i = 0; i < 500; ++i) parent->notifyListeners(kCount.id);
  first.join();
  second.join();
  EXPECT_TRUE(parent->listeners().empty());
  const int heard = counter.heard;
  parent->notifyListeners(kCount.id);
  EXPECT_EQ(counter.heard, heard);
}

// Removes another listener, or itself, on its first notice.
struct Remover : render::IPropertySetListener<unsigned int> {
  Set* set = nullptr;
  render::IPropertySetListener<unsigned int>* victim = nullptr;
  int calls = 0;
  void propertyChanged(Set&, const unsigned int&) override {
    ++calls;
    if (victim) set->removeListener(victim);
    victim = nullptr;
  }
};

struct Adder : render::IPropertySetListener<unsigned int> {
  Set* set = nullptr;
  render::IPropertySetListener<unsigned int>* added = nullptr;
  void propertyChanged(Set&, const unsigned int&) override { set->addListener(added); }
};

TEST(PropertySet, ListenersChangedDuringANotification) {
  Set set;
  Remover first, self;
  Recorder removed, kept, late;
  first.set = &set;
  first.victim = &removed;
  self.set = &set;
  self.victim = &self;
  Adder adder;
  adder.set = &set;
  adder.added = &late;
  set.addListener(&first);
  set.addListener(&self);
  set.addListener(&removed);
  set.addListener(&adder);
  set.addListener(&kept);

  set.notifyListeners(2);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(self.calls, 1);
  EXPECT_TRUE(removed.heard.empty());  // removed before its turn
  EXPECT_EQ(kept.heard.size(), 1u);
  EXPECT_TRUE(late.heard.empty());  // added during the walk: from the next one on
  EXPECT_EQ(set.listeners(), (std::vector<render::IPropertySetListener<unsigned int>*>{
                                 &first, &adder, &kept, &late}));
  set.notifyListeners(2);
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(late.heard.size(), 1u);
  // A listener added again moves to the end, once.
  set.addListener(&first);
  EXPECT_EQ(set.listeners().back(), &first);
  EXPECT_EQ(set.listeners().size(), 4u);
}

TEST(PropertySetValue, EqualityAndHashesAgree) {
  using render::propvalue::kFnvOffset;
  using render::propvalue::kFnvPrime;
  // FNV-1a of the four bytes of an unsigned int, done by hand.
  auto fnv32 = [](uint32_t v) {
    uint64_t h = kFnvOffset;
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= kFnvPrime;
    }
    return h;
  };
  EXPECT_EQ(render::PropertySetVal<unsigned int>(0x01020304u).hash(), fnv32(0x01020304u));
  EXPECT_EQ(render::PropertySetVal<float>(1.0f).hash(), fnv32(0x3f800000u));
  EXPECT_EQ(render::PropertySetVal<bool>(true).hash(), (kFnvOffset ^ 1) * kFnvPrime);
  EXPECT_EQ(render::PropertySetVal<themath::Scalar4<float>>({1.0f, 2.0f, -0.0f, 0.0f}).hash(),
            uint64_t{0x3f800000u ^ 0x40000000u});

  // Values equal as numbers hash alike; values of another type never equal.
  render::PropertySetVal<float> zero(0.0f), negZero(-0.0f), one(1.0f);
  EXPECT_TRUE(zero.equals(negZero));
  EXPECT_EQ(zero.hash(), negZero.hash());
  EXPECT_TRUE(zero.notEquals(one));
  render::PropertySetVal<unsigned int> intZero(0u);
  EXPECT_FALSE(zero.equals(intZero));
  render::PropertySetVal<themath::Scalar3<float>> a({0.0f, -0.0f, 1.0f}), b({-0.0f, 0.0f, 1.0f}),
      c({0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a.hash(), c.hash());  // component order matters
  render::PropertySetVal<themath::Scalar4<float>> s({-0.0f, 1, 2, 3}), t({0.0f, 1, 2, 3});
  EXPECT_TRUE(s.equals(t));
  EXPECT_EQ(s.hash(), t.hash());
  // NaN equals nothing but itself as an object.
  render::PropertySetVal<float> nan(std::numeric_limits<float>::quiet_NaN());
  render::PropertySetVal<float> nan2(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(nan.equals(nan));
  EXPECT_FALSE(nan.equals(nan2));
  // Shared pointers by identity.
  auto p = std::make_shared<int>(1), q = std::make_shared<int>(1);
  render::PropertySetVal<std::shared_ptr<int>> vp(p), vp2(p), vq(q);
  EXPECT_TRUE(vp.equals(vp2));
  EXPECT_EQ(vp.hash(), vp2.hash());
  EXPECT_FALSE(vp.equals(vq));
}

TEST(SceneRenderProps, SettersReportChangesWithCodeZero) {
  // Ids 1 and 4 are change codes of their own; the notice must still say 0.
  render::SceneRenderProps props;
  SetModRecorder mod;
  Recorder prop;
  props.addListener(&mod);
  props.addListener(&prop);

  props.setBoolProperty(kLit, true);  // already seen: nothing at all
  props.setProperty(kWidth, 0.0f);
  EXPECT_TRUE(mod.codes.empty());
  EXPECT_TRUE(prop.heard.empty());

  props.setBoolProperty(kLit, false);
  props.setProperty(kWidth, 2.0f);
  props.setProperty(kTint, themath::Scalar4<float>{1, 0, 0, 1});
  EXPECT_EQ(mod.codes, (std::vector<uint32_t>{0, 0, 0}));
  ASSERT_EQ(prop.heard.size(), 3u);
  EXPECT_EQ(prop.heard[0].second, kLit.id);
  EXPECT_EQ(prop.heard[1].second, kWidth.id);

  // Removing an id held: one property notice and one change; an id not held:
  // no property notice, still one change.
  props.remove(kWidth.id);
  EXPECT_EQ(prop.heard.size(), 4u);
  EXPECT_EQ(mod.codes.size(), 4u);
  props.remove(kWidth.id);
  EXPECT_EQ(prop.heard.size(), 4u);
  EXPECT_EQ(mod.codes, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_FALSE(props.get(kLit));

  props.removeListener(&mod);
  props.removeListener(static_cast<render::IPropertySetListener<unsigned int>*>(&prop));
}

TEST(SceneRenderProps, CopySharesParentAndValuesButNoListeners) {
  auto parent = std::make_shared<render::SceneRenderProps>();
  parent->setProperty(kCount, 5u);
  render::SceneRenderProps source(parent);
  source.setProperty(kWidth, 3.0f);
  SetModRecorder mod;
  Recorder prop;
  source.addListener(&mod);
  source.addListener(&prop);

  render::SceneRenderProps copy(source);
  EXPECT_EQ(copy.parent(), parent);
  EXPECT_EQ(copy.get(kWidth), 3.0f);
  EXPECT_EQ(copy.get(kCount), 5u);
  EXPECT_TRUE(copy.Props::listeners().empty());
  EXPECT_EQ(copy.Modifiable::listeners().tag(), Modifiable::Listeners::kNone);

  // The copy's change stays in the copy; the source keeps its value.
  copy.setProperty(kWidth, 4.0f);
  EXPECT_EQ(source.get(kWidth), 3.0f);
  EXPECT_TRUE(mod.codes.empty());
  // The parent's change reaches both, each as itself.
  Recorder copyHeard;
  copy.addListener(&copyHeard);
  parent->setProperty(kCount, 6u);
  ASSERT_EQ(copyHeard.heard.size(), 1u);
  EXPECT_EQ(copyHeard.heard[0].first, &copy);
  ASSERT_EQ(prop.heard.size(), 1u);
  EXPECT_EQ(prop.heard[0].first, &source);

  copy.removeListener(static_cast<render::IPropertySetListener<unsigned int>*>(&copyHeard));
  source.removeListener(&mod);
  source.removeListener(static_cast<render::IPropertySetListener<unsigned int>*>(&prop));
}

}  // namespace

namespace {

// Shared-object values are held by the set and by its copies: overwriting,
// erasing and copying keep the object alive exactly as long as some set
// holds it (the counts show it; the asan build shows leaks and double frees).
TEST(PropertySet, SharedObjectValuesAreOwnedByEverySetHoldingThem) {
  const Prop<std::shared_ptr<int>> kTexture{11, nullptr};
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  {
    Set set;
    set.set(kTexture, first);
    EXPECT_EQ(first.use_count(), 2);
    Set copy(set);
    EXPECT_EQ(first.use_count(), 3);
    EXPECT_EQ(copy.get(kTexture), first);

    set.set(kTexture, second);  // overwrite in place
    EXPECT_EQ(first.use_count(), 2);
    EXPECT_EQ(second.use_count(), 2);
    EXPECT_EQ(copy.get(kTexture), first);  // the copy keeps its own value

    copy.set(kTexture, std::shared_ptr<int>());  // the default erases
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_FALSE(copy.containsKey(kTexture));
  }
  EXPECT_EQ(second.use_count(), 1);
}

}  // namespace
