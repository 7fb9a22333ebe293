#pragma once

// The packets between the library and its decoder program (DecoderClient.h,
// tools/picdecoder). One request at a time:
//   decoder -> library  hello                 once, when it is ready
//   library -> decoder  request + the file    (a memfd of the encoded bytes)
//   decoder -> library  log*, checked?, result
//   library -> decoder  pixels + a memfd      (when the result has pixels)
//   decoder -> library  done
// The library trusts nothing in what the decoder sends: sizes and types are
// checked before anything is mapped or made of them.

#include <cstdint>

namespace imaging::detail::decoderprotocol {

inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint32_t kTextCapacity = 4000;
inline constexpr std::uint32_t kPathCapacity = 4096;

enum class Kind : std::uint32_t { hello = 1, request, log, checked, result, pixels, done };

struct Hello {
  Kind kind = Kind::hello;
  std::uint32_t version = kVersion;
  // 0, or the error number the system answered.
  std::int32_t limitsError = 0;
  std::int32_t filterError = 0;
};

struct Request {
  Kind kind = Kind::request;
  std::uint32_t headerOnly = 0;
  std::uint32_t contentsFirst = 0;
  // The library's log threshold: records below it are not sent.
  std::uint32_t logThreshold = 0;
  std::uint64_t length = 0;
  // The image's path: what formats are guessed from (by the file there,
  // then by its extension) where the contents do not tell.
  std::uint32_t pathLength = 0;
  char path[kPathCapacity] = {};
  // What the log names the picture by: the path, or the file the bytes
  // come from where the image has none. Text only; nothing opens it.
  std::uint32_t nameLength = 0;
  char name[kPathCapacity] = {};
};

struct Log {
  Kind kind = Kind::log;
  std::uint32_t severity = 0;
  std::uint32_t length = 0;
  char text[kTextCapacity] = {};
};

struct Checked {
  Kind kind = Kind::checked;
  std::uint32_t unused = 0;
  std::uint64_t claimedBytes = 0;
};

enum class Outcome : std::uint32_t { decoded = 1, refused, outOfMemory };

struct Result {
  Kind kind = Kind::result;
  Outcome outcome = Outcome::refused;
  // What a header-only request read.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  // The pixels of a full request: a FreeImage bitmap of this type and depth,
  // rows bottom up, pitch bytes apart.
  std::int32_t type = 0;
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t pitch = 0;
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  std::uint32_t unused = 0;
};

struct Pixels {
  Kind kind = Kind::pixels;
  std::uint32_t unused = 0;
  std::uint64_t bytes = 0;
};

struct Done {
  Kind kind = Kind::done;
  std::uint32_t written = 0;
};

// The largest packet either side sends.
inline constexpr std::uint32_t kPacketCapacity = sizeof(Request) + 64;

// File contents that make a decoder started with test markers misbehave on
// purpose.
inline constexpr char kStallMarker[] = "VANDRILE-DECODER-TEST-STALL";
inline constexpr char kCrashMarker[] = "VANDRILE-DECODER-TEST-CRASH";
inline constexpr char kAbortMarker[] = "VANDRILE-DECODER-TEST-ABORT";
inline constexpr char kMemoryMarker[] = "VANDRILE-DECODER-TEST-MEMORY";

}  // namespace imaging::detail::decoderprotocol
