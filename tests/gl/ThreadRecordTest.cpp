// The records of threads that use context groups: made on first use, marked
// ended when their thread ends, and handed to a thread by its id before it
// asks for its own.

#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "gl/ThreadRecord.h"

using gl::ThreadRecord;

namespace {

TEST(ThreadRecord, IsMadeOnFirstUseAndEndsWithItsThread) {
  std::shared_ptr<ThreadRecord> record;
  const ThreadRecord* before = &*ThreadRecord::self();
  std::thread::id id;
  bool foundNoneFirst = false;
  bool sameAgain = false;
  bool endedWhileRunning = true;
  std::thread([&] {
    id = std::this_thread::get_id();
    foundNoneFirst = ThreadRecord::find() == nullptr;
    record = ThreadRecord::self();
    sameAgain = ThreadRecord::self() == record && ThreadRecord::find() == record.get() &&
                ThreadRecord::of(id) == record;
    endedWhileRunning = record->ended();
  }).join();
  EXPECT_TRUE(foundNoneFirst);
  EXPECT_TRUE(sameAgain);
  EXPECT_FALSE(endedWhileRunning);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->id(), id);
  EXPECT_TRUE(record->ended());
  EXPECT_FALSE(record->endedWithContext());
  EXPECT_NE(record.get(), before);
  EXPECT_EQ(ThreadRecord::of(std::thread::id{}), nullptr);
  EXPECT_EQ(ThreadRecord::of(std::this_thread::get_id()).get(), before);
}

TEST(ThreadRecord, AThreadTakesTheRecordHandedToItsId) {
  std::promise<void> handed;
  std::shared_ptr<ThreadRecord> taken;
  std::thread thread([&] {
    handed.get_future().wait();
    taken = ThreadRecord::self();
  });
  const std::thread::id id = thread.get_id();
  const std::shared_ptr<ThreadRecord> record = ThreadRecord::of(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ThreadRecord::of(id), record) << "one record per live id";
  handed.set_value();
  thread.join();
  EXPECT_EQ(taken, record);
  EXPECT_TRUE(record->ended());
  // The id of an ended thread names a new record, for whichever thread gets
  // the id next.
  const std::shared_ptr<ThreadRecord> next = ThreadRecord::of(id);
  EXPECT_NE(next, record);
  EXPECT_FALSE(next->ended());
}

}  // namespace
