#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"
#include "TestClasses.h"
#include "bridge/BridgeError.h"
#include "bridge/NativeHeader.h"
#include "bridge/NativeManager.h"
#include "core/os/ObjectHeap.h"
#include "support/LogCapture.h"

namespace bridgetest {
namespace {

using ::testing::HasSubstr;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { registerTestClassKeys(); }

  static uint32_t newCounter(int32_t start = 0) {
    uint32_t key = newObjectKey();
    run(Commands().create(kCounterKey, key).init(key).i32(start));
    return key;
  }
  static int32_t add(uint32_t key, int32_t value) {
    return run(Commands().call(kCounterKey, key, 0).i32(value)).i32(0);
  }

  // Runs one dispatch call over the bytes [from, to) of a message.
  static void part(const Commands& message, size_t from, size_t to, uint32_t count, bool partial,
                   uint32_t continuation, uint32_t partialLength, std::vector<unsigned char>& out) {
    std::vector<unsigned char> in(message.bytes.begin() + from, message.bytes.begin() + to);
    NativeManager::dispatch(std::make_shared<FakeJava>(), in.data(), in.size(), out.data(),
                            out.size(), count, partial, continuation, partialLength);
  }
};

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(DispatchTest, RepliesOfLaterCommandsFollowTheCompletedMessagesReply) {
  uint32_t key = newCounter();
  Commands first = Commands().call(kCounterKey, key, 0).i32(1);
  Commands second = Commands().call(kCounterKey, key, 0).i32(2);
  std::vector<unsigned char> out(16, 0);

  Commands opening = first;
  opening.raw(second.bytes.data(), 5);
  part(opening, 0, opening.bytes.size(), 2, true, 0, 5, out);

  Commands closing;
  closing.raw(second.bytes.data() + 5, second.bytes.size() - 5);
  closing.call(kCounterKey, key, 0).i32(4);
  part(closing, 0, closing.bytes.size(), 2, false, 12, 0, out);

  Replies replies{out};
  EXPECT_EQ(replies.i32(0), 3) << "the completed message's reply";
  EXPECT_EQ(replies.i32(4), 7) << "the next command's reply comes after it";
}

TEST_F(DispatchTest, FailingCompletedMessageIsCleared) {
  uint32_t key = newCounter();
  Commands failing = Commands().call(kCounterKey, key, 4).text(u"broken");
  std::vector<unsigned char> out(16, 0);
  part(failing, 0, 6, 1, true, 0, 6, out);
  EXPECT_EQ(errorOf([&] {
              part(failing, 6, failing.bytes.size(), 1, false,
                   static_cast<uint32_t>(failing.bytes.size() - 6), 0, out);
            }),
            "broken");
  // Nothing is pending any more: a whole batch runs from its first byte.
  EXPECT_EQ(add(key, 5), 5);
}

TEST_F(DispatchTest, LengthsBeyondTheCommandBufferFail) {
  uint32_t key = newCounter();
  Commands message = Commands().call(kCounterKey, key, 0).i32(1);
  std::vector<unsigned char> out(16, 0);
  EXPECT_THAT(errorOf([&] { part(message, 0, 10, 1, true, 0, 11, out); }),
              HasSubstr("beyond the end"));
  part(message, 0, 10, 1, true, 0, 10, out);
  EXPECT_THAT(errorOf([&] { part(message, 10, 17, 1, false, 8, 0, out); }),
              HasSubstr("Continuation of 8 bytes"));
  part(message, 10, 17, 1, false, 7, 0, out);
  EXPECT_EQ(Replies{out}.i32(0), 1);
}

TEST_F(DispatchTest, PartialCommandAfterAHandlerSkippedPastTheBufferFails) {
  uint32_t key = newCounter();
  Commands batch = Commands().call(kCounterKey, key, 9).u32(1000);
  batch.byte(3).u32(kCounterKey);
  std::vector<unsigned char> out(16, 0);
  EXPECT_THAT(errorOf([&] { part(batch, 0, batch.bytes.size(), 2, true, 0, 5, out); }),
              HasSubstr("beyond the end"));
  EXPECT_EQ(add(key, 2), 2) << "nothing was left pending";
}

TEST_F(DispatchTest, DroppedCallsFailInsteadOfParsingTheirArguments) {
  uint32_t counter = newCounter();
  uint32_t reserved = newObjectKey();
  run(Commands().create(kShapeKey, reserved));
  struct Case {
    const char* name;
    Commands commands;
    const char* error;
  } cases[] = {
      {"empty key", Commands().call(kShapeKey, reserved, 2).i32(3), "No native object"},
      {"outside the base chain", Commands().call(kWidgetKey, counter, 0).i32(3),
       "does not derive from"},
      {"derived class on a base object", Commands().call(kGaugeKey, counter, 0).f64(3),
       "does not derive from"},
  };
  for (Case& c : cases) {
    c.commands.call(kCounterKey, counter, 0).i32(100);
    EXPECT_THAT(errorOf([&] { run(c.commands); }), HasSubstr(c.error)) << c.name;
    EXPECT_EQ(add(counter, 0), 0) << c.name << ": the rest of the batch did not run";
  }
}

TEST_F(DispatchTest, UnregisteredKeysAndNamesFail) {
  uint32_t counter = newCounter();
  EXPECT_THAT(errorOf([&] { run(Commands().create(9999, newObjectKey())); }),
              HasSubstr("Unknown class key 9999"));
  EXPECT_THAT(errorOf([&] { run(Commands().callStatic(9999, 0)); }),
              HasSubstr("Unknown class key"));
  EXPECT_THAT(errorOf([&] { run(Commands().init(99999)); }), HasSubstr("Unknown object key 99999"));
  EXPECT_THAT(errorOf([&] { run(Commands().call(kCounterKey, 99999, 0).i32(1)); }),
              HasSubstr("Unknown object key"));
  EXPECT_THAT(errorOf([&] { NativeManager::registerClassKey(555, "no.such.Class"); }),
              HasSubstr("no.such.Class"));
  EXPECT_NO_THROW(run(Commands().remove(99999))) << "deleting an unknown key does nothing";
  EXPECT_EQ(add(counter, 2), 2);
}

TEST_F(DispatchTest, CommandsWithoutAHandlerNameTheMethodAndClass) {
  uint32_t widget = newObjectKey();
  run(Commands().create(kWidgetKey, widget));
  // A class whose header has no base forwarder at all.
  struct Loner {
    virtual ~Loner() = default;
  };
  constexpr const char* kLonerName = "quenvale.io.nativexfer.testclasses.Loner";
  static NativeHeader<Loner> loner({}, RootNativeRefMgr<Loner>::instance(), kLonerName);
  NativeManager::registerClassKey(106, kLonerName);
  uint32_t lonerKey = newObjectKey();
  run(Commands().create(106, lonerKey));
  struct Case {
    Commands commands;
    std::string error;
  } cases[] = {
      {Commands().init(widget), std::string("No handler for the init method of ") + kWidgetName},
      {Commands().call(kWidgetKey, widget, 1),
       std::string("No handler for method 1 of ") + kWidgetName},
      {Commands().callStatic(kWidgetKey, 0),
       std::string("No handler for static method 0 of ") + kWidgetName},
      {Commands().call(kCounterKey, lonerKey, 0), std::string(kLonerName) +
                                                      " does not derive from " + kCounterName +
                                                      ", which declares method 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf([&] { run(c.commands); }), c.error);
  EXPECT_EQ(run(Commands().call(kWidgetKey, widget, 0)).bytes[0], 1);
}

TEST_F(DispatchTest, PendingCommandBelongsToItsThread) {
  uint32_t key = newCounter();
  Commands message = Commands().call(kCounterKey, key, 0).i32(2);
  std::vector<unsigned char> out(16, 0);
  part(message, 0, 7, 1, true, 0, 7, out);

  // Another thread's whole batch runs from its first byte, untouched by the pending command.
  int32_t other = 0;
  std::thread([&] { other = add(key, 5); }).join();
  EXPECT_EQ(other, 5);

  part(message, 7, message.bytes.size(), 1, false, 10, 0, out);
  EXPECT_EQ(Replies{out}.i32(0), 7);
}

// A call that continues no command (Java's CommandBuffer) is refused while its thread has one
// pending, before any of its commands runs: the pending command neither runs as its first command
// nor takes the place of its last. The pending command stays, and a call that completes it runs it.
TEST_F(DispatchTest, ACallThatContinuesNoCommandIsRefusedWhileOneIsPending) {
  uint32_t key = newCounter();
  uint32_t deleted = newCounter();
  Commands pending = Commands().call(kCounterKey, key, 0).i32(10);
  struct Case {
    const char* what;
    size_t sent;  // bytes of the pending command sent
    std::string named;
  } cases[] = {
      {"a whole command", pending.bytes.size(),
       "a call (class key 102, object key " + std::to_string(key) + ", method 0), 17 of its bytes"},
      {"a command cut inside its keys", 7, "a call (class key 102), 7 of its bytes"},
      {"its type byte alone", 1, "a call, 1 of its bytes"},
  };
  std::vector<unsigned char> out(16, 0);
  int32_t total = 0;
  for (const Case& c : cases) {
    part(pending, 0, c.sent, 1, true, 0, static_cast<uint32_t>(c.sent), out);
    EXPECT_EQ(NativeManager::pendingCommand(), c.named) << c.what;
    Commands batch = Commands().remove(deleted).call(kCounterKey, key, 0).i32(1);
    uint32_t ran = 99;
    try {
      NativeManager::dispatch(std::make_shared<FakeJava>(), batch.bytes.data(), batch.bytes.size(),
                              out.data(), out.size(), batch.count, false,
                              NativeManager::kNoContinuation, 0, &ran);
      ADD_FAILURE() << c.what << ": the batch ran";
    } catch (const PendingCommandError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.named)) << c.what;
    }
    EXPECT_EQ(ran, 0u) << c.what;
    EXPECT_EQ(NativeManager::pendingCommand(), c.named) << c.what << ": still pending";

    part(pending, c.sent, pending.bytes.size(), 1, false,
         static_cast<uint32_t>(pending.bytes.size() - c.sent), 0, out);
    total += 10;
    EXPECT_EQ(Replies{out}.i32(0), total) << c.what << ": the pending command ran once, completed";
    EXPECT_EQ(NativeManager::pendingCommand(), "") << c.what;
  }
  EXPECT_EQ(add(deleted, 1), 1) << "no refused delete ran";

  // With nothing pending, such a call runs as any other.
  Commands batch = Commands().call(kCounterKey, key, 0).i32(1);
  NativeManager::dispatch(std::make_shared<FakeJava>(), batch.bytes.data(), batch.bytes.size(),
                          out.data(), out.size(), batch.count, false,
                          NativeManager::kNoContinuation, 0);
  EXPECT_EQ(Replies{out}.i32(0), total + 1);
}

// The process's resident bytes (/proc/self/statm).
int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t total = 0;
  int64_t resident = 0;
  statm >> total >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A burst of deletes gives the memory of the objects it let go back to the system, also where
// objects still in use lie between them: the C library gives back by itself only the free top of
// its heap.
TEST_F(DispatchTest, ABurstOfDeletesGivesTheMemoryOfItsObjectsBack) {
  if (ObjectHeap::kSanitized) GTEST_SKIP() << "the sanitizer's allocator keeps what is freed";
  constexpr uint32_t kDeletes = 1536;
  const std::u16string label(4000, u'x');  // a block of 8 KB for each object
  std::vector<uint32_t> kept;
  Commands burst;
  {
    // Every fourth object stays, between the blocks of those deleted.
    Commands make;
    for (uint32_t i = 0; i < kDeletes / 3 * 4; ++i) {
      uint32_t key = newObjectKey();
      make.create(kCounterKey, key).init(key).i32(0).call(kShapeKey, key, 0).text(label);
      if (i % 4 == 3) {
        kept.push_back(key);
      } else {
        burst.remove(key);
      }
    }
    run(make);
  }
  const uint32_t perTrim = NativeManager::setDeletesPerTrim(kDeletes);
  const int64_t resident = residentBytes();
  run(burst);
  const int64_t givenBack = resident - residentBytes();
  NativeManager::setDeletesPerTrim(perTrim);
  Commands rest;
  for (uint32_t key : kept) rest.remove(key);
  run(rest);
  // 12 MB of labels, of which whole pages make up about 10 MB.
  EXPECT_GT(givenBack, int64_t{kDeletes} * 8000 / 2);
}

TEST_F(DispatchTest, BatchesOfSeveralThreadsRunWhole) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::string> failures(kThreads);
  auto work = [](std::string& failure) {
    auto java = std::make_shared<FakeJava>();
    uint32_t key = newCounter();
    std::vector<unsigned char> out(64, 0);
    for (int round = 1; round <= kRounds && failure.empty(); ++round) {
      // Parks a new Counter, connects it and deletes it again; the Counter of the thread counts.
      Commands batch = Commands().call(kCounterKey, key, 0).i32(1).call(kCounterKey, key, 1);
      batch.callStatic(kCounterKey, 0).i32(round).i32(1);
      Replies replies = run(batch, 64, java);
      uint32_t spawned = newObjectKey();
      if (replies.i32(0) != 2 * round - 1 || replies.i32(4) != static_cast<int32_t>(kCounterKey) ||
          replies.i32(8) != 0 || replies.i32(20) != round + 1) {
        failure = "whole batch of round " + std::to_string(round);
        break;
      }
      Commands connect = Commands().connectPeers(kCounterKey, spawned, replies.u64(12));
      connect.call(kCounterKey, spawned, 0).i32(round).remove(spawned);
      if (run(connect, 64, java).i32(0) != round) failure = "connected object";

      // A command split over two calls of this thread.
      Commands message = Commands().call(kCounterKey, key, 0).i32(1);
      part(message, 0, 9, 1, true, 0, 9, out);
      part(message, 9, message.bytes.size(), 1, false, 8, 0, out);
      if (Replies{out}.i32(0) != 2 * round)
        failure = "split command of round " + std::to_string(round);
    }
  };
  std::vector<std::thread> threads;
  for (std::string& failure : failures) threads.emplace_back(work, std::ref(failure));
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

// The shape of the Java side's collected objects: one thread makes objects, a cleaner thread
// only queues the keys of those dropped, and the batches of two other threads carry those
// deletes after their own calls. Every object made is freed on whichever thread's batch
// deletes it, while the maker keeps making.
TEST_F(DispatchTest, ObjectsMadeOnOneThreadAreDeletedByBatchesOfOthers) {
  constexpr int kObjects = 3000;
  const int liveBefore = Counter::live;
  std::mutex mutex;
  std::vector<uint32_t> made;       // handed from the maker to the cleaner
  std::vector<uint32_t> collected;  // handed from the cleaner to the batches
  std::atomic<bool> making{true};
  std::atomic<bool> cleaning{true};
  std::atomic<int> deleted{0};

  std::thread maker([&] {
    for (int i = 0; i < kObjects; ++i) {
      uint32_t key = newCounter(i);
      std::lock_guard<std::mutex> lock(mutex);
      made.push_back(key);
    }
    making = false;
  });
  std::thread cleaner([&] {
    for (;;) {
      const bool last = !making;
      {
        std::lock_guard<std::mutex> lock(mutex);
        collected.insert(collected.end(), made.begin(), made.end());
        made.clear();
      }
      if (last) break;
      std::this_thread::yield();
    }
    cleaning = false;
  });
  std::vector<std::string> failures(2);
  auto sender = [&](std::string& failure) {
    uint32_t own = newCounter();
    for (int round = 1; failure.empty(); ++round) {
      const bool last = !cleaning;
      std::vector<uint32_t> keys;
      {
        std::lock_guard<std::mutex> lock(mutex);
        keys.swap(collected);
      }
      Commands batch = Commands().call(kCounterKey, own, 0).i32(1);
      for (uint32_t key : keys) batch.remove(key);
      if (run(batch).i32(0) != round) failure = "own call of round " + std::to_string(round);
      deleted += static_cast<int>(keys.size());
      if (last && keys.empty()) break;
    }
    run(Commands().remove(own));
  };
  std::thread first(sender, std::ref(failures[0]));
  std::thread second(sender, std::ref(failures[1]));
  for (std::thread* t : {&maker, &cleaner, &first, &second}) t->join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(deleted, kObjects);
  EXPECT_EQ(Counter::live, liveBefore);
}

TEST_F(DispatchTest, CreateOfAKnownKeyKeepsItsClass) {
  uint32_t key = newCounter(4);
  run(Commands().create(kWidgetKey, key));
  EXPECT_EQ(add(key, 1), 5);
  run(Commands().remove(key));
  run(Commands().remove(key));
}

TEST_F(DispatchTest, RepliesNeverPassTheReplyBuffer) {
  uint32_t key = newCounter();
  std::vector<unsigned char> out(32, 0);
  Commands fill = Commands().call(kCounterKey, key, 5).u32(20).call(kCounterKey, key, 5).u32(20);
  EXPECT_THAT(errorOf([&] {
                NativeManager::dispatch(std::make_shared<FakeJava>(), fill.bytes.data(),
                                        fill.bytes.size(), out.data(), 24, fill.count, false, 0, 0);
              }),
              HasSubstr("does not fit"));
  for (size_t i = 24; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;

  // An ObjectRef that does not fit parks nothing.
  Commands spawn = Commands().call(kCounterKey, key, 1);
  EXPECT_THAT(errorOf([&] { run(spawn, 15); }), HasSubstr("does not fit"));
}

TEST_F(DispatchTest, WireStringCountIsCheckedBeforeAnythingIsReserved) {
  uint32_t key = newCounter();
  Commands huge = Commands().call(kShapeKey, key, 0).u32(0x7FFFFFFF).raw(u"ab", 4);
  EXPECT_THAT(errorOf([&] { run(huge); }), HasSubstr("runs past the end of the command buffer"));
  run(Commands().call(kShapeKey, key, 0).text(u"ab").call(kShapeKey, key, 1));
  EXPECT_EQ(add(key, 1), 1);
}

// A batch is read up to the end of the bytes dispatch is given and no further: a command whose
// payload is cut short, or a count of more commands than the bytes hold, fails with the bridge's
// error and runs nothing of the cut command, whether the batch is whole or completes a command left
// pending.
TEST_F(DispatchTest, ACommandCutShortFailsWithTheBridgesError) {
  uint32_t key = newCounter(5);
  Commands one = Commands().call(kCounterKey, key, 0).i32(1);
  Commands two = Commands().call(kCounterKey, key, 0).i32(1).call(kCounterKey, key, 0).i32(1);
  std::vector<unsigned char> out(64);
  struct Case {
    const char* what;
    std::function<void()> dispatch;
    const char* error;
  } cases[] = {
      {"the argument cut off", [&] { part(one, 0, one.bytes.size() - 1, 1, false, 0, 0, out); },
       "runs past the end of the command buffer"},
      {"the method index cut off", [&] { part(one, 0, 10, 1, false, 0, 0, out); },
       "runs past the end of the command buffer"},
      {"one command more than the bytes hold",
       [&] { part(one, 0, one.bytes.size(), 2, false, 0, 0, out); },
       "ends at byte 17, where the batch has more commands"},
      {"the second command cut short",
       [&] { part(two, 0, two.bytes.size() - 2, 2, false, 0, 0, out); },
       "at byte 17 runs past the end"},
      {"a pending command completed short",
       [&] {
         part(one, 0, 6, 1, true, 0, 6, out);
         part(one, 6, one.bytes.size() - 1, 1, false, static_cast<uint32_t>(one.bytes.size() - 7),
              0, out);
       },
       "runs past the end of the command buffer"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(errorOf(c.dispatch), HasSubstr(c.error)) << c.what;
  }
  EXPECT_EQ(add(key, 0), 5 + 2) << "only the whole commands before a cut one ran";
}

// The count of commands that ran, which Java uses to send again the deletes of a failed batch
// that did not run: the commands before the failing one, on every way out.
TEST_F(DispatchTest, CommandsRunCountsTheCommandsBeforeAFailure) {
  uint32_t key = newCounter();
  uint32_t unknown = newObjectKey();
  auto adds = [&](int n) {
    Commands batch;
    for (int i = 0; i < n; ++i) batch.call(kCounterKey, key, 0).i32(1);
    return batch;
  };
  std::vector<unsigned char> out(64);
  auto dispatch = [&](const Commands& batch, size_t bytes, uint32_t count, bool partial,
                      uint32_t continuation, uint32_t partialLength) {
    uint32_t ran = 99;
    try {
      NativeManager::dispatch(std::make_shared<FakeJava>(), batch.bytes.data(), bytes, out.data(),
                              out.size(), count, partial, continuation, partialLength, &ran);
    } catch (const std::exception&) {
    }
    return ran;
  };
  struct Case {
    const char* what;
    Commands batch;
    size_t cut;  // bytes left off the end
    uint32_t count;
    uint32_t ran;
  } cases[] = {
      {"every command", adds(2), 0, 2, 2},
      {"an unknown object",
       adds(1).call(kCounterKey, unknown, 0).i32(1).call(kCounterKey, key, 0).i32(1), 0, 3, 1},
      {"a refused argument",
       adds(2).call(kCounterKey, key, 4).text(u"no").call(kCounterKey, key, 0).i32(1), 0, 4, 2},
      {"the last command cut short", adds(2), 2, 2, 1},
      {"more commands counted than written", adds(1), 0, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch(c.batch, c.batch.bytes.size() - c.cut, c.count, false, 0, 0), c.ran)
        << c.what;
  }

  // A command split over two calls counts in the call that completes it.
  Commands split = adds(2);
  EXPECT_EQ(dispatch(split, split.bytes.size(), 2, true, 0, 5), 1u) << "the partial one waits";
  EXPECT_EQ(dispatch(split, 4, 1, false, 100, 0), 0u) << "refused before any command";
  Commands rest = adds(1);
  rest.bytes.insert(rest.bytes.begin(), split.bytes.begin() + 17 + 5, split.bytes.end());
  EXPECT_EQ(dispatch(rest, rest.bytes.size(), 2, false, 12, 0), 2u) << "the completed one counts";
  EXPECT_EQ(add(key, 0), 2 + 1 + 2 + 1 + 1 + 1 + 2) << "the commands counted are those that ran";
}

TEST_F(DispatchTest, ParkedObjectsConnectOnceAndOnlyUnderTheirOwnClass) {
  uint32_t key = newCounter();
  Replies spawned = run(Commands().call(kCounterKey, key, 1));
  ASSERT_EQ(spawned.i32(0), static_cast<int32_t>(kCounterKey));
  ASSERT_EQ(spawned.i32(4), 0);
  uint64_t address = spawned.u64(8);

  uint32_t newKey = newObjectKey();
  EXPECT_THAT(errorOf([&] { run(Commands().connectPeers(kShapeKey, newKey, address)); }),
              HasSubstr("does not name the class"));
  run(Commands().connectPeers(kCounterKey, newKey, address));
  EXPECT_EQ(add(newKey, 3), 3);

  LogCapture capture;
  run(Commands().connectPeers(kCounterKey, newObjectKey(), address));
  std::string printed = capture.messages();
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "Could not connect peers: objType=%d, objKey=%d, ptr=%p\n",
                static_cast<int>(kCounterKey), static_cast<int>(newKey + 1),
                reinterpret_cast<void*>(address));
  EXPECT_EQ(printed, expected);
}

// Counter method 10 returns a new Ticket, a class whose key Java hands out on request.
constexpr uint32_t kTicketMethod = 10;
constexpr int32_t kMarker = 0x7777;

TEST_F(DispatchTest, ClassKeysUnknownToTheBridgeAreAskedOfJavaOnceTheBatchHasRun) {
  uint32_t key = newCounter();
  // Two Tickets and a reply after them, so that finishing the records moves the replies.
  auto batch = [&] {
    return Commands()
        .call(kCounterKey, key, kTicketMethod)
        .call(kCounterKey, key, kTicketMethod)
        .call(kCounterKey, key, 0)
        .i32(kMarker);
  };

  // Java gives the class no key: each record is the -1 of a null reference, the replies after it
  // move up, and nothing is parked for Java to connect.
  auto java = std::make_shared<FakeJava>();
  Replies replies = run(batch(), 64, java);
  EXPECT_EQ(java->asked, 1) << "asked once per class and batch";
  EXPECT_EQ(replies.i32(0), -1);
  EXPECT_EQ(replies.i32(4), -1);
  EXPECT_EQ(replies.i32(8), kMarker);

  // Java answers from another thread's point of view: a batch of another thread runs to its end
  // while this thread asks, which it could not while this thread held the interpreter lock.
  bool otherBatchRan = false;
  java->answer = [&](INativeHeader* header) {
    auto other = std::async(std::launch::async, [] { newCounter(); });
    otherBatchRan = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    NativeManager::registerClassKey(105, header->javaClassName());
    return 105;
  };
  replies = run(batch(), 64, java);
  EXPECT_TRUE(otherBatchRan) << "the interpreter lock was held while Java was asked";
  EXPECT_EQ(java->asked, 2);
  for (size_t at : {0, 16}) {
    EXPECT_EQ(replies.i32(at), 105);
    EXPECT_EQ(replies.i32(at + 4), 0) << "the Ticket is parked for Java to connect";
  }
  EXPECT_NE(replies.u64(8), replies.u64(24));
  EXPECT_EQ(replies.i32(32), 2 * kMarker);

  uint32_t ticketKey = newObjectKey();
  run(Commands().connectPeers(105, ticketKey, replies.u64(8)));
  EXPECT_NE(TicketNatives::header()->get(ticketKey), nullptr);

  replies = run(batch(), 64, java);
  EXPECT_EQ(java->asked, 2) << "a registered class key is not asked again";
  EXPECT_EQ(replies.i32(16), 105);
}

TEST_F(DispatchTest, AClassKeyCannotBeAskedForOutsideABatch) {
  struct Lonely {
    virtual ~Lonely() = default;
  };
  static NativeHeader<Lonely> lonely(rootForwarder<Lonely>(), RootNativeRefMgr<Lonely>::instance(),
                                     "quenvale.io.nativexfer.testclasses.Lonely");
  auto object = std::make_shared<Lonely>();
  unsigned char record[16];
  EXPECT_THAT(errorOf([&] { lookupJavaKeys(object, typeid(Lonely), record); }),
              HasSubstr("No Java environment on this thread to ask for the class key of "
                        "quenvale.io.nativexfer.testclasses.Lonely"));
}

}  // namespace
}  // namespace bridgetest
