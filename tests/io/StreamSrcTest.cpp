/*
 * Checks that a stream source can be opened repeatedly, with a fresh stream at position 0 each
 * time, whether its bytes come from a file, an array or a vector. DecryptStreamSrc wraps another
 * source and deciphers what that one opens. A source that cannot open its file returns null, and
 * the wrapper passes that on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/DefFileSystem.h"
#include "io/Encipher.h"
#include "io/StreamSrc.h"
#include "io/TempDir.h"

namespace {

std::vector<unsigned char> readAllOf(ReadStream& s) {
  std::vector<unsigned char> out(static_cast<std::size_t>(s.size()));
  s.read(out.data(), out.size());
  return out;
}

TEST(StreamSrc, EveryOpenStartsAtTheBeginning) {
  TempDir dir;
  auto bytes = iota(100);
  // No delete[] follows: the argument true hands this array to its source. With false, bytes stays
  // with the test and must outlive the source.
  auto* owned = new unsigned char[100];
  std::memcpy(owned, bytes.data(), 100);
  std::vector<std::shared_ptr<IStreamSrc>> sources = {
      std::make_shared<FileStreamSrc>(dir.write("f", bytes), kOpenBuffered, defaultFileSystem()),
      std::make_shared<ByteArrayStreamSrc>(owned, 100, true),
      std::make_shared<ByteArrayStreamSrc>(bytes.data(), 100, false),
      std::make_shared<VectorStreamSrc>(std::vector<char>(bytes.begin(), bytes.end())),
  };
  for (auto& src : sources) {
    auto first = src->open();
    unsigned char b[10];
    first->read(b, 10);
    // Opened while first is still open and ten bytes in, so the two streams must not share a
    // position.
    auto second = src->open();
    EXPECT_EQ(second->position(), 0);
    EXPECT_EQ(readAllOf(*second), bytes);
  }
}

TEST(StreamSrc, MissingFileOpensNothing) {
  TempDir dir;
  FileStreamSrc src(dir.file("missing"), kOpenBuffered, defaultFileSystem());
  EXPECT_EQ(src.open(), nullptr);
  DecryptStreamSrc decrypt(std::make_shared<FileStreamSrc>(dir.file("missing"), 0,
                                                           std::make_shared<DefFileSystem>(false)));
  EXPECT_EQ(decrypt.open(), nullptr);
}

TEST(StreamSrc, DecryptSourceDeciphersItsInnerSource) {
  auto payload = iota(5000);
  // The lambda keeps the enciphered file in one vector, so that begin and end belong to the same
  // object.
  auto inner = std::make_shared<VectorStreamSrc>([&] {
    auto file = encipher(payload, 1);
    return std::vector<char>(file.begin(), file.end());
  }());
  DecryptStreamSrc src(inner);
  EXPECT_EQ(src.inner(), inner);
  auto s = src.open();
  EXPECT_EQ(readAllOf(*s), payload);
}

}  // namespace
