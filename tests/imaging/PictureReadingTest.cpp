// How pictures reach FreeImage: the stream procedures its readers read
// through, the formats that are not read, and the decoding limit counted at
// the size the picture takes once the image buffer has expanded it.

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "ImageDecodePaths.h"
#include "imaging/Image.h"
#include "imaging/PictureBytes.h"
#include "imaging/detail/FreeImageSupport.h"
#include "imaging/detail/PictureFormats.h"
#include "imaging/detail/PictureHeaders.h"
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
// FreeImage's header-only load (BMP, Targa) or from the header as we read it
// (GIF, and BMP and Targa again). A 32 × 8 picture passes at exactly its size so counted and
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
      {"an 8-bit Targa", encoded(bitmap(32, 8, 8), FIF_TARGA), "in.tga", 32},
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

// A PCX picture of 16 × 2 pixels at 1 bit, each row's two bytes in one run.
std::vector<char> pcx() {
  return Builder()
      .u8({10, 5, 1, 1})
      .le16(0)
      .le16(0)
      .le16(15)
      .le16(1)
      .le16(72)
      .le16(72)
      .zeros(48)
      .u8({0, 1})
      .le16(2)
      .le16(1)
      .zeros(58)
      .u8({0xC2, 0x55, 0xC2, 0xAA})
      .bytes;
}

// The formats FreeImage's readers decode unsafely and that an application of
// this kind has little reason to open are not read, by their contents or
// their name; each of these well-formed pictures FreeImage decoded (Photoshop
// and JNG files: EmbeddedPictures.*AreNotRead). Every
// format FreeImage knows is in the one list, once; those refused say why.
TEST(PictureReading, RefusedFormatsAreNotRead) {
  struct Case {
    std::string name;
    std::vector<char> bytes;
    const char* path;
  };
  const Case cases[] = {
      {"a Sun raster picture of 32 × 8 at 1 bit", sunRaster(32, 8), "in.ras"},
      {"a PCX picture of 16 × 2 at 1 bit", pcx(), "in.pcx"},
      {"a portable float map of 2 × 2",
       Builder().text("PF\n2 2\n-1.0\n").append(std::vector<char>(2 * 2 * 3 * 4, '\0')).bytes,
       "in.pfm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    for (const char* path : {c.path, ""}) {
      EXPECT_FALSE(decodes(c.bytes, path)) << path;
      EXPECT_FALSE(readsInfo(c.bytes, path)) << path;
    }
  }
  std::set<int> listed;
  for (const imaging::detail::PictureFormat& format : imaging::detail::pictureFormats()) {
    EXPECT_TRUE(listed.insert(format.fif).second) << format.name;
    EXPECT_EQ(imaging::detail::pictureFormatRefusal(format.fif), format.refusedBecause);
  }
  for (int fif = 0; fif < FreeImage_GetFIFCount(); ++fif) EXPECT_TRUE(listed.count(fif)) << fif;
  for (FREE_IMAGE_FORMAT fif : {FIF_PSD, FIF_RAS, FIF_PCX, FIF_JNG, FIF_MNG, FIF_CUT, FIF_PICT}) {
    EXPECT_NE(imaging::detail::pictureFormatRefusal(fif), nullptr) << fif;
  }
  EXPECT_NE(imaging::detail::pictureFormatRefusal(FIF_UNKNOWN), nullptr);
}

// The decoding fuzz target's corpus, as it decodes it (under a limit of
// 16 MiB): each crafted picture below is refused, where FreeImage's readers
// wrote past their buffers, looped for ever or reserved far beyond the
// limit; and every format read has a seed the target decodes, a small valid
// picture of that format.
struct CorpusInput {
  std::string name;
  std::vector<char> bytes;  // the picture's, without the byte that picks the path
  const char* path;
};
CorpusInput corpusInput(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  CorpusInput input{file.filename().string(), {}, ""};
  if (bytes.empty()) return input;
  constexpr std::size_t kCount = std::size(fuzzinputs::kImagePaths);
  input.path = fuzzinputs::kImagePaths[static_cast<unsigned char>(bytes[0]) % kCount];
  input.bytes.assign(bytes.begin() + 1, bytes.end());
  return input;
}

TEST(PictureReading, CraftedPicturesOfTheCorpusAreRefused) {
  LimitScope restore;
  Image::setDecodedSizeLimit(std::uint64_t{16} << 20);
  const std::filesystem::path corpus = VANDRILE_IMAGE_CORPUS;
  for (const char* name : {
           "psd-height-beyond-int",                   // a write past the picture
           "ras-width-beyond-16-bits",                // a wild write
           "ras-height-beyond-int",                   //
           "pcx-planes-lines-shorter-than-width",     // a read past the line
           "jng-ends-before-end-chunk",               // an endless loop
           "jng-text-chunk-ends-file",                // a write past a chunk
           "mng-ends-before-end-chunk",               //
           "jng-chunk-header-cut-after-length",       // 4 GiB reserved
           "tif-width-named-twice",                   // a thumbnail of 30000 rows
           "tif-tile-far-larger-than-picture",        // a tile of 256 MiB
           "jpg-length-0-before-exif-thumbnail",      // a thumbnail beyond the limit
           "exr-one-row-million-wide-blocks-of-256",  // blocks of 512 MB
           "exr-one-row-million-wide-blocks-of-16",   // blocks of 32 MB
       }) {
    SCOPED_TRACE(name);
    const CorpusInput input = corpusInput(corpus / name);
    ASSERT_FALSE(input.bytes.empty());
    EXPECT_FALSE(decodes(input.bytes, input.path));
  }
}

TEST(PictureReading, EveryFormatReadHasASeedInTheCorpus) {
  LimitScope restore;
  Image::setDecodedSizeLimit(std::uint64_t{16} << 20);
  imaging::detail::ensureFreeImage();
  std::set<int> seeded;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(VANDRILE_IMAGE_CORPUS))) {
    CorpusInput input = corpusInput(entry.path());
    if (input.bytes.empty() || !decodes(input.bytes, input.path)) continue;
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(input.bytes.data()),
                                            static_cast<DWORD>(input.bytes.size()));
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    FreeImage_CloseMemory(memory);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(input.path);
    // FreeImage finds one format for every portable any-map; the second
    // byte tells them apart.
    constexpr FREE_IMAGE_FORMAT kAnyMaps[] = {FIF_PBM,    FIF_PGM,    FIF_PPM,
                                              FIF_PBMRAW, FIF_PGMRAW, FIF_PPMRAW};
    if (std::find(std::begin(kAnyMaps), std::end(kAnyMaps), fif) != std::end(kAnyMaps)) {
      fif = kAnyMaps[input.bytes[1] - '1'];
    }
    seeded.insert(fif);
  }
  for (const imaging::detail::PictureFormat& format : imaging::detail::pictureFormats()) {
    if (format.refusedBecause != nullptr) continue;
    EXPECT_TRUE(seeded.count(format.fif)) << format.name;
  }
}

namespace hostile {

// The pictures of the formats whose readers cannot be guarded by a header
// check (IFF and X bitmaps), each of which FreeImage's reader mishandled:
// its last bitmap header or size definitions decoded where our check read
// others, endless loops holding the image's lock, a write past its picture.
// They are refused by their contents and by their names, and so is a file of
// any contents named as an X bitmap; so are the well-formed seeds of both
// formats, which FreeImage decodes.
std::vector<CorpusInput> unreadPictures() {
  const std::filesystem::path corpus = VANDRILE_IMAGE_CORPUS;
  return {
      {"IFF of two bitmap headers, 8 x 8 then 16384 x 16384", imagingtest::iffTwoBitmapHeaders(),
       "in.iff"},
      {"IFF PBM body ending in the code 0x80", imagingtest::iffPbmBodyEndingInNoOp(), "in.iff"},
      {"IFF PBM run longer than its line", imagingtest::iffPbmRunLongerThanLine(), "in.iff"},
      {"IFF form and chunk past the file", imagingtest::iffChunkPastTheFile(), "in.iff"},
      {"IFF seed", corpusInput(corpus / "iff-24").bytes, "in.iff"},
      {"X bitmap sized in a comment", imagingtest::xbmSizesInAComment(), "in.xbm"},
      {"X bitmap cut in its values", imagingtest::xbmCutInItsValues(), "in.xbm"},
      {"X bitmap seed", corpusInput(corpus / "xbm-1").bytes, "in.xbm"},
      {"zeros named as an X bitmap", std::vector<char>(64, '\0'), "in.xbm"},
  };
}

// Runs work on a thread of a 1 MiB stack, the size a Java thread has.
void onSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{1} << 20), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// CTest gives this suite a time limit of its own: a picture that made a
// reader loop for ever fails it rather than the whole run.
TEST(HostilePictures, IffAndXbmPicturesAreNotRead) {
  for (FREE_IMAGE_FORMAT fif : {FIF_IFF, FIF_XBM}) {
    EXPECT_NE(imaging::detail::pictureFormatRefusal(fif), nullptr) << fif;
  }
  for (const CorpusInput& c : unreadPictures()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    for (const char* path : {c.path, ""}) {
      EXPECT_FALSE(decodes(c.bytes, path)) << path;
      EXPECT_FALSE(readsInfo(c.bytes, path)) << path;
    }
  }
}

// A JP2 file whose header boxes nest 6,000 deep (48 KB) took the check's
// walk, which recursed once a level, past a 1 MiB thread stack; 131,000
// levels fit in the check's header window. The walk enters four levels and
// refuses deeper files, on a Java thread's stack as well; FreeImage, which
// skips the nested boxes, decodes the file nested three deep and the plain
// one, while the check reads it on.
TEST(HostilePictures, DeeplyNestedJpeg2000HeadersAreRefusedOnAJavaThreadsStack) {
  const std::vector<char> codestream = encoded(bitmap(32, 32, 24), FIF_J2K);
  ASSERT_FALSE(codestream.empty());
  struct Case {
    int levels;
    bool decoded;
  };
  const Case cases[] = {{1, true}, {3, true}, {4, false}, {6000, false}, {131000, false}};
  std::vector<int> decoded;
  std::vector<std::size_t> claims;
  std::vector<char> unreadDecoded;
  onSmallStack([&] {
    for (const Case& c : cases) {
      const std::vector<char> bytes = imagingtest::nestedJp2(c.levels, codestream);
      decoded.push_back(decodes(bytes, "in.jp2") ? 1 : 0);
      VectorStreamSrc source(bytes);
      auto stream = source.open();
      claims.push_back(imaging::detail::claimedPictures(FIF_JP2, *stream).value().size());
    }
    for (const CorpusInput& c : unreadPictures()) unreadDecoded.push_back(decodes(c.bytes, ""));
  });
  ASSERT_EQ(decoded.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].levels);
    EXPECT_EQ(decoded[i] != 0, cases[i].decoded);
    // The outer image header and the code stream's size.
    EXPECT_EQ(claims[i], cases[i].decoded ? 2u : 0u);
  }
  EXPECT_EQ(unreadDecoded, std::vector<char>(unreadPictures().size(), 0));
}

// Pictures whose decoders, behind the header checks, read past the file,
// aborted the process or took far more than the picture claimed (the
// corpus's copies, made by tests/fuzz/make-picture-inputs.py): each is
// refused, its information too, under the fuzz targets' limit of 16 MiB
// and, where the check does not depend on the limit, under the default
// one; the two that are not are decoded within their claims.
TEST(HostilePictures, PicturesThatBrokeDecodersBehindTheChecksAreRefused) {
  struct Case {
    const char* name;
    // Refused under the default limit too; else decoded under it below,
    // within its claim (the JPEG 2000 picture of 1,024 components: 128 x 128,
    // whose decoder keeps 1,020 more components of 64 KiB, 67 MB in all).
    bool refusedByDefault;
  };
  const Case cases[] = {
      {"tga-rle-identifier-past-the-file", true},  // a freed picture read
      {"tga-rle-colour-map-past-the-file", true},
      {"tga-postage-stamp-255-past-its-block", true},  // a copy past the block
      {"tga-postage-stamp-64-past-its-block", true},
      {"tif-1-bit-8-samples", false},  // decoded (as 4 bits a pixel), within its claim
      {"tif-1-bit-16-samples", true},  // the reader's assertion: abort()
      {"tif-1-bit-24-samples", true},
      {"tif-cmyk-16-bit-floats", true},
      {"tif-cmyk-32-bit-floats", true},
      {"tif-thumbnail-of-cmyk-32-bit-floats", true},  // in header-only loads too
      {"j2k-65535-tiles-16-components", true},        // 1.4 GB set up for 135 bytes
      {"j2k-128-square-1024-components", false},
      {"j2k-128-square-16384-components", true},               // 1.1 GB
      {"gif-frame-past-the-first-mib", true},                  // 20000 x 20000 for 1 x 1
      {"png-50-ztxt-chunks-of-7-mb", true},                    // 350 MB of text
      {"jpg-progressive-3000-empty-scans", true},              // minutes of scans
      {"exr-no-compression-attribute-one-row-5m-wide", true},  // blocks of 16 rows: 1.3 GB
      {"sgi-rle-8192-channels", true},                         // a 4 GiB row table
  };
  const std::filesystem::path corpus = VANDRILE_IMAGE_CORPUS;
  LimitScope restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CorpusInput input = corpusInput(corpus / c.name);
    ASSERT_FALSE(input.bytes.empty());
    Image::setDecodedSizeLimit(std::uint64_t{16} << 20);
    const bool decodedUnderFuzzLimit = decodes(input.bytes, input.path);
    EXPECT_EQ(decodedUnderFuzzLimit, std::string(c.name) == "tif-1-bit-8-samples");
    if (!decodedUnderFuzzLimit) {
      EXPECT_FALSE(readsInfo(input.bytes, input.path));
    }
    Image::setDecodedSizeLimit(restore.previous);
    if (c.refusedByDefault) {
      EXPECT_FALSE(decodes(input.bytes, input.path));
      EXPECT_FALSE(readsInfo(input.bytes, input.path));
    }
  }
  // Decoded within their claims, at the default limit.
  struct Decoded {
    const char* name;
    unsigned width, height, bitsPerPixel;
  };
  for (const Decoded& d :
       {Decoded{"j2k-128-square-1024-components", 128, 128, 24},
        Decoded{"sgi-grey-and-alpha", 8, 6, 32}, Decoded{"tif-1-bit-8-samples", 1, 1, 24}}) {
    SCOPED_TRACE(d.name);
    const CorpusInput input = corpusInput(corpus / d.name);
    const std::shared_ptr<Image> image = imagingtest::imageOver(input.bytes, input.path);
    IImageBuffer* buffer = image->lockBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->size().x, d.width);
    EXPECT_EQ(buffer->size().y, d.height);
    EXPECT_EQ(buffer->bitsPerPixel(), d.bitsPerPixel);
    image->unlockBuffer(buffer);
  }
}

}  // namespace hostile

}  // namespace
