/*
 * Checks that ModTime stamps come from one rising counter, shared by all threads, and survive
 * Boost archives. The first tests compare fresh stamps within a thread and across threads. The
 * archive tests send a stamp through text and binary archives by value and by pointer, then pin
 * down the stored form itself. The last one cuts a binary archive short and expects the load to
 * throw.
 */
#include "core/notify/ModTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/extended_type_info.hpp>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ModTimeTest, StampsComeFromOneIncreasingCounter) {
  const ModTime first;
  const ModTime second;
  EXPECT_GT(first.value(), 0u);
  // Holds only while nothing else takes a stamp between the two constructions, so no other thread
  // may be stamping during this test.
  EXPECT_EQ(second.value(), first.value() + 1);
  EXPECT_LT(first, second);
  EXPECT_EQ(ModTime(false).value(), 0u);

  ModTime touched(false);
  touched.touch();
  EXPECT_GT(touched, second);
}

TEST(ModTimeTest, StampsTakenOnManyThreadsAreUniqueAndOrderedPerThread) {
  constexpr int kThreads = 4;
  constexpr int kStamps = 20000;
  // All inner vectors exist before the threads start and each thread appends only to its own, so
  // no lock is needed.
  std::vector<std::vector<uint64_t>> stamps(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&stamps, t] {
      for (int i = 0; i < kStamps; ++i) stamps[t].push_back(nextModTime());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<uint64_t> all;
  for (const auto& mine : stamps) {
    // is_sorted lets equal neighbours pass; repeats are caught by the set's size below, which must
    // reach 4 * 20000 = 80000.
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    all.insert(mine.begin(), mine.end());
  }
  EXPECT_EQ(all.size(), size_t{kThreads} * kStamps);
}

template <class OArchive, class IArchive>
void expectRoundTrip(const ModTime& stored, std::ios::openmode mode) {
  std::stringstream stream(std::ios::in | std::ios::out | mode);
  {
    // The inner scope destroys the output archive before reading starts, so anything it writes on
    // closing is already in the stream.
    OArchive out(stream);
    out << stored;
    // Another object: through a pointer to `stored` itself, the tracked
    // object would be read back as a pointer to byValue.
    const auto other = std::make_unique<ModTime>(stored);
    const ModTime* pointer = other.get();
    out << pointer;
  }
  IArchive in(stream);
  // Loads must follow the order of the saves: the value first, then the pointer.
  ModTime byValue(false);
  in >> byValue;
  ModTime* byPointer = nullptr;
  in >> byPointer;
  // Loading through a pointer allocates the object, and the caller must free it. Ownership is
  // taken before the ASSERT, which may return early.
  std::unique_ptr<ModTime> owned(byPointer);
  EXPECT_EQ(byValue.value(), stored.value());
  ASSERT_NE(byPointer, nullptr);
  EXPECT_EQ(byPointer->value(), stored.value());
}

TEST(ModTimeTest, IsRegisteredUnderItsExportKey) {
  const auto* info = boost::serialization::extended_type_info::find("ModTime");
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->get_key(), "ModTime");
}

TEST(ModTimeTest, TextAndBinaryArchivesRoundTrip) {
  ModTime stamped;
  // A stamp beyond 32 bits, read from the text form.
  ModTime large(false);
  std::istringstream text("0 0 12345678901234");
  boost::archive::text_iarchive(text, boost::archive::no_header) >> large;
  ASSERT_EQ(large.value(), 12345678901234u);
  expectRoundTrip<boost::archive::text_oarchive, boost::archive::text_iarchive>(stamped, {});
  expectRoundTrip<boost::archive::binary_oarchive, boost::archive::binary_iarchive>(
      stamped, std::ios::binary);
  expectRoundTrip<boost::archive::text_oarchive, boost::archive::text_iarchive>(large, {});
  expectRoundTrip<boost::archive::binary_oarchive, boost::archive::binary_iarchive>(
      large, std::ios::binary);
}

TEST(ModTimeTest, ArchivesHoldTheStampAsDecimalTextOrEightLittleEndianBytes) {
  ModTime stamp;
  {
    std::ostringstream text;
    boost::archive::text_oarchive out(text, boost::archive::no_header);
    out << stamp;
    // The class framing (tracking, version) comes first; the stamp ends it.
    const std::string expected = " " + std::to_string(stamp.value());
    const std::string written = text.str();
    // Keeps the subtraction below from wrapping. For stamp 42 the last three characters must be "
    // 42"; the leading space stops 142 from matching.
    ASSERT_GE(written.size(), expected.size());
    EXPECT_EQ(written.substr(written.size() - expected.size()), expected) << written;
  }
  std::ostringstream binary(std::ios::binary);
  {
    boost::archive::binary_oarchive out(binary, boost::archive::no_header);
    out << stamp;
  }
  const std::string bytes = binary.str();
  ASSERT_GE(bytes.size(), 8u);
  uint64_t tail = 0;
  // Copies in the host's byte order, so the comparison shows little-endian storage only on a
  // little-endian machine.
  std::memcpy(&tail, bytes.data() + bytes.size() - 8, 8);
  EXPECT_EQ(tail, stamp.value());
}

TEST(ModTimeTest, TruncatedBinaryArchiveRaisesTheStreamError) {
  ModTime stamp;
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  {
    boost::archive::binary_oarchive out(stream);
    out << stamp;
  }
  std::string bytes = stream.str();
  // The stamp fills the last eight bytes, so five remain: the header and class framing still load,
  // and the stamp's own read fails.
  bytes.resize(bytes.size() - 3);
  std::stringstream truncated(bytes, std::ios::in | std::ios::binary);
  boost::archive::binary_iarchive in(truncated);
  ModTime read(false);
  try {
    in >> read;
    ADD_FAILURE() << "no error";
  } catch (const boost::archive::archive_exception& error) {
    EXPECT_EQ(error.code, boost::archive::archive_exception::input_stream_error);
  }
}

}  // namespace
