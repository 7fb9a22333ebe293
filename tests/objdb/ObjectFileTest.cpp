#include "StreamTestSupport.h"

#include "objdb/db_BinaryFile.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace streamtest {
namespace {

TEST(TextFile, DoublesAreWrittenInTheShortestExactForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.25, "0.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-2.0, "-2"},
      {-0.0, "-0"},
      {1e100, "1e+100"},
      {123456789012345678.0, "123456789012345680"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  TempDir dir;
  const std::string path = dir.file("d.txt");
  {
    db_TextFile file(path.c_str(), db_ObjectFile::Write);
    for (const Case& c : cases) file.writeDouble(c.value);
    file.close();
  }
  std::string expected;
  for (const Case& c : cases) expected += std::string(c.text) + "\n";
  EXPECT_EQ(readFile(path), expected);

  db_TextFile file(path.c_str(), db_ObjectFile::Read);
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_TRUE(file.readDouble(value));
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
}

TEST(TextFile, NumberLinesAreReadLeniently) {
  TempDir dir;
  const std::string path = dir.file("n.txt");
  writeFile(path,
            "12abc\n"          // the leading number counts
            "abc\n"            // no number: 0
            " \t\r\n\n  -7\n"  // white space and empty lines before a number are skipped
            "99999999999\n"    // beyond int32
            "2.5e3xyz\n"
            "0x1p-1\n"
            "1,5\n"
            "  +4.75");  // the last line may lack its LF
  db_TextFile file(path.c_str(), db_ObjectFile::Read);
  int32_t i = -1;
  file.readInt(i);
  EXPECT_EQ(i, 12);
  file.readInt(i);
  EXPECT_EQ(i, 0);
  file.readInt(i);
  EXPECT_EQ(i, -7);
  file.readInt(i);
  EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
  double d = 0;
  file.readDouble(d);
  EXPECT_EQ(d, 2500.0);
  file.readDouble(d);
  EXPECT_EQ(d, 0.5);
  file.readDouble(d);
  EXPECT_EQ(d, 1.0);
  file.readDouble(d);
  EXPECT_EQ(d, 4.75);
  EXPECT_FALSE(file.failed());
  EXPECT_FALSE(file.readDouble(d));
  EXPECT_TRUE(file.failed());
}

TEST(TextFile, CharsAndByteStringsKeepTheirLineEnds) {
  TempDir dir;
  const std::string path = dir.file("c.txt");
  {
    db_TextFile file(path.c_str(), db_ObjectFile::Write);
    file.writeChar('a');
    file.writeChar('\n');
    file.writeBytes("x y\n", 4);
    file.writeBytes("", 0);
    file.writeInt(-12);
    file.close();
  }
  EXPECT_EQ(readFile(path), "a\n\n\nx y\n\n\n-12\n");
  db_TextFile file(path.c_str(), db_ObjectFile::Read);
  char a = 0, b = 0;
  file.readChar(a);
  file.readChar(b);
  EXPECT_EQ(a, 'a');
  EXPECT_EQ(b, '\n');
  char bytes[4] = {};
  file.readBytes(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "x y\n");
  file.readBytes(bytes, 0);
  int32_t i = 0;
  file.readInt(i);
  EXPECT_EQ(i, -12);
}

TEST(ObjectFile, WritesGoThroughTheWindow) {
  TempDir dir;
  const std::string path = dir.file("w.bin");
  std::string data(20000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  db_BinaryFile file(path.c_str(), db_ObjectFile::Write);
  file.writeBytes(data.data(), data.size());
  // The first window is out; the rest waits for the next flush.
  EXPECT_EQ(readFile(path), data.substr(0, db_ObjectFile::kWindowSize));
  // Moving back before the window writes the window out first.
  file.seek(4);
  file.writeInt(0x01020304);
  file.close();
  std::string expected = data;
  expected.replace(4, 4, "\x04\x03\x02\x01");
  EXPECT_EQ(readFile(path), expected);

  // Reading back crosses window borders.
  db_BinaryFile in(path.c_str(), db_ObjectFile::Read);
  in.seek(16380);
  char across[10];
  EXPECT_TRUE(in.readBytes(across, 10));
  EXPECT_EQ(std::string(across, 10), expected.substr(16380, 10));
  in.seek(19998);
  char tail[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(in.readBytes(tail, 4));
  EXPECT_EQ(std::string(tail, 4), expected.substr(19998, 2) + "cd");
  int32_t unchanged = 99;
  EXPECT_FALSE(in.readInt(unchanged));
  EXPECT_EQ(unchanged, 99);
  EXPECT_EQ(in.getChar(), 0);
}

// A reader goes forward through its window, jumps back before it and ahead
// past it, reads across its borders and stops at a read limit set anywhere:
// each read gives the file's bytes from the position it was asked at, up to
// the limit, and leaves the position after the last byte given.
TEST(ObjectFile, ReadsFollowThePositionWhereverItMoves) {
  TempDir dir;
  const std::string path = dir.file("r.bin");
  std::string data(40000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) >> 3);
  writeFile(path, data);
  constexpr uint64_t kWindow = db_ObjectFile::kWindowSize;
  constexpr uint64_t kStay = ~uint64_t{0};  // no seek: go on from where the last read ended
  struct Step {
    uint64_t seekTo;
    uint64_t limit;
    size_t count;
  };
  const Step steps[] = {
      {0, 40000, 4},
      {kStay, 40000, 8},
      {kWindow - 2, 40000, 4},  // across the first border
      {kStay, 40000, 100},
      {10, 40000, 4},  // back before the window now in use
      {kStay, 40000, 4},
      {2 * kWindow + 7, 40000, 8},  // ahead, past the next window
      {kWindow + 3, 40000, 4},      // back one window
      {kStay, kWindow + 9, 4},      // a limit inside the window
      {kStay, kWindow + 9, 4},      // stops at it
      {kStay, 40000, 4},            // the limit raised again
      {kWindow + 12, kWindow + 12, 1},
      {kWindow + 12, 40000, 0},
      {39998, 40000, 4},  // the end of the file
      {kStay, 40000, 4},
      {5, 40000, 2 * kWindow + 3},  // one read over several windows
      {kStay, 40000, 4},
  };
  db_BinaryFile in(path.c_str(), db_ObjectFile::Read);
  uint64_t at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "seek " << static_cast<int64_t>(step.seekTo) << " limit "
                                      << step.limit << " count " << step.count);
    if (step.seekTo != kStay) {
      in.seek(step.seekTo);
      at = step.seekTo;
    }
    in.setReadLimit(step.limit);
    in.clearError();
    const uint64_t available = at < step.limit ? step.limit - at : 0;
    const size_t given = static_cast<size_t>(std::min<uint64_t>(step.count, available));
    std::string bytes(step.count, '#');
    const bool whole = in.readBytes(bytes.data(), step.count);
    EXPECT_EQ(whole, given == step.count);
    EXPECT_EQ(bytes.substr(0, given), data.substr(static_cast<size_t>(at), given));
    EXPECT_EQ(bytes.substr(given), std::string(step.count - given, '#'));
    at += given;
    EXPECT_EQ(in.position(), at);
    EXPECT_EQ(in.failed(), given != step.count);
  }
  // A number read after a jump back comes from the bytes there.
  in.setReadLimit(40000);
  in.clearError();
  in.seek(kWindow - 1);
  int32_t number = 0;
  ASSERT_TRUE(in.readInt(number));
  int32_t expected = 0;
  std::memcpy(&expected, data.data() + kWindow - 1, 4);
  EXPECT_EQ(number, expected);
}

TEST(ObjectFile, SeekingBackInsideTheWindowChangesOnlyThoseBytes) {
  TempDir dir;
  const std::string path = dir.file("p.bin");
  const std::string data(100, 'x');
  db_BinaryFile file(path.c_str(), db_ObjectFile::Write);
  file.writeBytes(data.data(), data.size());
  file.seek(4);
  file.writeBytes("abcd", 4);
  EXPECT_EQ(file.size(), 100u);
  file.close();
  EXPECT_EQ(readFile(path), "xxxxabcd" + std::string(92, 'x'));
}

// Small values written one after the other through the window, the usual
// shape of a body: the position and size count every one of them, a patch
// behind the window or inside it changes only its bytes, and appending goes
// on at the end across windows.
TEST(ObjectFile, SmallWritesKeepPositionAndSizeThroughSeeksAndWindows) {
  TempDir dir;
  const std::string path = dir.file("n.bin");
  std::string expected;
  auto bytesOf = [](auto value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  };
  db_BinaryFile file(path.c_str(), db_ObjectFile::Write);
  for (int32_t i = 0; i < 12000; ++i) {
    file.writeInt(i);
    expected += bytesOf(i);
    if (i % 3 == 0) {
      file.writeDouble(i * 0.5);
      expected += bytesOf(i * 0.5);
    }
    if (i % 5 == 0) {
      file.writeChar('c');
      file.writeBytes("xyz", 3);
      expected += "cxyz";
    }
    if (i % 1009 == 0) {
      ASSERT_EQ(file.position(), expected.size()) << i;
      ASSERT_EQ(file.size(), expected.size()) << i;
      ASSERT_EQ(file.tell(), expected.size()) << i;
    }
    if (i == 4000 || i == 9000) {
      // One patch before the window, one inside it, then on at the end.
      file.seek(0);
      file.writeInt(-i);
      expected.replace(0, 4, bytesOf(-i));
      const size_t inside = expected.size() - 6;
      file.seek(inside);
      file.writeInt(i + 1);
      expected.replace(inside, 4, bytesOf(i + 1));
      EXPECT_EQ(file.position(), inside + 4);
      EXPECT_EQ(file.size(), expected.size());
      file.seek(expected.size());
    }
  }
  file.close();
  EXPECT_GT(expected.size(), 5 * db_ObjectFile::kWindowSize);
  EXPECT_EQ(readFile(path), expected);
}

TEST(ObjectFile, AFileMayNotPassTwoGigabytes) {
  TempDir dir;
  const std::string path = dir.file("big.bin");
  {
    db_BinaryFile file(path.c_str(), db_ObjectFile::Write);
    file.seek(db_ObjectFile::kMaxFileSize - 3);
    try {
      file.writeInt(1);
      file.writeInt(2);
      FAIL() << "wrote past 2^31 - 1 bytes";
    } catch (const db_FileError& error) {
      EXPECT_NE(std::string(error.what()).find("2147483647"), std::string::npos);
    }
    EXPECT_TRUE(file.writeFailed());
  }
  // Reading a file of that size fails at once (the file is sparse).
  { std::filesystem::resize_file(path, std::uintmax_t{1} << 31); }
  try {
    db_BinaryStream stream(path.c_str(), db_ObjectStream::Read);
    FAIL() << "opened a file of 2^31 bytes";
  } catch (const db_FileError& error) {
    EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos);
  }
}

}  // namespace
}  // namespace streamtest
