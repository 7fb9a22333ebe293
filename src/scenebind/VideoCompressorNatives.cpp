#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "imaging/video/VideoCompressor.h"
#include "scenebind/VideoClasses.h"

// The video compressors as Java lists and adjusts them before it writes a movie. Java lists the
// compressors of a kind and receives one new object per compressor; each object reads and changes
// the settings of its compressor by property id. An object Java created itself holds no
// compressor: its calls read their arguments like any other and answer the fallbacks, so the
// batch around them stays in step.

namespace scenebind {

using imaging::video::IVideoCompressor;
using imaging::video::WindowHandle;

namespace VideoCompressorsNatives {
namespace {

// Kinds 0 (the filter-graph list) and 1 (the codec runtime's list) list their compressors in
// enumeration order; any other kind lists nothing. Each compressor gets a new object with no
// key yet, which the bridge keeps until Java connects it to one. The room of the whole reply is
// checked first, so that a reply too small for the list parks no object.
std::vector<std::shared_ptr<NativeVideoCompressor>> list(NativeVideoCompressors& /*lister*/,
                                                         int32_t kind) {
  std::vector<std::shared_ptr<NativeVideoCompressor>> listed;
  if (kind != imaging::video::kFilterGraphCompressors &&
      kind != imaging::video::kCodecRuntimeCompressors) {
    return listed;
  }
  const std::unique_ptr<imaging::video::IVideoCompressorEnum> compressors =
      imaging::video::makeVideoCompressorEnum(kind);
  for (const std::shared_ptr<IVideoCompressor>& compressor : compressors->compressors()) {
    listed.push_back(std::make_shared<NativeVideoCompressor>(compressor));
  }
  return listed;
}

using M = wire::MethodsOf<NativeVideoCompressors>;

const Header::MethodEntry methods[] = {
    M::method<"list", "(I)*O", &list>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<NativeVideoCompressors>(),
                      RootNativeRefMgr<NativeVideoCompressors>::instance(),
                      "quenvale.scene3d.nativebuffered.VideoCompressors", methods);
  });
}

}  // namespace VideoCompressorsNatives

namespace VideoCompressorNatives {
namespace {

using M = wire::MethodsOf<NativeVideoCompressor>;

// The property tables, one per use: the rows are the properties in one order, each with the
// type of the value the use carries (void: none). A property Java cannot set takes no value and is
// refused; the name and the uncompressed flag have no support flag and no default.
template <class Name, class Uncompressed, class Quality, class Rate>
using VideoProperty =
    wire::Keyed<wire::Table<uint32_t, "PROPERTY_", "video compressor property",
                            wire::Row<kVideoPropertyName, "NAME", Name>,
                            wire::Row<kVideoPropertyUncompressed, "UNCOMPRESSED", Uncompressed>,
                            wire::Row<kVideoPropertyQuality, "QUALITY", Quality>,
                            wire::Row<kVideoPropertyBitRate, "BIT_RATE", Rate>,
                            wire::Row<kVideoPropertyKeyFrameRate, "KEY_FRAME_RATE", Rate>>>;
using PropertyId = VideoProperty<void, void, void, void>;
using PropertyValue = VideoProperty<std::u16string, bool, double, int32_t>;
using SettableValue = VideoProperty<void, void, double, int32_t>;
using PropertySupport = VideoProperty<void, void, bool, bool>;

// Every handler takes the compressor, null for an object Java created itself, which answers the
// fallbacks: an empty name, zeros, nothing supported, every value refused.
PropertyValue getProperty(NativeVideoCompressor& object, const PropertyId& property) {
  const IVideoCompressor* c = object.compressor();
  switch (property.id()) {
    case kVideoPropertyName:
      return PropertyValue::of<kVideoPropertyName>(c ? c->name() : u"");
    case kVideoPropertyUncompressed:
      return PropertyValue::of<kVideoPropertyUncompressed>(c && c->isUncompressed());
    case kVideoPropertyQuality:
      return PropertyValue::of<kVideoPropertyQuality>(c ? c->quality() : 0.0);
    case kVideoPropertyBitRate:
      return PropertyValue::of<kVideoPropertyBitRate>(c ? c->bitRate() : 0);
    default:
      return PropertyValue::of<kVideoPropertyKeyFrameRate>(c ? c->keyFrameRate() : 0);
  }
}
// Whether the compressor took the value.
bool setProperty(NativeVideoCompressor& object, const SettableValue& property) {
  IVideoCompressor* c = object.compressor();
  if (c == nullptr) return false;
  switch (property.id()) {
    case kVideoPropertyQuality:
      return c->setQuality(property.get<kVideoPropertyQuality>());
    case kVideoPropertyBitRate:
      return c->setBitRate(property.get<kVideoPropertyBitRate>());
    case kVideoPropertyKeyFrameRate:
      return c->setKeyFrameRate(property.get<kVideoPropertyKeyFrameRate>());
    default:
      return false;
  }
}
PropertySupport isPropertySupported(NativeVideoCompressor& object, const PropertyId& property) {
  const IVideoCompressor* c = object.compressor();
  switch (property.id()) {
    case kVideoPropertyName:
      return PropertySupport::of<kVideoPropertyName>();
    case kVideoPropertyUncompressed:
      return PropertySupport::of<kVideoPropertyUncompressed>();
    case kVideoPropertyQuality:
      return PropertySupport::of<kVideoPropertyQuality>(c && c->supportsQuality());
    case kVideoPropertyBitRate:
      return PropertySupport::of<kVideoPropertyBitRate>(c && c->supportsBitRate());
    default:
      return PropertySupport::of<kVideoPropertyKeyFrameRate>(c && c->supportsKeyFrameRate());
  }
}
SettableValue getPropertyDefault(NativeVideoCompressor& object, const PropertyId& property) {
  const IVideoCompressor* c = object.compressor();
  switch (property.id()) {
    case kVideoPropertyName:
      return SettableValue::of<kVideoPropertyName>();
    case kVideoPropertyUncompressed:
      return SettableValue::of<kVideoPropertyUncompressed>();
    case kVideoPropertyQuality:
      return SettableValue::of<kVideoPropertyQuality>(c ? c->defaultQuality() : 0.0);
    case kVideoPropertyBitRate:
      return SettableValue::of<kVideoPropertyBitRate>(c ? c->defaultBitRate() : 0);
    default:
      return SettableValue::of<kVideoPropertyKeyFrameRate>(c ? c->defaultKeyFrameRate() : 0);
  }
}

// The wire signatures of the property methods, spelled out: the id, then what the id's row
// carries.
constexpr wire::Text kGetPropertyWire =
    "(<I|PROPERTY_|NAME=178226170:|UNCOMPRESSED=145807:|QUALITY=10023487:|BIT_RATE=179013555:"
    "|KEY_FRAME_RATE=607492223:>)"
    "<I|PROPERTY_|NAME=178226170:T|UNCOMPRESSED=145807:Z|QUALITY=10023487:D|BIT_RATE=179013555:I"
    "|KEY_FRAME_RATE=607492223:I>";
constexpr wire::Text kSetPropertyWire =
    "(<I|PROPERTY_|NAME=178226170:|UNCOMPRESSED=145807:|QUALITY=10023487:D|BIT_RATE=179013555:I"
    "|KEY_FRAME_RATE=607492223:I>)"
    "Z";
constexpr wire::Text kIsPropertySupportedWire =
    "(<I|PROPERTY_|NAME=178226170:|UNCOMPRESSED=145807:|QUALITY=10023487:|BIT_RATE=179013555:"
    "|KEY_FRAME_RATE=607492223:>)"
    "<I|PROPERTY_|NAME=178226170:|UNCOMPRESSED=145807:|QUALITY=10023487:Z|BIT_RATE=179013555:Z"
    "|KEY_FRAME_RATE=607492223:Z>";
constexpr wire::Text kGetPropertyDefaultWire =
    "(<I|PROPERTY_|NAME=178226170:|UNCOMPRESSED=145807:|QUALITY=10023487:|BIT_RATE=179013555:"
    "|KEY_FRAME_RATE=607492223:>)"
    "<I|PROPERTY_|NAME=178226170:|UNCOMPRESSED=145807:|QUALITY=10023487:D|BIT_RATE=179013555:I"
    "|KEY_FRAME_RATE=607492223:I>";

WindowHandle windowOf(int64_t handle) {
  return static_cast<WindowHandle>(handle);
}
bool hasConfigDialog(NativeVideoCompressor& object, int64_t window) {
  IVideoCompressor* c = object.compressor();
  return c != nullptr && c->hasConfigDialog(windowOf(window));
}
void showConfigDialog(NativeVideoCompressor& object, int64_t window) {
  if (IVideoCompressor* c = object.compressor()) c->showConfigDialog(windowOf(window));
}
bool hasAboutDialog(NativeVideoCompressor& object, int64_t window) {
  IVideoCompressor* c = object.compressor();
  return c != nullptr && c->hasAboutDialog(windowOf(window));
}
void showAboutDialog(NativeVideoCompressor& object, int64_t window) {
  if (IVideoCompressor* c = object.compressor()) c->showAboutDialog(windowOf(window));
}

const Header::MethodEntry methods[] = {
    M::method<"getProperty", kGetPropertyWire, &getProperty>(),
    M::method<"setProperty", kSetPropertyWire, &setProperty>(),
    M::method<"isPropertySupported", kIsPropertySupportedWire, &isPropertySupported>(),
    M::method<"getPropertyDefault", kGetPropertyDefaultWire, &getPropertyDefault>(),
    M::method<"hasConfigDialog", "(J)Z", &hasConfigDialog>(),
    M::method<"showConfigDialog", "(J)V", &showConfigDialog>(),
    M::method<"hasAboutDialog", "(J)Z", &hasAboutDialog>(),
    M::method<"showAboutDialog", "(J)V", &showAboutDialog>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<NativeVideoCompressor>(),
                      RootNativeRefMgr<NativeVideoCompressor>::instance(),
                      "quenvale.scene3d.nativebuffered.VideoCompressor", methods);
  });
}

}  // namespace VideoCompressorNatives
}  // namespace scenebind
