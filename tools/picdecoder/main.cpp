// The picture decoder: decodes pictures for the library (PictureDecoding.h)
// in a process of its own, so that a decoder's fault costs this process, not
// the application. It limits itself before it reads anything it is sent,
// then answers requests on its channel until the library closes it. See
// imaging/detail/DecoderProtocol.h for the packets.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/os/HelperProcess.h"
#include "core/os/HelperSandbox.h"
#include "core/text/Log.h"
#include "core/text/LogForwarding.h"
#include "imaging/Image.h"
#include "imaging/ImageBuffer.h"
#include "imaging/detail/DecoderProtocol.h"
#include "imaging/detail/FreeImageApi.h"
#include "imaging/detail/FreeImageSupport.h"
#include "imaging/detail/TrustedDecode.h"
#include "io/ByteArrayReadStream.h"

namespace protocol = imaging::detail::decoderprotocol;
using Clock = std::chrono::steady_clock;

namespace {

MessageChannel* gChannel = nullptr;

void forwardRecord(LogSeverity severity, std::string_view text) {
  protocol::Log record;
  record.severity = static_cast<std::uint32_t>(severity);
  record.length =
      static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), sizeof(record.text)));
  std::memcpy(record.text, text.data(), record.length);
  if (gChannel != nullptr) gChannel->send(&record, sizeof(record));
}

struct Options {
  std::uint64_t limit = 0;
  std::uint64_t addressSpace = 0;
  std::uint64_t cpuSeconds = 0;
  bool testMarkers = false;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--test-markers") {
      options.testMarkers = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::uint64_t value = std::strtoull(argv[++i], nullptr, 10);
    if (name == "--limit") {
      options.limit = value;
    } else if (name == "--address-space") {
      options.addressSpace = value;
    } else if (name == "--cpu-seconds") {
      options.cpuSeconds = value;
    } else {
      return false;
    }
  }
  return options.limit != 0;
}

bool startsWith(const std::uint8_t* data, std::uint64_t length, const char* marker) {
  const std::size_t size = std::strlen(marker);
  return length >= size && std::memcmp(data, marker, size) == 0;
}

// What the tests ask of a decoder started with test markers: the faults a
// real decoder may have.
void misbehaveOnMarker(const std::uint8_t* data, std::uint64_t length) {
  if (startsWith(data, length, protocol::kStallMarker)) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (startsWith(data, length, protocol::kCrashMarker)) std::raise(SIGSEGV);
  if (startsWith(data, length, protocol::kAbortMarker)) std::abort();
  if (startsWith(data, length, protocol::kMemoryMarker)) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.emplace_back(new char[std::size_t{64} << 20]);
      std::memset(blocks.back().get(), 1, std::size_t{64} << 20);
    }
  }
}

// The library hands the same memory over again and again (a decoder's file
// memory, the pixel memory of pictures it no longer holds). A mapping made
// afresh costs a fault per page at its first write or read, which can cost
// more than the decode, so the last mapping of each use is kept; both are let
// go once the decoder has been idle a moment, so that memory the library let
// go of is not held here for long.
class KeptMapping {
 public:
  // The mapping of at least size bytes of the memory fd names.
  SharedMemory* map(FileDescriptor fd, std::size_t size, bool writable) {
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) < size) {
      return nullptr;
    }
    if (memory_.data() == nullptr || status.st_dev != device_ || status.st_ino != inode_ ||
        memory_.size() < size) {
      memory_ = SharedMemory();
      OsResult<SharedMemory> mapped =
          SharedMemory::map(std::move(fd), static_cast<std::size_t>(status.st_size), writable,
                            SharedMemory::Pages::atOnce);
      if (!mapped) return nullptr;
      memory_ = std::move(mapped).value();
      memory_.closeFd();
      device_ = status.st_dev;
      inode_ = status.st_ino;
    }
    return &memory_;
  }

  void release() { memory_ = SharedMemory(); }

 private:
  SharedMemory memory_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// How long an idle decoder keeps its mappings.
constexpr auto kKeepMappings = std::chrono::seconds(2);

KeptMapping gFileMapping;
KeptMapping gPixelMapping;

void send(MessageChannel& channel, const void* packet, std::size_t size) {
  // A library that stopped listening ends the decoder.
  if (!channel.send(packet, size)) std::_Exit(0);
}

void answer(MessageChannel& channel, const protocol::Request& request, FileDescriptor file,
            const Options& options) {
  protocol::Result result;
  SharedMemory* input =
      gFileMapping.map(std::move(file), static_cast<std::size_t>(request.length), false);
  if (input == nullptr) {
    send(channel, &result, sizeof(result));
    return;
  }
  if (options.testMarkers) misbehaveOnMarker(input->data(), request.length);
  setLogThreshold(static_cast<LogSeverity>(request.logThreshold));
  const std::string path(request.path,
                         std::min<std::uint32_t>(request.pathLength, protocol::kPathCapacity));
  const std::string name(request.name,
                         std::min<std::uint32_t>(request.nameLength, protocol::kPathCapacity));
  auto stream = std::make_shared<ByteArrayReadStream>(input->data(), request.length, false);
  std::shared_ptr<imaging::ImageBuffer> buffer;
  try {
    FIBITMAP* bitmap =
        imaging::detail::decodeTrusted(stream, path, name, request.headerOnly != 0,
                                       request.contentsFirst != 0, [&](std::uint64_t claimed) {
                                         protocol::Checked checked;
                                         checked.claimedBytes = claimed;
                                         send(channel, &checked, sizeof(checked));
                                       });
    if (bitmap != nullptr) buffer = std::make_shared<imaging::ImageBuffer>(bitmap);
  } catch (const std::bad_alloc&) {
    result.outcome = protocol::Outcome::outOfMemory;
    send(channel, &result, sizeof(result));
    return;
  } catch (...) {
    logMessage(LogSeverity::warning, request.headerOnly != 0 ? "Could not read image info."
                                                             : "Could not load image buffer");
    send(channel, &result, sizeof(result));
    return;
  }
  const imaging::ImageInfo info = buffer ? buffer->info() : imaging::ImageInfo{};
  if (!info.valid) {
    send(channel, &result, sizeof(result));
    return;
  }
  result.outcome = protocol::Outcome::decoded;
  result.width = info.width;
  result.height = info.height;
  result.channels = info.channels;
  if (request.headerOnly != 0) {
    send(channel, &result, sizeof(result));
    return;
  }
  const imaging::detail::FreeImageApi& api = imaging::detail::freeImage();
  result.type = static_cast<std::int32_t>(api.GetImageType(buffer->bitmap()));
  result.bitsPerPixel = api.GetBPP(buffer->bitmap());
  result.pitch = api.GetPitch(buffer->bitmap());
  result.redMask = api.GetRedMask(buffer->bitmap());
  result.greenMask = api.GetGreenMask(buffer->bitmap());
  result.blueMask = api.GetBlueMask(buffer->bitmap());
  send(channel, &result, sizeof(result));

  std::vector<char> packet(protocol::kPacketCapacity);
  std::size_t size = 0;
  FileDescriptor target;
  const auto received = channel.receive(packet.data(), packet.size(), size, &target,
                                        Clock::now() + std::chrono::hours(24));
  if (received != MessageChannel::Received::message) std::_Exit(0);
  protocol::Pixels pixels;
  protocol::Done done;
  if (size == sizeof(pixels)) std::memcpy(&pixels, packet.data(), sizeof(pixels));
  if (pixels.kind == protocol::Kind::pixels && pixels.bytes == buffer->byteSize() && target) {
    if (SharedMemory* output =
            gPixelMapping.map(std::move(target), static_cast<std::size_t>(pixels.bytes), true)) {
      std::memcpy(output->data(), buffer->bits(), static_cast<std::size_t>(pixels.bytes));
      done.written = 1;
    }
  }
  send(channel, &done, sizeof(done));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) return 2;
  // A write past the file-size limit fails instead of ending the decoder
  // (standard error may be a file).
  std::signal(SIGXFSZ, SIG_IGN);
  MessageChannel channel{FileDescriptor(kHelperChannelFd)};
  gChannel = &channel;
  setLogForwarder(forwardRecord);
  imaging::Image::setDecodedSizeLimit(options.limit);
  // FreeImage and the libraries of its formats are loaded before the
  // limits and the filter, as the library would load them.
  imaging::detail::ensureFreeImage();
  protocol::Hello hello;
  if (OsStatus limited = limitThisProcess({options.addressSpace, options.cpuSeconds}); !limited) {
    hello.limitsError = limited.error();
  }
  if (OsStatus filtered = forbidWritesAndNewPrograms(); !filtered) {
    hello.filterError = filtered.error();
  }
  send(channel, &hello, sizeof(hello));
  std::vector<char> packet(protocol::kPacketCapacity);
  bool idle = true;
  for (;;) {
    std::size_t size = 0;
    FileDescriptor file;
    const auto received = channel.receive(
        packet.data(), packet.size(), size, &file,
        Clock::now() + (idle ? Clock::duration(std::chrono::hours(24)) : kKeepMappings));
    if (received == MessageChannel::Received::timedOut) {
      gFileMapping.release();
      gPixelMapping.release();
      idle = true;
      continue;
    }
    idle = false;
    if (received != MessageChannel::Received::message) return 0;
    auto request = std::make_unique<protocol::Request>();
    if (size != sizeof(protocol::Request)) return 3;
    std::memcpy(request.get(), packet.data(), sizeof(protocol::Request));
    if (request->kind != protocol::Kind::request || !file) return 3;
    answer(channel, *request, std::move(file), options);
  }
}
