/*
 * Checks the write streams by writing, seeking and closing, then comparing the resulting bytes in
 * the file or vector. RecordingStream stands behind a BufferedWriteStream to show when bytes are
 * passed on and in what sizes. Failures are compared by their text through errorOf. Seeks take an
 * origin and an offset: 0 counts from the start, 1 from the current position and 2 from the end.
 * File contents are read after the stream has been closed or destroyed, since bytes may wait in a
 * buffer until then.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "io/BufferedWriteStream.h"
#include "io/FileWriteStream.h"
#include "io/SparseFileWriteStream.h"
#include "io/TempDir.h"
#include "io/VectorWriteStream.h"
#include "support/LogCapture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<char> bytes(std::initializer_list<int> values) {
  std::vector<char> v;
  for (int b : values) v.push_back(static_cast<char>(b));
  return v;
}

// Records what reaches it: the sizes of the writes and whether it was closed.
class RecordingStream : public VectorWriteStream {
 public:
  // The size is noted and the bytes still go to the vector, so a test can check both.
  void write(const void* data, std::uint64_t count) override {
    writes.push_back(count);
    VectorWriteStream::write(data, count);
  }
  // Sets the flag without closing the base, and data() can still be examined afterwards.
  void close() override { closed = true; }
  std::vector<std::uint64_t> writes;
  bool closed = false;
};

// Returns the text of a std::runtime_error, or a fixed text if f returns normally. Other exception
// types are not caught and fail the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST(BufferedWriteStream, PassesWholeBuffersAndKeepsTheRest) {
  auto target = std::make_shared<RecordingStream>();
  BufferedWriteStream s(target, 4);
  auto ten = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  s.write(ten.data(), ten.size());
  // Ten bytes through a buffer of 4 give two full writes; the last 2 bytes wait for flush().
  EXPECT_THAT(target->writes, ElementsAre(4, 4));
  s.flush();
  EXPECT_THAT(target->writes, ElementsAre(4, 4, 2));
  s.writeByte(10);
  s.close();
  // The byte written after the flush is still waiting, so close() has to pass it on before closing
  // the target.
  EXPECT_THAT(target->writes, ElementsAre(4, 4, 2, 1));
  EXPECT_TRUE(target->closed);
  EXPECT_EQ(target->data()->size(), 11u);
}

TEST(BufferedWriteStream, DestructionWritesWaitingBytesButLeavesTheTargetOpen) {
  auto target = std::make_shared<RecordingStream>();
  // The temporary stream is destroyed at the end of this statement, which pushes out its one byte
  // without a flush or close.
  BufferedWriteStream(target, 16).writeByte(5);
  EXPECT_EQ(*target->data(), bytes({5}));
  EXPECT_FALSE(target->closed);
}

TEST(VectorWriteStream, OverwritesAppendsAndFillsGapsWithZeros) {
  VectorWriteStream s;
  auto a = bytes({1, 2, 3}), b = bytes({8, 9});
  s.write(a.data(), 3);
  s.seek(0, 1);
  s.write(b.data(), 2);
  EXPECT_EQ(*s.data(), bytes({1, 8, 9}));
  EXPECT_EQ(s.tell(), 3);
  // Two past the end of 3 is position 5, so the next byte lands there and positions 3 and 4 become
  // zeros.
  s.seek(2, 2);
  s.writeByte(7);
  EXPECT_EQ(*s.data(), bytes({1, 8, 9, 0, 0, 7}));
  s.seek(5, 0);  // unknown origin
  EXPECT_EQ(s.tell(), 6);
  // The vector has 6 bytes, so writing at 8 fills 6 and 7 with zeros.
  s.seek(0, 8);
  s.write(b.data(), 1);
  EXPECT_EQ(*s.data(), bytes({1, 8, 9, 0, 0, 7, 0, 0, 8}));
}

TEST(VectorWriteStream, RefusesAPositionBeforeTheStart) {
  VectorWriteStream s;
  s.writeByte(1);
  // Position and size are both 1, so the targets are -1, -1, -4 and a huge negative number. A
  // refused seek leaves the position at 1, and the byte written later follows the first.
  for (auto [origin, offset] :
       {std::pair<int, std::int64_t>{0, -1}, {1, -2}, {2, -5}, {1, INT64_MIN}}) {
    EXPECT_THAT(errorOf([&] { s.seek(origin, offset); }), HasSubstr("Invalid stream position"));
    EXPECT_EQ(s.tell(), 1);
  }
  s.writeByte(2);
  EXPECT_EQ(*s.data(), bytes({1, 2}));
}

TEST(VectorWriteStream, ClearAndReset) {
  VectorWriteStream s;
  s.writeByte(1);
  s.clear();
  EXPECT_TRUE(s.data()->empty());
  EXPECT_EQ(s.tell(), 0);
  s.writeByte(1);
  // The returned pointer is the vector's own storage, even though the vector is empty afterwards.
  EXPECT_EQ(s.reset(), s.data()->data());
  EXPECT_TRUE(s.data()->empty());
  EXPECT_EQ(s.tell(), 0);
}

TEST(FileWriteStream, WritesSeeksAndAppends) {
  TempDir dir;
  std::string path = dir.file("f");
  {
    FileWriteStream s(path, false);
    s.write("abcdef", 6);
    s.seek(0, 1);
    s.writeByte('X');
    EXPECT_EQ(s.tell(), 2);
    // One before the end is offset 5, so Y replaces f; X had replaced b at offset 1.
    s.seek(2, -1);
    s.writeByte('Y');
  }
  EXPECT_EQ(readAll(path), std::vector<unsigned char>({'a', 'X', 'c', 'd', 'e', 'Y'}));
  {
    FileWriteStream s(path, true);
    // In append mode the position starts at the end of the existing 6 bytes, not at 0.
    EXPECT_EQ(s.tell(), 6);
    s.write("gh", 2);
    s.close();
  }
  EXPECT_EQ(readAll(path).size(), 8u);
}

TEST(FileWriteStream, SmallAndLargeWritesKeepTheirOrder) {
  TempDir dir;
  std::string path = dir.file("f");
  auto big = iota(50000);
  {
    FileWriteStream s(path, false);
    // Many single bytes, then a large block, then a short text: bytes still waiting must go out
    // before the block, or the order in the file would change.
    for (int i = 0; i < 10000; ++i) s.writeByte(static_cast<unsigned char>(i));
    s.write(big.data(), big.size());
    s.write("tail", 4);
    // 10000 + 50000 + 4 = 60004; the position includes bytes not yet in the file.
    EXPECT_EQ(s.tell(), 60004);
    // Waiting bytes belong at the old position and must be written there before the move. The
    // checks of bytes 4999 and 5000 and of the tail would show a mix-up.
    s.seek(0, 5000);
    s.writeByte('Z');
    EXPECT_EQ(s.tell(), 5001);
  }
  auto content = readAll(path);
  ASSERT_EQ(content.size(), 60004u);
  EXPECT_EQ(content[4999], static_cast<unsigned char>(4999));
  EXPECT_EQ(content[5000], 'Z');
  EXPECT_TRUE(std::equal(big.begin(), big.end(), content.begin() + 10000));
  EXPECT_EQ(content.back(), 'l');
}

// Writing an empty vector passes its data(), which may be null.
TEST(WriteStream, EmptyWriteWithoutDataWritesNothing) {
  TempDir dir;
  std::vector<std::shared_ptr<WriteStream>> streams = {
      std::make_shared<FileWriteStream>(dir.file("plain"), false),
      std::make_shared<SparseFileWriteStream>(dir.file("sparse"), false),
      std::make_shared<BufferedWriteStream>(std::make_shared<VectorWriteStream>(), 4),
      std::make_shared<VectorWriteStream>()};
  for (auto& s : streams) {
    s->write(nullptr, 0);
    // Writing one byte afterwards shows that the empty write left the stream working and added
    // nothing.
    s->writeByte('a');
    s->close();
  }
  EXPECT_EQ(readAll(dir.file("plain")), std::vector<unsigned char>({'a'}));
  EXPECT_EQ(readAll(dir.file("sparse")), std::vector<unsigned char>({'a'}));
}

TEST(FileWriteStream, FailuresRaiseTheSystemText) {
  TempDir dir;
  // Append mode needs an existing file: it raises here instead of creating one.
  EXPECT_EQ(errorOf([&] { FileWriteStream(dir.file("missing"), true); }),
            "File Error: No such file or directory");
  EXPECT_EQ(errorOf([&] { FileWriteStream(dir.file("no/folder"), false); }),
            "File Error: No such file or directory");
  // A device that is always full fails when the bytes are pushed out.
  EXPECT_EQ(errorOf([] {
              FileWriteStream s("/dev/full", false);
              s.write("x", 1);
              s.flush();
            }),
            "File Error: No space left on device");
  FileWriteStream s(dir.file("f"), false);
  s.close();
  // The stream refuses a single byte at once after close(), without waiting for a flush.
  EXPECT_EQ(errorOf([&] { s.writeByte(1); }), "File Error: Bad file descriptor");
}

TEST(FileWriteStream, CloseFailureReachesTheCaller) {
  FileWriteStream s("/dev/full", false);
  s.write("x", 1);
  // The byte is still unwritten when close() is called, so the full device shows up there, and
  // close() must raise it rather than drop it.
  EXPECT_EQ(errorOf([&] { s.close(); }), "File Error: No space left on device");
}

TEST(SparseFileWriteStream, SkippedZerosTakeNoSpace) {
  TempDir dir;
  std::string path = dir.file("sparse");
  {
    SparseFileWriteStream s(path, false);
    s.write("abcd", 4);
    s.writeZeros(1000000);
    // Skipped zeros count in the position: 4 + 1000000.
    EXPECT_EQ(s.tell(), 1000004);
    s.write("efgh", 4);
    s.flush();
  }
  auto content = readAll(path);
  ASSERT_EQ(content.size(), 1000008u);
  EXPECT_EQ(std::count(content.begin() + 4, content.end() - 4, 0), 1000000);
  EXPECT_EQ(content[1000004], 'e');
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The million zeros are a hole: the file takes a few blocks, not a megabyte.
  EXPECT_LT(st.st_blocks * 512, 200000);
  RecordProperty("allocated_bytes", std::to_string(st.st_blocks * 512));
}

TEST(SparseFileWriteStream, WriteZerosClearsBytesInsideTheFile) {
  TempDir dir;
  // Filled with x, so that a zero found later can come from writeZeros alone.
  std::string path = dir.write("f", std::vector<unsigned char>(20000, 'x'));
  {
    SparseFileWriteStream s(path, true);
    EXPECT_EQ(s.tell(), 20000);
    s.seek(0, 100);
    // Clears bytes 100 to 10099; the next call continues from 10100.
    s.writeZeros(10000);
    s.writeZeros(20000);  // reaches past the end, which stays where it was
  }
  auto content = readAll(path);
  ASSERT_EQ(content.size(), 20000u);
  EXPECT_EQ(content[99], 'x');
  // 20000 - 100 = 19900 zeros: everything from offset 100 to the old end.
  EXPECT_EQ(std::count(content.begin() + 100, content.end(), 0), 19900);
}

TEST(SparseFileWriteStream, UnopenedAndClosedFilesRaise) {
  TempDir dir;
  // Construction does not raise for a file that cannot be opened, unlike FileWriteStream. The
  // operations that follow raise instead.
  auto s = std::make_unique<SparseFileWriteStream>(dir.file("no/folder"), false);
  EXPECT_EQ(errorOf([&] { s->flush(); }), "Invalid file");
  EXPECT_EQ(errorOf([&] { s->write("a", 1); }), "Invalid file");
  EXPECT_EQ(errorOf([&] { s->writeZeros(5); }), "Invalid file");
  EXPECT_EQ(errorOf([&] { s->seek(0, 0); }), "Invalid file");
  // Must exist before reset(), whose destructor call reports its failure as a log message and not
  // as an exception.
  LogCapture capture;
  s.reset();
  EXPECT_EQ(capture.messages(),
            "Error destroying SparseFileWriteStream: File Error: Bad file descriptor\n");

  SparseFileWriteStream closed(dir.file("f"), false);
  closed.close();
  // A file that was opened and then closed gives the system's text, not the Invalid file of one
  // that did not open.
  EXPECT_EQ(errorOf([&] { closed.write("a", 1); }), "File Error: Bad file descriptor");
}

}  // namespace
