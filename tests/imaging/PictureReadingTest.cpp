// How pictures reach FreeImage: the stream procedures its readers read
// through, and the formats that are not read.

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
using imagingtest::Builder;
using imagingtest::decodes;
using imagingtest::pict;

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
    auto image = std::make_shared<Image>();
    image->setPath(path, false);
    image->setSource(std::make_shared<VectorStreamSrc>(wellFormed));
    EXPECT_FALSE(image->infoValid());
  }
}

}  // namespace
