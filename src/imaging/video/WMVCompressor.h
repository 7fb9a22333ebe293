#pragma once

// The codec-runtime compressor list (kind 1): the video codecs of an optional
// runtime, each set for one-pass variable bit rate. The runtime does not exist
// on this platform, so the production list is always empty; the logic runs
// against any ICodecRuntime.
//
// A getter whose value equals the default answers it negated, so the caller
// can tell a default from a value that was set; the default getters answer
// negative magnitudes.

#include <memory>
#include <mutex>

#include "imaging/video/CodecRuntime.h"
#include "imaging/video/VideoCompressor.h"

namespace imaging::video {

// Whether the runtime is there: loaded once, on the first question; a load
// failure prints the loader's message once on standard error and is kept.
class CodecRuntimeProbe {
 public:
  explicit CodecRuntimeProbe(std::shared_ptr<ICodecRuntime> runtime);
  bool isAvailable();
  const std::shared_ptr<ICodecRuntime>& runtime() const { return runtime_; }

 private:
  std::shared_ptr<ICodecRuntime> runtime_;
  std::mutex mutex_;
  bool probed_ = false;
  bool available_ = false;
};

// The process-wide probe of the production runtime (made on first use, a
// service of the library's runtime, core/util/Runtime.h).
CodecRuntimeProbe& codecRuntimeProbe();

class WMVCompressor : public IVideoCompressor {
 public:
  static constexpr double kVbrQuality = 0.75;
  static constexpr double kCbrQuality = 0.5;
  static constexpr std::int32_t kDefaultBitRate = 1000000;
  static constexpr std::int32_t kDefaultKeyFrameInterval = 300;

  WMVCompressor(std::shared_ptr<ICodecRuntime> runtime, std::u16string name,
                std::shared_ptr<IStreamConfig3> config, bool vbr);

  bool isVbr() const;

  std::u16string name() const override { return name_; }
  bool isUncompressed() const override { return false; }
  bool supportsKeyFrameRate() const override { return true; }
  bool supportsBitRate() const override { return !isVbr(); }
  bool supportsQuality() const override { return true; }
  double defaultQuality() const override { return isVbr() ? -kVbrQuality : -kCbrQuality; }
  std::int32_t defaultBitRate() const override { return -kDefaultBitRate; }
  std::int32_t defaultKeyFrameRate() const override { return -kDefaultKeyFrameInterval; }
  double quality() const override;
  std::int32_t bitRate() const override;
  std::int32_t keyFrameRate() const override;
  bool setQuality(double quality) override;
  bool setBitRate(std::int32_t bitRate) override;
  bool setKeyFrameRate(std::int32_t keyFrameRate) override;
  bool hasConfigDialog(WindowHandle) const override { return false; }
  void showConfigDialog(WindowHandle) override {}
  bool hasAboutDialog(WindowHandle) const override { return false; }
  void showAboutDialog(WindowHandle) override {}

 private:
  // Sends bitRate to the configuration and its media type; true when both
  // took it.
  bool applyBitRate(std::uint32_t bitRate);

  std::shared_ptr<ICodecRuntime> runtime_;
  std::u16string name_;
  std::shared_ptr<IStreamConfig3> streamConfig_;
  std::int32_t keyFrameInterval_ = kDefaultKeyFrameInterval;
};

class WMVCompressorEnum : public IVideoCompressorEnum {
 public:
  explicit WMVCompressorEnum(CodecRuntimeProbe& probe);

  const VideoCompressorList& compressors() const override { return list_; }
  std::int32_t find(const std::u16string& name,
                    std::shared_ptr<IVideoCompressor>* out) const override {
    return findCompressor(list_, name, out);
  }

 private:
  VideoCompressorList list_;
};

}  // namespace imaging::video
