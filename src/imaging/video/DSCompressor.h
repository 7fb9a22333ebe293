#pragma once

// The filter-graph compressor list (kind 0): the pseudo entry for uncompressed
// RGB, then every installed video compressor that connects between an RGB test
// source and the AVI multiplexer, each with its settings on the live filter.

#include <memory>
#include <utility>
#include <vector>

#include "imaging/video/MediaLayer.h"
#include "imaging/video/VideoCompressor.h"

namespace imaging::video {

// Sets the framework up for the calling thread for the scope's duration:
// multithreaded first, the other model when the thread already uses it.
// Undoes only a set-up of its own.
class MediaThreadScope {
 public:
  explicit MediaThreadScope(IMediaSystem& system);
  ~MediaThreadScope();
  MediaThreadScope(const MediaThreadScope&) = delete;
  MediaThreadScope& operator=(const MediaThreadScope&) = delete;

 private:
  IMediaSystem& system_;
  bool initialized_ = false;
};

// The media type of the connection test source: RGB24 frames, width x height
// at frameRate frames per second, described by an 88-byte video info block.
MediaType testSourceMediaType(std::int32_t width, std::int32_t height, float frameRate);

// The first pin of filter with the given direction, or null.
std::shared_ptr<IPin> firstPin(IFilter& filter, PinDirection direction);

// A connected chain of filters: the graph (null when the chain did not
// connect) and the pin pairs that connect it, output to input.
struct FilterChain {
  std::shared_ptr<IGraph> graph;
  std::vector<std::pair<std::shared_ptr<IPin>, std::shared_ptr<IPin>>> pairs;
};

// Connects filters[0] -> filters[1] -> ... : the first combination of pins, in
// enumeration order, under which every adjacent pair connects. Each attempt
// builds a fresh graph. Answers whether a graph was found.
bool connectFilterChain(IMediaSystem& system, FilterChain& chain,
                        const std::vector<std::shared_ptr<IFilter>>& filters);

class DSCompressor : public IVideoCompressor {
 public:
  // The pseudo entry that stands for uncompressed RGB.
  DSCompressor() = default;
  DSCompressor(std::shared_ptr<IMediaSystem> system, std::shared_ptr<IFilter> filter,
               std::shared_ptr<IPropertyBag> bag, std::shared_ptr<IPin> inputPin,
               std::shared_ptr<IPin> outputPin);

  std::u16string name() const override;
  bool isUncompressed() const override { return !filter_; }
  bool supportsKeyFrameRate() const override;
  bool supportsBitRate() const override;
  bool supportsQuality() const override;
  double defaultQuality() const override;
  std::int32_t defaultBitRate() const override;
  std::int32_t defaultKeyFrameRate() const override;
  double quality() const override;
  std::int32_t bitRate() const override;
  std::int32_t keyFrameRate() const override;
  bool setQuality(double quality) override;
  bool setBitRate(std::int32_t bitRate) override;
  bool setKeyFrameRate(std::int32_t keyFrameRate) override;
  bool hasConfigDialog(WindowHandle owner) const override;
  void showConfigDialog(WindowHandle owner) override;
  bool hasAboutDialog(WindowHandle owner) const override;
  void showAboutDialog(WindowHandle owner) override;

  // The compressor filter (null for the pseudo entry).
  const std::shared_ptr<IFilter>& filter() const { return filter_; }

  // What the compressor reports of itself, measured while it is connected to a
  // test source. False, with every field -1, when it reports nothing.
  bool getInfo(CompressorInfo& info) const;

 private:
  bool hasCapability(std::int32_t bit) const;

  std::shared_ptr<IMediaSystem> system_;
  std::shared_ptr<IPin> inputPin_;
  std::shared_ptr<IPin> outputPin_;
  std::shared_ptr<IPropertyBag> propertyBag_;
  std::shared_ptr<IFilter> filter_;
};

class DSCompressorEnum : public IVideoCompressorEnum {
 public:
  // Lists the compressors that connect into the container subtype.
  DSCompressorEnum(std::shared_ptr<IMediaSystem> system, const Guid& subtype);

  const VideoCompressorList& compressors() const override { return list_; }
  std::int32_t find(const std::u16string& name,
                    std::shared_ptr<IVideoCompressor>* out) const override {
    return findCompressor(list_, name, out);
  }

  // The connection test of one compressor filter: test source -> compressor
  // -> multiplexer of the list's container.
  bool connectTest(const std::shared_ptr<IFilter>& compressor) const;

 private:
  std::shared_ptr<IMediaSystem> system_;
  Guid subtype_;
  VideoCompressorList list_;
};

}  // namespace imaging::video
