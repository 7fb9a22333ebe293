// How pictures reach FreeImage: the stream procedures its readers read
// through, the formats that are not read, and the decoding limit counted at
// the size the picture takes once the image buffer has expanded it.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "imaging/PictureBytes.h"
#include "imaging/detail/FreeImageSupport.h"
#include "io/StreamSrc.h"

using namespace imaging;
using imagingtest::bitmap;
using imagingtest::Builder;
using imagingtest::decodes;
using imagingtest::encoded;
using imagingtest::LimitScope;
using imagingtest::pict;
using imagingtest::readsInfo;

namespace {

// FreeImage's readers take the procedures for fread: they ask for runs and
// records as the file claims them, into buffers of their own size. A read
// gives the whole items there are and writes only the bytes it read (the
// bytes of a last partial item among them); it once cleared the rest of
// the request, up to 64 KiB, past a PICT reader's 64-byte line buffer.
TEST(PictureReading, ReadsWriteNoMoreThanTheyRead) {
  struct Case {
    std::string name;
    std::int64_t position;
    unsigned itemSize;
    unsigned count;
    unsigned items;
    std::size_t written;
  };
  // A file of 10 bytes, 1 to 10.
  const Case cases[] = {
      {"whole items", 0, 2, 5, 5, 10},
      {"fewer items than asked for", 4, 2, 5, 3, 6},
      {"a last partial item", 0, 4, 3, 2, 10},
      {"one item larger than the rest of the file", 4, 64, 1, 0, 6},
      {"a run of 128 bytes at the end", 9, 1, 128, 1, 1},
      {"at the end", 10, 1, 64, 0, 0},
      {"past the end", 20, 1, 8, 0, 0},
  };
  std::vector<char> file(10);
  std::iota(file.begin(), file.end(), 1);
  VectorStreamSrc source(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = source.open();
    stream->seek(c.position);
    std::vector<char> buffer(256, '\xEE');
    EXPECT_EQ(
        imaging::detail::readProcs().read_proc(buffer.data(), c.itemSize, c.count, stream.get()),
        c.items);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const char expected = i < c.written ? file[static_cast<std::size_t>(c.position) + i] : '\xEE';
      ASSERT_EQ(buffer[i], expected) << i;
    }
  }
}

// FreeImage's PICT reader decodes a row's runs into a line buffer of the
// row's size without bounding them: a 16-pixel row (64 bytes) whose one
// literal run is 128 bytes long overflows it. PICT pictures are not read,
// whether their name or their contents tell the format; this one, well
// formed (a 1-pixel row stored as it is), FreeImage decodes.
TEST(PictureReading, PictPicturesAreNotRead) {
  const std::vector<char> wellFormed = pict(1, Builder().u8({4, 10, 20, 30, 0}).bytes);
  for (const char* path : {"", "in.pct", "in.pict"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(decodes(wellFormed, path));
    EXPECT_FALSE(readsInfo(wellFormed, path));
  }
}

// A Sun raster picture of 1 bit per pixel without a colour map, its rows
// padded to 16 bits, all white.
std::vector<char> sunRaster(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t rowBytes = (width + 15) / 16 * 2;
  return Builder()
      .be32(0x59A66A95)
      .be32(width)
      .be32(height)
      .be32(1)
      .be32(rowBytes * height)
      .be32(1)
      .be32(0)
      .be32(0)
      .append(std::vector<char>(rowBytes * height, '\xFF'))
      .bytes;
}

// Palette and 16-bit pictures are expanded to 24 or 32 bits when the image
// buffer takes them over: the limit is checked at the expanded size, before
// decoding, whether the size comes from
// FreeImage's header-only load (Sun raster, BMP) or from the header as we
// read it (GIF). A 32 × 8 picture passes at exactly its size so counted and
// is refused one byte below; it was checked at its own depth alone (a
// 1-bit picture at 32 bytes, then expanded to 768).
TEST(PictureLimits, ExpandedPicturesCountAtTheCopyTheyAreExpandedTo) {
  struct Case {
    std::string name;
    std::vector<char> bytes;
    const char* path;
    std::uint64_t bitsPerPixel;
  };
  const Case cases[] = {
      {"a 1-bit Sun raster", sunRaster(32, 8), "in.ras", 24},
      {"a 4-bit BMP", encoded(bitmap(32, 8, 4), FIF_BMP), "in.bmp", 24},
      {"an 8-bit BMP", encoded(bitmap(32, 8, 8), FIF_BMP), "in.bmp", 32},
      {"a 16-bit BMP", encoded(bitmap(32, 8, 16), FIF_BMP), "in.bmp", 24},
      {"an 8-bit GIF", encoded(bitmap(32, 8, 8), FIF_GIF), "in.gif", 32},
      {"a 24-bit BMP, kept as it is", encoded(bitmap(32, 8, 24), FIF_BMP), "in.bmp", 24},
  };
  LimitScope restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t size = 32 * c.bitsPerPixel / 8 * 8;
    Image::setDecodedSizeLimit(size);
    EXPECT_TRUE(decodes(c.bytes, c.path));
    Image::setDecodedSizeLimit(size - 1);
    EXPECT_FALSE(decodes(c.bytes, c.path));
  }
}

}  // namespace
