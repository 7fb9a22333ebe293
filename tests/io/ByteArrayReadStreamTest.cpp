/*
 * Checks a read stream over bytes in memory: a read past the end throws the int kShortRead, a
 * position outside the bytes fails at the next read, and a constructor flag decides whether the
 * stream frees the bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/ByteArrayReadStream.h"

namespace {

// Returns the int that a read of n bytes throws, or 0 on success.
int shortReadOf(ReadStream& s, std::uint64_t n) {
  std::vector<unsigned char> buf(n);
  try {
    s.read(buf.data(), n);
  } catch (int e) {
    return e;
  }
  return 0;
}

TEST(ByteArrayReadStream, TenBytes) {
  unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ByteArrayReadStream s(bytes, 10, false);
  unsigned char buf[10];
  EXPECT_EQ(s.read(buf, 4), 4u);
  EXPECT_EQ(s.position(), 4);
  EXPECT_EQ(s.available(), 6);
  s.skip(6);
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(shortReadOf(s, 1), kShortRead);
  s.seek(0);
  EXPECT_EQ(s.read(buf, 10), 10u);
  EXPECT_EQ(std::memcmp(buf, bytes, 10), 0);
}

TEST(ByteArrayReadStream, SeeksOutsideTheBytesFailShortOnRead) {
  unsigned char bytes[4] = {1, 2, 3, 4};
  ByteArrayReadStream s(bytes, 4, false);
  s.seek(-1);
  EXPECT_EQ(shortReadOf(s, 1), kShortRead);
  s.seek(3);
  unsigned char b[4];
  // At position 3, 3 + UINT64_MAX would wrap to 2 and look as if it fitted into the 4 bytes.
  EXPECT_THROW(s.read(b, UINT64_MAX), int);  // no wrap-around of pos + count
  s.seek(100);
  EXPECT_EQ(s.available(), 0);
  EXPECT_EQ(shortReadOf(s, 1), kShortRead);
}

TEST(ByteArrayReadStream, OwnedBytesLiveUntilClose) {
  auto* bytes = new unsigned char[3]{7, 8, 9};
  ByteArrayReadStream s(bytes, 3, true);  // the sanitizer build reports a leak or double free
  EXPECT_TRUE(s.isOpen());
  unsigned char b;
  s.read(&b, 1);
  EXPECT_EQ(b, 7);
  s.close();
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.size(), 0);
}

}  // namespace
