#include "imaging/detail/PictureHeaders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include <zlib.h>

#include "imaging/Image.h"
#include "io/ReadStream.h"

namespace imaging::detail {

namespace {

// The most bytes read from a picture's start to find its header.
constexpr std::uint64_t kHeaderBytes = std::uint64_t{1} << 20;

// Bounds-checked reading of the bytes at a picture's start: every read past
// the end answers nothing.
class Bytes {
 public:
  explicit Bytes(ReadStream& stream) : stream_(stream) {
    const std::int64_t size = stream.size();
    fileSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    const auto n = static_cast<std::size_t>(std::min(fileSize_, kHeaderBytes));
    bytes_.resize(n);
    stream.seek(0);
    bytes_.resize(static_cast<std::size_t>(stream.read(bytes_.data(), n)));
  }

  std::size_t size() const { return bytes_.size(); }
  // The whole file's, for the walks that go on past the header window.
  std::uint64_t fileSize() const { return fileSize_; }
  ReadStream& stream() const { return stream_; }
  bool has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  std::optional<std::uint32_t> le16(std::size_t at) const { return read(at, 2, false); }
  std::optional<std::uint32_t> le32(std::size_t at) const { return read(at, 4, false); }
  std::optional<std::uint32_t> be16(std::size_t at) const { return read(at, 2, true); }
  std::optional<std::uint32_t> be32(std::size_t at) const { return read(at, 4, true); }
  bool startsWith(std::size_t at, std::string_view text) const {
    return has(at, text.size()) && std::memcmp(&bytes_[at], text.data(), text.size()) == 0;
  }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::optional<std::uint32_t> read(std::size_t at, std::size_t count, bool bigEndian) const {
    if (!has(at, count)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t b = bytes_[at + (bigEndian ? i : count - 1 - i)];
      value = value << 8 | b;
    }
    return value;
  }

  ReadStream& stream_;
  std::uint64_t fileSize_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Reading a whole file front to back in blocks, for the walks that follow a
// file's structure to its end (GIF blocks, PNG chunks): every step reads at
// least one byte further, so a walk costs one pass over the file at most.
class Cursor {
 public:
  Cursor(const Bytes& b, std::uint64_t at) : stream_(b.stream()), size_(b.fileSize()), at_(at) {}

  std::uint64_t position() const { return at_; }
  std::uint64_t left() const { return at_ < size_ ? size_ - at_ : 0; }
  void skip(std::uint64_t count) { at_ += std::min(count, left()); }

  std::optional<std::uint8_t> u8() {
    if (left() == 0) return std::nullopt;
    if (at_ < blockAt_ || at_ - blockAt_ >= block_.size()) {
      block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left(), kBlock)));
      stream_.seek(static_cast<std::int64_t>(at_));
      block_.resize(static_cast<std::size_t>(stream_.read(block_.data(), block_.size())));
      blockAt_ = at_;
      if (block_.empty()) return std::nullopt;
    }
    return block_[static_cast<std::size_t>(at_++ - blockAt_)];
  }

  std::optional<std::uint32_t> be32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = u8();
      if (!b) return std::nullopt;
      value = value << 8 | *b;
    }
    return value;
  }

  // Up to count bytes into out; how many there were.
  std::size_t read(std::uint8_t* out, std::size_t count) {
    std::size_t n = 0;
    for (; n < count; ++n) {
      const auto b = u8();
      if (!b) break;
      out[n] = *b;
    }
    return n;
  }

 private:
  // Small: a walk reads a chunk's or a block's header and skips its data,
  // often far.
  static constexpr std::uint64_t kBlock = 4096;
  ReadStream& stream_;
  std::uint64_t size_;
  std::uint64_t at_;
  std::uint64_t blockAt_ = 0;
  std::vector<std::uint8_t> block_;
};

// a * b, or the largest value where it would overflow.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

using Claims = std::vector<ClaimedPicture>;

ClaimedPicture claim(std::uint64_t width, std::uint64_t height, std::uint64_t bits) {
  ClaimedPicture c;
  c.width = width;
  c.height = height;
  c.bitsPerPixel = bits;
  return c;
}

// DirectDraw surface: the height and width follow the magic, the header's
// size and its flags.
Claims dds(const Bytes& b) {
  const auto height = b.le32(12);
  const auto width = b.le32(16);
  if (!b.startsWith(0, "DDS ") || !height || !width) return {};
  return {claim(*width, *height, 32)};
}

// GIF: the logical screen, then the first frame's descriptor. The decoder
// finds its frames by walking the whole file's blocks before it decodes
// any: after the global colour table, an image descriptor (its colour table
// and the code size skipped) or an extension (its label read), each
// followed by sub-blocks up to an empty one; a trailer is stepped over and
// the walk goes on; any other byte ends it. The first descriptor found is
// the frame decoded, however far into the file: the walk here is the
// decoder's, over the whole file, one pass at most.
Claims gif(const Bytes& b) {
  if (!b.startsWith(0, "GIF")) return {};
  const auto width = b.le16(6);
  const auto height = b.le16(8);
  const auto packed = b.u8(10);
  if (!width || !height || !packed) return {};
  Claims claims{claim(*width, *height, 8)};
  Cursor c(b, 13);
  if (*packed & 0x80) c.skip(3u * (1u << ((*packed & 7) + 1)));
  for (;;) {
    const auto kind = c.u8();
    if (!kind) return claims;
    if (*kind == 0x3B) continue;
    if (*kind == 0x2C) {
      std::uint8_t descriptor[8];
      if (c.read(descriptor, sizeof descriptor) == sizeof descriptor) {
        claims.push_back(
            claim(descriptor[4] | descriptor[5] << 8, descriptor[6] | descriptor[7] << 8, 8));
      }
      return claims;
    }
    if (*kind != 0x21 || !c.u8()) return claims;
    for (auto blockSize = c.u8(); blockSize && *blockSize != 0; blockSize = c.u8()) {
      c.skip(*blockSize);
    }
  }
}

// SGI: the magic, storage, bytes per channel, dimension, width, height and
// channels. The decoder reads one row of a picture of one dimension, and
// one channel of a picture of two; it makes 8 bits a pixel of one channel,
// 24 of three, and 32 of two (grey and alpha made RGBA) or four.
struct SgiHeader {
  bool runLength;
  std::uint32_t bytesPerChannel;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;
};

std::optional<SgiHeader> sgiHeader(const Bytes& b) {
  const auto magic = b.be16(0);
  const auto storage = b.u8(2);
  const auto bpc = b.u8(3);
  const auto dimension = b.be16(4);
  const auto width = b.be16(6);
  const auto height = b.be16(8);
  const auto channels = b.be16(10);
  if (!magic || *magic != 474 || !storage || !bpc || !dimension || !width || !height || !channels) {
    return std::nullopt;
  }
  return SgiHeader{*storage == 1, *bpc, *width, *dimension < 2 ? 1 : *height,
                   *dimension < 3 ? 1 : *channels};
}

Claims sgi(const Bytes& b) {
  const std::optional<SgiHeader> h = sgiHeader(b);
  if (!h) return {};
  const std::uint64_t channels =
      h->channels == 2 ? 4 : std::clamp<std::uint32_t>(h->channels, 1, 4);
  return {
      claim(h->width, h->height, 8u * std::max<std::uint32_t>(h->bytesPerChannel, 1) * channels)};
}

// Wireless bitmap: multi-byte integers (seven bits a byte, the high bit set
// while more follow) for the type, then a header octet, extension headers
// while its high bit is set, the width and the height (16 bits each, as the
// decoder keeps them), then one bit a pixel, uncompressed.
Claims wbmp(const Bytes& b) {
  std::size_t at = 0;
  auto multiByte = [&]() -> std::optional<std::uint32_t> {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      const auto byte = b.u8(at++);
      if (!byte) return std::nullopt;
      value = (value << 7) | (*byte & 0x7F);
      if ((*byte & 0x80) == 0) return value;
    }
    return std::nullopt;
  };
  const auto type = multiByte();
  const auto fixed = b.u8(at++);
  if (!type || *type != 0 || !fixed) return {};
  if (*fixed & 0x80) {
    for (;;) {
      const auto ext = b.u8(at++);
      if (!ext) return {};
      if ((*ext & 0x60) == 0x00) {
        if (!multiByte()) return {};
      } else if ((*ext & 0x60) == 0x60) {
        at += ((*ext & 0x70) >> 4) + (*ext & 0x0F);
      }
      if ((*ext & 0x80) == 0) break;
    }
  }
  const auto width = multiByte();
  const auto height = multiByte();
  if (!width || !height) return {};
  ClaimedPicture c = claim(*width & 0xFFFF, *height & 0xFFFF, 1);
  c.dataBytes = (c.width + 7) / 8 * c.height;
  c.dataOffset = at;
  return {c};
}

// Bits per pixel of a PNG image header's colour type and bit depth, as the
// decoder expands them.
std::uint64_t pngBits(std::uint32_t colourType, std::uint32_t depth) {
  const std::uint64_t channels = colourType == 2   ? 3
                                 : colourType == 4 ? 2
                                 : colourType == 6 ? 4
                                                   : 1;
  return channels * std::max<std::uint64_t>(depth, 8);
}

// A JPEG 2000 code stream's image size: the size marker segment after the
// start of the code stream holds the reference grid, its offset and the
// components' precisions.
Claims codestream(const Bytes& b, std::size_t at) {
  const auto soc = b.be16(at);
  const auto siz = b.be16(at + 2);
  const auto xsiz = b.be32(at + 8);
  const auto ysiz = b.be32(at + 12);
  const auto xoff = b.be32(at + 16);
  const auto yoff = b.be32(at + 20);
  const auto tileWidth = b.be32(at + 24);
  const auto tileHeight = b.be32(at + 28);
  const auto tileXoff = b.be32(at + 32);
  const auto tileYoff = b.be32(at + 36);
  const auto components = b.be16(at + 40);
  if (!soc || *soc != 0xFF4F || !siz || *siz != 0xFF51 || !xsiz || !ysiz || !xoff || !yoff ||
      !tileWidth || !tileHeight || !tileXoff || !tileYoff || !components) {
    return {};
  }
  const std::uint64_t width = *xsiz > *xoff ? *xsiz - *xoff : 0;
  const std::uint64_t height = *ysiz > *yoff ? *ysiz - *yoff : 0;
  std::uint64_t bits = 0;
  std::uint64_t extraSamples = 0;
  for (std::uint32_t c = 0; c < *components; ++c) {
    const std::size_t component = at + 42 + 3 * static_cast<std::size_t>(c);
    if (c < 4) {
      const auto precision = b.u8(component);
      if (!precision) return {};
      bits += (*precision & 0x7F) + 1 > 8 ? 16 : 8;
      continue;
    }
    // The decoder keeps every component's samples, at 32 bits, however
    // many the picture keeps; each sampled 1:1 where its factors cannot be
    // read.
    const std::uint64_t dx = std::max<std::uint8_t>(b.u8(component + 1).value_or(1), 1);
    const std::uint64_t dy = std::max<std::uint8_t>(b.u8(component + 2).value_or(1), 1);
    extraSamples = saturatingSum(extraSamples,
                                 saturatingProduct((width + dx - 1) / dx, (height + dy - 1) / dy));
  }
  ClaimedPicture picture = claim(width, height, std::max<std::uint64_t>(bits, 8));
  // The decoder sets up the coding parameters of every tile, and of every
  // tile's every component, as it reads the size marker (some 5 KB and
  // 1.1 KB). A tile size of 0 the decoder refuses.
  const std::uint64_t tilesWide =
      *tileWidth == 0 || *xsiz <= *tileXoff ? 0 : (*xsiz - *tileXoff + *tileWidth - 1) / *tileWidth;
  const std::uint64_t tilesHigh = *tileHeight == 0 || *ysiz <= *tileYoff
                                      ? 0
                                      : (*ysiz - *tileYoff + *tileHeight - 1) / *tileHeight;
  constexpr std::uint64_t kTileBytes = 5000;
  constexpr std::uint64_t kTileComponentBytes = 1100;
  picture.workingBytes =
      saturatingSum(saturatingProduct(saturatingProduct(tilesWide, tilesHigh),
                                      kTileBytes + kTileComponentBytes * *components),
                    saturatingProduct(extraSamples, 4));
  return {picture};
}

// The most levels of boxes the JP2 walk enters: the file's boxes, those of
// its header box and, for files that nest a header box in another, two more.
// A JP2 writer puts the header box at the top; deeper nesting is refused, so
// that nothing a file declares sets how deep the walk goes or what it keeps.
constexpr std::size_t kDeepestBoxes = 4;

// JP2: boxes of a length (a 64-bit length after the type when it is 1, the
// rest of the enclosing box when it is 0) and a type; the image header
// inside a header box, and the code stream. A box that runs past the one
// enclosing it ends the walk of that one.
Claims jp2(const Bytes& b) {
  struct Level {
    std::size_t at;
    std::size_t end;
  };
  Claims claims;
  std::array<Level, kDeepestBoxes> levels{};
  std::size_t depth = 1;
  levels[0] = {0, b.size()};
  while (depth > 0) {
    Level& level = levels[depth - 1];
    const std::size_t at = level.at;
    const std::size_t end = level.end;
    if (at >= end || !b.has(at, 8)) {
      --depth;
      continue;
    }
    std::uint64_t length = *b.be32(at);
    std::size_t header = 8;
    if (length == 1) {
      const auto high = b.be32(at + 8);
      const auto low = b.be32(at + 12);
      length = high && low ? std::uint64_t{*high} << 32 | *low : 0;
      header = 16;
    } else if (length == 0) {
      length = end - at;
    }
    if (length < header) {
      --depth;
      continue;
    }
    // The next box of this level; none after a box that runs past its end.
    const std::size_t boxEnd = length > end - at ? end : at + static_cast<std::size_t>(length);
    level.at = boxEnd;
    if (b.startsWith(at + 4, "jp2h")) {
      if (depth == kDeepestBoxes) return {};
      levels[depth++] = {at + header, boxEnd};
    } else if (b.startsWith(at + 4, "ihdr")) {
      const auto height = b.be32(at + header);
      const auto width = b.be32(at + header + 4);
      const auto components = b.be16(at + header + 8);
      const auto depthBits = b.u8(at + header + 10);
      if (height && width && components && depthBits) {
        const std::uint64_t each = (*depthBits & 0x7F) + 1 > 8 ? 16 : 8;
        claims.push_back(
            claim(*width, *height, each * std::clamp<std::uint32_t>(*components, 1, 4)));
      }
    } else if (b.startsWith(at + 4, "jp2c")) {
      for (const ClaimedPicture& c : codestream(b, at + header)) claims.push_back(c);
    }
  }
  return claims;
}

// Icons: the directory's first entry (the picture decoded) points to a PNG
// picture when its one-byte width and height are both 0, else to a bitmap
// header, whose size and depth are what the decoder allocates. The decoder reads a
// bitmap's pixels as height x row bytes into what it allocated: a height
// that is not positive or a bit count it does not allocate by would make it
// read past its buffer, so such a header counts as not readable.
Claims ico(const Bytes& b) {
  const auto reserved = b.le16(0);
  const auto type = b.le16(2);
  const auto count = b.le16(4);
  const auto entryWidth = b.u8(6);
  const auto entryHeight = b.u8(7);
  const auto offset = b.le32(6 + 12);
  if (!reserved || *reserved != 0 || !type || !count || *count == 0 || !entryWidth ||
      !entryHeight || !offset) {
    return {};
  }
  const std::size_t at = *offset;
  if (*entryWidth == 0 && *entryHeight == 0) {
    const auto width = b.be32(at + 16);
    const auto height = b.be32(at + 20);
    const auto depth = b.u8(at + 24);
    const auto colourType = b.u8(at + 25);
    if (!b.startsWith(at, "\x89PNG") || !width || !height || !depth || !colourType) return {};
    return {claim(*width, *height, pngBits(*colourType, *depth))};
  }
  const auto width = b.le32(at + 4);
  const auto height = b.le32(at + 8);
  const auto bits = b.le16(at + 14);
  if (!width || !height || !bits) return {};
  const auto w = static_cast<std::int32_t>(*width);
  // The bitmap's height counts the colour rows and the mask's rows.
  const auto h = static_cast<std::int32_t>(*height) / 2;
  const bool knownDepth =
      *bits == 1 || *bits == 4 || *bits == 8 || *bits == 16 || *bits == 24 || *bits == 32;
  if (w <= 0 || h <= 0 || !knownDepth) return {};
  return {claim(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), *bits)};
}

// Portable any-maps: "P" and a digit, then the width, the height and, but
// for bitmaps, the largest sample value, as decimal numbers after anything
// that is not a digit, comments running from '#' to the line's end. The
// decoder reads each number into an int without checking it: a longer one
// wraps round, to a negative width among others, which the header answer
// hides (the picture is allocated at its absolute value) while the pixels
// are read by it, past the picture. A number beyond an int, or 0, counts as
// not readable.
Claims pnm(const Bytes& b) {
  const auto kind = b.u8(1);
  if (!b.startsWith(0, "P") || !kind || *kind < '1' || *kind > '6') return {};
  std::size_t at = 2;
  auto number = [&]() -> std::optional<std::uint64_t> {
    std::optional<std::uint8_t> c = b.u8(at++);
    for (; c && !std::isdigit(*c); c = b.u8(at++)) {
      if (*c == '#') {
        while (c && *c != '\n') c = b.u8(at++);
        if (!c) return std::nullopt;
      }
    }
    std::uint64_t value = 0;
    for (; c && std::isdigit(*c); c = b.u8(at++)) {
      value = value * 10 + static_cast<std::uint64_t>(*c - '0');
      if (value > 0x7FFFFFFF) return std::nullopt;
    }
    if (!c || value == 0) return std::nullopt;
    return value;
  };
  const auto width = number();
  const auto height = number();
  if (!width || !height) return {};
  if (*kind == '1' || *kind == '4') return {claim(*width, *height, 1)};
  const auto largest = number();
  if (!largest) return {};
  const std::uint64_t sample = *largest > 255 ? 16 : 8;
  return {claim(*width, *height, (*kind == '2' || *kind == '5' ? 1 : 3) * sample)};
}

// BMP: a 14-byte file header (the pixels' offset at 10), then an OS/2
// bitmap header of 12 bytes (16-bit sizes) or a Windows one (32-bit signed
// sizes, a negative height for rows stored top down, whose absolute value
// the decoder allocates). Rows stored as they are (no compression, or bit
// fields) fill whole 32-bit words and must follow the offset. A width that
// is not positive, or a height of 0 or beyond an int, counts as not
// readable.
Claims bmp(const Bytes& b) {
  const auto offset = b.le32(10);
  const auto headerSize = b.le32(14);
  if (!b.startsWith(0, "BM") || !offset || !headerSize) return {};
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<std::uint32_t> bits;
  std::uint32_t compression = 0;
  if (*headerSize == 12) {
    const auto w = b.le16(18);
    const auto h = b.le16(20);
    bits = b.le16(24);
    if (!w || !h) return {};
    width = *w;
    height = *h;
  } else {
    const auto w = b.le32(18);
    const auto h = b.le32(22);
    const auto c = b.le32(30);
    bits = b.le16(28);
    if (!w || !h || !c) return {};
    width = static_cast<std::int32_t>(*w);
    height = static_cast<std::int32_t>(*h);
    compression = *c;
  }
  if (!bits || width <= 0 || height == 0 || height == INT32_MIN) return {};
  ClaimedPicture c = claim(static_cast<std::uint64_t>(width),
                           static_cast<std::uint64_t>(height < 0 ? -height : height),
                           std::max<std::uint32_t>(*bits, 1));
  if (compression == 0 || compression == 3) {
    c.dataBytes = (c.width * c.bitsPerPixel + 31) / 32 * 4 * c.height;
    c.dataOffset = *offset;
  }
  return {c};
}

// PNG: the image header is the first chunk after the signature.
Claims png(const Bytes& b) {
  const auto width = b.be32(16);
  const auto height = b.be32(20);
  const auto depth = b.u8(24);
  const auto colourType = b.u8(25);
  if (!b.startsWith(0, "\x89PNG\r\n\x1a\n") || !b.startsWith(12, "IHDR") || !width || !height ||
      !depth || !colourType) {
    return {};
  }
  return {claim(*width, *height, pngBits(*colourType, *depth))};
}

// Targa: an 18-byte header (the identifier's length, the colour map's type,
// the picture's type, the colour map's first entry, length and entry size,
// the origin, the width, the height and the depth), the identifier and the
// colour map, then the pixels, stored as they are in types 1 to 3. The
// decoder keeps 15 and 16 bits a pixel as 16.
Claims targa(const Bytes& b) {
  const auto idLength = b.u8(0);
  const auto mapType = b.u8(1);
  const auto type = b.u8(2);
  const auto mapLength = b.le16(5);
  const auto mapEntryBits = b.u8(7);
  const auto width = b.le16(12);
  const auto height = b.le16(14);
  const auto depth = b.u8(16);
  if (!idLength || !mapType || !type || !mapLength || !mapEntryBits || !width || !height ||
      !depth) {
    return {};
  }
  const std::uint64_t bits = *depth == 15 ? 16 : std::max<std::uint64_t>(*depth, 1);
  ClaimedPicture c = claim(*width, *height, bits);
  if (*type >= 1 && *type <= 3) {
    c.dataOffset = 18 + *idLength + (*mapType == 1 ? *mapLength * ((*mapEntryBits + 7u) / 8) : 0);
    c.dataBytes = c.width * c.height * ((bits + 7) / 8);
  }
  return {c};
}

// Radiance HDR: text lines from "#?" to an empty line, then the resolution
// line, "-Y <height> +X <width>", the only orientation the decoder reads;
// it makes three floats a pixel. Numbers beyond an int, or 0, count as not
// readable.
Claims hdr(const Bytes& b) {
  const std::string_view text = b.text();
  const std::size_t end = text.find("\n\n");
  if (!b.startsWith(0, "#?") || end == std::string_view::npos) return {};
  std::size_t at = end + 2;
  auto number = [&](std::string_view before) -> std::optional<std::uint64_t> {
    if (text.substr(at, before.size()) != before) return std::nullopt;
    at += before.size();
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
      value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
      if (value > 0x7FFFFFFF) return std::nullopt;
    }
    if (digits == 0 || value == 0) return std::nullopt;
    return value;
  };
  const auto height = number("-Y ");
  const auto width = number(" +X ");
  if (!height || !width) return {};
  return {claim(*width, *height, 96)};
}

// Targa: the identifier and colour map after the header, then the pixels.
// The decoder reads run-length pixels through a cache of the bytes left in
// the file divided by the rows, which must hold a pixel (it aborts on an
// empty cache, and fails one past the file but goes on with the picture it
// freed). A Targa 2.0 file ends in a footer of 26 bytes (the extension
// area's place, the developer area's, the signature): the decoder reads the
// 495-byte extension area it names, and the postage stamp that names when
// it lies before the footer, in header-only loads too: a width and a height
// of a byte each, then rows it copies at the picture's depth out of the
// bytes up to the footer.
const char* targaDamage(const Bytes& b) {
  const auto idLength = b.u8(0);
  const auto mapType = b.u8(1);
  const auto type = b.u8(2);
  const auto mapLength = b.le16(5);
  const auto mapEntryBits = b.u8(7);
  const auto height = b.le16(14);
  const auto depth = b.u8(16);
  if (!idLength || !mapType || !type || !mapLength || !mapEntryBits || !height || !depth) {
    return "a Targa header cut short";
  }
  const std::uint64_t size = b.fileSize();
  const std::uint64_t pixelBytes = (*depth + 7u) / 8;
  const std::uint64_t pixelsAt =
      18 + *idLength + (*mapType != 0 ? std::uint64_t{*mapLength} * ((*mapEntryBits + 7u) / 8) : 0);
  if (pixelsAt > size) return "a Targa identifier or colour map past the end of the file";
  if (*type >= 9 && *type <= 11 && size - pixelsAt < std::uint64_t{*height} * pixelBytes) {
    return "Targa run-length pixels shorter than a pixel a row";
  }
  constexpr std::string_view kSignature{"TRUEVISION-XFILE.\0", 18};
  constexpr std::uint64_t kFooterBytes = 26;
  constexpr std::uint64_t kExtensionBytes = 495;
  constexpr std::uint64_t kStampPlace = 486;
  if (size <= kSignature.size()) return nullptr;
  char signature[18];
  auto read = [&](std::uint64_t at, void* out, std::size_t count) {
    if (at > size || count > size - at) return false;
    b.stream().seek(static_cast<std::int64_t>(at));
    return b.stream().read(out, count) == count;
  };
  if (!read(size - kSignature.size(), signature, sizeof signature) ||
      std::string_view(signature, sizeof signature) != kSignature) {
    return nullptr;
  }
  std::uint8_t footer[4];
  if (size < kFooterBytes || !read(size - kFooterBytes, footer, sizeof footer)) {
    return "a Targa footer that does not fit in the file";
  }
  const std::uint64_t footerAt = size - kFooterBytes;
  const std::uint64_t extensionAt =
      footer[0] | footer[1] << 8 | footer[2] << 16 | static_cast<std::uint64_t>(footer[3]) << 24;
  if (extensionAt == 0) return nullptr;
  std::uint8_t place[4];
  if (extensionAt > size || size - extensionAt < kExtensionBytes ||
      !read(extensionAt + kStampPlace, place, sizeof place)) {
    return "a Targa extension area past the end of the file";
  }
  const std::uint64_t stampAt =
      place[0] | place[1] << 8 | place[2] << 16 | static_cast<std::uint64_t>(place[3]) << 24;
  if (stampAt == 0 || stampAt >= footerAt) return nullptr;
  std::uint8_t stampSize[2];
  if (footerAt - stampAt < 2 || !read(stampAt, stampSize, sizeof stampSize) ||
      std::uint64_t{stampSize[1]} * (*depth * std::uint64_t{stampSize[0]} / 8) >
          footerAt - stampAt - 2) {
    return "a Targa postage stamp larger than the bytes behind it";
  }
  return nullptr;
}

// SGI: the decoder reads a run-length picture's row table (a start and a
// length for every row of every channel, 4 bytes each) before it refuses a
// picture of more than four channels.
const char* sgiDamage(const Bytes& b) {
  const std::optional<SgiHeader> h = sgiHeader(b);
  if (!h) return nullptr;
  if (h->channels > 4) return "an SGI picture of more than four channels";
  if (h->runLength && b.fileSize() < 512 + 2 * 4 * std::uint64_t{h->height} *
                                               std::max<std::uint32_t>(h->channels, 1)) {
    return "an SGI row table past the end of the file";
  }
  return nullptr;
}

// The bytes a zlib stream of compressed bytes (read from the cursor)
// inflates to, counted up to more than most: the count stops there, so that
// the work is bounded by most, not by what the stream claims. A stream that
// ends or breaks early counts what it gave.
std::uint64_t inflatedBytes(Cursor& c, std::uint64_t compressed, std::uint64_t most) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  std::vector<std::uint8_t> in(
      static_cast<std::size_t>(std::min<std::uint64_t>(compressed, 65536)));
  std::vector<std::uint8_t> out(65536);
  std::uint64_t total = 0;
  int result = Z_OK;
  while (result == Z_OK && total <= most) {
    if (z.avail_in == 0) {
      const std::size_t n = c.read(
          in.data(), static_cast<std::size_t>(std::min<std::uint64_t>(compressed, in.size())));
      if (n == 0) break;
      compressed -= n;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_NO_FLUSH);
    total += out.size() - z.avail_out;
    if (result == Z_BUF_ERROR && z.avail_in == 0 && compressed > 0) result = Z_OK;
  }
  inflateEnd(&z);
  c.skip(compressed);
  return total;
}

// PNG: chunks of a length, a type, the data and a check value, to the end
// chunk. The decoder inflates and keeps the text of every text chunk it
// meets, before the pixels and after them: a tEXt chunk's text as it is
// after its keyword, a zTXt chunk's compressed after its keyword and
// method, an iTXt chunk's after its keyword, flag, method, language and
// translated keyword, compressed when the flag is set.
const char* pngDamage(const Bytes& b) {
  if (!b.startsWith(0, "\x89PNG\r\n\x1a\n")) return nullptr;
  const std::uint64_t most = Image::decodedSizeLimit() / kPngTextShareOfLimit;
  std::uint64_t text = 0;
  Cursor c(b, 8);
  // A byte, and a field ending in a zero byte, of the chunk's left bytes.
  auto byte = [&](std::uint64_t& left) -> std::optional<std::uint8_t> {
    if (left == 0) return std::nullopt;
    --left;
    return c.u8();
  };
  auto field = [&](std::uint64_t& left) {
    for (auto next = byte(left); next; next = byte(left)) {
      if (*next == 0) return true;
    }
    return false;
  };
  for (;;) {
    const auto length = c.be32();
    std::uint8_t type[4];
    if (!length || c.read(type, 4) != 4) return nullptr;
    const std::string_view kind(reinterpret_cast<const char*>(type), 4);
    if (kind == "IEND") return nullptr;
    std::uint64_t left = *length;
    std::optional<bool> compressed;
    if (kind == "tEXt") {
      if (field(left)) compressed = false;
    } else if (kind == "zTXt") {
      if (field(left) && byte(left)) compressed = true;
    } else if (kind == "iTXt" && field(left)) {
      const auto flag = byte(left);
      if (flag && byte(left) && field(left) && field(left)) compressed = *flag != 0;
    }
    if (compressed == true) {
      text = saturatingSum(text, inflatedBytes(c, left, most - std::min(text, most)));
      left = 0;
    } else if (compressed == false) {
      text = saturatingSum(text, left);
    }
    if (text > most) return "PNG text chunks inflating beyond their share of the decoding limit";
    c.skip(saturatingSum(left, 4));
    if (c.left() == 0) return nullptr;
  }
}

// JPEG 2000: what the decoder allocates beside the picture as it reads the
// header (ClaimedPicture::workingBytes) must be within the decoding limit.
const char* jpeg2000Damage(const Claims& claims) {
  for (const ClaimedPicture& c : claims) {
    if (c.workingBytes > Image::decodedSizeLimit()) {
      return "JPEG 2000 tiles and components whose decoding set-up is beyond the decoding limit";
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::vector<ClaimedPicture>> claimedPictures(FREE_IMAGE_FORMAT fif,
                                                           ReadStream& stream) {
  switch (fif) {
    case FIF_BMP:
    case FIF_PNG:
    case FIF_TARGA:
    case FIF_HDR:
    case FIF_DDS:
    case FIF_GIF:
    case FIF_SGI:
    case FIF_WBMP:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_ICO:
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
      break;
    default:
      return std::nullopt;
  }
  const Bytes b(stream);
  switch (fif) {
    case FIF_BMP:
      return bmp(b);
    case FIF_PNG:
      return png(b);
    case FIF_TARGA:
      return targa(b);
    case FIF_HDR:
      return hdr(b);
    case FIF_DDS:
      return dds(b);
    case FIF_GIF:
      return gif(b);
    case FIF_SGI:
      return sgi(b);
    case FIF_WBMP:
      return wbmp(b);
    case FIF_J2K:
      return codestream(b, 0);
    case FIF_JP2:
      return jp2(b);
    case FIF_ICO:
      return ico(b);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
      return pnm(b);
    default:
      return {};
  }
}

const char* pictureDamage(FREE_IMAGE_FORMAT fif, ReadStream& stream) {
  if (fif != FIF_TARGA && fif != FIF_SGI && fif != FIF_PNG && fif != FIF_J2K && fif != FIF_JP2) {
    return nullptr;
  }
  const Bytes b(stream);
  switch (fif) {
    case FIF_TARGA:
      return targaDamage(b);
    case FIF_SGI:
      return sgiDamage(b);
    case FIF_PNG:
      return pngDamage(b);
    case FIF_J2K:
      return jpeg2000Damage(codestream(b, 0));
    case FIF_JP2:
      return jpeg2000Damage(jp2(b));
    default:
      return nullptr;
  }
}

}  // namespace imaging::detail
