/*
 * Checks how typed values are decoded from a byte stream in both byte orders. Each test wraps its
 * bytes in a ByteArrayReadStream, reads them in sequence and compares the results with known
 * values or with single reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"

namespace {

// A data stream over a copy of bytes, in the given byte order.
struct Data {
  Data(std::vector<unsigned char> b, std::int32_t order)
      : bytes(std::move(b)),
        in(std::make_shared<ByteArrayReadStream>(bytes.data(), bytes.size(), false), order) {}
  // Must stay declared before in, whose stream reads this memory without owning it; members are
  // built in order of declaration.
  std::vector<unsigned char> bytes;
  DataReadStream in;
};

constexpr std::int32_t kBigEndian = 0;

TEST(DataReadStream, ByteOrderOfEachWidth) {
  struct Case {
    std::int32_t order;
    std::int64_t i32, i16;
    std::uint64_t u64;
  } cases[] = {
      {1, 1, 0x0201, 0x0807060504030201},
      {kBigEndian, 16777216, 0x0102, 0x0102030405060708},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // The reads take 4, 2 and 8 bytes in turn. The first four, 1 0 0 0, are 1 with the low byte
    // first and 2^24 = 16777216 with the high byte first.
    Data d({1, 0, 0, 0, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8}, c.order);
    EXPECT_EQ(d.in.readInt(), c.i32);
    EXPECT_EQ(d.in.readShort(), c.i16);
    EXPECT_EQ(d.in.readULong(), c.u64);
  }
}

TEST(DataReadStream, ArrayReadsMatchSingleReads) {
  std::vector<unsigned char> bytes;
  for (double v : {1.5, -2.25, 1e300})
    for (int i = 7; i >= 0; --i) {
      // Shifting the value out from its highest byte down gives big-endian data whatever the
      // host's order.
      std::uint64_t bits;
      std::memcpy(&bits, &v, 8);
      bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
  Data one(bytes, kBigEndian), many(bytes, kBigEndian);
  double values[3];
  many.in.readDoubles(values, 3);
  for (double v : values) EXPECT_EQ(v, one.in.readDouble());
  EXPECT_EQ(values[2], 1e300);
  many.in.readInts(nullptr, 0);  // n = 0 reads nothing
  EXPECT_TRUE(many.in.atEnd());
}

TEST(DataReadStream, Strings) {
  Data d({0x41, 0x42, 0x00, 0x43}, 1);
  EXPECT_EQ(d.in.readString(), "AB");
  EXPECT_EQ(d.in.position(), 3);
  try {
    d.in.readString();  // no terminator before the end
    ADD_FAILURE();
  } catch (int e) {
    EXPECT_EQ(e, kShortRead);
  }

  // A zero unit of two bytes ends the string, not a zero byte: the leading 0x00 of 0x0041 is part
  // of the letter.
  Data w({0x00, 0x41, 0x04, 0x30, 0x00, 0x00}, kBigEndian);
  EXPECT_EQ(w.in.readWString(), u"A\u0430");
}

TEST(DataReadStream, SingleBytes) {
  Data d({0x02, 0xFF, 0x80}, 1);
  EXPECT_TRUE(d.in.readBool());
  EXPECT_EQ(d.in.readByte(), 255);
  EXPECT_EQ(static_cast<unsigned char>(d.in.readChar()), 0x80);
}

}  // namespace
