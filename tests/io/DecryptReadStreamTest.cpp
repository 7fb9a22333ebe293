/*
 * Checks a stream that deciphers a file made of a signature, 12 more header bytes and a payload.
 * encipher builds the files, some tests damage them, and what the stream reads is compared with
 * the original bytes. In mode 0 the payload is stored as it is, in mode 1 in enciphered blocks.
 * Where the header is missing, cut short or not understood, the stream hands out the whole file,
 * header included. The key is a setting of the process, so it has to be in place before a stream
 * reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "io/BufferedReadStream.h"
#include "io/ByteArrayReadStream.h"
#include "io/DecryptReadStream.h"
#include "io/Encipher.h"
#include "io/FileReadStream.h"
#include "io/TempDir.h"

namespace {

// The i / 256 term keeps the bytes from repeating at 256: p[0] is 0 but p[256] is 1. Data taken
// from the wrong block could otherwise compare equal.
std::vector<unsigned char> payload(std::size_t n) {
  std::vector<unsigned char> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 31 + i / 256);
  return p;
}

// A deciphering stream over a copy of file.
struct Deciphered {
  explicit Deciphered(std::vector<unsigned char> f)
      : file(std::move(f)),
        stream(std::make_shared<ByteArrayReadStream>(file.data(), file.size(), false)) {}
  std::vector<unsigned char> readAll() {
    std::vector<unsigned char> out(static_cast<std::size_t>(stream.size()));
    stream.read(out.data(), out.size());
    return out;
  }
  std::vector<unsigned char> file;
  DecryptReadStream stream;
};

TEST(DecryptReadStream, PlainDataPassesThrough) {
  for (std::size_t n : {0, 3, 20, 5000}) {  // shorter than the signature, than the header, longer
    SCOPED_TRACE(n);
    Deciphered d(payload(n));
    EXPECT_EQ(d.stream.mode(), 0);
    EXPECT_EQ(d.stream.size(), std::int64_t(n));
    EXPECT_EQ(d.stream.position(), 0);
    EXPECT_EQ(d.readAll(), d.file);
    EXPECT_TRUE(d.stream.atEnd());
  }
}

TEST(DecryptReadStream, TruncatedHeaderIsPlainData) {
  auto file = encipher(payload(10), 1);
  // A whole header has 12 bytes after the signature; 6 leave it incomplete.
  file.resize(kCipherSignature.size() + 6);
  Deciphered d(file);
  EXPECT_EQ(d.stream.size(), std::int64_t(file.size()));
  EXPECT_EQ(d.readAll(), file);
}

// A header whose payload length is negative is not one of ours.
TEST(DecryptReadStream, NegativePayloadLengthIsPlainData) {
  auto file = encipher(payload(10), 0);
  // The payload length is the 8 bytes from offset 4 after the signature. Filled with 0xFF they
  // read as -1.
  std::fill(file.begin() + kCipherSignature.size() + 4, file.begin() + kCipherSignature.size() + 12,
            0xFF);
  Deciphered d(file);
  EXPECT_EQ(d.stream.size(), std::int64_t(file.size()));
  EXPECT_EQ(d.readAll(), file);
}

TEST(DecryptReadStream, SignedPlainPayloadCountsThePayloadOnly) {
  auto p = payload(100);
  Deciphered d(encipher(p, 0));
  EXPECT_EQ(d.stream.mode(), 0);
  EXPECT_EQ(d.stream.size(), 100);
  EXPECT_EQ(d.stream.position(), 0);
  unsigned char b[10];
  d.stream.seek(90);
  d.stream.read(b, 10);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 10),
            std::vector<unsigned char>(p.begin() + 90, p.end()));
  EXPECT_EQ(d.stream.position(), 100);
  EXPECT_TRUE(d.stream.atEnd());
  d.stream.seek(0);
  EXPECT_EQ(d.readAll(), p);
}

// Offsets too large to add to the header's length fail the seek; the stream
// stays usable.
TEST(DecryptReadStream, SeeksBeyondTheRangeOfOffsetsFail) {
  auto p = payload(100);
  Deciphered d(encipher(p, 0));
  // The header's length is added to the offset, and INT64_MAX plus that would overflow. A failed
  // skip leaves the position alone, still 10 below.
  EXPECT_FALSE(d.stream.seek(INT64_MAX));
  d.stream.seek(10);
  EXPECT_FALSE(d.stream.skip(INT64_MAX));
  EXPECT_EQ(d.stream.position(), 10);
  EXPECT_TRUE(d.stream.skip(INT64_MIN));  // before the start: the next read fails
  // The read has to fail before it touches the buffer, which is null here.
  EXPECT_THROW(d.stream.read(nullptr, 1), int);
  d.stream.seek(0);
  EXPECT_EQ(d.readAll(), p);
}

TEST(DecryptReadStream, UnknownModeReadsTheWholeFile) {
  auto file = encipher(payload(30), 2);
  Deciphered d(file);
  EXPECT_EQ(d.stream.size(), std::int64_t(file.size()));
  EXPECT_EQ(d.readAll(), file);
}

TEST(DecryptReadStream, EncipheredBlocksRoundTrip) {
  auto p = payload(2 * kCipherBlockSize + 123);
  Deciphered d(encipher(p, 1));
  ASSERT_EQ(d.stream.mode(), 1);
  EXPECT_EQ(d.stream.size(), std::int64_t(p.size()));
  const std::size_t header = kCipherSignature.size() + 12;
  // The last block is filled up, so the 123 bytes beyond two blocks take a third whole one. size()
  // still reports the payload alone.
  ASSERT_EQ(d.file.size(), header + 3 * kCipherBlockSize);
  EXPECT_FALSE(std::equal(p.begin(), p.begin() + 100, d.file.begin() + header));
  EXPECT_EQ(d.readAll(), p);
  EXPECT_TRUE(d.stream.atEnd());

  // Across a block boundary, and back into an earlier block.
  std::vector<unsigned char> buf(100);
  d.stream.seek(kCipherBlockSize - 50);
  d.stream.read(buf.data(), 100);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), p.begin() + kCipherBlockSize - 50));
  d.stream.seek(10);
  d.stream.read(buf.data(), 100);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), p.begin() + 10));
  d.stream.skip(5);
  EXPECT_EQ(d.stream.position(), 115);

  try {
    // The file does hold a byte there, but the filling of the last block isn't payload and must
    // not be handed out.
    d.stream.seek(std::int64_t(p.size()) - 1);
    d.stream.read(buf.data(), 2);  // one byte past the payload
    ADD_FAILURE();
  } catch (int e) {
    EXPECT_EQ(e, kShortRead);
  }
}

TEST(DecryptReadStream, KeyIsASetting) {
  CipherKey other;
  ASSERT_TRUE(parseCipherKey("00112233445566778899aabbccddeeff", other));
  EXPECT_EQ(other[1], 0x11);
  EXPECT_EQ(other[15], 0xff);
  CipherKey untouched = other;
  // Too few digits, a g that isn't hexadecimal, and 34 digits instead of 32 are refused, and the
  // output key keeps its old value.
  for (const char* bad :
       {"", "0011", "00112233445566778899aabbccddeefg", "00112233445566778899aabbccddeeff00"})
    EXPECT_FALSE(parseCipherKey(bad, untouched)) << bad;
  EXPECT_EQ(untouched, other);

  auto p = payload(50);
  // Put back below, because the key applies to the whole process and later tests would otherwise
  // run with other.
  const CipherKey original = cipherKey();
  auto file = encipher(p, 1, other);
  setCipherKey(other);
  EXPECT_EQ(Deciphered(file).readAll(), p);
  setCipherKey(original);
  EXPECT_NE(Deciphered(file).readAll(), p);
}

TEST(CipherKeyDeathTest, EnvironmentVariableSetsTheKey) {
  // A fresh process, so that the key setting is read for the first time there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process passes its result on as the exit code. The variable is set before
  // cipherKey() is called there, and capital hex digits are accepted too.
  EXPECT_EXIT(
      {
        ::setenv("VANDRILE_CIPHER_KEY", "00112233445566778899AABBCCDDEEFF", 1);
        CipherKey key = cipherKey();
        std::_Exit(key[1] == 0x11 && key[15] == 0xff ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DecryptReadStream, MissingFileIsNotOpen) {
  TempDir dir;
  auto file = std::make_shared<BufferedReadStream>(
      std::make_shared<FileReadStream>(dir.file("missing")), 16384);
  DecryptReadStream s(file);  // raises nothing
  EXPECT_FALSE(s.isOpen());
  unsigned char b;
  EXPECT_THROW(s.read(&b, 1), int);
}

}  // namespace
