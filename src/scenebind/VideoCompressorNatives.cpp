#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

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
void list(NativeVideoCompressors& /*lister*/, NativeStream& s) {
  const int32_t kind = s.readInt();
  if (kind != imaging::video::kFilterGraphCompressors &&
      kind != imaging::video::kCodecRuntimeCompressors) {
    s.writeInt(0);
    return;
  }
  const std::unique_ptr<imaging::video::IVideoCompressorEnum> listed =
      imaging::video::makeVideoCompressorEnum(kind);
  const imaging::video::VideoCompressorList& compressors = listed->compressors();
  s.requireReplyRoom(4 + 16 * compressors.size());
  s.writeInt(static_cast<int32_t>(compressors.size()));
  for (const std::shared_ptr<IVideoCompressor>& compressor : compressors) {
    s.writeObjectRef(std::make_shared<NativeVideoCompressor>(compressor));
  }
}

const Header::MethodEntry methods[] = {
    {"list", &list},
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

// One row of the property table: what each of methods 0 to 3 reads after the id and replies.
// Every operation takes the compressor, null for an object Java created itself.
struct VideoProperty {
  uint32_t id;
  void (*get)(const IVideoCompressor* c, NativeStream& s);
  // Reads the value (if the property has one) and answers whether the compressor took it.
  bool (*set)(IVideoCompressor* c, NativeStream& s);
  void (*isSupported)(const IVideoCompressor* c, NativeStream& s);
  void (*getDefault)(const IVideoCompressor* c, NativeStream& s);
};

void noReply(const IVideoCompressor* /*c*/, NativeStream& /*s*/) {}
bool readOnly(IVideoCompressor* /*c*/, NativeStream& /*s*/) {
  return false;
}

// The rows, fixed at compile time: nothing to build, nothing for two threads to race on.
constexpr VideoProperty kProperties[] = {
    {kVideoPropertyName,
     [](const IVideoCompressor* c, NativeStream& s) { s.writeString(c ? c->name() : u""); },
     &readOnly, &noReply, &noReply},
    {kVideoPropertyUncompressed,
     [](const IVideoCompressor* c, NativeStream& s) { s.writeBool(c && c->isUncompressed()); },
     &readOnly, &noReply, &noReply},
    {kVideoPropertyQuality,
     [](const IVideoCompressor* c, NativeStream& s) { s.writeDouble(c ? c->quality() : 0.0); },
     [](IVideoCompressor* c, NativeStream& s) {
       const double quality = s.readDouble();
       return c != nullptr && c->setQuality(quality);
     },
     [](const IVideoCompressor* c, NativeStream& s) { s.writeBool(c && c->supportsQuality()); },
     [](const IVideoCompressor* c, NativeStream& s) {
       s.writeDouble(c ? c->defaultQuality() : 0.0);
     }},
    {kVideoPropertyBitRate,
     [](const IVideoCompressor* c, NativeStream& s) { s.writeInt(c ? c->bitRate() : 0); },
     [](IVideoCompressor* c, NativeStream& s) {
       const int32_t bitRate = s.readInt();
       return c != nullptr && c->setBitRate(bitRate);
     },
     [](const IVideoCompressor* c, NativeStream& s) { s.writeBool(c && c->supportsBitRate()); },
     [](const IVideoCompressor* c, NativeStream& s) { s.writeInt(c ? c->defaultBitRate() : 0); }},
    {kVideoPropertyKeyFrameRate,
     [](const IVideoCompressor* c, NativeStream& s) { s.writeInt(c ? c->keyFrameRate() : 0); },
     [](IVideoCompressor* c, NativeStream& s) {
       const int32_t rate = s.readInt();
       return c != nullptr && c->setKeyFrameRate(rate);
     },
     [](const IVideoCompressor* c, NativeStream& s) {
       s.writeBool(c && c->supportsKeyFrameRate());
     },
     [](const IVideoCompressor* c, NativeStream& s) {
       s.writeInt(c ? c->defaultKeyFrameRate() : 0);
     }},
};

// The row of the id read from the stream. An unknown id fails the call: whatever value follows it
// cannot be skipped, and the rest of the batch would be read from the middle of it.
const VideoProperty& videoPropertyOf(NativeStream& s) {
  const uint32_t id = s.readUInt();
  for (const VideoProperty& row : kProperties) {
    if (row.id == id) return row;
  }
  throw std::invalid_argument("No video compressor property has the id " + std::to_string(id));
}

void getProperty(NativeVideoCompressor& object, NativeStream& s) {
  videoPropertyOf(s).get(object.compressor(), s);
}
void setProperty(NativeVideoCompressor& object, NativeStream& s) {
  const VideoProperty& row = videoPropertyOf(s);
  s.writeBool(row.set(object.compressor(), s));
}
void isPropertySupported(NativeVideoCompressor& object, NativeStream& s) {
  videoPropertyOf(s).isSupported(object.compressor(), s);
}
void getPropertyDefault(NativeVideoCompressor& object, NativeStream& s) {
  videoPropertyOf(s).getDefault(object.compressor(), s);
}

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
    {"getProperty", &getProperty},
    {"setProperty", &setProperty},
    {"isPropertySupported", &isPropertySupported},
    {"getPropertyDefault", &getPropertyDefault},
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
