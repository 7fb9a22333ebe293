#include "imaging/detail/FreeImageSupport.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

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

bool decodedSizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel) {
  if (width == 0 || height == 0) return true;
  const std::uint64_t limit = Image::decodedSizeLimit();
  // Each factor is below 2^32, so the row fits; the whole is compared by
  // division so that nothing overflows.
  const std::uint64_t rowBytes = (width * bitsPerPixel + 7) / 8;
  return rowBytes <= limit && height <= limit / std::max<std::uint64_t>(rowBytes, 1);
}

bool tiffLayoutFits(ReadStream& stream, std::vector<std::uint64_t>* iptcEntries) {
  const std::int64_t signedSize = stream.size();
  if (signedSize < 8) return true;
  const auto size = static_cast<std::uint64_t>(signedSize);
  unsigned char header[16] = {};
  stream.seek(0);
  if (stream.read(header, std::min<std::uint64_t>(16, size)) < 8) return true;
  bool big = false;
  if (header[0] == 'I' && header[1] == 'I') {
    big = false;
  } else if (header[0] == 'M' && header[1] == 'M') {
    big = true;
  } else {
    return true;
  }
  auto number = [big](const unsigned char* b, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | b[big ? i : bytes - 1 - i];
    return value;
  };
  const std::uint64_t version = number(header + 2, 2);
  if (version != 42 && version != 43) return true;
  const bool bigTiff = version == 43;
  if (bigTiff && (size < 16 || number(header + 4, 2) != 8)) return false;
  // Classic directories: a 2-byte count, 12-byte entries with 4-byte counts
  // and values, a 4-byte link. Big ones: 8, 20, 8 and 8.
  const int countBytes = bigTiff ? 8 : 2;
  const int entryBytes = bigTiff ? 20 : 12;
  const int wordBytes = bigTiff ? 8 : 4;
  auto typeSize = [](std::uint64_t type) -> std::uint64_t {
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
        return 0;  // the reader skips entries of types it does not know
    }
  };
  // A crafted file must not cost more than a small multiple of its size,
  // however its entries fan out. A directory's place is taken when an entry
  // or a link names it: a place named again (a chain or a sub-directory that
  // comes back) refuses the file, places of 0 (the end of a chain, unused
  // sub-directory slots) are dropped, and at most kMostDirectories places are
  // taken in all. And the walk reads at most twice the file's size: in a file
  // laid out within itself no two directories or lists of places overlap, so
  // it reads each byte once at most, while entries that all name one list of
  // places would have it read for each of them.
  constexpr std::size_t kMostDirectories = 4096;
  std::vector<std::uint64_t> pending;
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t readable = 2 * size;
  auto reach = [&](std::uint64_t place) {
    if (place == 0) return true;
    if (seen.size() == kMostDirectories || !seen.insert(place).second) return false;
    pending.push_back(place);
    return true;
  };
  auto spend = [&](std::uint64_t bytes) {
    if (bytes > readable) return false;
    readable -= bytes;
    return true;
  };
  std::vector<unsigned char> entries;
  std::vector<unsigned char> places;
  if (!reach(number(header + (bigTiff ? 8 : 4), wordBytes))) return false;
  while (!pending.empty()) {
    const std::uint64_t at = pending.back();
    pending.pop_back();
    if (at > size || size - at < static_cast<std::uint64_t>(countBytes)) return false;
    unsigned char countField[8];
    stream.seek(static_cast<std::int64_t>(at));
    if (stream.read(countField, countBytes) != static_cast<std::uint64_t>(countBytes)) return false;
    const std::uint64_t count = number(countField, countBytes);
    const std::uint64_t room = size - at - countBytes;
    if (count > room / entryBytes ||
        room - count * entryBytes < static_cast<std::uint64_t>(wordBytes))
      return false;
    if (!spend(countBytes + count * entryBytes + wordBytes)) return false;
    entries.resize(static_cast<std::size_t>(count * entryBytes + wordBytes));
    if (stream.read(entries.data(), entries.size()) != entries.size()) return false;
    // The directory's picture: its width and length, and bits per sample
    // times samples per pixel (1 and 1 when the entries are missing).
    std::optional<std::uint64_t> width;
    std::optional<std::uint64_t> length;
    std::uint64_t bitsPerSample = 1;
    std::uint64_t samplesPerPixel = 1;
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned char* e = entries.data() + i * entryBytes;
      const std::uint64_t tag = number(e, 2);
      if (tag == kIptcTag && iptcEntries != nullptr)
        iptcEntries->push_back(at + countBytes + i * entryBytes);
      const std::uint64_t unit = typeSize(number(e + 2, 2));
      const std::uint64_t values = number(e + 4, wordBytes);
      if (unit == 0) continue;
      if (values > size / unit) return false;
      const std::uint64_t bytes = values * unit;
      const std::uint64_t value = number(e + 4 + wordBytes, wordBytes);
      const bool inEntry = bytes <= static_cast<std::uint64_t>(wordBytes);
      if (!inEntry && (value > size || size - value < bytes)) return false;
      // The first of an entry's values, as an integer of its type's size.
      auto firstValue = [&]() -> std::optional<std::uint64_t> {
        if (values == 0 || unit > 8) return std::nullopt;
        if (inEntry) return number(e + 4 + wordBytes, static_cast<int>(unit));
        unsigned char first[8];
        stream.seek(static_cast<std::int64_t>(value));
        stream.read(first, unit);
        return number(first, static_cast<int>(unit));
      };
      if (tag == 256) width = firstValue();
      if (tag == 257) length = firstValue();
      if (tag == 258) bitsPerSample = firstValue().value_or(1);
      if (tag == 277) samplesPerPixel = firstValue().value_or(1);
      if (tag == kPhotoshopTag) {
        // The reader walks the resources of a value of bytes.
        if (unit != 1 || !spend(bytes)) return false;
        const std::uint64_t from =
            inEntry ? at + countBytes + i * entryBytes + 4 + wordBytes : value;
        if (!photoshopResourcesFit(stream, from, bytes)) return false;
      }
      // Sub-directories, and the EXIF, GPS and interoperability ones: each
      // value is a directory's place.
      const bool directories = tag == 330 || tag == 34665 || tag == 34853 || tag == 40965;
      if (!directories || (unit != 4 && unit != 8)) continue;
      const unsigned char* list = e + 4 + wordBytes;
      if (bytes > static_cast<std::uint64_t>(wordBytes)) {
        if (!spend(bytes)) return false;
        places.resize(static_cast<std::size_t>(bytes));
        stream.seek(static_cast<std::int64_t>(value));
        if (stream.read(places.data(), bytes) != bytes) return false;
        list = places.data();
      }
      for (std::uint64_t k = 0; k < values; ++k) {
        if (!reach(number(list + k * unit, static_cast<int>(unit)))) return false;
      }
    }
    if (!reach(number(entries.data() + count * entryBytes, wordBytes))) return false;
    // Every directory's picture may be decoded: the first directory's as the
    // picture, the next one's or the first sub-directory's as its thumbnail.
    if (width && length &&
        (*width > 0xFFFFFFFF || *length > 0xFFFFFFFF || bitsPerSample > 0xFFFF ||
         samplesPerPixel > 0xFFFF ||
         !decodedSizeAllowed(*width, *length, bitsPerSample * samplesPerPixel))) {
      return false;
    }
  }
  return true;
}

std::shared_ptr<ReadStream> withoutIptcEntries(std::shared_ptr<ReadStream> stream,
                                               std::vector<std::uint64_t> entries) {
  if (entries.empty()) return stream;
  std::sort(entries.begin(), entries.end());
  return std::make_shared<TypesClearedStream>(std::move(stream), std::move(entries));
}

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
  const std::size_t maxName = (flags & kLongNames) != 0 ? 256 : 32;
  // A text of at most maxName bytes with its terminating zero.
  auto readName = [&](std::string& text) {
    text.clear();
    while (stream.position() < size) {
      char c;
      stream.read(&c, 1);
      if (c == 0) return true;
      if (text.size() + 1 >= maxName) return false;
      text.push_back(c);
    }
    return false;
  };
  // The decoder reads a channel list up to its empty name, whatever size
  // the attribute declares: the two must agree.
  auto channelListFits = [&](std::int64_t declared) {
    const std::int64_t end = stream.position() + declared;
    std::string channel;
    for (;;) {
      if (!readName(channel) || stream.position() > end) return false;
      if (channel.empty()) return stream.position() == end;
      if (end - stream.position() < 16) return false;
      stream.seek(stream.position() + 16);
    }
  };
  // A preview holds width x height RGBA pixels after its two sizes.
  auto previewFits = [&](std::int64_t declared) {
    if (declared < 8) return false;
    unsigned char dims[8];
    stream.read(dims, 8);
    const std::uint64_t pixels = std::uint64_t{littleEndian32(dims)} * littleEndian32(dims + 4);
    if (pixels > static_cast<std::uint64_t>(declared) ||
        8 + 4 * pixels != static_cast<std::uint64_t>(declared)) {
      return false;
    }
    stream.seek(stream.position() + declared - 8);
    return true;
  };
  std::string name;
  std::string type;
  // One header for a single-part file; for a multi-part file headers until
  // an empty one.
  for (int header = 0;; ++header) {
    if (!readName(name)) return false;
    if (name.empty()) return (flags & kMultiPart) != 0 && header > 0;
    while (!name.empty()) {
      if (!readName(type)) return false;
      unsigned char sizeBytes[4];
      if (size - stream.position() < 4) return false;
      stream.read(sizeBytes, 4);
      const std::int64_t declared = static_cast<std::int32_t>(littleEndian32(sizeBytes));
      if (declared < 0 || declared > size - stream.position()) return false;
      const std::int64_t fixed = exrFixedSize(type);
      if (fixed != 0 && declared != fixed) return false;
      if (name == "dataWindow" && type == "box2i") {
        // xMin, yMin, xMax, yMax; the decoder makes at most four float
        // channels of it.
        unsigned char box[16];
        stream.read(box, 16);
        const auto at = [&](int i) {
          return static_cast<std::int64_t>(static_cast<std::int32_t>(littleEndian32(box + 4 * i)));
        };
        const std::int64_t width = at(2) - at(0) + 1;
        const std::int64_t height = at(3) - at(1) + 1;
        if (width <= 0 || height <= 0) return false;
        if (!decodedSizeAllowed(static_cast<std::uint64_t>(width),
                                static_cast<std::uint64_t>(height), 128)) {
          return false;
        }
      } else if (type == "chlist") {
        if (!channelListFits(declared)) return false;
      } else if (type == "preview") {
        if (!previewFits(declared)) return false;
      } else {
        stream.seek(stream.position() + declared);
      }
      if (!readName(name)) return false;
    }
    if ((flags & kMultiPart) == 0) return true;
  }
}

namespace {

// FreeImage set up for the runtime, once it is loaded: it goes after the image
// caches, whose pictures it may still free. Without FreeImage there is
// nothing to set up.
struct FreeImageLibrary {
  FreeImageLibrary() {
    if (freeImage().loaded) freeImage().Initialise(TRUE);
  }
  ~FreeImageLibrary() {
    if (freeImage().loaded) freeImage().DeInitialise();
  }
  FreeImageLibrary(const FreeImageLibrary&) = delete;
  FreeImageLibrary& operator=(const FreeImageLibrary&) = delete;
};

}  // namespace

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
