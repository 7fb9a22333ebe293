#include "imaging/detail/PictureHeaders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "io/ReadStream.h"

namespace imaging::detail {

namespace {

// The most bytes read from a picture's start to find its header.
constexpr std::uint64_t kHeaderBytes = std::uint64_t{1} << 20;

// Bounds-checked reading of the bytes at a picture's start: every read past
// the end answers nothing.
class Bytes {
 public:
  explicit Bytes(ReadStream& stream) {
    const std::int64_t size = stream.size();
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(size > 0 ? static_cast<std::uint64_t>(size) : 0, kHeaderBytes));
    bytes_.resize(n);
    stream.seek(0);
    bytes_.resize(static_cast<std::size_t>(stream.read(bytes_.data(), n)));
  }

  std::size_t size() const { return bytes_.size(); }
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

  std::vector<std::uint8_t> bytes_;
};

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

// GIF: the logical screen, then the first frame's descriptor after the
// global colour table and the extension blocks before it.
Claims gif(const Bytes& b) {
  if (!b.startsWith(0, "GIF")) return {};
  const auto width = b.le16(6);
  const auto height = b.le16(8);
  const auto packed = b.u8(10);
  if (!width || !height || !packed) return {};
  Claims claims{claim(*width, *height, 8)};
  std::size_t at = 13;
  if (*packed & 0x80) at += 3u * (1u << ((*packed & 7) + 1));
  for (;;) {
    const auto kind = b.u8(at);
    if (!kind) return claims;
    if (*kind == 0x2C) {
      const auto frameWidth = b.le16(at + 5);
      const auto frameHeight = b.le16(at + 7);
      if (frameWidth && frameHeight) claims.push_back(claim(*frameWidth, *frameHeight, 8));
      return claims;
    }
    if (*kind != 0x21) return claims;
    at += 2;  // the introducer and the label
    for (;;) {
      const auto blockSize = b.u8(at);
      if (!blockSize) return claims;
      at += 1 + *blockSize;
      if (*blockSize == 0) break;
    }
  }
}

// SGI: sizes after the magic, storage, bytes per channel and dimension;
// the decoder keeps at most four channels.
Claims sgi(const Bytes& b) {
  const auto magic = b.be16(0);
  const auto bpc = b.u8(3);
  const auto width = b.be16(6);
  const auto height = b.be16(8);
  const auto channels = b.be16(10);
  if (!magic || *magic != 474 || !bpc || !width || !height || !channels) return {};
  const std::uint64_t bits =
      8u * std::max<std::uint32_t>(*bpc, 1) * std::clamp<std::uint32_t>(*channels, 1, 4);
  return {claim(*width, *height, bits)};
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
  const auto components = b.be16(at + 40);
  if (!soc || *soc != 0xFF4F || !siz || *siz != 0xFF51 || !xsiz || !ysiz || !xoff || !yoff ||
      !components) {
    return {};
  }
  std::uint64_t bits = 0;
  for (std::uint32_t c = 0; c < std::min<std::uint32_t>(*components, 4); ++c) {
    const auto precision = b.u8(at + 42 + 3 * c);
    if (!precision) return {};
    bits += (*precision & 0x7F) + 1 > 8 ? 16 : 8;
  }
  const std::uint64_t width = *xsiz > *xoff ? *xsiz - *xoff : 0;
  const std::uint64_t height = *ysiz > *yoff ? *ysiz - *yoff : 0;
  return {claim(width, height, std::max<std::uint64_t>(bits, 8))};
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

}  // namespace imaging::detail
