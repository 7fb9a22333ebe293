/*
 * Builds the list of video compressors by trying each enumerated one in a real filter graph, then
 * reads and changes settings on the live filters that passed. The enumerator's constructor binds
 * each moniker to a filter, takes its first input and output pins and keeps it once connectTest
 * has joined test source, compressor and multiplexer. That test and getInfo share one path:
 * testSourceMediaType describes the input, and connectFilterChain searches the pin combinations.
 * Settings are not cached: each call asks the output pin's interfaces again, inside a
 * MediaThreadScope. Bit rates travel in the bytes of a media type's format block, quality and key
 * frame rate through the compression interface.
 */
#include "imaging/video/DSCompressor.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/text/StringMap.h"

namespace imaging::video {

namespace {

constexpr std::int32_t kTestWidth = 640;
constexpr std::int32_t kTestHeight = 480;
constexpr float kTestFrameRate = 30.0f;
// The largest capability record a stream configuration may describe itself with.
constexpr std::int32_t kMaxCapsSize = 128;

// The bit rate field of a media type's video info block, when the type is a
// video info type with a complete block.
bool videoInfoBitRate(const MediaType& type, std::uint32_t& bitRate) {
  // Both block types are read at the same offset, so the bit rate has to sit at the same place in
  // each.
  if (!(type.formatType == kFormatVideoInfo || type.formatType == kFormatVideoInfo2)) return false;
  if (type.format.size() < VideoInfo::kSize) return false;
  const std::uint8_t* p = type.format.data() + VideoInfo::kBitRateOffset;
  // The field is little-endian whatever the host's byte order: bytes 00 00 2F 0D give 0x0D2F0000,
  // which is 221,184,000.
  bitRate = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return true;
}

// Writes without checking type or size, so the caller must first have had true from
// videoInfoBitRate for the same media type.
void setVideoInfoBitRate(MediaType& type, std::uint32_t bitRate) {
  std::uint8_t* p = type.format.data() + VideoInfo::kBitRateOffset;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bitRate >> (8 * i));
}

using PinPair = std::pair<std::shared_ptr<IPin>, std::shared_ptr<IPin>>;

// Expects at least one filter and one candidate pair per link: candidates[k - 1] joins filters[k -
// 1] to filters[k]. Each filter is added before its link is made, so both ends are in the graph by
// then. The first failure gives up the whole graph and returns null.
std::shared_ptr<IGraph> buildGraph(IMediaSystem& system,
                                   const std::vector<std::shared_ptr<IFilter>>& filters,
                                   const std::vector<PinPair>& candidates) {
  std::shared_ptr<IGraph> graph;
  if (!succeeded(system.createGraph(graph)) || !graph) return nullptr;
  if (!succeeded(graph->addFilter(filters[0]))) return nullptr;
  for (std::size_t k = 1; k < filters.size(); ++k) {
    if (!succeeded(graph->addFilter(filters[k]))) return nullptr;
    const PinPair& pair = candidates[k - 1];
    if (!succeeded(graph->connect(*pair.first, *pair.second))) return nullptr;
  }
  return graph;
}

// Depth-first search with backtracking: level i chooses the pins between filters[i] and filters[i
// + 1], and nothing is connected until every link has a candidate. With one source output, one
// compressor input, two compressor outputs and three multiplexer inputs, up to 1 x 1 x 2 x 3 = 6
// graphs are built.
std::shared_ptr<IGraph> searchChain(IMediaSystem& system, FilterChain& chain,
                                    const std::vector<std::shared_ptr<IFilter>>& filters,
                                    std::vector<PinPair>& candidates, std::size_t i) {
  if (i + 1 >= filters.size()) return buildGraph(system, filters, candidates);
  for (const auto& out : filters[i]->pins()) {
    if (out->direction() != PinDirection::Output) continue;
    for (const auto& in : filters[i + 1]->pins()) {
      if (in->direction() != PinDirection::Input) continue;
      candidates.emplace_back(out, in);
      if (auto graph = searchChain(system, chain, filters, candidates, i + 1)) {
        // Pairs are added while the recursion returns, so the last link comes first: for source,
        // compressor, multiplexer the pair into the multiplexer is pairs[0].
        chain.pairs.emplace_back(out, in);
        return graph;
      }
      // Takes back this level's choice, so that candidates again holds exactly i pairs and
      // buildGraph's indexes stay in step with the filters.
      candidates.pop_back();
    }
  }
  return nullptr;
}

}  // namespace

MediaThreadScope::MediaThreadScope(IMediaSystem& system) : system_(system) {
  MediaResult r = system_.initThread(ThreadModel::Multithreaded);
  // Only the result Failed leads to a second try. After any other failure initialized_ stays false
  // and the destructor leaves the thread's set-up alone, which keeps set-up and undoing in balance
  // when scopes nest.
  if (r == MediaResult::Failed) r = system_.initThread(ThreadModel::Apartment);
  initialized_ = succeeded(r);
}

MediaThreadScope::~MediaThreadScope() {
  if (initialized_) system_.uninitThread();
}

MediaType testSourceMediaType(std::int32_t width, std::int32_t height, float frameRate) {
  VideoInfo info;
  info.sourceLeft = 0;
  info.sourceTop = height;
  info.sourceRight = width;
  info.sourceBottom = 0;
  info.targetLeft = info.sourceLeft;
  info.targetTop = info.sourceTop;
  info.targetRight = info.sourceRight;
  info.targetBottom = info.sourceBottom;
  const float bits = static_cast<float>(width) * static_cast<float>(height) * frameRate * 24.0f;
  // The product must stay below 2^32 for this conversion to be defined; the test format gives 640
  // x 480 x 30 x 24 = 221,184,000 bits per second.
  info.bitRate = static_cast<std::uint32_t>(bits);
  info.bitErrorRate = 0;
  // Counted in units of 100 nanoseconds and cut to a whole number: 30 frames per second give
  // 333,333. The frame rate must not be zero.
  info.avgTimePerFrame = static_cast<std::int64_t>((1.0 / static_cast<double>(frameRate)) / 1e-7);
  info.headerSize = 40;
  info.width = width;
  info.height = height;
  info.planes = 1;
  info.bitCount = 24;
  info.compression = 0;
  // Three bytes a pixel with no row padding: 640 x 480 x 3 = 921,600 bytes, used again below as
  // the sample size.
  info.sizeImage = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3u;
  info.xPelsPerMeter = 72;
  info.yPelsPerMeter = 72;

  MediaType type;
  type.majorType = kMediaTypeVideo;
  type.subtype = kSubtypeRgb24;
  type.sampleSize = info.sizeImage;
  type.temporalCompression = false;
  type.formatType = kFormatVideoInfo;
  type.format = info.encode();
  return type;
}

std::shared_ptr<IPin> firstPin(IFilter& filter, PinDirection direction) {
  for (const auto& pin : filter.pins()) {
    if (pin && pin->direction() == direction) return pin;
  }
  return nullptr;
}

bool connectFilterChain(IMediaSystem& system, FilterChain& chain,
                        const std::vector<std::shared_ptr<IFilter>>& filters) {
  // searchChain only appends, so a reused chain would otherwise keep its old pairs. After a
  // failure the chain has neither graph nor pairs. An empty filter list fails too, while a single
  // filter succeeds without pairs.
  chain.pairs.clear();
  std::vector<PinPair> candidates;
  chain.graph = filters.empty() ? nullptr : searchChain(system, chain, filters, candidates, 0);
  return chain.graph != nullptr;
}

// ---------------------------------------------------------------------------

DSCompressor::DSCompressor(std::shared_ptr<IMediaSystem> system, std::shared_ptr<IFilter> filter,
                           std::shared_ptr<IPropertyBag> bag, std::shared_ptr<IPin> inputPin,
                           std::shared_ptr<IPin> outputPin)
    : system_(std::move(system)),
      inputPin_(std::move(inputPin)),
      outputPin_(std::move(outputPin)),
      propertyBag_(std::move(bag)),
      filter_(std::move(filter)) {}

std::u16string DSCompressor::name() const {
  // The pseudo entry has no system, pins or filter, so this test has to come before anything
  // dereferences them; the other methods that use them keep the same order.
  if (isUncompressed()) return utf16FromWide(translate(L"Uncompressed RGB"));
  if (!propertyBag_) return {};
  MediaThreadScope scope(*system_);
  std::u16string name;
  if (!succeeded(propertyBag_->readFriendlyName(name))) return {};
  return name;
}

bool DSCompressor::getInfo(CompressorInfo& info) const {
  info = CompressorInfo{};
  if (isUncompressed()) return false;
  // Declared before the source and the chain so that it is destroyed after them: the graph and
  // filters held here are let go while the thread is still set up.
  MediaThreadScope scope(*system_);
  IVideoCompression* compression = outputPin_->videoCompression();
  if (!compression) return false;
  // Compressors describe themselves only once they know their input.
  std::shared_ptr<IFilter> source;
  // Lives outside the block below so that the graph is still held when the compressor is asked
  // about itself. A test source that fails or does not connect is no reason to stop: the
  // compressor is asked all the same.
  FilterChain chain;
  if (succeeded(system_->createTestSource(
          testSourceMediaType(kTestWidth, kTestHeight, kTestFrameRate), source)) &&
      source) {
    connectFilterChain(*system_, chain, {source, filter_});
  }
  // A compressor that fails to describe itself supports nothing: its record
  // stays "not reported" throughout.
  CompressorInfo reported;
  if (!succeeded(compression->getInfo(reported))) return false;
  info = reported;
  return true;
}

bool DSCompressor::hasCapability(std::int32_t bit) const {
  CompressorInfo info;
  // An unreported capability field is -1, which has every bit set, so without the sign test it
  // would seem to support everything.
  return getInfo(info) && info.capabilities >= 0 && (info.capabilities & bit) != 0;
}

bool DSCompressor::supportsKeyFrameRate() const {
  return !isUncompressed() && hasCapability(CompressorInfo::kKeyFrames);
}

bool DSCompressor::supportsBitRate() const {
  return !isUncompressed() && hasCapability(CompressorInfo::kBitRate);
}

bool DSCompressor::supportsQuality() const {
  return !isUncompressed() && hasCapability(CompressorInfo::kQuality);
}

double DSCompressor::defaultQuality() const {
  if (isUncompressed()) return 0.0;
  CompressorInfo info;
  // The result can be ignored, since a failed getInfo leaves -1 in the field returned here.
  getInfo(info);
  return info.defaultQuality;
}

std::int32_t DSCompressor::defaultBitRate() const {
  if (isUncompressed()) return 0;
  MediaThreadScope scope(*system_);
  IStreamConfig* config = outputPin_->streamConfig();
  if (!config) return -1;
  std::int32_t count = 0;
  std::int32_t size = 0;
  // At least one capability must exist, because entry 0 is read below as the default.
  if (!succeeded(config->getNumberOfCapabilities(count, size)) || count < 1 ||
      size > kMaxCapsSize) {
    return -1;
  }
  MediaType type;
  // Requires exactly Ok; another success code is treated as no answer.
  if (config->getStreamCaps(0, type) != MediaResult::Ok) return -1;
  std::uint32_t bitRate = 0;
  if (!videoInfoBitRate(type, bitRate)) return -1;
  return static_cast<std::int32_t>(bitRate);
}

std::int32_t DSCompressor::defaultKeyFrameRate() const {
  if (isUncompressed()) return 0;
  CompressorInfo info;
  getInfo(info);
  return info.defaultKeyFrameRate;
}

double DSCompressor::quality() const {
  if (isUncompressed()) return 1.0;
  MediaThreadScope scope(*system_);
  IVideoCompression* compression = outputPin_->videoCompression();
  double quality = -1.0;
  // Returns -1.0 outright on failure, so a value the compressor may have written before failing is
  // not passed on.
  if (!compression || !succeeded(compression->getQuality(quality))) return -1.0;
  return quality;
}

std::int32_t DSCompressor::bitRate() const {
  if (isUncompressed()) return 0;
  MediaThreadScope scope(*system_);
  IStreamConfig* config = outputPin_->streamConfig();
  MediaType type;
  std::uint32_t bitRate = 0;
  if (!config || !succeeded(config->getFormat(type)) || !videoInfoBitRate(type, bitRate)) {
    return -1;
  }
  return static_cast<std::int32_t>(bitRate);
}

std::int32_t DSCompressor::keyFrameRate() const {
  if (isUncompressed()) return 0;
  MediaThreadScope scope(*system_);
  IVideoCompression* compression = outputPin_->videoCompression();
  std::int32_t rate = -1;
  if (!compression || !succeeded(compression->getKeyFrameRate(rate))) return -1;
  return rate;
}

bool DSCompressor::setQuality(double quality) {
  // NaN is refused here because it compares false with everything and would slip past the limit
  // below.
  if (isUncompressed() || std::isnan(quality)) return false;
  // Quality runs to 1; a negative value asks the compressor for its default.
  if (quality > 1.0) quality = 1.0;
  MediaThreadScope scope(*system_);
  IVideoCompression* compression = outputPin_->videoCompression();
  return compression && succeeded(compression->putQuality(quality));
}

bool DSCompressor::setBitRate(std::int32_t bitRate) {
  // The block holds an unsigned rate: a negative one cannot be applied.
  if (isUncompressed() || bitRate < 0) return false;
  MediaThreadScope scope(*system_);
  IStreamConfig* config = outputPin_->streamConfig();
  MediaType type;
  std::uint32_t current = 0;
  // The complete current format is fetched first, so that setFormat gets it back with only the bit
  // rate changed. The value in current is not used; reading it proves that the block has the
  // field.
  if (!config || !succeeded(config->getFormat(type)) || !videoInfoBitRate(type, current)) {
    return false;
  }
  // For example, 1,000,000 is 0x000F4240 and is stored as the bytes 40 42 0F 00.
  setVideoInfoBitRate(type, static_cast<std::uint32_t>(bitRate));
  return succeeded(config->setFormat(type));
}

bool DSCompressor::setKeyFrameRate(std::int32_t keyFrameRate) {
  if (isUncompressed()) return false;
  MediaThreadScope scope(*system_);
  IVideoCompression* compression = outputPin_->videoCompression();
  // The value goes on unchanged, negative ones included, and the compressor's answer decides the
  // result.
  return compression && succeeded(compression->putKeyFrameRate(keyFrameRate));
}

bool DSCompressor::hasConfigDialog(WindowHandle owner) const {
  if (isUncompressed()) return false;
  MediaThreadScope scope(*system_);
  if (filter_->propertyPages()) return true;
  ICompressDialogs* dialogs = filter_->compressDialogs();
  // The query's answer is yes only for Ok; a different success code counts as no dialog.
  return dialogs && dialogs->showDialog(CompressDialog::QueryConfig, owner) == MediaResult::Ok;
}

void DSCompressor::showConfigDialog(WindowHandle owner) {
  if (isUncompressed()) return;
  MediaThreadScope scope(*system_);
  if (IPropertyPages* pages = filter_->propertyPages()) {
    std::vector<Guid> ids;
    if (succeeded(pages->getPages(ids))) system_->showPropertyFrame(owner, name(), filter_, ids);
    // Property pages take precedence, as in hasConfigDialog: once the filter offers them, the
    // compressor's own dialog is not tried, even if getPages fails.
    return;
  }
  if (ICompressDialogs* dialogs = filter_->compressDialogs()) {
    dialogs->showDialog(CompressDialog::Config, owner);
  }
}

bool DSCompressor::hasAboutDialog(WindowHandle owner) const {
  if (isUncompressed()) return false;
  MediaThreadScope scope(*system_);
  ICompressDialogs* dialogs = filter_->compressDialogs();
  return dialogs && dialogs->showDialog(CompressDialog::QueryAbout, owner) == MediaResult::Ok;
}

void DSCompressor::showAboutDialog(WindowHandle owner) {
  if (isUncompressed()) return;
  MediaThreadScope scope(*system_);
  if (ICompressDialogs* dialogs = filter_->compressDialogs()) {
    dialogs->showDialog(CompressDialog::About, owner);
  }
}

// ---------------------------------------------------------------------------

DSCompressorEnum::DSCompressorEnum(std::shared_ptr<IMediaSystem> system, const Guid& subtype)
    : system_(std::move(system)), subtype_(subtype) {
  MediaThreadScope scope(*system_);
  list_.clear();
  // Added before anything can fail, so the list holds the uncompressed entry even when the
  // enumeration gives nothing.
  list_.push_back(std::make_shared<DSCompressor>());
  std::unique_ptr<IMonikerEnum> monikers;
  if (system_->enumerateVideoCompressors(monikers) != MediaResult::Ok || !monikers) return;
  std::shared_ptr<IMoniker> moniker;
  for (;;) {
    try {
      // Cleared each round so that the previous moniker cannot pass for a new one.
      moniker.reset();
      if (monikers->next(moniker) != MediaResult::Ok || !moniker) break;
    } catch (const std::exception&) {
      // An exception from next ends the listing, unlike one from a single compressor below: if
      // next kept throwing without moving on, continuing would loop forever.
      break;
    }
    // Listing instantiates and opens every compressor: one that fails in any
    // way is left out and the listing goes on.
    try {
      std::shared_ptr<IPropertyBag> bag;
      // The result is not checked, as a compressor can be listed without its property bag; name()
      // is then empty.
      moniker->bindToStorage(bag);
      std::shared_ptr<IFilter> filter;
      if (!succeeded(moniker->bindToObject(filter)) || !filter) continue;
      std::shared_ptr<IPin> input = firstPin(*filter, PinDirection::Input);
      std::shared_ptr<IPin> output = firstPin(*filter, PinDirection::Output);
      // Both pins must exist before the entry is made, since DSCompressor uses its output pin
      // without a null check.
      if (input && output && connectTest(filter)) {
        list_.push_back(std::make_shared<DSCompressor>(system_, filter, bag, input, output));
      }
    } catch (const std::exception&) {
      continue;
    }
  }
}

bool DSCompressorEnum::connectTest(const std::shared_ptr<IFilter>& compressor) const {
  // For a container other than AVI the test fails for every compressor, which leaves only the
  // uncompressed entry in the list.
  if (!(subtype_ == kSubtypeAvi)) return false;
  std::shared_ptr<IFilter> multiplexer;
  if (!succeeded(system_->createAviMultiplexer(multiplexer)) || !multiplexer) return false;
  std::shared_ptr<IFilter> source;
  if (!succeeded(system_->createTestSource(
          testSourceMediaType(kTestWidth, kTestHeight, kTestFrameRate), source)) ||
      !source) {
    return false;
  }
  // The graph is held only until this returns, which is why getInfo connects the compressor to a
  // test source again.
  FilterChain chain;
  return connectFilterChain(*system_, chain, {source, compressor, multiplexer});
}

}  // namespace imaging::video
