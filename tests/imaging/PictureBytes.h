#pragma once

// Crafted picture files for the tests of the checks made before FreeImage
// decodes: a byte builder, a small TIFF file, pictures FreeImage writes, and
// decoding through an Image.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <FreeImage.h>

#include "imaging/Image.h"
#include "imaging/detail/FreeImageSupport.h"
#include "io/StreamSrc.h"

namespace imagingtest {

using namespace imaging;

// Bytes of a crafted file.
struct Builder {
  std::vector<char> bytes;
  Builder& text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Builder& u8(std::initializer_list<int> values) {
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Builder& le16(std::uint32_t v) { return u8({int(v & 0xFF), int(v >> 8 & 0xFF)}); }
  Builder& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  Builder& be16(std::uint32_t v) { return u8({int(v >> 8 & 0xFF), int(v & 0xFF)}); }
  Builder& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
  Builder& zeros(std::size_t n) {
    bytes.insert(bytes.end(), n, '\0');
    return *this;
  }
  Builder& append(const std::vector<char>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// A classic TIFF file of one directory holding a 1 × 1 grey picture of value
// 0x80 and the extra entries, sorted by tag as libtiff wants them. After the
// directory come the pixel and the blocks: an entry whose block is not
// negative holds the place of the pixel (0) or of blocks[block - 1].
struct TiffEntry {
  std::uint32_t tag, type, count, value;
  int block = -1;
};
inline std::vector<char> greyTiff(bool bigEndian, std::vector<TiffEntry> extra,
                                  const std::vector<std::vector<char>>& blocks) {
  std::vector<TiffEntry> entries = {{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 1, 8},
                                    {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 0, 0},
                                    {277, 3, 1, 1}, {278, 3, 1, 1}, {279, 4, 1, 1}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  std::vector<std::uint32_t> places{8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4};
  places.push_back(places[0] + 1);
  for (const std::vector<char>& block : blocks)
    places.push_back(places.back() + static_cast<std::uint32_t>(block.size()));
  Builder b;
  auto u16 = [&](std::uint32_t v) { bigEndian ? b.be16(v) : b.le16(v); };
  auto u32 = [&](std::uint32_t v) { bigEndian ? b.be32(v) : b.le32(v); };
  b.text(bigEndian ? "MM" : "II");
  u16(42);
  u32(8);
  u16(static_cast<std::uint32_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    const std::uint32_t value = e.block < 0 ? e.value : places[static_cast<std::size_t>(e.block)];
    if (e.type == 3 && e.count == 1) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  }
  u32(0);
  b.u8({0x80});
  for (const std::vector<char>& block : blocks)
    b.bytes.insert(b.bytes.end(), block.begin(), block.end());
  return b.bytes;
}

// The bytes of a FreeImage bitmap saved in a format (the bitmap is freed).
inline std::vector<char> encoded(FIBITMAP* dib, FREE_IMAGE_FORMAT fif) {
  imaging::detail::ensureFreeImage();
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  FreeImage_SaveToMemory(fif, dib, memory, 0);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::vector<char> bytes(reinterpret_cast<char*>(data), reinterpret_cast<char*>(data) + size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(dib);
  return bytes;
}

// A bitmap of so many bits per pixel (16 bits as 5-6-5) with a grey
// palette where it has one.
inline FIBITMAP* bitmap(unsigned width, unsigned height, unsigned bits) {
  imaging::detail::ensureFreeImage();
  FIBITMAP* dib =
      bits == 16 ? FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 16,
                                      FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK)
                 : FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                      static_cast<int>(bits));
  if (RGBQUAD* palette = FreeImage_GetPalette(dib)) {
    for (unsigned i = 0; i < FreeImage_GetColorsUsed(dib); ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
  }
  return dib;
}

// A PICT picture of one row of width 32-bit pixels stored as a direct-bits
// opcode: the 512-byte preamble, the picture's frame, the version 2 opcode
// and header, the pixel map, then the rows.
inline std::vector<char> pict(std::uint32_t width, const std::vector<char>& rows) {
  Builder b;
  b.zeros(512).be16(0).be16(0).be16(0).be16(1).be16(width);
  b.u8({0x00, 0x11, 0x02, 0xFF});
  b.be16(0x0C00).be16(0xFFFE).be16(0).be32(0x480000).be32(0x480000);
  b.be16(0).be16(0).be16(1).be16(width).be32(0);
  b.be16(0x009A).be32(0).be16(0);
  b.be16(0).be16(0).be16(1).be16(width);
  // Version, packing, packed size, resolutions, pixel type, 32 bits in 3
  // components of 8, plane bytes, colour table, reserved.
  b.be16(0).be16(4).be32(0).be16(72).be16(0).be16(72).be16(0).be16(16).be16(32).be16(3).be16(8);
  b.be32(0).be32(0).be32(0);
  for (int rect = 0; rect < 2; ++rect) b.be16(0).be16(0).be16(1).be16(width);
  b.be16(0);
  return b.append(rows).bytes;
}

// An IFF bitmap header chunk: width, height, origin, planes, masking,
// compression (1: ByteRun1), padding, transparent colour, aspect, page.
inline Builder& iffBitmapHeader(Builder& b, std::uint32_t width, std::uint32_t height, int planes) {
  b.text("BMHD").be32(20).be16(width).be16(height).be16(0).be16(0);
  return b.u8({planes, 0, 1, 0}).be16(0).u8({1, 1}).be16(width).be16(height);
}

// An IFF file of a form type and its chunks, the form's size given (the
// chunks' own size when none).
inline std::vector<char> iffForm(const char* type, const std::vector<char>& chunks,
                                 std::uint32_t formSize = 0) {
  Builder b;
  b.text("FORM").be32(formSize != 0 ? formSize : 4 + static_cast<std::uint32_t>(chunks.size()));
  return b.text(type).append(chunks).bytes;
}

// The IFF pictures FreeImage's reader mishandled: the last of two bitmap
// headers decoded (8 x 8 first, then 16384 x 16384 at 8 planes); a PBM body
// of one ByteRun1 code 0x80, which copies nothing and which the reader read
// again for ever; a run of 128 bytes in a line of 2, written past the
// picture; a form and a chunk claiming far more than the file holds, which
// the chunk walk followed past the end.
inline std::vector<char> iffTwoBitmapHeaders() {
  Builder b;
  iffBitmapHeader(b, 8, 8, 8);
  iffBitmapHeader(b, 16384, 16384, 8);
  b.text("BODY").be32(60);
  for (int i = 0; i < 60; i += 2) b.u8({0x81, 0x55});
  return iffForm("ILBM", b.bytes);
}
inline std::vector<char> iffPbmBodyEndingInNoOp() {
  Builder b;
  iffBitmapHeader(b, 1, 1, 8);
  return iffForm("PBM ", b.text("BODY").be32(1).u8({0x80}).bytes);
}
inline std::vector<char> iffPbmRunLongerThanLine() {
  Builder b;
  iffBitmapHeader(b, 2, 1, 8);
  return iffForm("PBM ", b.text("BODY").be32(2).u8({0x81, 0xAA}).bytes);
}
inline std::vector<char> iffChunkPastTheFile() {
  Builder b;
  iffBitmapHeader(b, 1, 1, 8);
  return iffForm("ILBM", b.text("ANNO").be32(0x7FFFFFF0).bytes, 0xFFFFFF00);
}

// The X bitmaps FreeImage's reader mishandled: sizes of 8 x 8 in a comment
// before the definitions of 16 x 16, which the reader takes; a file cut in
// its values, which it never finished decoding.
inline std::vector<char> xbmSizesInAComment() {
  std::string text = "/* a_width 8, a_height 8 */\n#define a_width 16\n#define a_height 16\n";
  text += "static char a_bits[] = {\n";
  for (int i = 0; i < 32; ++i) text += "0x55, ";
  return Builder().text(text + "};\n").bytes;
}
inline std::vector<char> xbmCutInItsValues() {
  return Builder()
      .text("#define a_width 16\n#define a_height 16\nstatic char a_bits[] = {\n0x00, 0x11,")
      .bytes;
}

// A JP2 file of header boxes nested levels deep: the outer one holds an
// image header of 32 x 32 (three 8-bit components), then the next; then the
// code stream given (none when it is empty). The decoder reads the outer
// box's image header and skips the box nested in it.
inline std::vector<char> nestedJp2(int levels, const std::vector<char>& codestream = {}) {
  Builder b;
  b.be32(12).text("jP  ").be32(0x0D0A870A);
  b.be32(20).text("ftyp").text("jp2 ").be32(0).text("jp2 ");
  constexpr std::uint32_t kImageHeader = 8 + 14;
  b.be32(8 * static_cast<std::uint32_t>(levels) + kImageHeader).text("jp2h");
  b.be32(kImageHeader).text("ihdr").be32(32).be32(32).be16(3).u8({7, 7, 0, 0});
  for (int i = 1; i < levels; ++i) b.be32(8 * static_cast<std::uint32_t>(levels - i)).text("jp2h");
  if (codestream.empty()) return b.bytes;
  b.be32(8 + static_cast<std::uint32_t>(codestream.size())).text("jp2c");
  return b.append(codestream).bytes;
}

// An image over the bytes, named by path.
inline std::shared_ptr<Image> imageOver(const std::vector<char>& bytes, const char* path) {
  auto image = std::make_shared<Image>();
  image->setPath(path, false);
  image->setSource(std::make_shared<VectorStreamSrc>(bytes));
  return image;
}

// Whether an image over the bytes, named by path, reads its information
// (FreeImage's header-only load).
inline bool readsInfo(const std::vector<char>& bytes, const char* path) {
  return imageOver(bytes, path)->infoValid();
}

// Whether an image over the bytes, named by path, gives a buffer.
inline bool decodes(const std::vector<char>& bytes, const char* path) {
  const std::shared_ptr<Image> image = imageOver(bytes, path);
  IImageBuffer* buffer = image->lockBuffer();
  if (buffer != nullptr) image->unlockBuffer(buffer);
  return buffer != nullptr;
}

// Restores the process-wide decoding limit after a test.
struct LimitScope {
  std::uint64_t previous = Image::decodedSizeLimit();
  ~LimitScope() { Image::setDecodedSizeLimit(previous); }
};

}  // namespace imagingtest
