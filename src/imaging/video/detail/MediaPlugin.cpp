// The media backend's own library, libvandrile_media.so (see MediaOps.h): the video encoders of
// libavcodec that the AVI muxer of libavformat accepts. Only vandrile_media_ops is exported.

#include "imaging/video/detail/MediaOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace imaging::video {

namespace {

// getInfo reports this as the default quality, and a filter holds it until one is put. Holding it
// does not fix the quantiser, because qualitySet starts out false.
constexpr double kDefaultQuality = 0.75;
constexpr int kCapsRecordSize = 128;

// Names of encoder wrappers that reach a device through libraries loaded by
// name at open time.
constexpr const char* kDeviceWrappers[] = {
    "_nvenc", "_amf", "_qsv", "_vaapi", "_omx", "_v4l2m2m", "_mf", "_videotoolbox", "_mediacodec"};

// An open encoder is drained before it is freed: some encoders wait for the
// end of the stream in their clean-up and block for ever without it.
struct ContextFree {
  void operator()(AVCodecContext* c) const {
    // A context that was never opened, or whose opening failed, goes straight to the free. So does
    // one already drained by encodeInto: a second null frame is answered with an error, and there
    // is nothing left to fetch.
    if (avcodec_is_open(c) && av_codec_is_encoder(c->codec) &&
        avcodec_send_frame(c, nullptr) >= 0) {
      // The drained packets are dropped: by this point nobody wants the output, only the end of
      // the stream matters.
      if (AVPacket* packet = av_packet_alloc()) {
        while (avcodec_receive_packet(c, packet) >= 0) av_packet_unref(packet);
        av_packet_free(&packet);
      }
    }
    avcodec_free_context(&c);
  }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

// Looked up once and kept. It is null when libavformat has no AVI muxer, so callers test it before
// use.
const AVOutputFormat* aviFormat() {
  static const AVOutputFormat* format = av_guess_format("avi", nullptr, nullptr);
  return format;
}

bool aviAccepts(AVCodecID id) {
  const AVOutputFormat* avi = aviFormat();
  // The query answers 1 for yes, 0 for no and a negative code when the muxer cannot tell.
  // Comparing with 1 makes "cannot tell" a refusal.
  return avi && avformat_query_codec(avi, id, FF_COMPLIANCE_NORMAL) == 1;
}

// Any one of three signs is enough: the hardware capability flag, a first hardware configuration,
// or a name that ends in a known wrapper suffix.
bool isDeviceEncoder(const AVCodec* codec) {
  if ((codec->capabilities & AV_CODEC_CAP_HARDWARE) != 0) return true;
  if (avcodec_get_hw_config(codec, 0) != nullptr) return true;
  const std::string name = codec->name;
  for (const char* suffix : kDeviceWrappers) {
    const std::size_t n = std::strlen(suffix);
    // The length test comes first because name.size() - n would wrap round for a shorter name. For
    // "h264_nvenc" (10 characters) and "_nvenc" (6), the comparison starts at position 4 and
    // matches.
    if (name.size() >= n && name.compare(name.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

// Encoders whose clean-up blocks for ever when they were opened and never
// given frames, as a connection test leaves them (the AV1 encoder library of
// Debian 12 waits for an end of stream it never gets, even after a flush).
constexpr const char* kBlockingEncoders[] = {"libsvtav1"};

bool blocksOnClose(const AVCodec* codec) {
  return std::any_of(std::begin(kBlockingEncoders), std::end(kBlockingEncoders),
                     [codec](const char* name) { return std::strcmp(codec->name, name) == 0; });
}

// Decides what the compressor list holds. The libavcodec iteration behind it also yields decoders
// and codecs for sound, hence the tests for an encoder and for video.
bool listable(const AVCodec* codec) {
  return av_codec_is_encoder(codec) && codec->type == AVMEDIA_TYPE_VIDEO &&
         codec->id != AV_CODEC_ID_RAWVIDEO && !isDeviceEncoder(codec) && !blocksOnClose(codec) &&
         aviAccepts(codec->id);
}

// The pixel format the RGB24 frames are converted to: the encoder's best
// match among the formats the converter can write.
AVPixelFormat encoderPixelFormat(const AVCodec* codec) {
  // An encoder without a format list does not say what it takes; RGB24 is tried and avcodec_open2
  // in open() has the last word.
  if (!codec->pix_fmts) return AV_PIX_FMT_RGB24;
  std::vector<AVPixelFormat> usable;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (sws_isSupportedOutput(*p)) usable.push_back(*p);
  }
  if (usable.empty()) return AV_PIX_FMT_NONE;
  // The search below reads up to this end mark, which the loop above stopped at without copying.
  usable.push_back(AV_PIX_FMT_NONE);
  return avcodec_find_best_pix_fmt_of_list(usable.data(), AV_PIX_FMT_RGB24, 0, nullptr);
}

// Overwrites the first four bytes of the video type's GUID with the code, lowest byte first, and
// keeps the rest. The code 0x47504A4D gives the bytes 4D 4A 50 47, which read "MJPG".
Guid fourccSubtype(std::uint32_t fourcc) {
  Guid g = kMediaTypeVideo;
  for (int i = 0; i < 4; ++i) g.bytes[i] = static_cast<std::uint8_t>(fourcc >> (8 * i));
  return g;
}

// ---------------------------------------------------------------------------

struct EncoderCaps {
  // The three flags gate the matching get and put calls of the output pin, and also which fields
  // open() sets on the context; the defaults are what a reset goes back to.
  bool quality = false;
  bool bitRate = false;
  bool keyFrames = false;
  std::int64_t defaultBitRate = 0;
  int defaultGop = 0;
};

// The part of a filter that its output pin changes. open() reads it afresh on each call, so a
// change affects the next connection test or movie, not a context already open.
struct EncoderSettings {
  // While false, the bit rate governs the encoder and quality is only the value shown to callers.
  bool qualitySet = false;
  double quality = kDefaultQuality;
  std::uint32_t bitRate = 0;
  int gop = 0;
};

class EncoderFilter;

// Plain pin with a direction and an owner, used as it is where there is nothing to configure.
// LibavGraph gets from a pin back to its filter through owner().
class LibavPin : public IPin {
 public:
  LibavPin(PinDirection direction, IFilter* owner) : direction_(direction), owner_(owner) {}
  PinDirection direction() const override { return direction_; }
  IVideoCompression* videoCompression() override { return nullptr; }
  IStreamConfig* streamConfig() override { return nullptr; }
  IFilter* owner() const { return owner_; }

 private:
  PinDirection direction_;
  // Not owning, since the filter holds its pins by shared_ptr and an owning pointer back would
  // keep both alive for ever. A pin held longer than its filter must not be asked for its owner.
  IFilter* owner_;
};

// The pin is its own compression and configuration interface, so those pointers live exactly as
// long as the pin. It keeps no settings itself; everything is read from and written to the filter.
class EncoderOutputPin : public LibavPin, public IVideoCompression, public IStreamConfig {
 public:
  explicit EncoderOutputPin(EncoderFilter* owner);
  IVideoCompression* videoCompression() override { return this; }
  IStreamConfig* streamConfig() override { return this; }

  MediaResult getInfo(CompressorInfo& info) override;
  MediaResult getQuality(double& quality) override;
  MediaResult putQuality(double quality) override;
  MediaResult getKeyFrameRate(std::int32_t& rate) override;
  MediaResult putKeyFrameRate(std::int32_t rate) override;

  MediaResult getFormat(MediaType& type) override;
  MediaResult setFormat(const MediaType& type) override;
  MediaResult getNumberOfCapabilities(std::int32_t& count, std::int32_t& size) override;
  MediaResult getStreamCaps(std::int32_t index, MediaType& type) override;

 private:
  MediaType formatWith(std::uint32_t bitRate) const;
  EncoderFilter& encoder_;
};

// One encoder with its limits and current settings. Both the graph's connection test and the movie
// writer go through open(), so an encoder that passes the test is set up for the movie in the same
// way.
class EncoderFilter : public IFilter {
 public:
  explicit EncoderFilter(const AVCodec* codec) : codec_(codec) {
    // This context is never opened. It only shows the encoder's own defaults and is freed when the
    // constructor ends.
    ContextPtr defaults(avcodec_alloc_context3(codec));
    if (!defaults) throw std::runtime_error("out of memory");
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
    // Without a descriptor no property is known: the encoder then offers neither quality nor bit
    // rate, but does offer a key-frame rate.
    const int props = desc ? desc->props : 0;
    const bool lossy = (props & AV_CODEC_PROP_LOSSY) != 0;
    caps_.quality = lossy;
    caps_.bitRate = lossy;
    // When every frame is a key frame there is no interval to set.
    caps_.keyFrames = (props & AV_CODEC_PROP_INTRA_ONLY) == 0;
    caps_.defaultBitRate = defaults->bit_rate;
    caps_.defaultGop = defaults->gop_size;
    settings_.bitRate = caps_.bitRate ? static_cast<std::uint32_t>(caps_.defaultBitRate) : 0;
    settings_.gop = caps_.defaultGop;
    // The pins keep this object's address, so a filter must stay where it was made; bindToObject
    // creates it in place with make_shared.
    input_ = std::make_shared<LibavPin>(PinDirection::Input, this);
    output_ = std::make_shared<EncoderOutputPin>(this);
  }

  std::vector<std::shared_ptr<IPin>> pins() override { return {input_, output_}; }
  IPropertyPages* propertyPages() override { return nullptr; }
  ICompressDialogs* compressDialogs() override { return nullptr; }

  const AVCodec* codec() const { return codec_; }
  const EncoderCaps& caps() const { return caps_; }
  EncoderSettings& settings() { return settings_; }
  const EncoderSettings& settings() const { return settings_; }
  // Pins are told apart by address, which lets the graph refuse the right filter joined at the
  // wrong end.
  bool isInput(const IPin& pin) const { return &pin == input_.get(); }
  bool isOutput(const IPin& pin) const { return &pin == output_.get(); }

  // The encoder set up with the current settings and opened for frames of
  // width x height at frameRate; null when it refuses them.
  ContextPtr open(int width, int height, int frameRate) const {
    const AVPixelFormat format = encoderPixelFormat(codec_);
    if (format == AV_PIX_FMT_NONE || !sws_isSupportedInput(AV_PIX_FMT_RGB24)) return nullptr;
    ContextPtr ctx(avcodec_alloc_context3(codec_));
    if (!ctx) return nullptr;
    ctx->width = width;
    ctx->height = height;
    // One tick is one frame, so the movie writer can use the frame index as the time stamp.
    ctx->time_base = AVRational{1, frameRate};
    ctx->framerate = AVRational{frameRate, 1};
    ctx->pix_fmt = format;
    ctx->thread_count = 1;
    if (caps_.bitRate) ctx->bit_rate = settings_.bitRate;
    if (caps_.quality && settings_.qualitySet) {
      // Quality 1 gives 31 - 30 = 1, quality 0 gives 31, and 0.75 gives 8.5, which rounds to 9.
      // The flag makes the encoder use this fixed quantiser, given in lambda units, hence the
      // factor.
      const double qscale = std::round(31.0 - 30.0 * settings_.quality);
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * qscale);
    }
    if (caps_.keyFrames) ctx->gop_size = settings_.gop;
    // On failure the unopened context is freed on return, and the caller sees only null.
    if (avcodec_open2(ctx.get(), codec_, nullptr) < 0) return nullptr;
    return ctx;
  }

 private:
  const AVCodec* codec_;
  EncoderCaps caps_;
  EncoderSettings settings_;
  std::shared_ptr<LibavPin> input_;
  std::shared_ptr<EncoderOutputPin> output_;
};

// The filter is still being constructed here, so its reference may be stored but not used yet.
EncoderOutputPin::EncoderOutputPin(EncoderFilter* owner)
    : LibavPin(PinDirection::Output, owner), encoder_(*owner) {}

// Reports the encoder's defaults, not the current settings; -1 stands for a value that is not
// offered.
MediaResult EncoderOutputPin::getInfo(CompressorInfo& info) {
  const EncoderCaps& caps = encoder_.caps();
  info.capabilities = (caps.quality ? CompressorInfo::kQuality : 0) |
                      (caps.bitRate ? CompressorInfo::kBitRate : 0) |
                      (caps.keyFrames ? CompressorInfo::kKeyFrames : 0);
  // An interval of 0 or less leaves the key frames to the encoder: not reported.
  info.defaultKeyFrameRate = caps.keyFrames && caps.defaultGop > 0 ? caps.defaultGop : -1;
  info.defaultPFramesPerKey = -1;
  info.defaultQuality = caps.quality ? kDefaultQuality : -1.0;
  return MediaResult::Ok;
}

MediaResult EncoderOutputPin::getQuality(double& quality) {
  if (!encoder_.caps().quality) return MediaResult::Failed;
  // Until a quality is put this is the default of 0.75, even though the encoder then works to its
  // bit rate.
  quality = encoder_.settings().quality;
  return MediaResult::Ok;
}

MediaResult EncoderOutputPin::putQuality(double quality) {
  // NaN needs its own test: it compares false with everything, so it would pass the upper limit
  // and then be taken for a negative quality, resetting the setting instead of failing.
  if (!encoder_.caps().quality || std::isnan(quality) || quality > 1.0) {
    return MediaResult::Failed;
  }
  EncoderSettings& s = encoder_.settings();
  // A negative quality gives rate control back to the bit rate.
  s.qualitySet = quality >= 0.0;
  s.quality = s.qualitySet ? quality : kDefaultQuality;
  return MediaResult::Ok;
}

MediaResult EncoderOutputPin::getKeyFrameRate(std::int32_t& rate) {
  if (!encoder_.caps().keyFrames) return MediaResult::Failed;
  // An interval of 0 or less is given as -1, and putting -1 back restores the default, so a value
  // read here can be written again.
  rate = encoder_.settings().gop > 0 ? encoder_.settings().gop : -1;
  return MediaResult::Ok;
}

MediaResult EncoderOutputPin::putKeyFrameRate(std::int32_t rate) {
  // Zero frames between key frames means nothing here; a negative rate asks
  // for the default.
  if (!encoder_.caps().keyFrames || rate == 0) return MediaResult::Failed;
  encoder_.settings().gop = rate < 0 ? encoder_.caps().defaultGop : rate;
  return MediaResult::Ok;
}

// Builds the description that both getFormat and getStreamCaps give out. Its 640 x 480 size and
// frame time are fixed sample values; only the bit rate, the codec's code and the temporal flag
// vary. A movie's real size and rate come from the call that writes it.
MediaType EncoderOutputPin::formatWith(std::uint32_t bitRate) const {
  VideoInfo info;
  info.sourceRight = info.targetRight = info.width = 640;
  info.sourceBottom = info.targetBottom = info.height = 480;
  info.bitRate = bitRate;
  // In units of 100 ns: 10,000,000 / 333,333 is about 30 frames per second.
  info.avgTimePerFrame = 333333;
  info.bitCount = 24;
  const AVOutputFormat* avi = aviFormat();
  const AVCodecTag* const* tags = avi ? avi->codec_tag : nullptr;
  // The muxer's own tag table gives the four-character code; 0 means that it has none for this
  // codec.
  info.compression = tags ? av_codec_get_tag(tags, encoder_.codec()->id) : 0;
  MediaType type;
  type.majorType = kMediaTypeVideo;
  type.subtype = fourccSubtype(info.compression);
  type.temporalCompression = encoder_.caps().keyFrames;
  type.formatType = kFormatVideoInfo;
  type.format = info.encode();
  return type;
}

MediaResult EncoderOutputPin::getFormat(MediaType& type) {
  type = formatWith(encoder_.settings().bitRate);
  return MediaResult::Ok;
}

// Takes nothing but the bit rate from the format; size, frame time and subtype are ignored.
MediaResult EncoderOutputPin::setFormat(const MediaType& type) {
  if (!(type.formatType == kFormatVideoInfo || type.formatType == kFormatVideoInfo2) ||
      type.format.size() < VideoInfo::kSize) {
    return MediaResult::Failed;
  }
  const std::uint32_t bitRate = VideoInfo::decode(type.format).bitRate;
  EncoderSettings& s = encoder_.settings();
  // This test comes before the limits so that a format from getFormat can always be set again,
  // even for an encoder without a bit rate, whose format carries 0.
  if (bitRate == s.bitRate) return MediaResult::Ok;
  // Rates the encoder cannot take (none at all, or beyond its 32-bit signed
  // field's range) are refused rather than stored.
  if (!encoder_.caps().bitRate || bitRate == 0 || bitRate > 0x7FFFFFFFu) {
    return MediaResult::Failed;
  }
  s.bitRate = bitRate;
  return MediaResult::Ok;
}

// One capability only, so getStreamCaps accepts index 0 and nothing else.
MediaResult EncoderOutputPin::getNumberOfCapabilities(std::int32_t& count, std::int32_t& size) {
  count = 1;
  size = kCapsRecordSize;
  return MediaResult::Ok;
}

MediaResult EncoderOutputPin::getStreamCaps(std::int32_t index, MediaType& type) {
  if (index != 0) return MediaResult::Failed;
  // Uses the default bit rate, where getFormat uses the current one.
  type = formatWith(
      encoder_.caps().bitRate ? static_cast<std::uint32_t>(encoder_.caps().defaultBitRate) : 0);
  return MediaResult::Ok;
}

// ---------------------------------------------------------------------------

class SourceFilter : public IFilter {
 public:
  explicit SourceFilter(MediaType type)
      : type_(std::move(type)), output_(std::make_shared<LibavPin>(PinDirection::Output, this)) {}
  std::vector<std::shared_ptr<IPin>> pins() override { return {output_}; }
  IPropertyPages* propertyPages() override { return nullptr; }
  ICompressDialogs* compressDialogs() override { return nullptr; }
  // Stored unchecked; connectSource judges it when the source is connected.
  const MediaType& type() const { return type_; }
  bool isOutput(const IPin& pin) const { return &pin == output_.get(); }

 private:
  MediaType type_;
  std::shared_ptr<LibavPin> output_;
};

// Has no state. It gives the graph an input pin for the second connection, from encoder to file.
class AviMuxFilter : public IFilter {
 public:
  AviMuxFilter() : input_(std::make_shared<LibavPin>(PinDirection::Input, this)) {}
  std::vector<std::shared_ptr<IPin>> pins() override { return {input_}; }
  IPropertyPages* propertyPages() override { return nullptr; }
  ICompressDialogs* compressDialogs() override { return nullptr; }
  bool isInput(const IPin& pin) const { return &pin == input_.get(); }

 private:
  std::shared_ptr<LibavPin> input_;
};

// A graph only records which connections hold; nothing streams through it.
class LibavGraph : public IGraph {
 public:
  // The graph shares ownership of its filters, which keeps the plain pointers in fedEncoders_
  // valid.
  MediaResult addFilter(const std::shared_ptr<IFilter>& filter) override {
    if (!filter) return MediaResult::Failed;
    filters_.push_back(filter);
    return MediaResult::Ok;
  }

  // Accepts two joins, source to encoder and then encoder to multiplexer, in that order: the
  // second fails unless the first has succeeded in this graph. Pins of another backend fail the
  // casts, and pins of filters not added here are refused.
  MediaResult connect(IPin& output, IPin& input) override {
    auto* out = dynamic_cast<LibavPin*>(&output);
    auto* in = dynamic_cast<LibavPin*>(&input);
    if (!out || !in || !holds(out->owner()) || !holds(in->owner())) return MediaResult::Failed;
    auto* source = dynamic_cast<SourceFilter*>(out->owner());
    auto* encoder = dynamic_cast<EncoderFilter*>(in->owner());
    if (source && encoder && source->isOutput(output) && encoder->isInput(input)) {
      return connectSource(*source, *encoder);
    }
    auto* from = dynamic_cast<EncoderFilter*>(out->owner());
    auto* mux = dynamic_cast<AviMuxFilter*>(in->owner());
    if (from && mux && from->isOutput(output) && mux->isInput(input)) {
      const bool fed =
          std::find(fedEncoders_.begin(), fedEncoders_.end(), from) != fedEncoders_.end();
      return fed && aviAccepts(from->codec()->id) ? MediaResult::Ok : MediaResult::Failed;
    }
    return MediaResult::Failed;
  }

 private:
  bool holds(const IFilter* filter) const {
    return std::any_of(filters_.begin(), filters_.end(),
                       [filter](const auto& f) { return f.get() == filter; });
  }

  MediaResult connectSource(const SourceFilter& source, EncoderFilter& encoder) {
    const MediaType& type = source.type();
    if (!(type.majorType == kMediaTypeVideo) || !(type.subtype == kSubtypeRgb24) ||
        !(type.formatType == kFormatVideoInfo) || type.format.size() < VideoInfo::kSize) {
      return MediaResult::Failed;
    }
    const VideoInfo info = VideoInfo::decode(type.format);
    // A height may be negative, and its absolute value is used below, so only 0 is refused. The
    // frame time must be positive because it divides next.
    if (info.width <= 0 || info.height == 0 || info.avgTimePerFrame <= 0) {
      return MediaResult::Failed;
    }
    // 333,333 gives 30 and 400,000 gives 25. A frame longer than two seconds would round to 0, so
    // the rate is raised to 1 to keep the time base valid.
    const int frameRate =
        std::max(1, static_cast<int>(std::lround(1e7 / static_cast<double>(info.avgTimePerFrame))));
    // The real test: the encoder is opened with its current settings and the context is dropped at
    // once, as only success or failure counts.
    if (!encoder.open(info.width, std::abs(info.height), frameRate)) return MediaResult::Failed;
    fedEncoders_.push_back(&encoder);
    return MediaResult::Ok;
  }

  std::vector<std::shared_ptr<IFilter>> filters_;
  std::vector<const EncoderFilter*> fedEncoders_;
};

// ---------------------------------------------------------------------------

class LibavPropertyBag : public IPropertyBag {
 public:
  explicit LibavPropertyBag(const AVCodec* codec) : codec_(codec) {}
  // Gives the long name with the short one in brackets, for example "MPEG-4 part 2 (mpeg4)", or
  // the short name alone when there is no long one.
  MediaResult readFriendlyName(std::u16string& name) override {
    std::string text = codec_->long_name
                           ? std::string(codec_->long_name) + " (" + codec_->name + ")"
                           : std::string(codec_->name);
    // The names are ASCII.
    name.assign(text.begin(), text.end());
    return MediaResult::Ok;
  }

 private:
  const AVCodec* codec_;
};

class LibavMoniker : public IMoniker {
 public:
  explicit LibavMoniker(const AVCodec* codec) : codec_(codec) {}
  MediaResult bindToStorage(std::shared_ptr<IPropertyBag>& bag) override {
    bag = std::make_shared<LibavPropertyBag>(codec_);
    return MediaResult::Ok;
  }
  // Each call makes a new filter with default settings, so two filters from one moniker do not
  // influence each other.
  MediaResult bindToObject(std::shared_ptr<IFilter>& filter) override {
    filter = std::make_shared<EncoderFilter>(codec_);
    return MediaResult::Ok;
  }

 private:
  const AVCodec* codec_;
};

class LibavMonikerEnum : public IMonikerEnum {
 public:
  explicit LibavMonikerEnum(std::vector<const AVCodec*> codecs) : codecs_(std::move(codecs)) {}
  MediaResult next(std::shared_ptr<IMoniker>& moniker) override {
    // At the end the caller's moniker is left as it was. The position only moves forward; starting
    // again takes a new enumeration.
    if (at_ >= codecs_.size()) return MediaResult::False;
    moniker = std::make_shared<LibavMoniker>(codecs_[at_++]);
    return MediaResult::Ok;
  }

 private:
  std::vector<const AVCodec*> codecs_;
  std::size_t at_ = 0;
};

class LibavMediaSystem : public IMediaSystem {
 public:
  // libav needs no per-thread set-up.
  MediaResult initThread(ThreadModel) override { return MediaResult::Ok; }
  void uninitThread() override {}

  MediaResult enumerateVideoCompressors(std::unique_ptr<IMonikerEnum>& monikers) override {
    std::vector<const AVCodec*> codecs;
    void* it = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&it)) {
      if (listable(codec)) codecs.push_back(codec);
    }
    // Read before the move below, which leaves the vector's content unspecified. An empty list
    // still yields an enumerator, with False as the result.
    const bool any = !codecs.empty();
    monikers = std::make_unique<LibavMonikerEnum>(std::move(codecs));
    return any ? MediaResult::Ok : MediaResult::False;
  }

  MediaResult createAviMultiplexer(std::shared_ptr<IFilter>& filter) override {
    if (!aviFormat()) return MediaResult::Failed;
    filter = std::make_shared<AviMuxFilter>();
    return MediaResult::Ok;
  }

  MediaResult createTestSource(const MediaType& type, std::shared_ptr<IFilter>& filter) override {
    filter = std::make_shared<SourceFilter>(type);
    return MediaResult::Ok;
  }

  MediaResult createGraph(std::shared_ptr<IGraph>& graph) override {
    graph = std::make_shared<LibavGraph>();
    return MediaResult::Ok;
  }

  MediaResult showPropertyFrame(WindowHandle, const std::u16string&,
                                const std::shared_ptr<IFilter>&,
                                const std::vector<Guid>&) override {
    return MediaResult::Failed;
  }
};

// ---------------------------------------------------------------------------

struct FormatFree {
  void operator()(AVFormatContext* f) const {
    // Freeing the context does not close the file, so that comes first. The pointer is still null
    // when an error struck before avio_open.
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

void check(int result, const char* what) {
  // Only negative results are errors; some libav calls, such as avformat_write_header, return
  // positive values on success.
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

// Sends frame (null to drain) and writes every packet the encoder gives back.
void encodeInto(AVCodecContext* ctx, AVFormatContext* file, AVStream* stream, AVFrame* frame,
                AVPacket* packet) {
  check(avcodec_send_frame(ctx, frame), "encoding a frame");
  for (;;) {
    const int r = avcodec_receive_packet(ctx, packet);
    // Both codes are negative but normal, so they are tested before check(): the encoder wants
    // another frame, or it is fully drained. One frame may thus yield no packet or several.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    check(r, "encoding a frame");
    // Writing the header may have replaced the stream's time base, so the encoder's stamps are
    // converted to the one now in force.
    av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The call takes over the packet's data and leaves the packet blank, ready for the next round
    // without an unref.
    check(av_interleaved_write_frame(file, packet), "writing a frame");
  }
}

std::shared_ptr<IMediaSystem> backendSystem() {
  // Connection tests try every encoder with a size and rate it may refuse;
  // the library would print each refusal on the standard error of the Java
  // process. Failures are answered by results instead.
  static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
  (void)quiet;
  // Kept as long as this module, which has no runtime of its own and is never closed.
  static auto* system = new std::shared_ptr<IMediaSystem>(std::make_shared<LibavMediaSystem>());
  return *system;
}

void backendWriteAviMovie(const IFilter& encoder, const std::string& path, int width, int height,
                          int frameRate, int frameCount, const RgbFrameFill& fill) {
  const auto* filter = dynamic_cast<const EncoderFilter*>(&encoder);
  if (!filter) throw std::invalid_argument("not an encoder of the libav media layer");
  if (width <= 0 || height <= 0 || frameRate <= 0) {
    throw std::invalid_argument("movie size and frame rate must be positive");
  }
  // Opened before the file is touched, so a refused size or setting leaves anything already at
  // path as it was.
  ContextPtr ctx = filter->open(width, height, frameRate);
  if (!ctx) throw std::runtime_error("the encoder refuses these frames");

  AVFormatContext* raw = nullptr;
  check(avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()), "creating the file");
  std::unique_ptr<AVFormatContext, FormatFree> file(raw);
  AVStream* stream = avformat_new_stream(file.get(), nullptr);
  if (!stream) throw std::runtime_error("out of memory");
  // Must follow the opening of the encoder, which completes the parameters copied here, and
  // precede the header, which is written from them.
  check(avcodec_parameters_from_context(stream->codecpar, ctx.get()), "describing the stream");
  stream->time_base = ctx->time_base;
  check(avio_open(&file->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
  check(avformat_write_header(file.get(), nullptr), "writing the header");

  // Source and target have the same size, so this converts only the pixel format.
  std::unique_ptr<SwsContext, ScaleFree> scale(
      sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, ctx->pix_fmt, SWS_BILINEAR,
                     nullptr, nullptr, nullptr));
  std::unique_ptr<AVFrame, FrameFree> rgb(av_frame_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!scale || !rgb || !frame || !packet) throw std::runtime_error("out of memory");
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = width;
  rgb->height = height;
  // Format and size must be set before this call, which picks the row length. Rows may be padded
  // beyond width * 3 bytes, which is why fill is given the stride.
  check(av_frame_get_buffer(rgb.get(), 0), "allocating a frame");
  frame->format = ctx->pix_fmt;
  frame->width = width;
  frame->height = height;
  check(av_frame_get_buffer(frame.get(), 0), "allocating a frame");

  // With a count of 0 or less no frame is asked for, but the encoder is still drained and the file
  // finished.
  for (int i = 0; i < frameCount; ++i) {
    check(av_frame_make_writable(rgb.get()), "allocating a frame");
    // The encoder may still hold a reference to the last frame's buffer. In that case this
    // supplies a new buffer, so that the conversion below does not overwrite a picture waiting to
    // be encoded.
    check(av_frame_make_writable(frame.get()), "allocating a frame");
    fill(i, rgb->data[0], rgb->linesize[0]);
    sws_scale(scale.get(), rgb->data, rgb->linesize, 0, height, frame->data, frame->linesize);
    // Counted in frames: at 25 frames per second, index 50 stands for two seconds.
    frame->pts = i;
    encodeInto(ctx.get(), file.get(), stream, frame.get(), packet.get());
  }
  // Encoders may hold frames back; without this drain the last ones would be missing. It has to
  // come before the trailer, after which no packet can be written.
  encodeInto(ctx.get(), file.get(), stream, nullptr, packet.get());
  check(av_write_trailer(file.get()), "finishing the file");
}

// Static storage, so the pointer handed out stays valid as long as the library is loaded.
constexpr MediaOps kOps{&backendSystem, &backendWriteAviMovie};

}  // namespace

}  // namespace imaging::video

// C linkage keeps the name unmangled so that it can be looked up by its plain text, and the
// attribute exports it even when other symbols are hidden. The caller does not own the result.
extern "C" __attribute__((visibility("default"))) const imaging::video::MediaOps*
vandrile_media_ops() {
  return &imaging::video::kOps;
}
