// The sizes read from the headers of the formats whose decoders cannot read
// a header alone, and the refusal of pictures that claim more than the
// decoding limit or more pixels than the file holds.

#include "imaging/detail/EmbeddedPictures.h"
#include "imaging/detail/FreeImageSupport.h"
#include "imaging/detail/PictureHeaders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "imaging/PictureBytes.h"
#include "imaging/TestPictures.h"
#include "io/ForwardingReadStream.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"

using namespace imaging;

namespace {

using imaging::detail::claimedPictures;
using imagingtest::Builder;
using imagingtest::decodes;
using imagingtest::greyTiff;
using imagingtest::LimitScope;
using imagingtest::TiffEntry;

struct Claim {
  std::uint64_t width, height, bits;
};

struct HeaderCase {
  std::string name;
  FREE_IMAGE_FORMAT fif;
  std::vector<char> bytes;
  std::vector<Claim> claims;
  // False for a format read by its own header: no claims are read.
  bool covered = true;
};

std::vector<HeaderCase> headerCases() {
  std::vector<HeaderCase> cases;
  cases.push_back(
      {"DDS",
       FIF_DDS,
       Builder().text("DDS ").le32(124).le32(7).le32(50000).le32(70000).zeros(100).bytes,
       {{70000, 50000, 32}}});
  // A global colour table of 4 entries and an extension block before the
  // first frame.
  cases.push_back({"GIF with an extension before the frame",
                   FIF_GIF,
                   Builder()
                       .text("GIF89a")
                       .le16(10)
                       .le16(20)
                       .u8({0x81, 0, 0})
                       .zeros(12)
                       .u8({0x21, 0xF9, 4, 0, 0, 0, 0, 0})
                       .u8({0x2C})
                       .le16(0)
                       .le16(0)
                       .le16(65535)
                       .le16(60000)
                       .u8({0})
                       .bytes,
                   {{10, 20, 8}, {65535, 60000, 8}}});
  cases.push_back({"SGI, four channels of 2 bytes",
                   FIF_SGI,
                   Builder().be16(474).u8({0, 2}).be16(3).be16(300).be16(200).be16(9).bytes,
                   {{300, 200, 64}}});
  // Grey and alpha decoded as RGBA; a picture of one dimension is one row
  // of one channel, whatever its other sizes say.
  cases.push_back({"SGI of grey and alpha",
                   FIF_SGI,
                   Builder().be16(474).u8({0, 1}).be16(3).be16(300).be16(200).be16(2).bytes,
                   {{300, 200, 32}}});
  cases.push_back({"SGI of one dimension",
                   FIF_SGI,
                   Builder().be16(474).u8({0, 1}).be16(1).be16(300).be16(200).be16(3).bytes,
                   {{300, 1, 8}}});
  // The decoder walks the whole file for its frames: the first one counts
  // wherever it lies, after a trailer (which the walk steps over) or after
  // a comment longer than the header window of 1 MiB.
  auto gifWithFrameAfter = [](const std::vector<char>& before) {
    return Builder()
        .text("GIF89a")
        .le16(1)
        .le16(1)
        .u8({0, 0, 0})
        .append(before)
        .u8({0x2C})
        .le16(0)
        .le16(0)
        .le16(20000)
        .le16(20000)
        .u8({0})
        .bytes;
  };
  cases.push_back({"GIF whose frame follows a trailer",
                   FIF_GIF,
                   gifWithFrameAfter({0x3B}),
                   {{1, 1, 8}, {20000, 20000, 8}}});
  {
    Builder comment;
    comment.u8({0x21, 0xFE});
    for (int i = 0; i < 4200; ++i) comment.u8({255}).append(std::vector<char>(255, 'c'));
    cases.push_back({"GIF whose frame follows a comment of more than a MiB",
                     FIF_GIF,
                     gifWithFrameAfter(comment.u8({0}).bytes),
                     {{1, 1, 8}, {20000, 20000, 8}}});
  }
  // The code stream: start, size marker, its length and capabilities, the
  // grid, the offset, the tiles and three 8-bit components.
  auto codestream = [](Builder& b) -> Builder& {
    return b.be16(0xFF4F)
        .be16(0xFF51)
        .be16(47)
        .be16(0)
        .be32(1000)
        .be32(900)
        .be32(10)
        .be32(100)
        .zeros(16)
        .be16(3)
        .u8({7, 1, 1, 7, 1, 1, 7, 1, 1});
  };
  {
    Builder b;
    cases.push_back({"J2K", FIF_J2K, codestream(b).bytes, {{990, 800, 24}}});
  }
  {
    Builder b;
    b.be32(12).text("jP  ").be32(0x0D0A870A);
    b.be32(8 + 22).text("jp2h").be32(22).text("ihdr").be32(4000).be32(3000).be16(4).u8({15}).zeros(
        3);
    b.be32(0).text("jp2c");
    codestream(b);
    cases.push_back({"JP2: image header and code stream",
                     FIF_JP2,
                     b.bytes,
                     {{3000, 4000, 64}, {990, 800, 24}}});
  }
  // Header boxes nested in one another, the outer one holding an image
  // header of 32 x 32: the walk enters four levels of boxes and refuses a
  // file that nests them deeper, however many levels it declares.
  for (const auto& [levels, claims] : std::vector<std::pair<int, std::vector<Claim>>>{
           {1, {{32, 32, 24}}}, {3, {{32, 32, 24}}}, {4, {}}, {6000, {}}}) {
    cases.push_back({"JP2 of header boxes nested " + std::to_string(levels) + " deep", FIF_JP2,
                     imagingtest::nestedJp2(levels), claims});
  }
  // An icon directory of one entry at offset 22: a bitmap of 100 x 100
  // (its height counts the mask too), bitmaps the decoder would read past
  // its buffer, and an entry whose sizes are 0 holding a PNG picture of
  // 300 x 200 grey and alpha.
  // The directory entry's one-byte sizes (16 x 16) choose a bitmap.
  auto iconBitmap = [](std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
    return Builder()
        .le16(0)
        .le16(1)
        .le16(1)
        .u8({16, 16})
        .zeros(6)
        .le32(40)
        .le32(22)
        .le32(40)
        .le32(width)
        .le32(height)
        .le16(1)
        .le16(bits)
        .zeros(24)
        .bytes;
  };
  cases.push_back({"icon with a bitmap", FIF_ICO, iconBitmap(100, 200, 8), {{100, 100, 8}}});
  cases.push_back({"icon bitmap with a negative height",
                   FIF_ICO,
                   iconBitmap(100, static_cast<std::uint32_t>(-200), 8),
                   {}});
  cases.push_back({"icon bitmap of 0 bits per pixel", FIF_ICO, iconBitmap(100, 200, 0), {}});
  cases.push_back({"icon with a PNG picture",
                   FIF_ICO,
                   Builder()
                       .le16(0)
                       .le16(1)
                       .le16(1)
                       .zeros(8)
                       .le32(40)
                       .le32(22)
                       .u8({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})
                       .be32(13)
                       .text("IHDR")
                       .be32(300)
                       .be32(200)
                       .u8({8, 4, 0, 0, 0})
                       .bytes,
                   {{300, 200, 16}}});
  cases.push_back(
      {"a format read by its own check", FIF_TIFF, Builder().zeros(64).bytes, {}, false});
  // BMP: the file header, then an OS/2 bitmap header (16-bit sizes) or a
  // Windows one (signed 32-bit sizes, rows top down when the height is
  // negative).
  auto bmp = [](std::uint32_t headerSize, std::int32_t width, std::int32_t height,
                std::uint32_t bits) {
    Builder b;
    b.text("BM").le32(0).le32(0).le32(54).le32(headerSize);
    if (headerSize == 12) return b.le16(width).le16(height).le16(1).le16(bits).bytes;
    return b.le32(static_cast<std::uint32_t>(width))
        .le32(static_cast<std::uint32_t>(height))
        .le16(1)
        .le16(bits)
        .le32(0)
        .zeros(20)
        .bytes;
  };
  cases.push_back({"BMP", FIF_BMP, bmp(40, 3000, 2000, 24), {{3000, 2000, 24}}});
  cases.push_back({"BMP stored top down", FIF_BMP, bmp(40, 3000, -2000, 8), {{3000, 2000, 8}}});
  cases.push_back({"BMP with an OS/2 header", FIF_BMP, bmp(12, 300, 200, 4), {{300, 200, 4}}});
  cases.push_back({"BMP of a negative width", FIF_BMP, bmp(40, -3000, 2000, 24), {}});
  cases.push_back({"BMP of the most negative height", FIF_BMP, bmp(40, 3, INT32_MIN, 24), {}});
  cases.push_back({"PNG of 16-bit RGBA",
                   FIF_PNG,
                   Builder()
                       .u8({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})
                       .be32(13)
                       .text("IHDR")
                       .be32(70000)
                       .be32(60000)
                       .u8({16, 6, 0, 0, 0})
                       .bytes,
                   {{70000, 60000, 64}}});
  cases.push_back({"PNG without its signature", FIF_PNG, Builder().zeros(64).bytes, {}});
  // Targa: identifier of 2 bytes, a colour map of 256 entries of 24 bits,
  // 15 bits a pixel (kept as 16).
  cases.push_back({"Targa",
                   FIF_TARGA,
                   Builder()
                       .u8({2, 1, 1})
                       .le16(0)
                       .le16(256)
                       .u8({24})
                       .le16(0)
                       .le16(0)
                       .le16(65535)
                       .le16(40000)
                       .u8({15, 0})
                       .bytes,
                   {{65535, 40000, 16}}});
  cases.push_back({"Radiance HDR",
                   FIF_HDR,
                   Builder().text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 5000 +X 7000\n").bytes,
                   {{7000, 5000, 96}}});
  cases.push_back({"Radiance HDR of another orientation",
                   FIF_HDR,
                   Builder().text("#?RADIANCE\n\n+X 7000 -Y 5000\n").bytes,
                   {}});
  cases.push_back({"Radiance HDR of a height beyond an int",
                   FIF_HDR,
                   Builder().text("#?RADIANCE\n\n-Y 4294967297 +X 7000\n").bytes,
                   {}});
  // Portable any-maps: numbers after anything that is not a digit, comments
  // to the line's end.
  cases.push_back({"PBM with a comment",
                   FIF_PBMRAW,
                   Builder().text("P4\n# 12 x 12\n16 2\n").zeros(4).bytes,
                   {{16, 2, 1}}});
  cases.push_back({"PGM", FIF_PGM, Builder().text("P2 4 3 255\n0 0 0 0\n").bytes, {{4, 3, 8}}});
  cases.push_back({"PPM of 16-bit samples",
                   FIF_PPMRAW,
                   Builder().text("P6\t3,2;65535\n").zeros(36).bytes,
                   {{3, 2, 48}}});
  cases.push_back({"PBM whose width wraps round an int (to -1)",
                   FIF_PBMRAW,
                   Builder().text("P4\n4294967295 9\n").zeros(9).bytes,
                   {}});
  cases.push_back({"PBM of width 0", FIF_PBMRAW, Builder().text("P4\n0 9\n").zeros(9).bytes, {}});
  cases.push_back({"PGM cut in its header", FIF_PGMRAW, Builder().text("P5\n3 2 25").bytes, {}});
  cases.push_back({"DDS cut short", FIF_DDS, Builder().text("DDS ").le32(124).bytes, {}});
  cases.push_back({"DDS without its signature", FIF_DDS, Builder().zeros(128).bytes, {}});
  return cases;
}

TEST(PictureHeaders, ClaimedSizesOfEachFormat) {
  for (const HeaderCase& c : headerCases()) {
    SCOPED_TRACE(c.name);
    ByteArrayStreamSrc source(reinterpret_cast<std::uint8_t*>(const_cast<char*>(c.bytes.data())),
                              c.bytes.size(), false);
    auto stream = source.open();
    const auto claims = claimedPictures(c.fif, *stream);
    ASSERT_EQ(claims.has_value(), c.covered);
    if (!claims) continue;
    ASSERT_EQ(claims->size(), c.claims.size());
    for (std::size_t i = 0; i < claims->size(); ++i) {
      EXPECT_EQ((*claims)[i].width, c.claims[i].width) << i;
      EXPECT_EQ((*claims)[i].height, c.claims[i].height) << i;
      EXPECT_EQ((*claims)[i].bitsPerPixel, c.claims[i].bits) << i;
    }
  }
}

// A wireless bitmap's pixels are stored as they are: the header tells how
// many bytes must follow it.
TEST(PictureHeaders, WirelessBitmapDataLength) {
  // Type 0, a header octet announcing extensions, one extension of a
  // parameter and its value (the decoder reads the bits 0x70 as the name's
  // length, here 6, and 0x0F as the value's, here 1), width 300 in two
  // bytes, height 2.
  const std::vector<char> bytes =
      Builder().u8({0, 0x80, 0x61, 'a', 'b', 'c', 'd', 'e', 'f', 1, 0x82, 0x2C, 2}).bytes;
  ByteArrayStreamSrc source(reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())),
                            bytes.size(), false);
  auto stream = source.open();
  const auto claims = claimedPictures(FIF_WBMP, *stream);
  ASSERT_TRUE(claims && claims->size() == 1u);
  const auto& claim = claims->front();
  EXPECT_EQ(claim.width, 300u);
  EXPECT_EQ(claim.height, 2u);
  EXPECT_EQ(claim.dataBytes, 38u * 2);
  EXPECT_EQ(claim.dataOffset, bytes.size());
}

TEST(PictureHeaders, ClaimsBeyondTheLimitOrTheFileAreRefused) {
  // A 1-bit wireless bitmap of 16 x 2 pixels: whole, it decodes; one byte
  // short, it is refused (the decoder would read past the end pixel by
  // pixel); claiming 60000 rows, likewise.
  const std::vector<char> whole = Builder().u8({0, 0, 16, 2, 0xFF, 0x00, 0x0F, 0xF0}).bytes;
  EXPECT_TRUE(decodes(whole, "in.wbmp"));
  std::vector<char> cut = whole;
  cut.pop_back();
  EXPECT_FALSE(decodes(cut, "in.wbmp"));
  EXPECT_FALSE(decodes(Builder().u8({0, 0, 16, 0x83, 0xD4, 0x60, 0xFF}).bytes, "in.wbmp"));

  // A GIF whose first frame claims 65535 x 60000 pixels (3.9 GB) is
  // refused under the default limit of 1 GiB.
  const HeaderCase gif = headerCases()[1];
  ASSERT_EQ(gif.fif, FIF_GIF);
  EXPECT_FALSE(decodes(gif.bytes, "in.gif"));
  // A 1-bit portable bitmap of 8 × 2 pixels decodes; one whose width is a
  // number of 79 nines, which the decoder's int wraps round to -1, is
  // refused: its header answer was the picture of width 1 it allocated, and
  // it read the pixels past it.
  EXPECT_TRUE(decodes(Builder().text("P4\n8 2\n").u8({0x0F, 0xF0}).bytes, "in.pbm"));
  EXPECT_FALSE(
      decodes(Builder().text("P4\n" + std::string(79, '9') + " 9\n").zeros(64).bytes, "in.pbm"));
  // A file named as a DDS surface that is none.
  EXPECT_FALSE(decodes(Builder().zeros(256).bytes, "in.dds"));
  // A well-formed CUT picture of 2 x 1 pixels (one run-length line): CUT
  // pictures are not read.
  EXPECT_FALSE(decodes(Builder().le16(2).le16(1).le16(0).le16(3).u8({0x82, 7, 0}).bytes, "in.cut"));

  // The limit is a setting: a 37 x 23 RGBA picture (3,404 bytes decoded)
  // passes at 3,404 bytes and is refused at 3,403.
  LimitScope restore;
  VectorWriteStream out;
  imagingtest::patternBuffer()->save(out, kImagePNG, 0, -1.0f);
  const std::vector<char> png = *out.data();
  Image::setDecodedSizeLimit(37 * 23 * 4);
  EXPECT_TRUE(decodes(png, "in.png"));
  Image::setDecodedSizeLimit(37 * 23 * 4 - 1);
  EXPECT_FALSE(decodes(png, "in.png"));
}

// In a multi-part OpenEXR file (bit 12 of the version field) every header
// is checked, not only the first: here the second one claims an attribute
// of 2 GB in a file of a few bytes.
TEST(PictureHeaders, EveryHeaderOfAMultiPartOpenExrFileIsChecked) {
  auto file = [](std::uint32_t versionField) {
    return Builder()
        .u8({0x76, 0x2F, 0x31, 0x01})
        .le32(versionField)
        .text("a")
        .zeros(1)
        .text("int")
        .zeros(1)
        .le32(4)
        .le32(7)
        .zeros(1)
        .text("x")
        .zeros(1)
        .text("string")
        .zeros(1)
        .le32(0x7FFFFFF0)
        .zeros(1)
        .bytes;
  };
  auto fits = [](const std::vector<char>& bytes) {
    ByteArrayStreamSrc source(reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())),
                              bytes.size(), false);
    auto stream = source.open();
    return imaging::detail::exrHeadersFit(*stream);
  };
  EXPECT_TRUE(fits(file(2)));  // one part: the bytes after its header are its data
  EXPECT_FALSE(fits(file(2 | 0x1000)));
}

// An OpenEXR file of one row of width pixels of one half channel, coded with
// the given compression, in tiles of the given size when they are not 0.
std::vector<char> exrOneRow(std::uint32_t width, std::optional<std::uint8_t> compression,
                            std::uint32_t tileSize = 0) {
  Builder b;
  b.u8({0x76, 0x2F, 0x31, 0x01}).le32(tileSize != 0 ? 0x202 : 2);
  auto attribute = [&](const char* name, const char* type, const std::vector<char>& value) {
    b.text(name).zeros(1).text(type).zeros(1);
    b.le32(static_cast<std::uint32_t>(value.size())).append(value);
  };
  attribute("channels", "chlist",
            Builder().text("R").zeros(1).le32(1).zeros(4).le32(1).le32(1).zeros(1).bytes);
  if (compression) attribute("compression", "compression", {static_cast<char>(*compression)});
  const std::vector<char> box = Builder().le32(0).le32(0).le32(width - 1).le32(0).bytes;
  attribute("dataWindow", "box2i", box);
  attribute("displayWindow", "box2i", box);
  attribute("lineOrder", "lineOrder", {0});
  if (tileSize != 0) {
    attribute("tiles", "tiledesc", Builder().le32(tileSize).le32(tileSize).u8({0}).bytes);
  }
  return b.zeros(1).zeros(8).bytes;
}

bool exrFits(const std::vector<char>& bytes) {
  ByteArrayStreamSrc source(reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())),
                            bytes.size(), false);
  return imaging::detail::exrHeadersFit(*source.open());
}

// The OpenEXR decoder reserves its line buffers a whole block of rows high
// (16 rows for ZIP, 256 for DWAB), and a tiled picture's whole tiles: a
// picture one row high and very wide takes that many times its size (588
// bytes reserved 154 to 541 MB). The picture is counted as laid out in
// blocks or tiles, at four floats a pixel: under a limit of 64 KiB, 1024
// pixels in one row (16 KiB) fit stored as they are, not in blocks of 16
// rows (256 KiB) or 256, nor in tiles of 256 × 256 (64 pixels do in tiles
// of 16 × 16); a compression the decoder does not know is refused. A header
// without a compression attribute is ZIP's, the decoder's default (it was
// counted as stored: one row of 4·10^6 pixels took 1.2 GB).
TEST(PictureHeaders, OpenExrPicturesCountTheDecodersBlocks) {
  LimitScope restore;
  Image::setDecodedSizeLimit(64 << 10);
  struct Case {
    std::string name;
    std::vector<char> bytes;
    bool fits;
  };
  const Case cases[] = {
      {"stored as it is", exrOneRow(1024, 0), true},
      {"ZIP of single rows", exrOneRow(1024, 2), true},
      {"ZIP, blocks of 16 rows", exrOneRow(1024, 3), false},
      {"ZIP, blocks of 16 rows, 64 pixels wide", exrOneRow(64, 3), true},
      {"DWAB, blocks of 256 rows", exrOneRow(1024, 9), false},
      {"PIZ, blocks of 32 rows", exrOneRow(1024, 4), false},
      {"a compression the decoder does not know", exrOneRow(8, 10), false},
      // The decoder's default, where the header names none, is ZIP.
      {"no compression named: ZIP, blocks of 16 rows", exrOneRow(1024, std::nullopt), false},
      {"no compression named, 64 pixels wide", exrOneRow(64, std::nullopt), true},
      {"tiles of 16 × 16, 64 pixels wide", exrOneRow(64, 0, 16), true},
      {"tiles of 256 × 256", exrOneRow(1024, 0, 256), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exrFits(c.bytes), c.fits);
  }
}

// A classic little-endian TIFF file of one directory of the entries as
// given (in that order, tags repeated too), and its one strip of 4 bytes
// after it (an entry's value of kStrip is the strip's place).
constexpr std::uint32_t kStrip = 0xFFFFFFFF;
std::vector<char> tiffOf(const std::vector<TiffEntry>& entries) {
  Builder b;
  b.text("II").le16(42).le32(8).le16(static_cast<std::uint32_t>(entries.size()));
  const auto strip = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
  for (const TiffEntry& e : entries) {
    b.le16(e.tag).le16(e.type).le32(e.count).le32(e.value == kStrip ? strip : e.value);
  }
  return b.le32(0).u8({0x80, 0x80, 0x80, 0x80}).bytes;
}

bool tiffFits(const std::vector<char>& bytes) {
  VectorStreamSrc source(bytes);
  return imaging::detail::tiffLayoutFits(*source.open());
}

// libtiff reads a field named twice in a directory from its first
// occurrence and ignores the rest: the check took the last, so a picture of
// 30000 rows named again as 1 row passed (324 bytes took 888 MB). A field
// whose first occurrence holds no value libtiff reads is refused. And a
// tiled picture is decoded in whole tiles: a tile far larger than the
// picture took what the tile takes (210 bytes, 795 MB). Under a limit of
// 4 KiB: a 1-row picture of 8 bits, 100 or 1000 pixels wide, fits, one of
// 10000 pixels, or of 1000 pixels of 64 bits, does not.
TEST(PictureHeaders, TiffFieldsAreReadAsTheDecoderReadsThem) {
  LimitScope restore;
  Image::setDecodedSizeLimit(4096);
  const std::vector<TiffEntry> rest = {{258, 3, 1, 8},      {259, 3, 1, 1}, {262, 3, 1, 1},
                                       {273, 4, 1, kStrip}, {277, 3, 1, 1}, {279, 4, 1, 4}};
  auto with = [&](std::vector<TiffEntry> first) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  struct Case {
    std::string name;
    std::vector<char> bytes;
    bool fits;
  };
  const Case cases[] = {
      {"a width of 100", tiffOf(with({{256, 4, 1, 100}, {257, 4, 1, 1}})), true},
      {"a width of 10000 named again as 100",
       tiffOf(with({{256, 4, 1, 10000}, {256, 4, 1, 100}, {257, 4, 1, 1}})), false},
      {"a width of 100 named again as 10000",
       tiffOf(with({{256, 4, 1, 100}, {256, 4, 1, 10000}, {257, 4, 1, 1}})), true},
      {"a length of 10000 named again as 1",
       tiffOf(with({{256, 4, 1, 1}, {257, 4, 1, 10000}, {257, 4, 1, 1}})), false},
      {"64 bits per sample named again as 8",
       tiffOf({{256, 4, 1, 1000},
               {257, 4, 1, 1},
               {258, 3, 1, 64},
               {258, 3, 1, 8},
               {259, 3, 1, 1},
               {262, 3, 1, 1},
               {273, 4, 1, kStrip},
               {277, 3, 1, 1},
               {279, 4, 1, 4}}),
       false},
      {"64 samples per pixel named again as 1",
       tiffOf({{256, 4, 1, 1000},
               {257, 4, 1, 1},
               {258, 3, 1, 8},
               {259, 3, 1, 1},
               {262, 3, 1, 1},
               {273, 4, 1, kStrip},
               {277, 3, 1, 64},
               {277, 3, 1, 1},
               {279, 4, 1, 4}}),
       false},
      {"a width of a type the reader does not know, named again as 100",
       tiffOf(with({{256, 99, 1, 10000}, {256, 4, 1, 100}, {257, 4, 1, 1}})), false},
      {"a width of no values", tiffOf(with({{256, 4, 0, 0}, {257, 4, 1, 1}})), false},
      {"tiles of 16 × 16",
       tiffOf(with({{256, 4, 1, 1}, {257, 4, 1, 1}, {322, 4, 1, 16}, {323, 4, 1, 16}})), true},
      {"tiles of 1024 × 1024 for one pixel",
       tiffOf(with({{256, 4, 1, 1}, {257, 4, 1, 1}, {322, 4, 1, 1024}, {323, 4, 1, 1024}})), false},
      {"tiles of 16 × 16 named again as 1024 × 1024",
       tiffOf(with({{256, 4, 1, 1},
                    {257, 4, 1, 1},
                    {322, 4, 1, 16},
                    {322, 4, 1, 1024},
                    {323, 4, 1, 16},
                    {323, 4, 1, 1024}})),
       true},
      {"a tile width without a tile length",
       tiffOf(with({{256, 4, 1, 1}, {257, 4, 1, 1}, {322, 4, 1, 16}})), false},
      {"tiles of width 0",
       tiffOf(with({{256, 4, 1, 1}, {257, 4, 1, 1}, {322, 4, 1, 0}, {323, 4, 1, 16}})), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tiffFits(c.bytes), c.fits);
  }
}

// A TIFF file's directories and every entry's values must lie inside the
// file before the decoder sees it: a count that runs past the end (as a
// big-endian file's IPTC entry of 2^30 longs, which the metadata code
// multiplies into a negative copy size), a value placed past the end, a
// directory past the end and a chain that comes back are refused; the same
// picture laid out within itself decodes in either byte order.
TEST(PictureHeaders, TiffFilesMustBeLaidOutWithinThemselves) {
  // A 4 × 3 RGB picture: header, one directory, its bits per sample and
  // the pixels; extra entries go before the directory's link.
  struct Entry {
    std::uint32_t tag, type, count, value;
  };
  auto tiff = [](bool bigEndian, std::vector<Entry> extra, std::uint32_t link) {
    Builder b;
    auto u16 = [&](std::uint32_t v) { bigEndian ? b.be16(v) : b.le16(v); };
    auto u32 = [&](std::uint32_t v) { bigEndian ? b.be32(v) : b.le32(v); };
    std::vector<Entry> entries = {{256, 3, 1, 4},  {257, 3, 1, 3}, {258, 3, 3, 0}, {259, 3, 1, 1},
                                  {262, 3, 1, 2},  {273, 4, 1, 0}, {277, 3, 1, 3}, {278, 3, 1, 3},
                                  {279, 4, 1, 36}, {284, 3, 1, 1}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    const std::uint32_t ifdSize = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    const std::uint32_t bitsAt = 8 + ifdSize;
    const std::uint32_t pixelsAt = bitsAt + 6;
    b.text(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    u16(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      u16(e.tag);
      u16(e.type);
      u32(e.count);
      std::uint32_t value = e.tag == 258 ? bitsAt : e.tag == 273 ? pixelsAt : e.value;
      if (e.type == 3 && e.count == 1) {
        u16(value);
        u16(0);
      } else {
        u32(value);
      }
    }
    u32(link);
    u16(8);
    u16(8);
    u16(8);
    for (int i = 0; i < 36; ++i) b.u8({i * 7 & 0xFF});
    return b.bytes;
  };
  struct Case {
    std::string name;
    std::vector<Entry> extra;
    std::uint32_t link;
    bool fits;
  };
  const Case cases[] = {
      {"plain", {}, 0, true},
      {"a short value kept in its entry", {{305, 2, 4, 0x41424300}}, 0, true},
      {"an IPTC entry of 2^30 longs", {{33723, 4, 0x40000000, 8}}, 0, false},
      {"a count beyond the file", {{305, 2, 0xFFFFFFFF, 8}}, 0, false},
      {"values placed past the end", {{305, 2, 64, 0xFFFFFF00}}, 0, false},
      {"values running past the end", {{305, 2, 64, 160}}, 0, false},
      {"a chain that comes back", {}, 8, false},
      {"a next directory past the end", {}, 0x7FFFFFF0, false},
      {"an EXIF directory past the end", {{34665, 4, 1, 0x10000}}, 0, false},
      {"an EXIF directory that is the first", {{34665, 4, 1, 8}}, 0, false},
  };
  for (const bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (bigEndian ? ", big-endian" : ", little-endian"));
      const std::vector<char> bytes = tiff(bigEndian, c.extra, c.link);
      ByteArrayStreamSrc source(reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())),
                                bytes.size(), false);
      auto stream = source.open();
      EXPECT_EQ(imaging::detail::tiffLayoutFits(*stream), c.fits);
      EXPECT_EQ(decodes(bytes, "in.tif"), c.fits);
    }
  }
}

}  // namespace

namespace {

// The checked walk of a TIFF file's directories costs a small multiple of
// the file's size however its entries fan out. Sub-directory lists may hold
// zeros (unused slots); a file whose entries all name one list would have it
// read once per entry, and is refused once the walk would read more than
// twice the file. The walk once took memory for every place of every entry
// before looking at any: a directory of 200 sub-directory entries naming one
// list of 4,096 zeros made 819,200 places from 19 KB, and a directory of
// 65,526 such entries (an 803 KB file) took 2 GiB. Directories named twice,
// and more than 4,096 directories, are refused.
TEST(PictureHeaders, TiffDirectoryWalkCostsASmallMultipleOfTheFile) {
  const std::vector<char> zeros(16384, '\0');
  auto subDirectories = [](int entries, std::uint32_t count, int block) {
    return std::vector<TiffEntry>(static_cast<std::size_t>(entries), {330, 4, count, 0, block});
  };
  // The first block's place in a file of so many extra entries.
  auto firstBlockAt = [](std::uint32_t extra) { return 8 + 2 + 12 * (9 + extra) + 4 + 1; };
  // A list of places of directories in the run of zeros that follows it:
  // every place there reads as a directory of no entries and no next one.
  auto placesInZeros = [](std::uint32_t listAt, std::uint32_t count) {
    Builder list;
    for (std::uint32_t i = 0; i < count; ++i) list.le32(listAt + 4 * count + i);
    return list.bytes;
  };
  struct Case {
    std::string name;
    std::vector<char> bytes;
    bool fits;
  };
  const Case cases[] = {
      {"a sub-directory list of zeros", greyTiff(false, subDirectories(1, 4096, 1), {zeros}), true},
      {"200 entries naming one list of zeros",
       greyTiff(false, subDirectories(200, 4096, 1), {zeros}), false},
      {"two entries naming one list of places",
       greyTiff(false, subDirectories(2, 16, 1), {placesInZeros(firstBlockAt(2), 16), zeros}),
       false},
      {"4,096 empty directories",
       greyTiff(false, subDirectories(1, 4095, 1), {placesInZeros(firstBlockAt(1), 4095), zeros}),
       true},
      {"4,097 empty directories",
       greyTiff(false, subDirectories(1, 4096, 1), {placesInZeros(firstBlockAt(1), 4096), zeros}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tiffFits(c.bytes), c.fits);
    EXPECT_EQ(decodes(c.bytes, "in.tif"), c.fits);
  }
}

}  // namespace

namespace {

// A 64-byte IPTC block of one record (1C, record 2, dataset 120) claiming
// 200 bytes: the record fits in the four times larger block FreeImage's TIFF
// reader believes in. FreeImage byte-swaps the block of a big-endian file as
// 32-bit words before parsing it, so there the record is stored swapped.
std::vector<char> iptcBlock(bool bigEndian) {
  std::vector<char> block = Builder().u8({0x1C, 2, 120}).be16(200).bytes;
  block.resize(64, 'A');
  if (bigEndian) {
    for (std::size_t i = 0; i < block.size(); i += 4) std::reverse(&block[i], &block[i + 4]);
  }
  return block;
}

// FreeImage's TIFF reader takes the IPTC entry's size in bytes, as libtiff
// answers it, for a count of 32-bit words, and so reads four times the
// entry: here it copied 200 bytes out of the 64-byte block (and in a
// big-endian file first byte-swapped 256 bytes of it in place). The entry is
// kept from FreeImage: the picture decodes, in either byte order, through
// the full decoder and the header alone.
TEST(PictureHeaders, TiffIptcEntriesAreKeptFromTheDecoder) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::vector<char> bytes =
        greyTiff(bigEndian, {{33723, 7, 64, 0, 1}}, {iptcBlock(bigEndian)});
    EXPECT_TRUE(tiffFits(bytes));
    auto image = std::make_shared<Image>();
    image->setPath("in.tif", false);
    image->setSource(std::make_shared<VectorStreamSrc>(bytes));
    EXPECT_EQ(image->size().x, 1u);
    IImageBuffer* buffer = image->lockBuffer();
    ASSERT_NE(buffer, nullptr);
    ImgPixel pixel{};
    buffer->getPixel({0, 0}, pixel);
    EXPECT_EQ(pixel.u8[0], 0x80);
    image->unlockBuffer(buffer);
  }
}

// The entries' types read as 0 whichever way the reads split the file, and
// nothing else changes.
TEST(PictureHeaders, IptcEntriesReadWithoutTheirTypeInReadsOfAnySize) {
  const std::vector<char> bytes = greyTiff(false, {{33723, 7, 64, 0, 1}}, {iptcBlock(false)});
  std::vector<std::uint64_t> entries;
  VectorStreamSrc source(bytes);
  ASSERT_TRUE(imaging::detail::tiffLayoutFits(*source.open(), &entries));
  // The IPTC entry is the directory's last.
  ASSERT_EQ(entries, std::vector<std::uint64_t>{8 + 2 + 12 * 9});
  std::vector<char> expected = bytes;
  expected[entries[0] + 2] = expected[entries[0] + 3] = 0;
  for (const std::uint64_t piece : {1u, 2u, 3u, 5u, 7u, 4096u}) {
    SCOPED_TRACE(piece);
    auto stream = imaging::detail::withoutIptcEntries(source.open(), entries);
    std::vector<char> read(bytes.size());
    for (std::uint64_t at = 0; at < read.size(); at += piece)
      stream->read(read.data() + at, std::min<std::uint64_t>(piece, read.size() - at));
    EXPECT_EQ(read, expected);
  }
}

// Stream sources that tell how far into the bytes any of their streams read.
class FarthestReadSrc : public IStreamSrc {
 public:
  explicit FarthestReadSrc(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<ReadStream> open() override {
    return std::make_shared<Stream>(bytes_.open(), farthest_);
  }
  std::uint64_t farthest() const { return *farthest_; }

 private:
  class Stream : public ForwardingReadStream {
   public:
    Stream(std::shared_ptr<ReadStream> stream, std::shared_ptr<std::uint64_t> farthest)
        : ForwardingReadStream(std::move(stream)), farthest_(std::move(farthest)) {}
    std::uint64_t read(void* buffer, std::uint64_t count) override {
      const auto from = static_cast<std::uint64_t>(source().position());
      *farthest_ = std::max(*farthest_, from + count);
      return source().read(buffer, count);
    }

   private:
    std::shared_ptr<std::uint64_t> farthest_;
  };
  VectorStreamSrc bytes_;
  std::shared_ptr<std::uint64_t> farthest_ = std::make_shared<std::uint64_t>(0);
};

// FreeImage's format detection hands every TIFF file to its camera-raw probe,
// which walks the directories and entries as the file declares them: the
// layout is checked before. A TIFF file whose first directory lies past its
// end is refused having been read no further than its header, the 16 bytes
// the check reads first; FreeImage's detection would read on.
TEST(PictureHeaders, TiffFilesAreCheckedBeforeFreeImageDetectsTheirFormat) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    Builder b;
    b.text(bigEndian ? "MM" : "II");
    bigEndian ? b.be16(42).be32(0x7FFFFFF0) : b.le16(42).le32(0x7FFFFFF0);
    b.zeros(4096);
    for (const char* path : {"", "in.tif"}) {
      SCOPED_TRACE(path);
      auto source = std::make_shared<FarthestReadSrc>(b.bytes);
      auto image = std::make_shared<Image>();
      image->setPath(path, false);
      image->setSource(source);
      EXPECT_EQ(image->lockBuffer(), nullptr);
      EXPECT_EQ(source->farthest(), 16u);
    }
  }
}

// FreeImage's TIFF reader asserts (and Debian's build keeps its assertions:
// abort() ends the process) on pixels of 1-bit samples wider than a byte
// and on CMYK pictures of floating-point samples it makes more than 2 bytes
// a channel of; a sub-directory's page is decoded as the thumbnail in
// header-only loads too. Such pages are refused wherever they are; 1 bit
// by 8 samples, CMYK of 8-bit integers and grey floats are not.
TEST(PictureHeaders, TiffSamplesTheReaderAbortsOnAreRefused) {
  auto page = [](std::uint32_t bits, std::uint32_t samples, std::uint32_t photometric,
                 std::uint32_t format) {
    return tiffOf({{256, 4, 1, 1},
                   {257, 4, 1, 1},
                   {258, 3, 1, bits},
                   {259, 3, 1, 1},
                   {262, 3, 1, photometric},
                   {273, 4, 1, kStrip},
                   {277, 3, 1, samples},
                   {279, 4, 1, 4},
                   {339, 3, 1, format}});
  };
  struct Case {
    std::string name;
    std::vector<char> bytes;
    bool fits;
  };
  const Case cases[] = {
      {"1 bit by 8 samples", page(1, 8, 1, 1), true},
      {"1 bit by 16 samples", page(1, 16, 1, 1), false},
      {"1 bit by 24 samples", page(1, 24, 0, 1), false},
      {"CMYK of 8-bit integers", page(8, 4, 5, 1), true},
      {"CMYK of 32-bit floats", page(32, 4, 5, 3), false},
      {"CMYK of three 16-bit floats", page(16, 3, 5, 3), false},
      {"grey of 32-bit floats", page(32, 1, 1, 3), true},
      // A sample format of a type the reader does not know reads as its
      // default, integers.
      {"CMYK of 32 bits in a format of an unknown type",
       tiffOf({{256, 4, 1, 1},
               {257, 4, 1, 1},
               {258, 3, 1, 32},
               {262, 3, 1, 5},
               {273, 4, 1, kStrip},
               {277, 3, 1, 4},
               {279, 4, 1, 4},
               {339, 99, 1, 3}}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tiffFits(c.bytes), c.fits);
  }
}

// A JPEG 2000 code stream of the grid given, in tiles of the size given,
// of components of 8 bits sampled 1:1.
std::vector<char> j2kCodestream(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                                std::uint32_t tileHeight, std::uint32_t components) {
  Builder b;
  b.be16(0xFF4F).be16(0xFF51).be16(38 + 3 * components).be16(0).be32(width).be32(height);
  b.be32(0).be32(0).be32(tileWidth).be32(tileHeight).be32(0).be32(0).be16(components);
  for (std::uint32_t c = 0; c < components; ++c) b.u8({7, 1, 1});
  return b.be16(0xFFD9).bytes;
}

std::uint64_t j2kWorkingBytes(const std::vector<char>& bytes) {
  VectorStreamSrc source(bytes);
  const auto claims = claimedPictures(FIF_J2K, *source.open());
  return claims && claims->size() == 1 ? claims->front().workingBytes : UINT64_MAX;
}

const char* damageOf(FREE_IMAGE_FORMAT fif, const std::vector<char>& bytes) {
  VectorStreamSrc source(bytes);
  return imaging::detail::pictureDamage(fif, *source.open());
}

// The JPEG 2000 decoder sets up coding parameters for every tile (some
// 5 KB) and every tile's component (1.1 KB) as it reads the size marker, in
// header-only loads too, and keeps every component's samples at 32 bits,
// where the picture keeps four: a stream of 135 bytes naming 65,535 tiles of
// 16 components took 1.4 GB, one of 16,384 components of 128 x 128 pixels
// 1.1 GB, where the check counted the picture alone. What the decoder sets
// up counts against the decoding limit, alone (before any load) and with
// the picture.
TEST(PictureHeaders, Jpeg2000CountsTheDecodersTilesAndComponents) {
  struct Case {
    std::string name;
    std::vector<char> bytes;
    std::uint64_t workingBytes;
    bool damagedByDefault;
  };
  const Case cases[] = {
      {"one tile of three components", j2kCodestream(128, 128, 128, 128, 3), 5000 + 3300, false},
      {"4 x 4 tiles of three components", j2kCodestream(128, 128, 32, 32, 3), 16 * 8300, false},
      {"65,535 tiles of 16 components", j2kCodestream(255, 257, 1, 1, 16),
       65535ull * (5000 + 16 * 1100) + 12ull * 255 * 257 * 4, true},
      {"1,024 components", j2kCodestream(128, 128, 128, 128, 1024),
       5000 + 1024 * 1100 + 1020ull * 128 * 128 * 4, false},
      {"16,384 components", j2kCodestream(128, 128, 128, 128, 16384),
       5000 + 16384 * 1100 + 16380ull * 128 * 128 * 4, true},
      {"tiles of size 0, which the decoder refuses", j2kCodestream(128, 128, 0, 0, 3), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(j2kWorkingBytes(c.bytes), c.workingBytes);
    EXPECT_EQ(damageOf(FIF_J2K, c.bytes) != nullptr, c.damagedByDefault);
  }
  // Under a limit of 160 KiB, 16 tiles of three components (133 KB) pass
  // alone, not with their picture of 48 KiB.
  LimitScope restore;
  const std::vector<char> tiled = j2kCodestream(128, 128, 32, 32, 3);
  Image::setDecodedSizeLimit(160 << 10);
  EXPECT_EQ(damageOf(FIF_J2K, tiled), nullptr);
  EXPECT_FALSE(decodes(tiled, "in.j2k"));
}

// A Targa picture of 1 x 1 at 24 bits stored as it is (type 2) or in runs
// (10), with an identifier of idLength bytes, then extra bytes; a Targa 2.0
// one (stamp not 0) also holds a postage stamp of stamp x stamp pixels with
// stampBytes of pixels behind it, its extension area and its footer.
std::vector<char> targa(int type, int idLength, const std::vector<char>& extra, int stamp = 0,
                        std::size_t stampBytes = 0) {
  Builder b;
  b.u8({idLength, 0, type}).le16(0).le16(0).u8({0}).le16(0).le16(0).le16(1).le16(1).u8({24, 0});
  b.append(extra);
  if (stamp == 0) return b.bytes;
  const auto stampAt = static_cast<std::uint32_t>(b.bytes.size());
  b.u8({stamp, stamp}).append(std::vector<char>(stampBytes, '\x40'));
  const auto extensionAt = static_cast<std::uint32_t>(b.bytes.size());
  b.le16(495).zeros(484).le32(stampAt).le32(0).u8({0});
  b.le32(extensionAt).le32(0).text("TRUEVISION-XFILE.").zeros(1);
  return b.bytes;
}

// An SGI picture's header (magic, storage, 1 byte a channel, dimension,
// sizes), padded to its 512 bytes, then extra bytes.
std::vector<char> sgi(bool runLength, std::uint32_t dimension, std::uint32_t width,
                      std::uint32_t height, std::uint32_t channels, std::size_t extra) {
  Builder b;
  b.be16(474).u8({runLength ? 1 : 0, 1}).be16(dimension).be16(width).be16(height).be16(channels);
  return b.zeros(500 + extra).bytes;
}

// A 1 x 1 grey PNG holding the chunks given before its pixels.
std::vector<char> pngWith(const std::vector<std::pair<std::string, std::vector<char>>>& chunks) {
  Builder b;
  b.u8({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  auto chunk = [&](const std::string& type, const std::vector<char>& data) {
    std::vector<char> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    b.be32(static_cast<std::uint32_t>(data.size())).append(typed);
    b.be32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
  };
  chunk("IHDR", Builder().be32(1).be32(1).u8({8, 0, 0, 0, 0}).bytes);
  for (const auto& [type, data] : chunks) chunk(type, data);
  const unsigned char row[] = {0, 0x80};
  std::vector<char> pixels(64);
  uLongf length = pixels.size();
  compress(reinterpret_cast<Bytef*>(pixels.data()), &length, row, sizeof row);
  pixels.resize(length);
  chunk("IDAT", pixels);
  chunk("IEND", {});
  return b.bytes;
}

// A zlib stream of count bytes 'a'.
std::vector<char> deflated(std::size_t count) {
  const std::vector<Bytef> text(count, 'a');
  std::vector<char> out(compressBound(count));
  uLongf length = out.size();
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, text.data(), count, 9);
  out.resize(length);
  return out;
}

// What the decoders read or set up before the pixels, checked against the
// file and the limit, in header-only loads too:
// - Targa: an identifier or colour map past the end of an 18-byte file made
//   the run-length reader fail its cache and go on with the picture it had
//   freed; a postage stamp larger than the bytes behind it was copied past
//   them (the whole extension area must be in the file as well);
// - SGI: a run-length picture's row table is read before a picture of more
//   than four channels is refused (8192 channels: 4 GiB);
// - PNG: text chunks are inflated and kept whole (50 chunks of 7 MB in a
//   file of 342 KB took 710 MB): all of them may inflate to a 64th of the
//   limit, here 16 KiB.
TEST(PictureHeaders, WhatDecodersReadBeforeThePixelsMustFit) {
  LimitScope restore;
  Image::setDecodedSizeLimit(1 << 20);
  const std::vector<char> pixel = {1, 2, 3};
  const std::vector<char> run = {static_cast<char>(0x80), 1, 2, 3};
  struct Case {
    std::string name;
    FREE_IMAGE_FORMAT fif;
    std::vector<char> bytes;
    const char* path;
    bool damaged;
  };
  const Case cases[] = {
      {"Targa", FIF_TARGA, targa(2, 0, pixel), "in.tga", false},
      {"Targa of runs", FIF_TARGA, targa(10, 0, run), "in.tga", false},
      {"Targa of runs, its identifier past the file", FIF_TARGA, targa(10, 255, {}), "in.tga",
       true},
      {"Targa of runs shorter than a pixel", FIF_TARGA, targa(10, 0, {1, 2}), "in.tga", true},
      {"Targa 2.0, a stamp of 2 x 2", FIF_TARGA, targa(2, 0, pixel, 2, 12), "in.tga", false},
      // The decoder reads the bytes up to the footer, the extension area's
      // among them (4 + 495 here).
      {"Targa 2.0, a stamp of 12 x 12 (432 bytes)", FIF_TARGA, targa(2, 0, pixel, 12, 4), "in.tga",
       false},
      {"Targa 2.0, a stamp of 13 x 13 (507 bytes)", FIF_TARGA, targa(2, 0, pixel, 13, 4), "in.tga",
       true},
      {"Targa 2.0, a stamp of 64 x 64", FIF_TARGA, targa(2, 0, pixel, 64, 4), "in.tga", true},
      {"Targa 2.0, its extension area past the file", FIF_TARGA,
       Builder()
           .append(targa(2, 0, pixel))
           .le32(20)
           .le32(0)
           .text("TRUEVISION-XFILE.")
           .zeros(1)
           .bytes,
       "in.tga", true},
      {"SGI of runs", FIF_SGI, sgi(true, 3, 8, 6, 3, 2 * 4 * 6 * 3), "in.sgi", false},
      {"SGI of runs, its row table cut", FIF_SGI, sgi(true, 3, 8, 6, 3, 2 * 4 * 6 * 3 - 1),
       "in.sgi", true},
      {"SGI of five channels", FIF_SGI, sgi(false, 3, 8, 6, 5, 8 * 6 * 5), "in.sgi", true},
      {"SGI of runs of one dimension", FIF_SGI, sgi(true, 1, 8, 6, 3, 2 * 4), "in.sgi", false},
      {"PNG of 16 KiB of text", FIF_PNG,
       pngWith({{"tEXt", Builder().text("a").zeros(1).text(std::string(8 << 10, 'x')).bytes},
                {"zTXt", Builder().text("b").zeros(2).append(deflated(8 << 10)).bytes}}),
       "in.png", false},
      {"PNG of more than 16 KiB of text in tEXt and zTXt chunks", FIF_PNG,
       pngWith({{"tEXt", Builder().text("a").zeros(1).text(std::string(8 << 10, 'x')).bytes},
                {"zTXt", Builder().text("b").zeros(2).append(deflated((8 << 10) + 1)).bytes}}),
       "in.png", true},
      {"PNG of an iTXt chunk inflating to 1 MiB", FIF_PNG,
       pngWith({{"iTXt", Builder()
                             .text("c")
                             .zeros(1)
                             .u8({1, 0})
                             .text("en")
                             .zeros(2)
                             .append(deflated(1 << 20))
                             .bytes}}),
       "in.png", true},
      {"PNG of an iTXt chunk of 1 MiB uncompressed", FIF_PNG,
       pngWith({{"iTXt", Builder()
                             .text("c")
                             .zeros(1)
                             .u8({0, 0})
                             .zeros(2)
                             .text(std::string(1 << 20, 'x'))
                             .bytes}}),
       "in.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(damageOf(c.fif, c.bytes) != nullptr, c.damaged);
    EXPECT_EQ(decodes(c.bytes, c.path), !c.damaged);
    if (c.damaged) {
      EXPECT_FALSE(imagingtest::readsInfo(c.bytes, c.path));
    }
  }
}

// A progressive JPEG of 4096 x 4096 grey pixels and the given number of DC
// scans without entropy-coded data.
std::vector<char> jpegOfEmptyScans(int scans) {
  Builder b;
  b.u8({0xFF, 0xD8, 0xFF, 0xDB}).be16(67).u8({0}).append(std::vector<char>(64, 1));
  b.u8({0xFF, 0xC2}).be16(11).u8({8}).be16(4096).be16(4096).u8({1, 1, 0x11, 0});
  b.u8({0xFF, 0xC4}).be16(20).u8({0, 1}).zeros(15).u8({0});
  for (int i = 0; i < scans; ++i) b.u8({0xFF, 0xDA}).be16(8).u8({1, 1, 0, 0, 0, 0});
  return b.u8({0xFF, 0xD9}).bytes;
}

// The JPEG decoder passes over the whole picture once a scan, even a scan
// without data, in header-only loads too: 3,000 empty scans of a 4096²
// picture (30 KB) kept it decoding for minutes, holding the image's lock.
// The walk follows the scans' data to the end of the picture and refuses a
// picture of more than kMostJpegScans scans; a progressive picture
// FreeImage writes, stuffed bytes and restart markers in its data, decodes.
TEST(PictureHeaders, JpegScansAreCounted) {
  auto fits = [](const std::vector<char>& bytes, const char** cause) {
    VectorStreamSrc source(bytes);
    return imaging::detail::embeddedPicturesFit(FIF_JPEG, *source.open(), cause);
  };
  const char* cause = nullptr;
  EXPECT_TRUE(fits(jpegOfEmptyScans(imaging::detail::kMostJpegScans), &cause));
  EXPECT_FALSE(fits(jpegOfEmptyScans(imaging::detail::kMostJpegScans + 1), &cause));
  EXPECT_NE(cause, nullptr);
  EXPECT_FALSE(decodes(jpegOfEmptyScans(3000), "in.jpg"));
  EXPECT_FALSE(imagingtest::readsInfo(jpegOfEmptyScans(3000), "in.jpg"));

  imaging::detail::ensureFreeImage();
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  FIBITMAP* pattern = imagingtest::patternBitmap(300, 200);
  FIBITMAP* picture = FreeImage_ConvertTo24Bits(pattern);
  FreeImage_Unload(pattern);
  ASSERT_TRUE(
      FreeImage_SaveToMemory(FIF_JPEG, picture, memory, JPEG_PROGRESSIVE | JPEG_QUALITYGOOD));
  FreeImage_Unload(picture);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  const std::vector<char> progressive(data, data + size);
  FreeImage_CloseMemory(memory);
  EXPECT_TRUE(fits(progressive, nullptr));
  EXPECT_TRUE(decodes(progressive, "in.jpg"));
}

}  // namespace
