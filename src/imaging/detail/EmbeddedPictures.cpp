#include "imaging/detail/EmbeddedPictures.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/detail/FreeImageSupport.h"
#include "imaging/detail/PictureHeaders.h"
#include "io/ReadStream.h"

namespace imaging::detail {

namespace {

// A part [begin, end) of a stream that lies inside it, read at places
// relative to its start; nothing past its end is read.
class Part {
 public:
  Part(ReadStream& stream, std::uint64_t begin, std::uint64_t end)
      : stream_(&stream), begin_(begin), end_(end) {}

  std::uint64_t size() const { return end_ - begin_; }

  // The bytes at [at, at + length), cut at the part's end.
  Part sub(std::uint64_t at, std::uint64_t length) const {
    const std::uint64_t from = begin_ + std::min(at, size());
    return Part(*stream_, from, from + std::min(length, end_ - from));
  }

  bool read(std::uint64_t at, void* out, std::uint64_t count) const {
    if (at > size() || count > size() - at) return false;
    stream_->seek(static_cast<std::int64_t>(begin_ + at));
    stream_->read(out, count);
    return true;
  }

  std::optional<std::uint8_t> u8(std::uint64_t at) const {
    std::uint8_t b = 0;
    if (!read(at, &b, 1)) return std::nullopt;
    return b;
  }

  // An unsigned integer of 1 to 8 bytes in either byte order.
  std::optional<std::uint64_t> number(std::uint64_t at, int bytes, bool bigEndian) const {
    unsigned char b[8];
    if (!read(at, b, static_cast<std::uint64_t>(bytes))) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | b[bigEndian ? i : bytes - 1 - i];
    return value;
  }

  // The place of the next marker's 0xFF from at on, past entropy-coded
  // data: a 0xFF that a byte other than 0x00 (a stuffed 0xFF) or a restart
  // marker's follows. Read in blocks; none before the part's end.
  std::optional<std::uint64_t> nextMarker(std::uint64_t at) const {
    if (u8(at) == 0xFF && u8(at + 1) != 0x00) return at;
    std::vector<unsigned char> block;
    while (at < size()) {
      block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, size() - at)));
      if (!read(at, block.data(), block.size())) return std::nullopt;
      const unsigned char* end = block.data() + block.size();
      for (const unsigned char* ff = block.data();
           (ff = static_cast<const unsigned char*>(
                std::memchr(ff, 0xFF, static_cast<std::size_t>(end - ff)))) != nullptr;
           ++ff) {
        const std::uint64_t place = at + static_cast<std::uint64_t>(ff - block.data());
        const std::optional<std::uint8_t> next = ff + 1 < end ? ff[1] : u8(place + 1);
        if (!next) return std::nullopt;
        if (*next != 0x00 && (*next < 0xD0 || *next > 0xD7)) return place;
      }
      at += block.size();
    }
    return std::nullopt;
  }

  bool startsWith(const char* text, std::size_t length) const {
    char b[8];
    return length <= sizeof b && read(0, b, length) && std::memcmp(b, text, length) == 0;
  }

 private:
  ReadStream* stream_;
  std::uint64_t begin_;
  std::uint64_t end_;
};

// Thumbnails of thumbnails are decoded too, each by a decoder called from
// the one before: a legitimate file nests one or two.
constexpr int kDeepestThumbnail = 4;

// Bits per pixel FreeImage's JPEG reader decodes a frame of so many
// components to.
std::uint64_t jpegBits(std::uint64_t components) {
  return components <= 1 ? 8 : components >= 4 ? 32 : 24;
}

bool exifThumbnailFits(const Part& tiff, int depth, const char** cause);

// Whether the JPEG picture at the part's start (if it is one; the decoder
// gives up at once on anything else), and the thumbnails inside it, are
// within the decoding limit, and it has at most kMostJpegScans scans. The
// decoder reads the markers up to the start of scan, and FreeImage decodes
// the thumbnails of their EXIF and JFXX segments once the header is read; a
// header cut by the end of the data is no picture. Then the decoder reads
// the scans, each a start-of-scan segment and its entropy-coded data up to
// the next marker, with tables and other segments between them, up to the
// end of the picture. headerInside: the decoder's source goes on past the
// part, so the header must end inside it. cause, when given, receives why a
// picture that does not fit is refused.
bool jpegFits(const Part& part, int depth, bool headerInside, const char** cause) {
  const auto start = part.number(0, 2, true);
  if (!start || *start != 0xFFD8) return true;
  if (depth > kDeepestThumbnail) return false;
  std::uint64_t at = 2;
  std::uint64_t scans = 0;
  for (;;) {
    // The decoder skips anything before a marker's 0xFF (the entropy-coded
    // data of a scan among it), and 0xFF fill bytes.
    const std::optional<std::uint64_t> marked = part.nextMarker(at);
    std::optional<std::uint8_t> c;
    if (marked) {
      at = *marked;
      c = part.u8(at++);
    }
    while (c && *c == 0xFF) c = part.u8(at++);
    if (!c) return scans > 0 || !headerInside;
    const std::uint8_t marker = *c;
    // An end or a second start ends the picture.
    if (marker == 0xD9 || marker == 0xD8) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    const bool scan = marker == 0xDA;
    if (scan && ++scans > kMostJpegScans) {
      if (cause != nullptr) *cause = "a JPEG picture of more scans than are read";
      return false;
    }
    const auto length = part.number(at, 2, true);
    if (!length) return scans > 0 || !headerInside;
    // A length that does not count its own two bytes: the decoder reads on
    // right after them, where no segment of ours begins, so what it reads
    // next is not what this walk would read.
    if (*length < 2) return false;
    const Part segment = part.sub(at + 2, *length - 2);
    if (segment.size() < *length - 2) return scans > 0 || !headerInside;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (scans > 0) {
      // The frame and the thumbnails are read before the first scan.
    } else if (frame) {
      // Precision, height, width, components; a frame header too short to
      // hold them is not read.
      const auto height = segment.number(1, 2, true);
      const auto width = segment.number(3, 2, true);
      const auto components = segment.u8(5);
      if (!height || !width || !components ||
          !decodedSizeAllowed(*width, *height, jpegBits(*components))) {
        return false;
      }
    } else if (marker == 0xE0 && segment.startsWith("JFXX", 5) && segment.u8(5) == 0x10) {
      // A JFXX extension holding a JPEG thumbnail after its type byte.
      if (!jpegFits(segment.sub(6, segment.size()), depth + 1, false, cause)) return false;
    } else if (marker == 0xE1 && segment.startsWith("Exif\0", 6)) {
      if (!exifThumbnailFits(segment.sub(6, segment.size()), depth + 1, cause)) return false;
    }
    at += *length;
  }
}

// Whether the thumbnail of an EXIF block (a TIFF layout in memory) fits, as
// FreeImage finds it: the first directory's link names the second, whose
// JPEGInterchangeFormat (513) and its length (514) give the thumbnail's
// place, each read as a 32-bit value. FreeImage reads the first directory's
// count and link wherever they fall, and checks the thumbnail's end in 32
// bits: a block where either reads outside it is refused.
bool exifThumbnailFits(const Part& tiff, int depth, const char** cause) {
  const auto order = tiff.number(0, 4, true);
  bool big = false;
  if (order == 0x49492A00) {
    big = false;
  } else if (order == 0x4D4D002A) {
    big = true;
  } else {
    return true;
  }
  const std::uint64_t length = tiff.size();
  const auto first = tiff.number(4, 4, big);
  if (!first || *first > length) return true;
  const auto firstCount = tiff.number(*first, 2, big);
  if (!firstCount) return false;
  const auto next = tiff.number(*first + 2 + 12 * *firstCount, 4, big);
  if (!next) return false;
  if (*next == 0 || *next >= length) return true;
  const auto count = tiff.number(*next, 2, big);
  if (!count) return false;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  for (std::uint64_t e = 0; e < *count; ++e) {
    const std::uint64_t entry = *next + 2 + 12 * e;
    // FreeImage gives up on the thumbnail at an entry that reaches the end.
    if (entry + 12 >= length) return true;
    const auto tag = tiff.number(entry, 2, big);
    const auto value = tiff.number(entry + 8, 4, big);
    if (*tag == 513) offset = *value;
    if (*tag == 514) size = *value;
  }
  if (offset == 0 || size == 0) return true;
  if (((offset + size) & 0xFFFFFFFFu) > length) return true;
  if (offset + size > length) return false;
  return jpegFits(tiff.sub(offset, size), depth, false, cause);
}

// Whether a Photoshop thumbnail resource (its data, at least the 28-byte
// header) fits: a JPEG picture after the header, which FreeImage decodes
// from its file or memory source, reading on past the entry; or raw rows,
// which it reads by the header's row size into a picture of the header's
// size with 24 bits a pixel.
bool photoshopThumbnailFits(const Part& data) {
  const auto format = data.number(0, 4, true);
  const auto width = data.number(4, 4, true);
  const auto height = data.number(8, 4, true);
  const auto rowBytes = data.number(12, 4, true);
  const auto bits = data.number(24, 2, true);
  if (!format || !width || !height || !rowBytes || !bits) return false;
  if (*format == 1) return jpegFits(data.sub(28, data.size()), 1, true, nullptr);
  // The reader takes the sizes as signed 32-bit values.
  constexpr std::uint64_t kLargest = 0x7FFFFFFF;
  return *width != 0 && *width <= kLargest && *height != 0 && *height <= kLargest && *bits == 24 &&
         *rowBytes <= kLargest && *rowBytes >= 3 * *width &&
         *rowBytes * *height <= data.size() - 28 && decodedSizeAllowed(*width, *height, 24);
}

}  // namespace

bool photoshopResourcesFit(ReadStream& stream, std::uint64_t at, std::uint64_t length) {
  constexpr std::uint64_t kResourceType = 0x3842494D;  // "8BIM"
  const Part part(stream, at, at + length);
  // The reader's place, as it steps: it takes each entry's parts as they
  // come, and steps by what it reads of the entry rather than by the size
  // the entry claims (fixed-size records, and JPEG thumbnails, whose step it
  // takes 28 bytes short).
  std::uint64_t p = 0;
  while (p < length) {
    const auto type = part.number(p, 4, true);
    if (!type) return false;
    p += 4;
    if (*type != kResourceType) continue;
    // An identifier, a name of a length byte and its bytes, padded to an
    // even size, then the data's size.
    const auto id = part.number(p, 2, true);
    const auto nameLength = part.u8(p + 2);
    if (!id || !nameLength) return false;
    p += 3 + *nameLength + (*nameLength % 2 == 0 ? 1 : 0);
    const auto size = part.number(p, 4, true);
    if (!size) return false;
    p += 4;
    if (*size > length - p) return false;
    // The reader pads odd sizes, and reads nothing of an entry whose size is
    // not positive as a signed 32-bit value.
    const std::uint64_t padded = *size + (*size & 1);
    if (padded == 0 || padded > 0x7FFFFFFF) continue;
    switch (*id) {
      case 1000:  // resolution (obsolete)
        p += 10;
        break;
      case 1005:  // resolution
        p += 16;
        break;
      case 1007:  // display
        p += 14;
        break;
      case 1034:  // copyright flag
      case 1046:  // colour count
      case 1047:  // transparent index
        p += 2;
        break;
      case 1037:  // global angle
        p += 4;
        break;
      case 1033:  // thumbnails
      case 1036: {
        const Part data = part.sub(p, padded);
        if (data.size() < 28 || !photoshopThumbnailFits(data)) return false;
        p += data.number(0, 4, true) == 1u ? padded - 28 : padded;
        break;
      }
      default:  // copied (IPTC, ICC, EXIF, XMP) or skipped whole
        p += padded;
        break;
    }
  }
  return true;
}

bool embeddedPicturesFit(FREE_IMAGE_FORMAT fif, ReadStream& stream, const char** cause) {
  if (fif != FIF_JPEG) return true;
  const std::int64_t size = stream.size();
  return jpegFits(Part(stream, 0, static_cast<std::uint64_t>(size > 0 ? size : 0)), 0, false,
                  cause);
}

}  // namespace imaging::detail
