#pragma once

// The media layer the filter-graph compressor list is written against: a
// small model of a media framework made of filters with typed pins, joined in
// graphs, with the optional control interfaces of a compressor's output pin
// and filter. A missing optional interface is a null pointer. Calls answer a
// MediaResult; "Ok" and "False" are both successes where only the exact "Ok"
// matters to some callers (an empty enumeration answers "False").
//
// The production backend is detail/LibavMedia.h; the tests script fakes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/video/VideoCompressor.h"

namespace imaging::video {

enum class MediaResult { Ok, False, Failed };

inline bool succeeded(MediaResult r) {
  return r != MediaResult::Failed;
}

// A 16-byte identifier of a media type, subtype, format or filter class,
// stored in the framework's mixed-endian layout (first three fields
// little-endian).
struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// data1-data2-data3-data4 as written in the usual text form.
constexpr Guid makeGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3,
                        std::array<std::uint8_t, 8> d4) {
  Guid g;
  for (int i = 0; i < 4; ++i) g.bytes[i] = static_cast<std::uint8_t>(d1 >> (8 * i));
  for (int i = 0; i < 2; ++i) g.bytes[4 + i] = static_cast<std::uint8_t>(d2 >> (8 * i));
  for (int i = 0; i < 2; ++i) g.bytes[6 + i] = static_cast<std::uint8_t>(d3 >> (8 * i));
  for (int i = 0; i < 8; ++i) g.bytes[8 + i] = d4[i];
  return g;
}

inline constexpr Guid kMediaTypeVideo =
    makeGuid(0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
inline constexpr Guid kSubtypeRgb24 =
    makeGuid(0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70});
// The AVI container: the only subtype whose list holds real compressors.
inline constexpr Guid kSubtypeAvi =
    makeGuid(0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70});
inline constexpr Guid kFormatVideoInfo =
    makeGuid(0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A});
inline constexpr Guid kFormatVideoInfo2 =
    makeGuid(0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA});

// The 88-byte video info block of a video media type (little-endian fields).
// The second form of the block shares its first 48 bytes, the bit rate among
// them.
struct VideoInfo {
  static constexpr std::size_t kSize = 88;
  static constexpr std::size_t kBitRateOffset = 32;

  std::int32_t sourceLeft = 0, sourceTop = 0, sourceRight = 0, sourceBottom = 0;
  std::int32_t targetLeft = 0, targetTop = 0, targetRight = 0, targetBottom = 0;
  std::uint32_t bitRate = 0;
  std::uint32_t bitErrorRate = 0;
  std::int64_t avgTimePerFrame = 0;  // 100 ns units
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;

  std::vector<std::uint8_t> encode() const;
  // Reads the first kSize bytes; throws std::invalid_argument when fewer.
  static VideoInfo decode(const std::vector<std::uint8_t>& block);
};

struct MediaType {
  Guid majorType;
  Guid subtype;
  std::uint32_t sampleSize = 0;
  bool temporalCompression = false;
  Guid formatType;
  std::vector<std::uint8_t> format;  // the format block, e.g. an encoded VideoInfo
};

// What a compressor reports of itself. The compressor list presets every
// field to -1, meaning "not reported".
struct CompressorInfo {
  // Capability bits.
  static constexpr std::int32_t kQuality = 1;
  static constexpr std::int32_t kBitRate = 2;
  static constexpr std::int32_t kKeyFrames = 4;

  std::int32_t capabilities = -1;
  std::int32_t defaultKeyFrameRate = -1;
  std::int32_t defaultPFramesPerKey = -1;
  double defaultQuality = -1.0;
};

// Quality, key frames and the compressor's own description, on its output pin.
class IVideoCompression {
 public:
  virtual ~IVideoCompression() = default;
  virtual MediaResult getInfo(CompressorInfo& info) = 0;
  // Quality runs from 0 (smallest output) to 1 (best picture).
  virtual MediaResult getQuality(double& quality) = 0;
  virtual MediaResult putQuality(double quality) = 0;
  virtual MediaResult getKeyFrameRate(std::int32_t& rate) = 0;
  virtual MediaResult putKeyFrameRate(std::int32_t rate) = 0;
};

// The output format (whose video info carries the bit rate), on the output pin.
class IStreamConfig {
 public:
  virtual ~IStreamConfig() = default;
  virtual MediaResult getFormat(MediaType& type) = 0;
  virtual MediaResult setFormat(const MediaType& type) = 0;
  // count formats, each described by a capability record of size bytes.
  virtual MediaResult getNumberOfCapabilities(std::int32_t& count, std::int32_t& size) = 0;
  virtual MediaResult getStreamCaps(std::int32_t index, MediaType& type) = 0;
};

// Property pages a filter offers for its configuration dialog: the page
// class identifiers.
class IPropertyPages {
 public:
  virtual ~IPropertyPages() = default;
  virtual MediaResult getPages(std::vector<Guid>& pages) = 0;
};

// The older dialog interface of a compressor filter.
enum class CompressDialog { Config = 1, About = 2, QueryConfig = 4, QueryAbout = 8 };

class ICompressDialogs {
 public:
  virtual ~ICompressDialogs() = default;
  virtual MediaResult showDialog(CompressDialog dialog, WindowHandle owner) = 0;
};

enum class PinDirection { Input = 0, Output = 1 };

class IPin {
 public:
  virtual ~IPin() = default;
  virtual PinDirection direction() const = 0;
  virtual IVideoCompression* videoCompression() = 0;
  virtual IStreamConfig* streamConfig() = 0;
};

class IFilter {
 public:
  virtual ~IFilter() = default;
  // The pins in the order the filter enumerates them.
  virtual std::vector<std::shared_ptr<IPin>> pins() = 0;
  virtual IPropertyPages* propertyPages() = 0;
  virtual ICompressDialogs* compressDialogs() = 0;
};

class IGraph {
 public:
  virtual ~IGraph() = default;
  virtual MediaResult addFilter(const std::shared_ptr<IFilter>& filter) = 0;
  // Connects an output pin to an input pin of filters in the graph; the graph
  // may put converting filters between them.
  virtual MediaResult connect(IPin& output, IPin& input) = 0;
};

// The descriptive properties of an enumerated device.
class IPropertyBag {
 public:
  virtual ~IPropertyBag() = default;
  virtual MediaResult readFriendlyName(std::u16string& name) = 0;
};

// One enumerated compressor, not yet instantiated.
class IMoniker {
 public:
  virtual ~IMoniker() = default;
  virtual MediaResult bindToStorage(std::shared_ptr<IPropertyBag>& bag) = 0;
  // Instantiates the compressor filter.
  virtual MediaResult bindToObject(std::shared_ptr<IFilter>& filter) = 0;
};

class IMonikerEnum {
 public:
  virtual ~IMonikerEnum() = default;
  // Ok with the next moniker, or False at the end.
  virtual MediaResult next(std::shared_ptr<IMoniker>& moniker) = 0;
};

enum class ThreadModel { Multithreaded, Apartment };

// The framework itself.
class IMediaSystem {
 public:
  virtual ~IMediaSystem() = default;
  // Per-thread set-up: Ok or False when the thread may use the framework (False:
  // it already could), Failed when the thread is set up in the other model.
  // Every successful initThread is matched by one uninitThread.
  virtual MediaResult initThread(ThreadModel model) = 0;
  virtual void uninitThread() = 0;
  // The video compressors installed; False for an empty category.
  virtual MediaResult enumerateVideoCompressors(std::unique_ptr<IMonikerEnum>& monikers) = 0;
  virtual MediaResult createAviMultiplexer(std::shared_ptr<IFilter>& filter) = 0;
  // A source filter with one output pin that offers exactly type.
  virtual MediaResult createTestSource(const MediaType& type, std::shared_ptr<IFilter>& filter) = 0;
  virtual MediaResult createGraph(std::shared_ptr<IGraph>& graph) = 0;
  // Shows the property pages of filter in a modal frame titled caption.
  virtual MediaResult showPropertyFrame(WindowHandle owner, const std::u16string& caption,
                                        const std::shared_ptr<IFilter>& filter,
                                        const std::vector<Guid>& pages) = 0;
};

}  // namespace imaging::video
