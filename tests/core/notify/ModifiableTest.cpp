#include "core/notify/Modifiable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/notify/TimedModifiable.h"
#include "support/NoticeRaces.h"

namespace {

using Tag = Modifiable::Listeners::Tag;

struct Call {
  std::string listener;
  std::string channel;
  Modifiable* source;
  uint32_t flags;
  bool operator==(const Call&) const = default;
};

// Appends every call to a shared log; an optional action runs inside the call.
class Recorder : public IModifiedListener {
 public:
  Recorder(std::string name, std::vector<Call>& log) : name_(std::move(name)), log_(log) {}
  void secondaryModified(Modifiable* source, uint32_t flags) override {
    log_.push_back({name_, "secondary", source, flags});
  }
  void modified(Modifiable* source, uint32_t flags) override {
    log_.push_back({name_, "modified", source, flags});
    if (action) action(source);
  }
  std::function<void(Modifiable*)> action;

 private:
  std::string name_;
  std::vector<Call>& log_;
};

class ModifiableTest : public ::testing::Test {
 protected:
  std::vector<Call> log;
  Recorder a{"a", log}, b{"b", log}, c{"c", log}, d{"d", log};
  Modifiable subject;

  using Expected = std::vector<IModifiedListener*>;
  void expectSet(Tag tag, const Expected& listeners, int line) {
    EXPECT_EQ(subject.listeners().tag(), tag) << "line " << line;
    EXPECT_EQ(subject.listeners().snapshot(), listeners) << "line " << line;
  }
  std::vector<std::string> namesCalled() {
    std::vector<std::string> names;
    for (const Call& call : log) names.push_back(call.listener);
    log.clear();
    return names;
  }
};

TEST_F(ModifiableTest, SetGrowsAndShrinksThroughItsForms) {
  expectSet(Tag::kNone, {}, __LINE__);
  subject.removeListener(&a);
  expectSet(Tag::kNone, {}, __LINE__);
  subject.addListener(&a);
  subject.removeListener(&b);
  expectSet(Tag::kOne, {&a}, __LINE__);
  subject.addListener(&b);
  subject.removeListener(&c);
  expectSet(Tag::kTwo, {&a, &b}, __LINE__);
  subject.addListener(&c);
  subject.removeListener(&d);
  expectSet(Tag::kList, {&a, &b, &c}, __LINE__);
  subject.removeListener(&b);
  expectSet(Tag::kTwo, {&a, &c}, __LINE__);
  subject.removeListener(&a);
  expectSet(Tag::kOne, {&c}, __LINE__);
  subject.removeListener(&c);
  expectSet(Tag::kNone, {}, __LINE__);
}

TEST_F(ModifiableTest, DuplicatesAreCalledTwiceAndRemovedOnceOrAllTogether) {
  subject.addListener(&a);
  subject.addListener(&a);
  subject.modified(1u);
  EXPECT_EQ(namesCalled(), (std::vector<std::string>{"a", "a"}));
  // A two-entry block drops one entry.
  subject.removeListener(&a);
  expectSet(Tag::kOne, {&a}, __LINE__);

  // A list drops every entry; with one or none left it stays a list.
  subject.addListener(&b);
  subject.addListener(&a);
  expectSet(Tag::kList, {&a, &b, &a}, __LINE__);
  subject.removeListener(&a);
  expectSet(Tag::kList, {&b}, __LINE__);
  subject.modified(1u);
  EXPECT_EQ(namesCalled(), (std::vector<std::string>{"b"}));
  subject.removeListener(&b);
  expectSet(Tag::kList, {}, __LINE__);
  subject.modified(1u);
  EXPECT_TRUE(log.empty());
  subject.addListener(&c);
  expectSet(Tag::kList, {&c}, __LINE__);
}

TEST_F(ModifiableTest, BothChannelsCallEveryListenerInOrderOfAddition) {
  for (Recorder* listener : {&a, &b, &c, &d}) subject.addListener(listener);
  subject.modified(5u);
  subject.notifySecondary(7u);
  const std::vector<Call> expected = {
      {"a", "modified", &subject, 5},  {"b", "modified", &subject, 5},
      {"c", "modified", &subject, 5},  {"d", "modified", &subject, 5},
      {"a", "secondary", &subject, 7}, {"b", "secondary", &subject, 7},
      {"c", "secondary", &subject, 7}, {"d", "secondary", &subject, 7},
  };
  EXPECT_EQ(log, expected);
}

// In every form of the set, a listener that removes itself and adds another
// during the walk leaves the walk under way unchanged.
TEST_F(ModifiableTest, WalkCallsExactlyTheListenersPresentWhenItStarted) {
  std::vector<Recorder*> present = {&a, &b, &c};
  for (size_t count = 1; count <= present.size(); ++count) {
    Modifiable source;
    for (size_t i = 0; i < count; ++i) source.addListener(present[i]);
    a.action = [&](Modifiable* from) {
      from->removeListener(&a);
      from->addListener(&d);
    };
    source.modified(3u);
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i) expected.push_back(std::string(1, char('a' + i)));
    EXPECT_EQ(namesCalled(), expected) << count << " listeners";

    a.action = nullptr;
    source.modified(3u);
    expected.erase(expected.begin());
    expected.push_back("d");
    EXPECT_EQ(namesCalled(), expected) << count << " listeners, second walk";
  }
}

// A listener whose callback takes another out and frees it, then takes
// itself out: the walk under way skips the freed one (it was removed before
// its call) and still calls those after it, and the removals, made within a
// notice of their own thread, do not wait for it.
TEST_F(ModifiableTest, ACallbackFreesALaterListenerAndRemovesItself) {
  for (const std::size_t after : {0, 1, 2}) {
    SCOPED_TRACE(after);
    Modifiable source;
    auto doomed = std::make_unique<Recorder>("x", log);
    source.addListener(&a);
    source.addListener(doomed.get());
    const std::vector<Recorder*> later = {&b, &c};
    for (std::size_t i = 0; i < after; ++i) source.addListener(later[i]);
    a.action = [&](Modifiable* from) {
      from->removeListener(doomed.get());
      doomed.reset();
      from->removeListener(&a);
    };
    source.modified(2u);
    std::vector<std::string> expected = {"a"};
    for (std::size_t i = 0; i < after; ++i) expected.push_back(std::string(1, char('b' + i)));
    EXPECT_EQ(namesCalled(), expected);
    a.action = nullptr;
    for (std::size_t i = 0; i < after; ++i) source.removeListener(later[i]);
  }
}

TEST_F(ModifiableTest, ChainedModifiableReportsTheChangeAsItsOwn) {
  Modifiable relay;
  subject.addListener(&relay);
  relay.addListener(&a);
  subject.modified(9u);
  subject.notifySecondary(4u);
  EXPECT_EQ(log, (std::vector<Call>{{"a", "modified", &relay, 9}}));
}

TEST_F(ModifiableTest, CopiesStartWithoutListeners) {
  subject.addListener(&a);
  Modifiable copy(subject);
  EXPECT_EQ(copy.listeners().tag(), Tag::kNone);
  Modifiable assigned;
  assigned.addListener(&b);
  assigned = subject;
  EXPECT_EQ(assigned.listeners().snapshot(), (std::vector<IModifiedListener*>{&b}));
}

TEST(TimedModifiableTest, StampsOnConstructionAndBeforeEveryNotification) {
  TimedModifiable first(true);
  EXPECT_GT(first.modTime().value(), 0u);
  EXPECT_EQ(TimedModifiable(false).modTime().value(), 0u);

  TimedModifiable second(true);
  TimedModifiable relay(true);
  second.addListener(&relay);
  std::vector<Call> log;
  Recorder listener("l", log);
  uint64_t seenStamp = 0;
  listener.action = [&](Modifiable*) { seenStamp = relay.modTime().value(); };
  relay.addListener(&listener);

  first.modified(0u);
  const ModTime before = first.modTime();
  second.modified(1u);
  // The relay heard the change, was stamped after the source, and its listener
  // already saw the new stamp.
  EXPECT_GT(second.modTime(), before);
  EXPECT_GT(relay.modTime(), second.modTime());
  EXPECT_EQ(seenStamp, relay.modTime().value());
  EXPECT_EQ(log.size(), 1u);
}

// Counts its calls, and the calls that came after its removal returned.
class Churned : public IModifiedListener {
 public:
  void modified(Modifiable* /*source*/, uint32_t /*flags*/) override {
    if (removed_.load(std::memory_order_relaxed)) late_.fetch_add(1, std::memory_order_relaxed);
  }
  void markRemoved() { removed_.store(true, std::memory_order_relaxed); }
  static std::size_t late() { return late_.load(); }

 private:
  std::atomic<bool> removed_{false};
  static inline std::atomic<std::size_t> late_{0};
};

// Kept for the whole test beside the churned listener: each count gives the
// listeners another form (a lone one, a block of two, a list).
class Kept : public IModifiedListener {
 public:
  void modified(Modifiable* /*source*/, uint32_t /*flags*/) override {
    calls.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<std::size_t> calls{0};
};

// One thread notifies a Modifiable over and over while another, started with
// it, adds listeners of its own, removes them and frees them, 5,000 rounds:
// a notice that read a listener before its removal finishes its call before
// the removal returns, so no call reaches a freed listener (the sanitizers
// see one) and none comes after the removal returned. The listeners kept
// beside them are called by every notice. The cases give the listeners each
// form (a lone one, a block of two, a list); the last removes more listeners
// under one scope of links than the scope keeps the names of, and waits for
// every call under way instead.
TEST(ModifiableThreads, ListenersRemovedAndFreedWhileAnotherThreadNotifies) {
  struct Case {
    std::size_t kept;
    std::size_t churned;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{0, 17}}) {
    SCOPED_TRACE(testing::Message() << c.kept << " kept, " << c.churned << " churned");
    Modifiable source;
    std::vector<Kept> kept(c.kept);
    for (Kept& k : kept) source.addListener(&k);
    const std::size_t lateBefore = Churned::late();
    const std::size_t notices = noticeraces::whileNotifying(
        5000, [&] { source.modified(1u); },
        [&](std::size_t) {
          std::vector<std::unique_ptr<Churned>> churned;
          for (std::size_t i = 0; i < c.churned; ++i) {
            churned.push_back(std::make_unique<Churned>());
            source.addListener(churned.back().get());
          }
          {
            const Modifiable::LinkScope links;
            for (const auto& listener : churned) source.removeListener(listener.get());
          }
          for (const auto& listener : churned) listener->markRemoved();
        });
    EXPECT_EQ(Churned::late(), lateBefore);
    for (Kept& k : kept) {
      EXPECT_EQ(k.calls.load(), notices);
      source.removeListener(&k);
    }
  }
}

}  // namespace
