#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"
#include "bridge/NativeManager.h"
#include "bridge/TypedDispatch.h"

namespace bridgetest {
namespace {

// A class whose handler has work for Java: it queues it with afterBatch.
struct Notifier {
  virtual ~Notifier() = default;
};

std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

// Whether another thread can take the interpreter lock now (it cannot while this thread holds
// it, the lock being recursive for its holder only).
bool lockIsFree() {
  auto taken = std::async(std::launch::async, [] {
    NativeManager::interpreterLock().lock();
    NativeManager::interpreterLock().unlock();
  });
  return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

void notify(Notifier&, int32_t value) {
  events().push_back("handler " + std::to_string(value));
  NativeManager::afterBatch([value](INativeImpl* java) {
    events().push_back("java " + std::to_string(value) + (java != nullptr ? " env" : " none") +
                       (lockIsFree() ? " unlocked" : " LOCKED"));
    if (value < 0) throw std::runtime_error("listener failed");
  });
}
void fail(Notifier&) {
  throw std::runtime_error("command failed");
}

using Header = NativeHeader<Notifier>;
using M = wire::MethodsOf<Notifier>;
const Header::MethodEntry methods[] = {
    M::method<"notify", "(I)V", &notify>(),
    M::method<"fail", "()V", &fail>(),
};

constexpr uint32_t kNotifierKey = 151;

void registerNotifier() {
  static bool done = [] {
    new Header(rootForwarder<Notifier>(), RootNativeRefMgr<Notifier>::instance(),
               "bridgetest.Notifier", methods);
    NativeManager::registerClassKey(kNotifierKey, "bridgetest.Notifier");
    return true;
  }();
  (void)done;
}

// Work for Java runs after the whole batch, outside the interpreter lock, in the order queued;
// also when a later command fails, whose error then reaches the caller; an error of the work
// itself is raised after the rest of the queue has run, and the commands count as run.
TEST(AfterBatchTest, WorkForJavaRunsAfterTheBatchWithTheLockLetGo) {
  registerNotifier();
  uint32_t key = newObjectKey();
  Commands setup;
  setup.create(kNotifierKey, key);
  run(setup);

  struct Case {
    std::vector<int32_t> values;
    bool failAtEnd;
    std::vector<std::string> expected;
    const char* error;
    uint32_t ran;
  } cases[] = {
      {{1, 2},
       false,
       {"handler 1", "handler 2", "java 1 env unlocked", "java 2 env unlocked"},
       nullptr,
       2},
      {{3}, true, {"handler 3", "java 3 env unlocked"}, "command failed", 1},
      {{-1, 4},
       false,
       {"handler -1", "handler 4", "java -1 env unlocked", "java 4 env unlocked"},
       "listener failed",
       2},
  };
  for (const Case& c : cases) {
    events().clear();
    Commands batch;
    for (int32_t value : c.values) batch.call(kNotifierKey, key, 0).i32(value);
    if (c.failAtEnd) batch.call(kNotifierKey, key, 1);
    uint32_t ran = 99;
    try {
      std::vector<unsigned char> out(16);
      NativeManager::dispatch(std::make_shared<FakeJava>(), batch.bytes.data(), batch.bytes.size(),
                              out.data(), out.size(), batch.count, false, 0, 0, &ran);
      EXPECT_EQ(c.error, nullptr);
    } catch (const std::exception& error) {
      ASSERT_NE(c.error, nullptr) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
    EXPECT_EQ(events(), c.expected);
    EXPECT_EQ(ran, c.ran);
  }
  EXPECT_THROW(NativeManager::afterBatch([](INativeImpl*) {}), std::runtime_error)
      << "outside a batch";

  Commands cleanup;
  cleanup.remove(key);
  run(cleanup);
}

}  // namespace
}  // namespace bridgetest
