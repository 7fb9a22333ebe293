/*
 * Checks when services are made, shared and destroyed. A service is created by the first get
 * through its namespace-scope handle, while find only looks, and the end of a Runtime destroys
 * what exists, stage by stage. The tests share the handles and the record of destroyed names, so
 * those that read the record clear it first.
 */
#include "core/util/Runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using runtime::Runtime;
using runtime::Service;
using runtime::Stage;

std::vector<std::string>& destroyed() {
  static std::vector<std::string> names;
  return names;
}

struct Display {
  ~Display() { destroyed().push_back("display"); }
};
struct Contexts {
  ~Contexts() { destroyed().push_back("contexts"); }
};
struct Cache;
Service<Display> display(Stage::Display);
Service<Contexts> contexts(Stage::Gl);
// Both caches share a stage, so only the order in which they are made decides which goes first.
Service<Cache> cache(Stage::Caches);
Service<Cache> secondCache(Stage::Caches);

// A cache whose destruction still uses the display, as GL caches release their objects.
struct Cache {
  // Asks for another service while this one is still being made, so get has to allow nested
  // creation.
  explicit Cache(std::string n) : name(std::move(n)) { display.get(); }
  ~Cache() {
    display.get();
    destroyed().push_back(name);
  }
  std::string name;
};

TEST(Runtime, DestroysServicesStageByStageTheLaterMadeFirstWithinAStage) {
  destroyed().clear();
  {
    Runtime runtime;
    EXPECT_TRUE(Runtime::exists());
    // Made display first (by the cache), then a context ledger, then another cache.
    cache.get([] { return new Cache("first cache"); });
    contexts.get();
    secondCache.get([] { return new Cache("second cache"); });
    EXPECT_EQ(Runtime::serviceCount(), 4u);
    EXPECT_EQ(display.find(), &display.get());
  }
  EXPECT_FALSE(Runtime::exists());
  // The contexts were made between the two caches but outlast both, because the stage counts
  // before the order of creation.
  EXPECT_EQ(destroyed(),
            (std::vector<std::string>{"second cache", "first cache", "contexts", "display"}));
  EXPECT_EQ(Runtime::serviceCount(), 0u);
  EXPECT_EQ(display.find(), nullptr);
  EXPECT_EQ(cache.find(), nullptr);
}

TEST(Runtime, ASecondRuntimeGetsFreshServicesAndTheFirstOneLeavesNone) {
  destroyed().clear();
  Display* first = nullptr;
  {
    Runtime runtime;
    first = &display.get();
    EXPECT_EQ(&display.get(), first);
  }
  {
    Runtime runtime;
    EXPECT_EQ(display.find(), nullptr);
    display.get();
  }
  // Only the names are compared: the second display may well get the freed address of the first.
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"display", "display"}));
}

TEST(Runtime, ServicesMadeWithoutARuntimeBelongToTheNextOne) {
  destroyed().clear();
  Display* before = &display.get();  // as a tool, a test or a linked library would
  EXPECT_FALSE(Runtime::exists());
  EXPECT_EQ(Runtime::serviceCount(), 1u);
  {
    Runtime runtime;
    EXPECT_EQ(display.find(), before);
    EXPECT_TRUE(destroyed().empty());
  }
  EXPECT_EQ(destroyed(), std::vector<std::string>{"display"});
  EXPECT_EQ(display.find(), nullptr);
}

TEST(Runtime, OnlyOneRuntimeExistsAtATime) {
  Runtime runtime;
  // The failed construction must also leave the first runtime registered, as the next line checks.
  EXPECT_THROW(Runtime second, std::logic_error);
  EXPECT_TRUE(Runtime::exists());
}

TEST(Runtime, ThreadsRacingForAServiceShareOne) {
  Runtime runtime;
  std::vector<Contexts*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of a vector that no longer grows, so no lock is needed; the
  // joins come before the slots are read.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &contexts.get(); });
  for (auto& thread : threads) thread.join();
  for (Contexts* p : seen) EXPECT_EQ(p, seen.front());
  EXPECT_EQ(Runtime::serviceCount(), 1u);
}

}  // namespace
