/*
 * Checks the file stream and the buffer placed over it, using iota() bytes so that a wrong offset
 * shows as a wrong value. CountingStream sits between the two where a test must know how many
 * reads reach the file and from which position. Reads that cannot be met in full throw the int
 * kShortRead, which raisesShortRead turns into a bool. Several tests then seek back and read
 * again, because a failed read must leave the stream usable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/BufferedReadStream.h"
#include "io/FileReadStream.h"
#include "io/TempDir.h"

namespace {

// Counts the calls that reach the wrapped stream, to show what a buffer
// spares its source.
class CountingStream : public ReadStream {
 public:
  explicit CountingStream(std::shared_ptr<ReadStream> inner) : inner_(std::move(inner)) {}
  void close() override { inner_->close(); }
  bool isOpen() override { return inner_->isOpen(); }
  std::uint64_t read(void* b, std::uint64_t n) override {
    // Counted before forwarding, so a read that throws counts too; the position is also taken
    // first, as reading moves it.
    ++reads;
    lastReadAt = inner_->position();
    return inner_->read(b, n);
  }
  std::int64_t position() override { return inner_->position(); }
  bool atEnd() override { return inner_->atEnd(); }
  std::int64_t size() override { return inner_->size(); }
  bool seek(std::int64_t o) override { return inner_->seek(o); }
  bool skip(std::int64_t n) override { return inner_->skip(n); }
  std::int64_t available() override { return inner_->available(); }

  int reads = 0;
  std::int64_t lastReadAt = -1;

 private:
  std::shared_ptr<ReadStream> inner_;
};

// True just for a thrown kShortRead. Another int or a read that succeeds gives false, and
// exceptions of other types pass through to the test.
bool raisesShortRead(ReadStream& s, std::uint64_t n) {
  std::vector<unsigned char> buf(n);
  try {
    s.read(buf.data(), n);
  } catch (int e) {
    return e == kShortRead;
  }
  return false;
}

TEST(FileReadStream, ReadsSeeksAndFailsShortAtTheEnd) {
  TempDir dir;
  auto bytes = iota(10);
  FileReadStream s(dir.write("f", bytes));
  ASSERT_TRUE(s.isOpen());
  EXPECT_EQ(s.size(), 10);
  unsigned char buf[10];
  EXPECT_EQ(s.read(buf, 4), 4u);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4),
            std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4));
  EXPECT_EQ(s.position(), 4);
  EXPECT_FALSE(s.atEnd());
  // From position 4, skipping 6 lands on 10, exactly the end, which is still a valid position.
  EXPECT_TRUE(s.skip(6));
  EXPECT_TRUE(s.atEnd());
  EXPECT_TRUE(raisesShortRead(s, 1));
  EXPECT_TRUE(s.seek(0));
  EXPECT_EQ(s.read(buf, 10), 10u);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 10), bytes);
}

TEST(FileReadStream, MissingFileOrFolderIsNotOpenAndReadsFailShort) {
  TempDir dir;
  // A folder is treated like a missing file: not open, size 0, and reads fail short.
  for (const std::string& path : {dir.file("missing"), dir.str()}) {
    FileReadStream s(path);
    EXPECT_FALSE(s.isOpen()) << path;
    EXPECT_EQ(s.size(), 0) << path;
    EXPECT_TRUE(raisesShortRead(s, 1)) << path;
  }
}

TEST(BufferedReadStream, BufferSmallerThanTheFile) {
  TempDir dir;
  auto bytes = iota(10);
  auto file =
      std::make_shared<CountingStream>(std::make_shared<FileReadStream>(dir.write("f", bytes)));
  BufferedReadStream s(file, 4);
  std::vector<unsigned char> got;
  unsigned char buf[3];
  // The first read fills the 4-byte buffer and takes 3, leaving 1 available. The second uses that
  // byte and needs a refill, and so does the third.
  for (int n : {3, 3, 3}) {
    EXPECT_FALSE(s.atEnd());
    s.read(buf, n);
    got.insert(got.end(), buf, buf + n);
    if (got.size() == 3) {
      EXPECT_EQ(s.available(), 1);
    }
  }
  // Nine of ten bytes are read, so the end is not reached although the source has nothing left to
  // give.
  EXPECT_FALSE(s.atEnd());
  s.read(buf, 1);
  got.push_back(buf[0]);
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(file->reads, 3);  // 4 + 4 + 2: never past the end of the file
  EXPECT_TRUE(raisesShortRead(s, 1));
  EXPECT_EQ(s.available(), 0);
}

TEST(BufferedReadStream, SeekInsideTheBufferSparesTheSource) {
  TempDir dir;
  auto bytes = iota(10);
  auto file =
      std::make_shared<CountingStream>(std::make_shared<FileReadStream>(dir.write("f", bytes)));
  BufferedReadStream s(file, 4);
  unsigned char b;
  s.read(&b, 1);
  s.read(&b, 1);
  ASSERT_EQ(file->reads, 1);

  // Bytes 0 to 3 are still buffered, so going back to 0 needs no new read of the file.
  s.seek(0);
  s.read(&b, 1);
  EXPECT_EQ(b, bytes[0]);
  EXPECT_EQ(file->reads, 1);

  // 7 lies outside the buffered bytes 0 to 3. The refill starts at 7 itself, not at the multiple
  // of four below it.
  s.seek(7);
  EXPECT_EQ(s.position(), 7);
  s.read(&b, 1);
  EXPECT_EQ(b, bytes[7]);
  EXPECT_EQ(file->reads, 2);
  EXPECT_EQ(file->lastReadAt, 7);
}

TEST(BufferedReadStream, ShortReadLeavesTheStreamUsable) {
  TempDir dir;
  auto bytes = iota(10);
  BufferedReadStream s(std::make_shared<FileReadStream>(dir.write("f", bytes)), 4);
  // 11 bytes are one more than the file holds. Position and buffer must recover at the next seek.
  EXPECT_TRUE(raisesShortRead(s, 11));
  s.seek(2);
  unsigned char buf[8];
  s.read(buf, 8);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 8),
            std::vector<unsigned char>(bytes.begin() + 2, bytes.end()));
}

// A file cannot be positioned before its start; the buffer must not then
// hand out the bytes at the file's old position as if they were there.
TEST(BufferedReadStream, ReadAfterSeekBeforeTheStartFailsShort) {
  TempDir dir;
  auto bytes = iota(10);
  for (std::uint64_t n : {std::uint64_t{2}, std::uint64_t{8}}) {  // refill, whole buffers
    BufferedReadStream s(std::make_shared<FileReadStream>(dir.write("f", bytes)), 4);
    // The failure is expected at the read that follows, not at the seek.
    s.seek(-8);
    EXPECT_TRUE(raisesShortRead(s, n)) << n;
    s.seek(1);
    unsigned char b;
    s.read(&b, 1);
    EXPECT_EQ(b, bytes[1]) << n;
  }
}

// Reads of every size from 0 to past the small-read limit, at offsets that
// move through the buffer and across its refills: each gives exactly the
// source's bytes and writes nothing beyond the count.
TEST(BufferedReadStream, ReadsOfEverySizeCopyExactlyTheirBytes) {
  TempDir dir;
  auto bytes = iota(20000);
  BufferedReadStream s(std::make_shared<FileReadStream>(dir.write("f", bytes)), 256);
  constexpr unsigned char kGuard = 0xEE;
  std::size_t at = 0;
  int wrong = 0;
  for (int round = 0; round < 3; ++round) {
    // One round reads 0 + 1 + ... + 100 = 5050 bytes, so three rounds use 15150 of the 20000 and
    // the bound on bytes.size() does not cut a round short.
    for (std::size_t n = 0; n <= 100 && at + n <= bytes.size(); ++n) {
      // Eight guard bytes follow the n requested ones; a copy that writes too far changes them and
      // is counted in wrong.
      std::vector<unsigned char> out(n + 8, kGuard);
      EXPECT_EQ(s.read(out.data(), n), n);
      const std::vector<unsigned char> expected(bytes.begin() + at, bytes.begin() + at + n);
      wrong += std::vector<unsigned char>(out.begin(), out.begin() + n) != expected ? 1 : 0;
      wrong += std::count(out.begin() + n, out.end(), kGuard) != 8 ? 1 : 0;
      at += n;
      EXPECT_EQ(s.position(), std::int64_t(at));
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Positions and counts near the ends of the offset range fail instead of
// overflowing (the sanitizers see any overflow).
TEST(BufferedReadStream, OffsetsAtTheEndsOfTheRangeFail) {
  TempDir dir;
  auto bytes = iota(10);
  BufferedReadStream s(std::make_shared<FileReadStream>(dir.write("f", bytes)), 4);
  unsigned char b = 0;
  s.read(&b, 1);
  // Position 1 plus INT64_MAX does not fit in 64 bits. The skip is refused and the position stays
  // at 1.
  EXPECT_FALSE(s.skip(INT64_MAX));
  EXPECT_EQ(s.position(), 1);
  s.seek(INT64_MIN);
  EXPECT_TRUE(raisesShortRead(s, 2));
  // Reading 2 bytes from INT64_MAX would end past the range, so this must fail as a short read
  // like the negative position above.
  s.seek(INT64_MAX);
  EXPECT_TRUE(raisesShortRead(s, 2));
  EXPECT_FALSE(s.skip(1));
  s.seek(3);
  s.read(&b, 1);
  EXPECT_EQ(b, bytes[3]);
}

TEST(BufferedReadStream, ZeroSizeForwardsEverything) {
  TempDir dir;
  auto bytes = iota(10);
  auto file =
      std::make_shared<CountingStream>(std::make_shared<FileReadStream>(dir.write("f", bytes)));
  // With a buffer size of 0 nothing is held back: the read goes straight to the source, and
  // available() is 0 although five bytes of the file remain.
  BufferedReadStream s(file, 0);
  unsigned char buf[2];
  s.skip(3);
  s.read(buf, 2);
  EXPECT_EQ(buf[0], bytes[3]);
  EXPECT_EQ(file->reads, 1);
  EXPECT_EQ(s.position(), 5);
  EXPECT_EQ(s.available(), 0);
}

}  // namespace
