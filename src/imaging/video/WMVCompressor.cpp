/*
 * Builds the list of codec-runtime compressors and adapts each codec's stream configuration to the
 * IVideoCompressor interface. The list constructor first asks the process-wide probe whether the
 * runtime loads; if so, it walks the codecs, requests a one-pass variable bit rate format from
 * each and wraps it in a WMVCompressor. From then on the settings live in the runtime's own
 * objects and are read back on each call, except the key frame interval, which is a plain member.
 * Work on the runtime is bracketed by a per-thread scope, and list fills are serialized by one
 * lock.
 */
#include "imaging/video/WMVCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/sync/CriticalSection.h"
#include "core/text/Log.h"
#include "core/text/StringConv.h"
#include "core/text/StringMap.h"
#include "core/util/Runtime.h"

namespace imaging::video {

namespace {

// Used in two places: as an enumeration setting before a codec's format is requested, and as the
// vault property that isVbr reads back.
const std::u16string kVbrEnabled = u"_VBRENABLED";
const std::u16string kVbrQualityName = u"_VBRQUALITY";
const std::u16string kPassesUsed = u"_PASSESUSED";
const std::u16string kRateMax = u"_RMAX";
const std::u16string kBufferMax = u"_BMAX";

// Little-endian bytes of a property value, the inverse of readDword: 1000000 (0x000F4240) becomes
// 40 42 0F 00. Bool properties are sent in this 4-byte form too.
std::vector<std::uint8_t> dword(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t readDword(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; otherwise a top byte of 0x80 or more would
  // be shifted into the sign bit of an int.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A 32-bit property of the vault, read size first; false when it is missing
// or smaller than 32 bits.
bool readDwordProperty(IPropertyVault& vault, const std::u16string& name, std::uint32_t& value) {
  PropertyType type = PropertyType::Dword;
  std::uint32_t size = 0;
  // The null buffer makes this a size query. Fewer than 4 bytes are refused because readDword
  // reads exactly four.
  if (!succeeded(vault.getPropertyByName(name, type, nullptr, size)) || size < 4) return false;
  std::vector<std::uint8_t> buffer(size);
  if (!succeeded(vault.getPropertyByName(name, type, buffer.data(), size)) || size < 4) {
    return false;
  }
  value = readDword(buffer.data());
  return true;
}

// Pairs initThread with uninitThread on every way out of a block, early returns and exceptions
// included. Scopes nest: the list constructor holds one while each compressor it makes opens its
// own. Copying is disabled because a copy would call uninitThread a second time.
class RuntimeThreadScope {
 public:
  explicit RuntimeThreadScope(ICodecRuntime& runtime) : runtime_(runtime) { runtime_.initThread(); }
  ~RuntimeThreadScope() { runtime_.uninitThread(); }
  RuntimeThreadScope(const RuntimeThreadScope&) = delete;
  RuntimeThreadScope& operator=(const RuntimeThreadScope&) = delete;

 private:
  ICodecRuntime& runtime_;
};

// The runtime exists only on another platform: nothing is loaded, from the
// search path or anywhere else, and the list stays empty.
class AbsentCodecRuntime : public ICodecRuntime {
 public:
  // Throwing is how a runtime reports that it is missing: CodecRuntimeProbe::isAvailable catches
  // the exception and logs its text, hence the conversion to UTF-8.
  void load() override {
    std::wstring message =
        formatWideString(translate(L"Error loading lib \"%ls\": %ls"), L"WMVCore.DLL",
                         translate(L"the codec runtime is not available here"));
    throw std::runtime_error(toNarrowString(message, kEncodingUtf8));
  }
  void initThread() override {}
  void uninitThread() override {}
  MediaResult createCodecInfo(std::shared_ptr<ICodecInfo>&) override { return MediaResult::Failed; }
};

// Fills run one at a time in the whole process.
CriticalSection& fillSection() {
  static constinit runtime::Service<CriticalSection> section(runtime::Stage::Threads);
  return section.get();
}

}  // namespace

CodecRuntimeProbe::CodecRuntimeProbe(std::shared_ptr<ICodecRuntime> runtime)
    : runtime_(std::move(runtime)) {}

// The mutex is held during the load, so threads that ask at the same time wait for the one attempt
// and share its answer.
bool CodecRuntimeProbe::isAvailable() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (probed_) return available_;
  // Set before the attempt, so that a load that throws also counts as done and is neither retried
  // nor logged again.
  probed_ = true;
  try {
    runtime_->load();
    available_ = true;
  } catch (const std::exception& e) {
    logMessage(LogSeverity::warning, e.what());
  }
  return available_;
}

CodecRuntimeProbe& codecRuntimeProbe() {
  static constinit runtime::Service<CodecRuntimeProbe> probe(runtime::Stage::Objects);
  return probe.get([] { return new CodecRuntimeProbe(std::make_shared<AbsentCodecRuntime>()); });
}

// ---------------------------------------------------------------------------

WMVCompressor::WMVCompressor(std::shared_ptr<ICodecRuntime> runtime, std::u16string name,
                             std::shared_ptr<IStreamConfig3> config, bool vbr)
    : runtime_(std::move(runtime)), name_(std::move(name)), streamConfig_(std::move(config)) {
  streamConfig_->setBufferWindow(0xFFFFFFFFu);
  if (IPropertyVault* vault = streamConfig_->propertyVault()) {
    // The mode must be written before the bit rate and quality below, since both are applied
    // according to what isVbr reads back from the vault.
    vault->setProperty(kVbrEnabled, PropertyType::Bool, dword(vbr ? 1 : 0));
    vault->setProperty(kRateMax, PropertyType::Dword, dword(0));
    vault->setProperty(kBufferMax, PropertyType::Dword, dword(0));
  }
  {
    RuntimeThreadScope scope(*runtime_);
    // Under variable bit rate the rate is a placeholder the runtime needs set.
    applyBitRate(isVbr() ? 1u : static_cast<std::uint32_t>(kDefaultBitRate));
  }
  setQuality(vbr ? kVbrQuality : kCbrQuality);
}

// The mode is not cached: it is read from the vault each time. A missing vault, or a missing or
// too short property, counts as constant bit rate.
bool WMVCompressor::isVbr() const {
  IPropertyVault* vault = streamConfig_->propertyVault();
  std::uint32_t value = 0;
  return vault && readDwordProperty(*vault, kVbrEnabled, value) && value != 0;
}

bool WMVCompressor::applyBitRate(std::uint32_t bitRate) {
  if (!succeeded(streamConfig_->setBitrate(bitRate))) return false;
  IVideoMediaProps* props = streamConfig_->videoMediaProps();
  MediaType type;
  if (!props || !succeeded(props->getMediaType(type))) return false;
  // The rate is written at a fixed offset, so the block must be of a known format and have the
  // full 88 bytes.
  if (!(type.formatType == kFormatVideoInfo || type.formatType == kFormatVideoInfo2) ||
      type.format.size() < VideoInfo::kSize) {
    return false;
  }
  const std::vector<std::uint8_t> bytes = dword(bitRate);
  // Only bytes 32 to 35 are overwritten; patching in place keeps the other fields, and whatever
  // follows the 88 bytes, as the runtime supplied them.
  std::copy(bytes.begin(), bytes.end(), type.format.begin() + VideoInfo::kBitRateOffset);
  return succeeded(props->setMediaType(type));
}

double WMVCompressor::quality() const {
  RuntimeThreadScope scope(*runtime_);
  double value = 0.0;
  bool known = false;
  IPropertyVault* vault = streamConfig_->propertyVault();
  std::uint32_t percent = 0;
  // Under variable bit rate the vault's percentage comes first; if it can't be read, the media
  // properties are asked, and 1.0 is the answer when they fail too.
  if (isVbr() && vault && readDwordProperty(*vault, kVbrQualityName, percent)) {
    value = percent / 100.0;
    known = true;
  }
  if (!known) {
    IVideoMediaProps* props = streamConfig_->videoMediaProps();
    if (!props || !succeeded(props->getQuality(percent))) return 1.0;
    value = percent / 100.0;
  }
  // Exact comparison works here because 75 / 100.0 and 50 / 100.0 give precisely 0.75 and 0.5. A
  // stored 75 under variable bit rate is thus reported as -0.75, while 80 stays 0.8.
  return value == -defaultQuality() ? -value : value;
}

std::int32_t WMVCompressor::bitRate() const {
  RuntimeThreadScope scope(*runtime_);
  std::uint32_t rate = 0;
  if (!succeeded(streamConfig_->getBitrate(rate))) return 0;
  // A stored 1000000 is answered as -1000000, which setBitRate maps back to the default; 0 stands
  // for a rate that could not be read.
  if (rate == static_cast<std::uint32_t>(kDefaultBitRate)) return -kDefaultBitRate;
  return static_cast<std::int32_t>(rate);
}

std::int32_t WMVCompressor::keyFrameRate() const {
  if (keyFrameInterval_ == kDefaultKeyFrameInterval) return -kDefaultKeyFrameInterval;
  return keyFrameInterval_;
}

bool WMVCompressor::setQuality(double quality) {
  // NaN compares false with everything, so it would pass both range tests below and reach lround,
  // which has no defined result for it.
  if (std::isnan(quality)) return false;
  const bool vbr = isVbr();
  // Any negative value selects the default of the current mode, so a negated default from
  // quality() can be passed straight back.
  if (quality < 0.0) quality = vbr ? kVbrQuality : kCbrQuality;
  // The runtime takes whole percent from 0 to 100.
  if (quality > 1.0) quality = 1.0;
  // Rounds to the nearest percent: 0.756 is stored as 76 and read back as 0.76.
  const auto percent = static_cast<std::uint32_t>(std::lround(quality * 100.0));
  RuntimeThreadScope scope(*runtime_);
  IPropertyVault* vault = streamConfig_->propertyVault();
  // The target must match the place quality() reads first: the vault under variable bit rate, the
  // media properties otherwise.
  if (vbr && vault) {
    return succeeded(vault->setProperty(kVbrQualityName, PropertyType::Dword, dword(percent)));
  }
  IVideoMediaProps* props = streamConfig_->videoMediaProps();
  return props && succeeded(props->setQuality(percent));
}

bool WMVCompressor::setBitRate(std::int32_t bitRate) {
  // Under variable bit rate the runtime ignores a rate: none can be applied.
  if (isVbr()) return false;
  RuntimeThreadScope scope(*runtime_);
  const std::int32_t rate = bitRate < 0 ? kDefaultBitRate : bitRate;
  return applyBitRate(static_cast<std::uint32_t>(rate));
}

bool WMVCompressor::setKeyFrameRate(std::int32_t keyFrameRate) {
  // The interval is kept here; the runtime is not told.
  keyFrameInterval_ = keyFrameRate < 0 ? kDefaultKeyFrameInterval : keyFrameRate;
  return true;
}

// ---------------------------------------------------------------------------

WMVCompressorEnum::WMVCompressorEnum(CodecRuntimeProbe& probe) {
  std::lock_guard<CriticalSection> lock(fillSection());
  if (!probe.isAvailable()) return;
  const std::shared_ptr<ICodecRuntime>& runtime = probe.runtime();
  RuntimeThreadScope scope(*runtime);
  list_.clear();
  std::shared_ptr<ICodecInfo> info;
  std::uint32_t count = 0;
  if (!succeeded(runtime->createCodecInfo(info)) || !info ||
      !succeeded(info->getVideoCodecCount(count))) {
    return;
  }
  // A codec that fails any step is skipped without ending the walk, so a position in the list can
  // differ from the runtime's codec index.
  for (std::uint32_t i = 0; i < count; ++i) {
    try {
      std::uint32_t length = 0;
      if (!succeeded(info->getVideoCodecName(i, nullptr, length)) || length == 0) continue;
      std::u16string buffer(length, u'\0');
      if (!succeeded(info->getVideoCodecName(i, buffer.data(), length))) continue;
      // Building from c_str() cuts the name at its first null: a buffer holding A, B, C and a null
      // gives a 3-unit name. With the null kept, find, which compares every unit, would not match
      // "ABC".
      std::u16string name(buffer.c_str());
      // Both settings must precede the format request, so that format 0 is taken under one-pass
      // variable bit rate; a codec that refuses either is left out.
      if (!succeeded(info->setVideoCodecEnumerationSetting(i, kVbrEnabled, PropertyType::Bool,
                                                           dword(1))) ||
          !succeeded(info->setVideoCodecEnumerationSetting(i, kPassesUsed, PropertyType::Dword,
                                                           dword(1)))) {
        continue;
      }
      std::shared_ptr<IStreamConfig3> config;
      if (!succeeded(info->getVideoCodecFormat(i, 0, config)) || !config) continue;
      // The compressor shares ownership of the runtime and its configuration, so it stays usable
      // after this list is gone.
      list_.push_back(std::make_shared<WMVCompressor>(runtime, std::move(name), config, true));
    } catch (const std::exception&) {
      continue;
    }
  }
}

}  // namespace imaging::video
