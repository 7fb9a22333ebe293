#pragma once

// The descriptors of the video compressor classes (VideoCompressorNatives.cpp), each a root of
// its own hierarchy:
//
//   VideoCompressors   0 list(I kind): int32 count, then one ObjectRef per compressor
//   VideoCompressor    0 getProperty(I id)          the property's value
//                      1 setProperty(I id, value)   byte: 1 when the compressor took the value
//                      2 isPropertySupported(I id)  byte (settable properties only)
//                      3 getPropertyDefault(I id)   the default (settable properties only)
//                      4 hasConfigDialog(J window)Z 5 showConfigDialog(J window)V
//                      6 hasAboutDialog(J window)Z  7 showAboutDialog(J window)V
//
// Methods 0 to 3 take a property id first; what follows it and what they reply depend on the
// property (kVideoProperty* below). An id outside the table fails the call, since the length of
// its value is unknown.

#include <cstdint>
#include <memory>
#include <utility>

#include "bridge/NativeHeader.h"
#include "imaging/video/VideoCompressor.h"

namespace scenebind {

// One compressor as Java holds it. A listed object shares the compressor it was listed for; an
// object Java created itself holds none, and its calls answer the fallbacks (an empty name,
// zeros, nothing supported, every value refused, no dialogs).
class NativeVideoCompressor {
 public:
  NativeVideoCompressor() = default;
  explicit NativeVideoCompressor(std::shared_ptr<imaging::video::IVideoCompressor> compressor)
      : compressor_(std::move(compressor)) {}

  // The compressor, or null for an object Java created itself.
  imaging::video::IVideoCompressor* compressor() const { return compressor_.get(); }

 private:
  std::shared_ptr<imaging::video::IVideoCompressor> compressor_;
};

// The lister: holds nothing, each call makes a fresh list.
class NativeVideoCompressors {};

// The property ids of methods 0 to 3, with what getProperty replies. Quality, bit rate and
// key-frame rate are settable: setProperty reads the value after the id, isPropertySupported and
// getPropertyDefault reply for them. Name and uncompressed are read-only: setProperty reads
// nothing after the id and answers 0, isPropertySupported and getPropertyDefault read and reply
// nothing.
inline constexpr uint32_t kVideoPropertyName = 178226170;          // string
inline constexpr uint32_t kVideoPropertyUncompressed = 145807;     // byte
inline constexpr uint32_t kVideoPropertyQuality = 10023487;        // double
inline constexpr uint32_t kVideoPropertyBitRate = 179013555;       // int32
inline constexpr uint32_t kVideoPropertyKeyFrameRate = 607492223;  // int32

namespace VideoCompressorsNatives {
using Header = NativeHeader<NativeVideoCompressors>;
Header* header();
}  // namespace VideoCompressorsNatives
namespace VideoCompressorNatives {
using Header = NativeHeader<NativeVideoCompressor>;
Header* header();
}  // namespace VideoCompressorNatives

}  // namespace scenebind
