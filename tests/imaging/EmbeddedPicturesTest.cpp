// The pictures and records FreeImage decodes from inside a picture file:
// TIFF directories decoded as thumbnails, JPEG files' EXIF and JFXX
// thumbnails, and the Photoshop image resources of TIFF files. Each is
// checked before FreeImage sees the file. Photoshop, JNG and MNG files are
// not read at all.

#include "imaging/detail/EmbeddedPictures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "imaging/PictureBytes.h"
#include "imaging/detail/FreeImageSupport.h"
#include "io/StreamSrc.h"

using namespace imaging;
using imagingtest::Builder;
using imagingtest::decodes;
using imagingtest::greyTiff;
using imagingtest::LimitScope;
using imagingtest::pict;
using imagingtest::readsInfo;

namespace {

// The tests lower the limit to 4 KiB: a picture of 100 × 100 bytes is
// beyond it, one of 8 × 8 RGB well within.
constexpr std::uint64_t kLimit = 4096;

// A crafted file and whether it fits the limit.
struct Case {
  std::string name;
  std::vector<char> bytes;
  bool fits;
};

// Whether an image over the bytes, named by path, reads its information
// (FreeImage's header-only load) and decodes; both or neither.
bool readable(const std::vector<char>& bytes, const char* path) {
  const bool info = readsInfo(bytes, path);
  const bool decoded = decodes(bytes, path);
  EXPECT_EQ(info, decoded);
  return info && decoded;
}

bool tiffFits(const std::vector<char>& bytes) {
  VectorStreamSrc source(bytes);
  return imaging::detail::tiffLayoutFits(*source.open());
}

// A TIFF directory of a grey picture of width × length at 8 bits, its one
// strip at the file's start, with no next directory.
std::vector<char> greyDirectory(std::uint32_t width, std::uint32_t length) {
  Builder b;
  b.le16(8);
  const std::uint32_t entries[][3] = {
      {256, 4, width}, {257, 4, length}, {258, 3, 8},      {259, 3, 1},
      {262, 3, 1},     {273, 4, 0},      {278, 4, length}, {279, 4, width * length}};
  for (const auto& e : entries) b.le16(e[0]).le16(e[1]).le32(1).le32(e[2]);
  return b.le32(0).bytes;
}

// FreeImage's TIFF reader decodes the first sub-directory (tag 330), or
// the next directory of the chain when the first has an EXIF directory, as
// a thumbnail, in header-only loads too: a 540-byte file whose 8 × 8 page
// had a sub-directory of 8000 × 8000 took 1.8 s and 387 MB. Every
// directory's picture is held to the decoding limit.
TEST(EmbeddedPictures, TiffDirectoriesAreWithinTheLimit) {
  LimitScope restore;
  Image::setDecodedSizeLimit(kLimit);
  // The place of the first block after the pixel in a file of one extra
  // entry (greyTiff's nine and the directory's link before it).
  const std::uint32_t linkAt = 8 + 2 + 12 * 10;
  auto linked = [&](std::vector<char> bytes) {
    const std::uint32_t next = linkAt + 4 + 1;
    for (int i = 0; i < 4; ++i) bytes[linkAt + i] = static_cast<char>(next >> (8 * i) & 0xFF);
    return bytes;
  };
  const Case cases[] = {
      {"a sub-directory of 16 × 16", greyTiff(false, {{330, 4, 1, 0, 1}}, {greyDirectory(16, 16)}),
       true},
      {"a sub-directory of 100 × 100",
       greyTiff(false, {{330, 4, 1, 0, 1}}, {greyDirectory(100, 100)}), false},
      {"a next directory of 100 × 100",
       linked(greyTiff(false, {{305, 2, 4, 0x41414100}}, {greyDirectory(100, 100)})), false},
      {"a next directory of 16 × 16",
       linked(greyTiff(false, {{305, 2, 4, 0x41414100}}, {greyDirectory(16, 16)})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tiffFits(c.bytes), c.fits);
    EXPECT_EQ(readable(c.bytes, "in.tif"), c.fits);
  }
  // The page itself is held to the limit by the same check.
  std::vector<char> page = greyTiff(false, {}, {});
  page[8 + 2 + 8] = 100;
  page[8 + 2 + 12 + 8] = 100;
  EXPECT_FALSE(tiffFits(page));
}

// A Photoshop image resource: its type, identifier, an empty name padded to
// two bytes, the size it claims, its data padded to an even size.
std::vector<char> resource(std::uint32_t id, const std::vector<char>& data, std::uint32_t claimed) {
  Builder b;
  b.text("8BIM").be16(id).u8({0, 0}).be32(claimed).append(data);
  if (data.size() % 2 != 0) b.u8({0});
  return b.bytes;
}
std::vector<char> resource(std::uint32_t id, const std::vector<char>& data) {
  return resource(id, data, static_cast<std::uint32_t>(data.size()));
}

// A JPEG picture of 8 × 8 RGB pixels, as FreeImage writes it, whose frame
// header claims width × height, and with segments inserted after its start
// marker.
std::vector<char> jpeg(std::uint32_t width, std::uint32_t height,
                       const std::vector<char>& segments = {}) {
  std::vector<char> bytes = imagingtest::encoded(imagingtest::bitmap(8, 8, 24), FIF_JPEG);
  for (std::size_t at = 2; at + 9 < bytes.size();) {
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xC0 || marker == 0xC2) {
      bytes[at + 5] = static_cast<char>(height >> 8);
      bytes[at + 6] = static_cast<char>(height & 0xFF);
      bytes[at + 7] = static_cast<char>(width >> 8);
      bytes[at + 8] = static_cast<char>(width & 0xFF);
      break;
    }
    at += 2 + (static_cast<unsigned char>(bytes[at + 2]) << 8 |
               static_cast<unsigned char>(bytes[at + 3]));
  }
  bytes.insert(bytes.begin() + 2, segments.begin(), segments.end());
  return bytes;
}

// A Photoshop thumbnail resource's data: its 28-byte header (format, width,
// height, row bytes, total size, compressed size, bits per pixel, planes),
// then the picture.
std::vector<char> thumbnailData(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                std::uint32_t rowBytes, const std::vector<char>& picture) {
  return Builder()
      .be32(format)
      .be32(width)
      .be32(height)
      .be32(rowBytes)
      .be32(rowBytes * height)
      .be32(static_cast<std::uint32_t>(picture.size()))
      .be16(24)
      .be16(1)
      .append(picture)
      .bytes;
}

struct ResourceCase {
  std::string name;
  std::vector<char> resources;
  bool fits;
};

// Resources as FreeImage reads them: every entry's header and the data it
// copies must lie inside the resources, and a thumbnail must be within the
// limit; it allocated what an entry claimed (226 bytes of TIFF made it take
// 2 GiB) and read a raw thumbnail's rows by the sizes its header claims.
std::vector<ResourceCase> resourceCases() {
  const std::vector<char> icc(4, 'c');
  return {
      {"an ICC profile", resource(1039, icc), true},
      {"a resolution record", resource(1005, std::vector<char>(16, '\0')), true},
      {"an ICC profile claiming more than its entry", resource(1039, icc, 64), false},
      {"an IPTC record claiming 2 GiB", resource(1028, icc, 0x7FFFFFF0), false},
      {"an unknown record claiming more than its entry", resource(2000, icc, 64), false},
      {"an entry cut after its identifier", Builder().text("8BIM").be16(1039).bytes, false},
      {"a JPEG thumbnail of 8 × 8", resource(1036, thumbnailData(1, 8, 8, 24, jpeg(8, 8))), true},
      {"a JPEG thumbnail of 100 × 100",
       resource(1036, thumbnailData(1, 100, 100, 300, jpeg(100, 100))), false},
      {"a raw thumbnail of 2 × 2",
       resource(1036, thumbnailData(0, 2, 2, 8, std::vector<char>(16, '\x40'))), true},
      {"a raw thumbnail whose rows are not in its entry",
       resource(1036, thumbnailData(0, 100, 100, 300, std::vector<char>(16, '\x40'))), false},
      {"a raw thumbnail whose rows are shorter than its width",
       resource(1036, thumbnailData(0, 4, 2, 8, std::vector<char>(16, '\x40'))), false},
      {"a thumbnail shorter than its header", resource(1036, std::vector<char>(12, '\0')), false},
  };
}

TEST(EmbeddedPictures, TiffPhotoshopResourcesFitTheirEntries) {
  LimitScope restore;
  Image::setDecodedSizeLimit(kLimit);
  for (const ResourceCase& c : resourceCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<char> bytes = greyTiff(
        false, {{34377, 7, static_cast<std::uint32_t>(c.resources.size()), 0, 1}}, {c.resources});
    EXPECT_EQ(tiffFits(bytes), c.fits);
    EXPECT_EQ(readable(bytes, "in.tif"), c.fits);
  }
}

// A Photoshop file of one grey pixel: its header, colour data of the given
// length, the resources (their section's length as given), no layers, the
// pixel stored as it is.
std::vector<char> photoshopFile(const std::vector<char>& resources, std::uint32_t colourLength,
                                std::uint32_t resourcesLength) {
  return Builder()
      .text("8BPS")
      .be16(1)
      .zeros(6)
      .be16(1)
      .be32(1)
      .be32(1)
      .be16(8)
      .be16(1)
      .be32(colourLength)
      .be32(resourcesLength)
      .append(resources)
      .be32(0)
      .be16(0)
      .u8({0x80})
      .bytes;
}
std::vector<char> photoshopFile(const std::vector<char>& resources) {
  return photoshopFile(resources, 0, static_cast<std::uint32_t>(resources.size()));
}

// A Photoshop file of one grey pixel per channel, run-length coded: the
// header (a large document for version 2), empty colour data, resources and
// layers, then the row lengths, each claiming rowLength bytes (the row's own
// length when 0), and the row of each channel (at most four are written).
std::vector<char> runLengthPhotoshopFile(std::uint32_t version, std::uint32_t channels,
                                         const std::vector<char>& row,
                                         std::uint32_t rowLength = 0) {
  const std::uint32_t claimed = rowLength != 0 ? rowLength : static_cast<std::uint32_t>(row.size());
  Builder b;
  b.text("8BPS").be16(version).zeros(6).be16(channels).be32(1).be32(1).be16(8).be16(1);
  b.be32(0).be32(0).zeros(version == 1 ? 4 : 8).be16(1);
  const std::uint32_t written = std::min<std::uint32_t>(channels, 4);
  for (std::uint32_t c = 0; c < written; ++c) version == 1 ? b.be16(claimed) : b.be32(claimed);
  for (std::uint32_t c = 0; c < written; ++c) b.append(row);
  return b.bytes;
}

// A Photoshop file of one pixel of the given channels, depth and colour
// mode, stored as it is.
std::vector<char> rawPhotoshopFile(std::uint32_t channels, std::uint32_t depth,
                                   std::uint32_t mode) {
  Builder b;
  b.text("8BPS").be16(1).zeros(6).be16(channels).be32(1).be32(1).be16(depth).be16(mode);
  b.be32(0).be32(0).be32(0).be16(0);
  return b.append(std::vector<char>(channels * std::max<std::uint32_t>(depth / 8, 1), '\x40'))
      .bytes;
}

// Photoshop files are not read, however they are made: FreeImage's reader
// broke on crafted files again and again (claimed lengths allocated first,
// run-length rows decoded past their line, depths allocated as 8 bits a
// pixel, a height of 2^32 - 1 answered as 1 and written past). Each of
// these, well formed, it decoded.
TEST(EmbeddedPictures, PhotoshopFilesAreNotRead) {
  const std::vector<char> row = Builder().u8({0, 0x80}).bytes;
  const Case cases[] = {
      {"with a resolution record", photoshopFile(resource(1005, std::vector<char>(16, '\0'))),
       false},
      {"grey, 8 bits, rows coded by runs", runLengthPhotoshopFile(1, 1, row), false},
      {"a large document", runLengthPhotoshopFile(2, 1, row), false},
      {"RGB, 8 bits, stored as it is", rawPhotoshopFile(3, 8, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* path : {"in.psd", ""}) {
      EXPECT_FALSE(decodes(c.bytes, path)) << path;
      EXPECT_FALSE(readsInfo(c.bytes, path)) << path;
    }
  }
}

// An EXIF segment (APP1) whose second directory names a thumbnail of the
// given place and size in its block; the thumbnail itself follows the
// directories when its place is 0.
std::vector<char> exifSegment(const std::vector<char>& thumbnail, std::uint32_t place = 0,
                              std::uint32_t size = 0) {
  // The TIFF header, an empty first directory linking to the second, the
  // second with the thumbnail's place and size.
  const std::uint32_t after = 8 + 6 + 2 + 24 + 4;
  Builder tiff;
  tiff.text("II").le16(42).le32(8);
  tiff.le16(0).le32(14);
  tiff.le16(2).le16(513).le16(4).le32(1).le32(place != 0 ? place : after);
  tiff.le16(514).le16(4).le32(1).le32(size != 0 ? size
                                                : static_cast<std::uint32_t>(thumbnail.size()));
  tiff.le32(0).append(thumbnail);
  return Builder()
      .u8({0xFF, 0xE1})
      .be16(static_cast<std::uint32_t>(2 + 6 + tiff.bytes.size()))
      .text(std::string("Exif\0\0", 6))
      .append(tiff.bytes)
      .bytes;
}

// A JFXX segment (APP0) holding a JPEG thumbnail.
std::vector<char> jfxxSegment(const std::vector<char>& thumbnail) {
  return Builder()
      .u8({0xFF, 0xE0})
      .be16(static_cast<std::uint32_t>(2 + 6 + thumbnail.size()))
      .text(std::string("JFXX\0", 5))
      .u8({0x10})
      .append(thumbnail)
      .bytes;
}

// FreeImage's JPEG reader decodes the JPEG thumbnail of an EXIF or JFXX
// segment whole, at the size its frame header claims, in header-only loads
// too, and the thumbnails of that thumbnail: a 1.3 KB file whose thumbnail
// claimed 30000 × 30000 took 5 GB and 10 s. An EXIF thumbnail whose end,
// added in 32 bits, wraps round past the block would be read outside it.
TEST(EmbeddedPictures, JpegThumbnailsAreWithinTheLimit) {
  LimitScope restore;
  Image::setDecodedSizeLimit(kLimit);
  std::vector<char> nested = jpeg(8, 8);
  for (int depth = 0; depth < 6; ++depth) nested = jpeg(8, 8, exifSegment(nested));
  const Case cases[] = {
      {"an EXIF thumbnail of 8 × 8", jpeg(8, 8, exifSegment(jpeg(8, 8))), true},
      {"an EXIF thumbnail of 100 × 100", jpeg(8, 8, exifSegment(jpeg(100, 100))), false},
      {"a JFXX thumbnail of 8 × 8", jpeg(8, 8, jfxxSegment(jpeg(8, 8))), true},
      {"a JFXX thumbnail of 100 × 100", jpeg(8, 8, jfxxSegment(jpeg(100, 100))), false},
      {"a thumbnail's thumbnail of 100 × 100",
       jpeg(8, 8, exifSegment(jpeg(8, 8, exifSegment(jpeg(100, 100))))), false},
      {"thumbnails nested six deep", nested, false},
      {"an EXIF thumbnail whose end wraps round 32 bits",
       jpeg(8, 8, exifSegment(jpeg(8, 8), 0xFFFFFF00, 0x100 + 16)), false},
      // libjpeg reads on right after a length that does not count its own
      // two bytes; the walk that stopped there hid every thumbnail after.
      {"a segment of length 0 before a thumbnail of 100 × 100",
       jpeg(8, 8, Builder().u8({0xFF, 0xE3, 0, 0}).append(exifSegment(jpeg(100, 100))).bytes),
       false},
      {"a segment of length 1 before a thumbnail of 100 × 100",
       jpeg(8, 8, Builder().u8({0xFF, 0xE3, 0, 1}).append(jfxxSegment(jpeg(100, 100))).bytes),
       false},
      {"a segment of length 0 before a thumbnail of 8 × 8",
       jpeg(8, 8, Builder().u8({0xFF, 0xE3, 0, 0}).append(exifSegment(jpeg(8, 8))).bytes), false},
      {"a segment of length 2 before a thumbnail of 8 × 8",
       jpeg(8, 8, Builder().u8({0xFF, 0xE3, 0, 2}).append(exifSegment(jpeg(8, 8))).bytes), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readable(c.bytes, "in.jpg"), c.fits);
  }
}

// A chunk of a JNG file: its length, type, data and check value.
std::vector<char> chunk(const char* type, const std::vector<char>& data, std::uint32_t length) {
  // (zlib answers its initial value, not the sum so far, for no data.)
  DWORD check = FreeImage_ZLibCRC32(0, reinterpret_cast<BYTE*>(const_cast<char*>(type)), 4);
  if (!data.empty()) {
    check = FreeImage_ZLibCRC32(check, reinterpret_cast<BYTE*>(const_cast<char*>(data.data())),
                                static_cast<DWORD>(data.size()));
  }
  return Builder().be32(length).text(type).append(data).be32(check).bytes;
}
std::vector<char> chunk(const char* type, const std::vector<char>& data) {
  return chunk(type, data, static_cast<std::uint32_t>(data.size()));
}

// A JNG file of an 8 × 8 colour picture whose JPEG data is given.
std::vector<char> jngFile(const std::vector<char>& jdat) {
  const std::vector<char> header = Builder().be32(8).be32(8).u8({10, 8, 8, 0, 0, 0, 0, 0}).bytes;
  return Builder()
      .u8({0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})
      .append(chunk("JHDR", header))
      .append(jdat)
      .append(chunk("IEND", {}))
      .bytes;
}

// JNG and MNG files are not read: FreeImage's reader loops for ever on a
// file that ends before its end chunk, allocates what a chunk claims
// before reading it, and decoded a JNG file's data as whatever format its
// signature named (PICT and TIFF too). A well-formed JNG file of a JPEG
// picture, which it decoded, is refused as well.
TEST(EmbeddedPictures, JngFilesAreNotRead) {
  const std::vector<char> plain = jpeg(8, 8);
  const std::vector<char> firstHalf(plain.begin(), plain.begin() + 100);
  const std::vector<char> secondHalf(plain.begin() + 100, plain.end());
  const Case cases[] = {
      {"a JPEG picture", jngFile(chunk("JDAT", plain)), false},
      {"a JPEG picture in two chunks",
       jngFile(Builder().append(chunk("JDAT", firstHalf)).append(chunk("JDAT", secondHalf)).bytes),
       false},
      {"a PICT picture", jngFile(chunk("JDAT", pict(1, Builder().u8({4, 10, 20, 30, 0}).bytes))),
       false},
      {"a chunk claiming more than the file", jngFile(chunk("JDAT", plain, 0x7FFFFFF0)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* path : {"in.jng", "in.mng", ""}) {
      EXPECT_FALSE(decodes(c.bytes, path)) << path;
      EXPECT_FALSE(readsInfo(c.bytes, path)) << path;
    }
  }
}

}  // namespace
