#pragma once

// The compressors a movie export can use: a list made on request and each
// entry's capabilities and settings. The movie itself is written elsewhere;
// the Java application only chooses a compressor and adjusts it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imaging::video {

// The native window a configuration or about dialog would be owned by (an X11
// Window here). No compressor on this platform shows a dialog of its own.
using WindowHandle = std::uintptr_t;

class IVideoCompressor {
 public:
  virtual ~IVideoCompressor() = default;
  virtual std::u16string name() const = 0;
  virtual bool isUncompressed() const = 0;
  virtual bool supportsKeyFrameRate() const = 0;
  virtual bool supportsBitRate() const = 0;
  virtual bool supportsQuality() const = 0;
  virtual double defaultQuality() const = 0;
  virtual std::int32_t defaultBitRate() const = 0;
  virtual std::int32_t defaultKeyFrameRate() const = 0;
  virtual double quality() const = 0;
  virtual std::int32_t bitRate() const = 0;
  virtual std::int32_t keyFrameRate() const = 0;
  // Each setter answers whether the value now in force is the one asked for.
  virtual bool setQuality(double quality) = 0;
  virtual bool setBitRate(std::int32_t bitRate) = 0;
  virtual bool setKeyFrameRate(std::int32_t keyFrameRate) = 0;
  virtual bool hasConfigDialog(WindowHandle owner) const = 0;
  virtual void showConfigDialog(WindowHandle owner) = 0;
  virtual bool hasAboutDialog(WindowHandle owner) const = 0;
  virtual void showAboutDialog(WindowHandle owner) = 0;
};

using VideoCompressorList = std::vector<std::shared_ptr<IVideoCompressor>>;

class IVideoCompressorEnum {
 public:
  virtual ~IVideoCompressorEnum() = default;
  // The compressors in enumeration order.
  virtual const VideoCompressorList& compressors() const = 0;
  // The index of the first compressor whose name equals name unit for unit,
  // or -1. When found and out is not null, *out receives that compressor;
  // otherwise *out is left as it was.
  virtual std::int32_t find(const std::u16string& name,
                            std::shared_ptr<IVideoCompressor>* out) const = 0;
};

// The list kinds the scene bindings ask for.
enum CompressorKind : std::int32_t {
  // The encoders a filter graph connects between an RGB test source and the
  // AVI multiplexer, after the pseudo entry for uncompressed RGB.
  kFilterGraphCompressors = 0,
  // The codecs of the optional codec runtime, set for one-pass variable bit
  // rate (empty when the runtime is absent, as it always is here).
  kCodecRuntimeCompressors = 1,
};

// A new list of the given kind, made with the production backends. Throws
// std::invalid_argument for another kind.
std::unique_ptr<IVideoCompressorEnum> makeVideoCompressorEnum(std::int32_t kind);

// UTF-16 of a wide (UTF-32) text; code points beyond the basic plane become
// surrogate pairs.
std::u16string utf16FromWide(const std::wstring& text);

// Shared by the list kinds: find over the list.
std::int32_t findCompressor(const VideoCompressorList& list, const std::u16string& name,
                            std::shared_ptr<IVideoCompressor>* out);

}  // namespace imaging::video
