#include "imaging/detail/FreeImageSupport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "imaging/Image.h"
#include "imaging/detail/EmbeddedPictures.h"
#include "imaging/detail/FreeImageApi.h"
#include "io/ForwardingReadStream.h"
#include "io/ReadStream.h"
#include "io/WriteStream.h"

namespace imaging::detail {

namespace {

ReadStream& readerOf(fi_handle handle) {
  return *static_cast<ReadStream*>(handle);
}

WriteTarget& targetOf(fi_handle handle) {
  return *static_cast<WriteTarget*>(handle);
}

// Whole items read, at most count of them, as fread answers: the bytes of a
// last partial item are read too. Nothing past what was read is written:
// the decoders' buffers need not be as large as what they ask for (a reader
// asks for the run a file claims, into a line buffer of its own size).
unsigned DLL_CALLCONV readProc(void* buffer, unsigned itemSize, unsigned count, fi_handle handle) {
  if (itemSize == 0 || count == 0 || buffer == nullptr) return 0;
  std::uint64_t got = 0;
  try {
    ReadStream& stream = readerOf(handle);
    const std::int64_t size = stream.size();
    const std::int64_t position = stream.position();
    if (position >= 0 && position < size) {
      const std::uint64_t wanted = std::min<std::uint64_t>(
          std::uint64_t{itemSize} * count, static_cast<std::uint64_t>(size - position));
      got = stream.read(buffer, wanted);
    }
  } catch (...) {
    got = 0;
  }
  return static_cast<unsigned>(got / itemSize);
}

unsigned DLL_CALLCONV noRead(void*, unsigned, unsigned, fi_handle) {
  return 0;
}

unsigned DLL_CALLCONV noWrite(void*, unsigned, unsigned, fi_handle) {
  return 0;
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) {
  try {
    ReadStream& stream = readerOf(handle);
    std::int64_t base = 0;
    if (origin == SEEK_CUR) {
      base = stream.position();
    } else if (origin == SEEK_END) {
      base = stream.size();
    } else if (origin != SEEK_SET) {
      return -1;
    }
    const std::int64_t target = base + offset;
    if (target < 0) return -1;
    return stream.seek(target) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

long DLL_CALLCONV tellProc(fi_handle handle) {
  try {
    return static_cast<long>(readerOf(handle).position());
  } catch (...) {
    return -1;
  }
}

unsigned DLL_CALLCONV writeProc(void* buffer, unsigned itemSize, unsigned count, fi_handle handle) {
  WriteTarget& target = targetOf(handle);
  if (target.failed) return 0;
  try {
    target.stream->write(buffer, std::uint64_t{itemSize} * count);
    return count;
  } catch (...) {
    target.failed = true;
    return 0;
  }
}

int DLL_CALLCONV writeSeekProc(fi_handle handle, long offset, int origin) {
  WriteTarget& target = targetOf(handle);
  if (target.seekable == nullptr) {
    target.seekRefused = true;
    return -1;
  }
  try {
    target.seekable->seek(origin == SEEK_SET ? 0 : origin == SEEK_CUR ? 1 : 2, offset);
    return 0;
  } catch (...) {
    target.failed = true;
    return -1;
  }
}

long DLL_CALLCONV writeTellProc(fi_handle handle) {
  WriteTarget& target = targetOf(handle);
  if (target.seekable == nullptr) {
    target.seekRefused = true;
    return -1;
  }
  try {
    return static_cast<long>(target.seekable->tell());
  } catch (...) {
    target.failed = true;
    return -1;
  }
}

}  // namespace

namespace {

// The value size of the OpenEXR attribute types whose values have one;
// 0 for the others.
std::int64_t exrFixedSize(const std::string& type) {
  static const std::pair<const char*, std::int64_t> kSizes[] = {
      {"box2i", 16},
      {"box2f", 16},
      {"v2i", 8},
      {"v2f", 8},
      {"v2d", 16},
      {"v3i", 12},
      {"v3f", 12},
      {"v3d", 24},
      {"int", 4},
      {"float", 4},
      {"double", 8},
      {"compression", 1},
      {"lineOrder", 1},
      {"envmap", 1},
      {"deepImageState", 1},
      {"chromaticities", 32},
      {"m33f", 36},
      {"m44f", 64},
      {"m33d", 72},
      {"m44d", 128},
      {"rational", 8},
      {"timecode", 8},
      {"keycode", 28},
      {"tiledesc", 9},
  };
  for (const auto& [name, size] : kSizes) {
    if (type == name) return size;
  }
  return 0;
}

std::uint32_t littleEndian32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// The TIFF tags of IPTC records and of Photoshop image resources.
constexpr std::uint64_t kIptcTag = 33723;
constexpr std::uint64_t kPhotoshopTag = 34377;

// A stream read as another one, except that the 2-byte type field of each
// directory entry at the given places (sorted) reads as 0.
class TypesClearedStream final : public ForwardingReadStream {
 public:
  TypesClearedStream(std::shared_ptr<ReadStream> stream, std::vector<std::uint64_t> entries)
      : ForwardingReadStream(std::move(stream)), entries_(std::move(entries)) {}

  std::uint64_t read(void* buffer, std::uint64_t count) override {
    const std::int64_t start = source().position();
    const std::uint64_t got = source().read(buffer, count);
    if (start < 0) return got;
    const auto from = static_cast<std::uint64_t>(start);
    // The entries whose type field, 2 bytes from their start, meets the
    // bytes read.
    auto entry = std::lower_bound(entries_.begin(), entries_.end(), from < 3 ? 0 : from - 3);
    for (; entry != entries_.end() && *entry + 2 < from + got; ++entry) {
      for (std::uint64_t byte = *entry + 2; byte < *entry + 4; ++byte) {
        if (byte >= from && byte < from + got) static_cast<unsigned char*>(buffer)[byte - from] = 0;
      }
    }
    return got;
  }

 private:
  std::vector<std::uint64_t> entries_;
};

}  // namespace

std::uint64_t expandedBitsPerPixel(FREE_IMAGE_TYPE type, std::uint64_t bitsPerPixel) {
  if (type != FIT_BITMAP) return bitsPerPixel;
  switch (bitsPerPixel) {
    case 1:
    case 4:
    case 16:
      return 24;
    case 8:
      // 24 bits without a transparency table, 32 with one; a header does not
      // always tell.
      return 32;
    default:
      return bitsPerPixel;
  }
}

namespace {

thread_local std::uint64_t largestAllowed = 0;

}  // namespace

bool decodedSizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel) {
  if (width == 0 || height == 0) return true;
  const std::uint64_t limit = Image::decodedSizeLimit();
  // Each factor is below 2^32, so the row fits; the whole is compared by
  // division so that nothing overflows.
  const std::uint64_t rowBytes = (width * bitsPerPixel + 7) / 8;
  if (rowBytes > limit || height > limit / std::max<std::uint64_t>(rowBytes, 1)) return false;
  largestAllowed = std::max(largestAllowed, rowBytes * height);
  return true;
}

std::uint64_t largestPictureAllowed() {
  return largestAllowed;
}

void resetLargestPictureAllowed() {
  largestAllowed = 0;
}

namespace {

// The size of one value of a TIFF entry's type; 0 for the types the reader
// does not know (it skips their entries).
std::uint64_t tiffTypeSize(std::uint64_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

// A file that starts as a TIFF file: its size, its byte order and the sizes
// of its directories' fields. Classic directories: a 2-byte count, 12-byte
// entries with 4-byte counts and values, a 4-byte link. Big ones: 8, 20, 8
// and 8.
struct TiffFile {
  ReadStream& stream;
  std::uint64_t size;
  bool bigEndian;
  bool bigTiff;
  int countBytes;
  int entryBytes;
  int wordBytes;

  std::uint64_t number(const unsigned char* b, int bytes) const {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | b[bigEndian ? i : bytes - 1 - i];
    return value;
  }
};

// The walk of a file's directories. A crafted file must not cost more than
// a small multiple of its size, however its entries fan out. A directory's
// place is taken when an entry or a link names it: a place named again (a
// chain or a sub-directory that comes back) refuses the file, places of 0
// (the end of a chain, unused sub-directory slots) are dropped, and at most
// kMostDirectories places are taken in all. And the walk reads at most
// twice the file's size: in a file laid out within itself no two
// directories or lists of places overlap, so it reads each byte once at
// most, while entries that all name one list of places would have it read
// for each of them.
class TiffWalk {
 public:
  explicit TiffWalk(std::uint64_t size) : readable_(2 * size) {}

  bool reach(std::uint64_t place) {
    if (place == 0) return true;
    if (seen_.size() == kMostDirectories || !seen_.insert(place).second) return false;
    pending_.push_back(place);
    return true;
  }
  bool spend(std::uint64_t bytes) {
    if (bytes > readable_) return false;
    readable_ -= bytes;
    return true;
  }
  std::optional<std::uint64_t> next() {
    if (pending_.empty()) return std::nullopt;
    const std::uint64_t place = pending_.back();
    pending_.pop_back();
    return place;
  }

 private:
  static constexpr std::size_t kMostDirectories = 4096;
  std::vector<std::uint64_t> pending_;
  std::unordered_set<std::uint64_t> seen_;
  std::uint64_t readable_;
};

// The picture a directory describes, each field as the reader reads it: a
// field that occurs twice is read from its first occurrence, the others
// ignored. A field whose first occurrence holds no value the reader reads
// (a type it does not know, no values) refuses the directory: the reader
// fails on it, or reads what this check cannot. The photometric
// interpretation and the sample format, which only refuse the samples the
// reader aborts on, are read where they hold a value and left at the
// reader's defaults otherwise.
class TiffPicture {
 public:
  void take(std::uint64_t tag, std::optional<std::uint64_t> value) {
    const auto field = std::find(std::begin(kTags), std::end(kTags), tag);
    if (field == std::end(kTags)) return;
    const auto i = static_cast<std::size_t>(field - std::begin(kTags));
    if (named_[i]) return;
    named_[i] = true;
    values_[i] = value;
    if (!value && i != kPhotometric && i != kSampleFormat) unreadable_ = true;
  }

  // Whether the picture, as the reader lays it out, is within the decoding
  // limit: its width and length (no picture without both), made a whole
  // number of tiles wide and long when it is tiled (the reader decodes
  // whole tiles, however small the picture), at bits per sample times
  // samples per pixel (1 and 1 when missing).
  //
  // Nor are samples the reader aborts on (its assertions, which Debian's
  // build keeps, end the process): pixels of 1-bit samples wider than a
  // byte (16, 24 or more samples), and CMYK pictures of floating-point
  // samples, which it decodes into pictures of more than 2 bytes a channel
  // and asserts there are none (the others of them it makes no sense of).
  bool fits() const {
    if (unreadable_) return false;
    const std::uint64_t bitsPerSample = values_[kBitsPerSample].value_or(1);
    const std::uint64_t samplesPerPixel = values_[kSamplesPerPixel].value_or(1);
    constexpr std::uint64_t kSeparated = 5;
    constexpr std::uint64_t kFloatingPoint = 3;
    if (bitsPerSample == 1 && samplesPerPixel > 8) return false;
    if (values_[kPhotometric] == kSeparated && values_[kSampleFormat] == kFloatingPoint) {
      return false;
    }
    if (!values_[kWidth] || !values_[kLength]) return true;
    std::uint64_t width = *values_[kWidth];
    std::uint64_t length = *values_[kLength];
    if (width > 0xFFFFFFFF || length > 0xFFFFFFFF || bitsPerSample > 0xFFFF ||
        samplesPerPixel > 0xFFFF) {
      return false;
    }
    if (named_[kTileWidth] || named_[kTileLength]) {
      const std::uint64_t tileWidth = values_[kTileWidth].value_or(0);
      const std::uint64_t tileLength = values_[kTileLength].value_or(0);
      if (tileWidth == 0 || tileLength == 0 || tileWidth > 0xFFFFFFFF || tileLength > 0xFFFFFFFF) {
        return false;
      }
      width = (width + tileWidth - 1) / tileWidth * tileWidth;
      length = (length + tileLength - 1) / tileLength * tileLength;
      if (width > 0xFFFFFFFF || length > 0xFFFFFFFF) return false;
    }
    return decodedSizeAllowed(width, length, bitsPerSample * samplesPerPixel);
  }

 private:
  // ImageWidth, ImageLength, BitsPerSample, SamplesPerPixel, TileWidth,
  // TileLength, PhotometricInterpretation, SampleFormat.
  static constexpr std::uint64_t kTags[] = {256, 257, 258, 277, 322, 323, 262, 339};
  enum : std::size_t {
    kWidth,
    kLength,
    kBitsPerSample,
    kSamplesPerPixel,
    kTileWidth,
    kTileLength,
    kPhotometric,
    kSampleFormat
  };
  bool named_[std::size(kTags)] = {};
  std::optional<std::uint64_t> values_[std::size(kTags)];
  bool unreadable_ = false;
};

// Reads the header of a file that starts as a TIFF file: the file, and the
// place of its first directory. The file alone, without a place, when it
// does not start as a TIFF file; nothing when it does but its header is cut
// or wrong.
std::optional<std::pair<TiffFile, std::optional<std::uint64_t>>> readTiffHeader(
    ReadStream& stream, std::uint64_t size) {
  unsigned char header[16] = {};
  stream.seek(0);
  TiffFile file{stream, size, false, false, 2, 12, 4};
  if (size < 8 || stream.read(header, std::min<std::uint64_t>(16, size)) < 8) {
    return std::pair{file, std::nullopt};
  }
  if (header[0] == 'M' && header[1] == 'M') {
    file.bigEndian = true;
  } else if (header[0] != 'I' || header[1] != 'I') {
    return std::pair{file, std::nullopt};
  }
  const std::uint64_t version = file.number(header + 2, 2);
  if (version != 42 && version != 43) return std::pair{file, std::nullopt};
  if (version == 43) {
    if (size < 16 || file.number(header + 4, 2) != 8) return std::nullopt;
    file.bigTiff = true;
    file.countBytes = 8;
    file.entryBytes = 20;
    file.wordBytes = 8;
  }
  return std::pair{file, file.number(header + (file.bigTiff ? 8 : 4), file.wordBytes)};
}

// Whether one entry of a directory fits: its values (each count times its
// type's size) lie inside the file; the picture's fields are taken; the
// Photoshop image resources of tag 34377, which the reader walks for a
// thumbnail, fit; the directories it names (sub-directories, EXIF, GPS and
// interoperability directories) are reached. e holds the entry's bytes,
// which start at place in the file.
bool tiffEntryFits(const TiffFile& file, const unsigned char* e, std::uint64_t place,
                   TiffWalk& walk, TiffPicture& picture, std::vector<unsigned char>& places) {
  const std::uint64_t tag = file.number(e, 2);
  const std::uint64_t unit = tiffTypeSize(file.number(e + 2, 2));
  const int word = file.wordBytes;
  const std::uint64_t values = file.number(e + 4, word);
  if (unit == 0) {
    picture.take(tag, std::nullopt);
    return true;
  }
  if (values > file.size / unit) return false;
  const std::uint64_t bytes = values * unit;
  const std::uint64_t value = file.number(e + 4 + word, word);
  const bool inEntry = bytes <= static_cast<std::uint64_t>(word);
  if (!inEntry && (value > file.size || file.size - value < bytes)) return false;
  // The first of the entry's values, as an integer of its type's size.
  std::optional<std::uint64_t> first;
  if (values != 0) {
    if (inEntry) {
      first = file.number(e + 4 + word, static_cast<int>(unit));
    } else {
      unsigned char b[8];
      file.stream.seek(static_cast<std::int64_t>(value));
      file.stream.read(b, unit);
      first = file.number(b, static_cast<int>(unit));
    }
  }
  picture.take(tag, first);
  if (tag == kPhotoshopTag) {
    // The reader walks the resources of a value of bytes.
    if (unit != 1 || !walk.spend(bytes)) return false;
    if (!photoshopResourcesFit(file.stream, inEntry ? place + 4 + word : value, bytes))
      return false;
  }
  // Sub-directories, and the EXIF, GPS and interoperability ones: each value
  // is a directory's place.
  const bool directories = tag == 330 || tag == 34665 || tag == 34853 || tag == 40965;
  if (!directories || (unit != 4 && unit != 8)) return true;
  const unsigned char* list = e + 4 + word;
  if (!inEntry) {
    if (!walk.spend(bytes)) return false;
    places.resize(static_cast<std::size_t>(bytes));
    file.stream.seek(static_cast<std::int64_t>(value));
    if (file.stream.read(places.data(), bytes) != bytes) return false;
    list = places.data();
  }
  for (std::uint64_t k = 0; k < values; ++k) {
    if (!walk.reach(file.number(list + k * unit, static_cast<int>(unit)))) return false;
  }
  return true;
}

// Whether the directory at place fits: it lies inside the file, each entry
// fits (tiffEntryFits), and its picture is within the decoding limit. Every
// directory's picture may be decoded: the first directory's as the picture,
// the next one's or the first sub-directory's as its thumbnail. The
// directory it links to is reached; the places of its IPTC entries are
// added to iptcEntries when given.
bool tiffDirectoryFits(const TiffFile& file, std::uint64_t at, TiffWalk& walk,
                       std::vector<std::uint64_t>* iptcEntries) {
  const auto countBytes = static_cast<std::uint64_t>(file.countBytes);
  const auto entryBytes = static_cast<std::uint64_t>(file.entryBytes);
  const auto wordBytes = static_cast<std::uint64_t>(file.wordBytes);
  if (at > file.size || file.size - at < countBytes) return false;
  unsigned char countField[8];
  file.stream.seek(static_cast<std::int64_t>(at));
  if (file.stream.read(countField, countBytes) != countBytes) return false;
  const std::uint64_t count = file.number(countField, file.countBytes);
  const std::uint64_t room = file.size - at - countBytes;
  if (count > room / entryBytes || room - count * entryBytes < wordBytes) return false;
  if (!walk.spend(countBytes + count * entryBytes + wordBytes)) return false;
  std::vector<unsigned char> entries(static_cast<std::size_t>(count * entryBytes + wordBytes));
  if (file.stream.read(entries.data(), entries.size()) != entries.size()) return false;
  TiffPicture picture;
  std::vector<unsigned char> places;
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* e = entries.data() + i * entryBytes;
    const std::uint64_t place = at + countBytes + i * entryBytes;
    if (file.number(e, 2) == kIptcTag && iptcEntries != nullptr) iptcEntries->push_back(place);
    if (!tiffEntryFits(file, e, place, walk, picture, places)) return false;
  }
  return walk.reach(file.number(entries.data() + count * entryBytes, file.wordBytes)) &&
         picture.fits();
}

}  // namespace

bool tiffLayoutFits(ReadStream& stream, std::vector<std::uint64_t>* iptcEntries) {
  const std::int64_t size = stream.size();
  if (size < 8) return true;
  const auto header = readTiffHeader(stream, static_cast<std::uint64_t>(size));
  if (!header) return false;
  const auto& [file, first] = *header;
  if (!first) return true;
  TiffWalk walk(file.size);
  if (!walk.reach(*first)) return false;
  while (const std::optional<std::uint64_t> at = walk.next()) {
    if (!tiffDirectoryFits(file, *at, walk, iptcEntries)) return false;
  }
  return true;
}

std::shared_ptr<ReadStream> withoutIptcEntries(std::shared_ptr<ReadStream> stream,
                                               std::vector<std::uint64_t> entries) {
  if (entries.empty()) return stream;
  std::sort(entries.begin(), entries.end());
  return std::make_shared<TypesClearedStream>(std::move(stream), std::move(entries));
}

namespace {

// The rows of each block an OpenEXR scan-line file is coded in, by
// compression (none, RLE, ZIPS, ZIP, PIZ, PXR24, B44, B44A, DWAA, DWAB):
// the decoder reserves its line buffers a whole block high, however few rows
// the picture has. None for a compression it does not know.
std::optional<std::uint64_t> exrBlockRows(std::uint8_t compression) {
  static constexpr std::uint64_t kRows[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  if (compression >= std::size(kRows)) return std::nullopt;
  return kRows[compression];
}

// What one header of an OpenEXR file says of the memory its picture takes.
struct ExrPart {
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  // ZIP where the header has no compression attribute: the decoder's
  // default.
  std::uint8_t compression = 3;
  // The bits of one pixel of every channel of the file, as the decoder's
  // line buffers hold them.
  std::uint64_t channelBits = 0;
  // A tiled part's tile sizes.
  std::uint64_t tileWidth = 0;
  std::uint64_t tileHeight = 0;
};

std::uint64_t roundedUp(std::uint64_t value, std::uint64_t step) {
  return (value + step - 1) / step * step;
}

// Whether the part's picture, as the decoder lays it out, is within the
// decoding limit: its data window made a whole number of blocks (or tiles)
// high and wide, at least four float channels a pixel (the picture FreeImage
// makes of it) or every channel of the file where they take more.
bool exrPartFits(const ExrPart& part) {
  // The decoder refuses a part without a data window.
  if (!part.width || !part.height) return true;
  const std::optional<std::uint64_t> blockRows = exrBlockRows(part.compression);
  if (!blockRows) return false;
  std::uint64_t width = *part.width;
  std::uint64_t height = roundedUp(*part.height, *blockRows);
  if (part.tileWidth != 0 || part.tileHeight != 0) {
    if (part.tileWidth == 0 || part.tileHeight == 0) return false;
    width = roundedUp(width, part.tileWidth);
    height = roundedUp(*part.height, part.tileHeight);
  }
  return width <= 0xFFFFFFFF && height <= 0xFFFFFFFF &&
         decodedSizeAllowed(width, height, std::max<std::uint64_t>(128, part.channelBits));
}

}  // namespace

namespace {

// Reads the attributes of an OpenEXR file's headers as the decoder reads
// them, from the stream's place on.
class ExrHeaderReader {
 public:
  ExrHeaderReader(ReadStream& stream, std::int64_t size, std::size_t maxName)
      : stream_(stream), size_(size), maxName_(maxName) {}

  // A text of at most maxName bytes with its terminating zero.
  bool readName(std::string& text) {
    text.clear();
    while (stream_.position() < size_) {
      char c;
      stream_.read(&c, 1);
      if (c == 0) return true;
      if (text.size() + 1 >= maxName_) return false;
      text.push_back(c);
    }
    return false;
  }

  // Whether the attribute whose name was read fits: its declared size lies
  // inside the file and agrees with what the decoder reads for its type.
  // What it says of the part's picture goes to part.
  bool attributeFits(const std::string& name, ExrPart& part) {
    std::string type;
    if (!readName(type)) return false;
    unsigned char sizeBytes[4];
    if (size_ - stream_.position() < 4) return false;
    stream_.read(sizeBytes, 4);
    const std::int64_t declared = static_cast<std::int32_t>(littleEndian32(sizeBytes));
    if (declared < 0 || declared > size_ - stream_.position()) return false;
    const std::int64_t fixed = exrFixedSize(type);
    if (fixed != 0 && declared != fixed) return false;
    if (name == "dataWindow" && type == "box2i") {
      // xMin, yMin, xMax, yMax.
      unsigned char box[16];
      stream_.read(box, 16);
      const auto at = [&](int i) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(littleEndian32(box + 4 * i)));
      };
      const std::int64_t width = at(2) - at(0) + 1;
      const std::int64_t height = at(3) - at(1) + 1;
      if (width <= 0 || height <= 0) return false;
      part.width = static_cast<std::uint64_t>(width);
      part.height = static_cast<std::uint64_t>(height);
    } else if (name == "compression" && type == "compression") {
      stream_.read(&part.compression, 1);
    } else if (name == "tiles" && type == "tiledesc") {
      // The tile's width and height, then the level mode.
      unsigned char tile[9];
      stream_.read(tile, 9);
      part.tileWidth = littleEndian32(tile);
      part.tileHeight = littleEndian32(tile + 4);
    } else if (type == "chlist") {
      return channelListFits(declared, part);
    } else if (type == "preview") {
      return previewFits(declared);
    } else {
      stream_.seek(stream_.position() + declared);
    }
    return true;
  }

 private:
  // The decoder reads a channel list up to its empty name, whatever size
  // the attribute declares: the two must agree. Each channel's pixel type
  // (unsigned int, half, float) adds its bits to the part's.
  bool channelListFits(std::int64_t declared, ExrPart& part) {
    const std::int64_t end = stream_.position() + declared;
    std::string channel;
    part.channelBits = 0;
    for (;;) {
      if (!readName(channel) || stream_.position() > end) return false;
      if (channel.empty()) return stream_.position() == end;
      if (end - stream_.position() < 16) return false;
      unsigned char type[4];
      stream_.read(type, 4);
      part.channelBits += littleEndian32(type) == 1 ? 16 : 32;
      stream_.seek(stream_.position() + 12);
    }
  }

  // A preview holds width x height RGBA pixels after its two sizes.
  bool previewFits(std::int64_t declared) {
    if (declared < 8) return false;
    unsigned char dims[8];
    stream_.read(dims, 8);
    const std::uint64_t pixels = std::uint64_t{littleEndian32(dims)} * littleEndian32(dims + 4);
    if (pixels > static_cast<std::uint64_t>(declared) ||
        8 + 4 * pixels != static_cast<std::uint64_t>(declared)) {
      return false;
    }
    stream_.seek(stream_.position() + declared - 8);
    return true;
  }

  ReadStream& stream_;
  std::int64_t size_;
  std::size_t maxName_;
};

}  // namespace

bool exrHeadersFit(ReadStream& stream) {
  constexpr std::uint32_t kMultiPart = 0x1000;
  constexpr std::uint32_t kLongNames = 0x400;
  const std::int64_t size = stream.size();
  if (size < 8) return false;
  stream.seek(0);
  unsigned char start[8];
  stream.read(start, 8);
  // The version field: the version in its low byte, the flags above it.
  const std::uint32_t flags = littleEndian32(start + 4);
  ExrHeaderReader reader(stream, size, (flags & kLongNames) != 0 ? 256 : 32);
  std::string name;
  // One header for a single-part file; for a multi-part file headers until
  // an empty one.
  for (int header = 0;; ++header) {
    if (!reader.readName(name)) return false;
    if (name.empty()) return (flags & kMultiPart) != 0 && header > 0;
    ExrPart part;
    while (!name.empty()) {
      if (!reader.attributeFits(name, part) || !reader.readName(name)) return false;
    }
    // Every part's picture is set up, and each one's data window walked
    // line by line, even to read the header.
    if (!exrPartFits(part)) return false;
    if ((flags & kMultiPart) == 0) return true;
  }
}

namespace {

// FreeImage set up for the runtime, once it is loaded: it goes after the image
// caches, whose pictures it may still free. Without FreeImage there is
// nothing to set up.
struct CodecMessages {
  const std::string* name = nullptr;
  unsigned logged = 0;
  std::uint64_t dropped = 0;
};

thread_local CodecMessages codecMessages;

void logTiffMessage(const char* kind, const char* module, const char* format, va_list arguments) {
  CodecMessages& messages = codecMessages;
  if (messages.logged >= kCodecMessagesPerDecode) {
    ++messages.dropped;
    return;
  }
  ++messages.logged;
  if (!logEnabled(LogSeverity::debug)) return;
  char text[512];
  std::vsnprintf(text, sizeof(text), format, arguments);
  const char* name = messages.name != nullptr ? messages.name->c_str() : "";
  if (module != nullptr && *module != '\0') {
    logFormat(LogSeverity::debug, "TIFF %s: %s: %s: %s", kind, module, text, name);
  } else {
    logFormat(LogSeverity::debug, "TIFF %s: %s: %s", kind, text, name);
  }
}

void tiffError(const char* module, const char* format, va_list arguments) {
  logTiffMessage("error", module, format, arguments);
}

void tiffWarning(const char* module, const char* format, va_list arguments) {
  logTiffMessage("warning", module, format, arguments);
}

// FreeImage set up for the runtime, with libtiff's messages sent to the log.
// The handlers this library gave libtiff are taken back when the runtime
// ends, as the library may be unloaded while FreeImage stays.
struct FreeImageLibrary {
  FreeImageLibrary() {
    if (!freeImage().loaded) return;
    freeImage().Initialise(TRUE);
    if (freeImage().setTiffErrorHandler != nullptr) {
      previousError = freeImage().setTiffErrorHandler(tiffError);
    }
    if (freeImage().setTiffWarningHandler != nullptr) {
      previousWarning = freeImage().setTiffWarningHandler(tiffWarning);
    }
  }
  ~FreeImageLibrary() {
    if (!freeImage().loaded) return;
    if (freeImage().setTiffErrorHandler != nullptr) freeImage().setTiffErrorHandler(previousError);
    if (freeImage().setTiffWarningHandler != nullptr) {
      freeImage().setTiffWarningHandler(previousWarning);
    }
    freeImage().DeInitialise();
  }
  FreeImageApi::TiffMessageHandler previousError = nullptr;
  FreeImageApi::TiffMessageHandler previousWarning = nullptr;
  FreeImageLibrary(const FreeImageLibrary&) = delete;
  FreeImageLibrary& operator=(const FreeImageLibrary&) = delete;
};

}  // namespace

CodecMessageScope::CodecMessageScope(const std::string& name)
    : savedName_(codecMessages.name),
      savedLogged_(codecMessages.logged),
      savedDropped_(codecMessages.dropped) {
  codecMessages = CodecMessages{&name, 0, 0};
}

CodecMessageScope::~CodecMessageScope() {
  const CodecMessages& messages = codecMessages;
  if (messages.dropped > 0) {
    logFormat(LogSeverity::debug, "TIFF: %llu more messages not logged: %s",
              static_cast<unsigned long long>(messages.dropped), messages.name->c_str());
  }
  codecMessages = CodecMessages{savedName_, savedLogged_, savedDropped_};
}

void ensureFreeImage() {
  static constinit runtime::Service<FreeImageLibrary> library(runtime::Stage::Objects);
  library.get();
}

FreeImageIO& readProcs() {
  static FreeImageIO procs{readProc, noWrite, seekProc, tellProc};
  return procs;
}

FreeImageIO& writeProcs() {
  static FreeImageIO procs{noRead, writeProc, writeSeekProc, writeTellProc};
  return procs;
}

}  // namespace imaging::detail
