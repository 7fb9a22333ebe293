#include "imaging/detail/DecoderClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/os/HelperProcess.h"
#include "core/os/HelperSandbox.h"
#include "core/os/SharedLibrary.h"
#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "imaging/Image.h"
#include "imaging/PictureDecoding.h"
#include "imaging/detail/DecoderProtocol.h"
#include "imaging/detail/FreeImageApi.h"
#include "imaging/detail/FreeImageSupport.h"
#include "io/ReadStream.h"

namespace imaging::detail {

namespace protocol = decoderprotocol;
using Clock = std::chrono::steady_clock;

namespace {

// What a decoder was started with; one started otherwise is not used again.
struct DecoderKey {
  std::string program;
  std::uint64_t limit = 0;
  bool testMarkers = false;
  double capSeconds = 0;
  friend bool operator==(const DecoderKey&, const DecoderKey&) = default;
};

struct Decoder {
  HelperProcess process;
  DecoderKey key;
  // Kept: the process forgets it once killed.
  int pid = 0;
  // The memory small files are handed over in, kept for the next one that
  // fits: its pages are made and mapped on both sides already.
  SharedMemory file;
};

// The decoder program the settings name, else the environment, else the one
// beside the library.
std::string decoderProgram(const DecoderSettings& settings) {
  if (!settings.program.empty()) return settings.program;
  if (const char* named = std::getenv("VANDRILE_PICTURE_DECODER"); named != nullptr && *named) {
    return named;
  }
  const std::filesystem::path self = modulePathOf(reinterpret_cast<const void*>(&decodeInDecoder));
  if (self.empty()) return kDecoderProgramName;
  return (self.parent_path() / kDecoderProgramName).string();
}

// The address space a decoder may take: the picture, the copy the image
// buffer expands it to, the shared memory it hands back, and a margin for
// the decoder's own work and its libraries. None where that would not fit
// a limit at all.
std::uint64_t addressSpaceFor(std::uint64_t limit) {
  constexpr std::uint64_t kMargin = std::uint64_t{512} << 20;
  constexpr std::uint64_t kNoLimitBeyond = std::uint64_t{1} << 46;
  if (limit > (kNoLimitBeyond - kMargin) / 3) return 0;
  return limit * 3 + kMargin;
}

std::vector<std::string> decoderEnvironment(std::uint64_t addressSpace) {
  std::vector<std::string> environment;
  for (const char* name : {"UBSAN_OPTIONS", "TSAN_OPTIONS", "VANDRILE_LOG_LEVEL"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  if (builtWithAddressSanitizer()) {
    // The leak check stops the world with a process the filter refuses;
    // the address-space limit cannot be set beside the shadow memory, so the
    // allocator's limit stands in for it.
    std::string options = "ASAN_OPTIONS=";
    if (const char* value = std::getenv("ASAN_OPTIONS")) options += std::string(value) + ":";
    options += "detect_leaks=0:allocator_may_return_null=1";
    if (addressSpace != 0) {
      options += ":hard_rss_limit_mb=" + std::to_string(addressSpace >> 20);
    }
    environment.push_back(options);
  }
  return environment;
}

template <class Packet>
bool packetAs(const std::vector<char>& buffer, std::size_t size, Packet& packet) {
  if (size != sizeof(Packet)) return false;
  std::memcpy(&packet, buffer.data(), sizeof(Packet));
  return true;
}

protocol::Kind kindOf(const std::vector<char>& buffer, std::size_t size) {
  protocol::Kind kind{};
  if (size < sizeof(kind)) return kind;
  std::memcpy(&kind, buffer.data(), sizeof(kind));
  return kind;
}

// Logs a record the decoder sent as this process's own.
void relayRecord(const std::vector<char>& buffer, std::size_t size) {
  protocol::Log record;
  if (packetAs(buffer, size, record) && record.length <= protocol::kTextCapacity &&
      record.severity <= static_cast<std::uint32_t>(LogSeverity::fatal)) {
    logMessage(static_cast<LogSeverity>(record.severity),
               std::string_view(record.text, record.length));
  }
}

// Why a decode was refused, for the warning; empty while all goes well.
struct Failure {
  std::string cause;
  // The decoder cannot be used again.
  bool retire = false;
};

std::atomic<bool> filterRefusalTold{false};

std::unique_ptr<Decoder> startDecoder(const DecoderKey& key, std::string& error) {
  const std::uint64_t addressSpace = addressSpaceFor(key.limit);
  std::vector<std::string> arguments{
      "--limit",         std::to_string(key.limit),
      "--address-space", std::to_string(addressSpace),
      "--cpu-seconds",   std::to_string(static_cast<long long>(key.capSeconds) + 10)};
  if (key.testMarkers) arguments.push_back("--test-markers");
  OsResult<HelperProcess> started =
      HelperProcess::start(key.program, arguments, decoderEnvironment(addressSpace));
  if (!started) {
    error = "cannot be started (" + key.program + "): " + started.errorText();
    return nullptr;
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->process = std::move(started).value();
  decoder->key = key;
  decoder->pid = decoder->process.pid();
  std::vector<char> buffer(protocol::kPacketCapacity);
  std::size_t size = 0;
  protocol::Hello hello;
  const auto helloDeadline = Clock::now() + std::chrono::seconds(30);
  MessageChannel::Received received;
  // What it logs while it starts (FreeImage missing) is logged here.
  while ((received = decoder->process.channel().receive(buffer.data(), buffer.size(), size, nullptr,
                                                        helloDeadline)) ==
             MessageChannel::Received::message &&
         kindOf(buffer, size) == protocol::Kind::log) {
    relayRecord(buffer, size);
  }
  if (received != MessageChannel::Received::message || !packetAs(buffer, size, hello) ||
      hello.kind != protocol::Kind::hello || hello.version != protocol::kVersion) {
    error = "did not start (" + key.program + "): it " +
            decoder->process.endAndDescribe(std::chrono::milliseconds(200));
    return nullptr;
  }
  if (hello.limitsError != 0) {
    error = "could not limit itself (" + key.program +
            "): " + OsStatus::failure(hello.limitsError).errorText();
    return nullptr;
  }
  if (hello.filterError != 0 && !filterRefusalTold.exchange(true)) {
    logFormat(LogSeverity::warning,
              "The picture decoder runs without its system-call filter (%s); its memory, time "
              "and file limits hold",
              OsStatus::failure(hello.filterError).errorText().c_str());
  }
  return decoder;
}

// The pixel memory kept for a later decode: from this size (below it, a
// fresh mapping costs little) up to that (beyond it, keeping it costs more
// than it saves).
constexpr std::size_t kSparesFrom = std::size_t{1} << 20;
constexpr std::size_t kSparesUpTo = std::size_t{256} << 20;

// Whether memory of size bytes is to hold a picture of bytes: not much
// larger, so that little of it lies unused while an image holds it.
bool fitsPixels(std::size_t size, std::size_t bytes) {
  return size >= bytes && size - bytes <= size / 4;
}

// The decoders kept started, and the pixel memories no image holds any
// more, kept for the next decodes: a memory already mapped and touched here
// costs no page faults when it is written and read again. A service of the
// runtime, which closes it when the library unloads.
class DecoderPool {
 public:
  DecoderPool() = default;
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;
  ~DecoderPool() { close(); }

  // A decoder started with key, or null with error set (the pool is closed
  // or none can be started).
  std::unique_ptr<Decoder> take(const DecoderKey& key, std::string& error) {
    std::unique_ptr<Decoder> decoder;
    std::vector<std::unique_ptr<Decoder>> stale;
    {
      const std::lock_guard lock(mutex_);
      if (closed_) {
        error = "is stopped (the library is unloading)";
        return nullptr;
      }
      while (!idle_.empty() && !decoder) {
        std::unique_ptr<Decoder> candidate = std::move(idle_.back());
        idle_.pop_back();
        if (candidate->key == key) {
          decoder = std::move(candidate);
        } else {
          stale.push_back(std::move(candidate));
        }
      }
    }
    stale.clear();
    if (!decoder) decoder = startDecoder(key, error);
    if (decoder) {
      const std::lock_guard lock(mutex_);
      busy_.push_back(decoder->pid);
    }
    return decoder;
  }

  void giveBack(std::unique_ptr<Decoder> decoder, bool keep, unsigned warm) {
    {
      const std::lock_guard lock(mutex_);
      std::erase(busy_, decoder->pid);
      if (keep && !closed_ && idle_.size() < warm) idle_.push_back(std::move(decoder));
    }
    // A decoder not kept is killed here, outside the lock.
  }

  // Memory of at least bytes for a picture's pixels: a spare one of about
  // that size, else a new one.
  OsResult<SharedMemory> pixelMemory(std::size_t bytes) {
    {
      const std::lock_guard lock(mutex_);
      for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
        if (fitsPixels(spare->size(), bytes)) {
          SharedMemory taken = std::move(*spare);
          spares_.erase(spare);
          return taken;
        }
      }
    }
    // Made and mapped whole here: the decoder writes every page and the
    // caller reads them, and a fault per page costs more than the decode's
    // own work on some machines.
    return SharedMemory::create(bytes, SharedMemory::Pages::atOnce);
  }

  // The smallest spare memory of at least bytes, to hand a file over in:
  // the decoder has read the file by the time it writes the pixels, so the
  // same memory may take them after. Empty where none is that large.
  SharedMemory spareAtLeast(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    auto best = spares_.end();
    for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
      if (spare->size() >= bytes && (best == spares_.end() || spare->size() < best->size())) {
        best = spare;
      }
    }
    if (best == spares_.end()) return {};
    SharedMemory taken = std::move(*best);
    spares_.erase(best);
    return taken;
  }

  // Keeps memory no image holds any more for a later decode; the oldest
  // spare goes when too many are kept.
  void keepSpare(SharedMemory memory) {
    SharedMemory dropped;
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    if (spares_.size() >= kSpares) {
      dropped = std::move(spares_.front());
      spares_.erase(spares_.begin());
    }
    spares_.push_back(std::move(memory));
  }

  std::vector<int> busy() {
    const std::lock_guard lock(mutex_);
    return busy_;
  }

  std::vector<int> idle() {
    const std::lock_guard lock(mutex_);
    std::vector<int> pids;
    for (const auto& decoder : idle_) pids.push_back(decoder->pid);
    return pids;
  }

  std::size_t spareCount() {
    const std::lock_guard lock(mutex_);
    return spares_.size();
  }

  void stopIdle() {
    std::vector<std::unique_ptr<Decoder>> stopped;
    std::vector<SharedMemory> spares;
    const std::lock_guard lock(mutex_);
    stopped.swap(idle_);
    spares.swap(spares_);
  }

  // Stops the idle decoders and refuses every later request; a decode
  // running now finishes on its decoder, which is then stopped.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    stopIdle();
  }

 private:
  static constexpr std::size_t kSpares = 2;

  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::unique_ptr<Decoder>> idle_;
  std::vector<int> busy_;
  std::vector<SharedMemory> spares_;
};

// The runtime's slot owns the pool; a decode running shares it until it
// ends, and an image buffer's pixels only know it weakly, so a buffer or a
// decode that outlives the unload finds the pool closed or gone, never freed
// under it.
struct PoolService {
  std::shared_ptr<DecoderPool> pool = std::make_shared<DecoderPool>();
  PoolService() = default;
  PoolService(const PoolService&) = delete;
  PoolService& operator=(const PoolService&) = delete;
  ~PoolService();
};

// Held while the slot's pool is read and while the service lets go of it, so
// that no thread copies the pool of a service being destroyed. Constant
// initialised, without a destructor of its own.
constinit std::mutex poolGate;

constinit runtime::Service<PoolService> poolSlot(runtime::Stage::Caches);

PoolService::~PoolService() {
  std::shared_ptr<DecoderPool> closing;
  {
    const std::lock_guard gate(poolGate);
    closing = std::move(pool);
  }
  closing->close();
}

std::shared_ptr<DecoderPool> pool() {
  const std::lock_guard gate(poolGate);
  return poolSlot.get().pool;
}

// The deadline for work of so many bytes from now, never past cap.
Clock::time_point deadlineFor(const DecoderSettings& settings, std::uint64_t bytes,
                              Clock::time_point cap) {
  const double seconds =
      settings.baseSeconds + static_cast<double>(bytes) / std::max(1.0, settings.bytesPerSecond);
  const auto wait = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::min(seconds, settings.capSeconds)));
  return std::min(Clock::now() + wait, cap);
}

bool bitmapLayoutValid(const protocol::Result& result, std::uint64_t& bytes) {
  const auto type = static_cast<FREE_IMAGE_TYPE>(result.type);
  unsigned expected = 0;
  switch (type) {
    case FIT_BITMAP:
      if (result.bitsPerPixel != 24 && result.bitsPerPixel != 32) return false;
      expected = result.bitsPerPixel;
      break;
    case FIT_UINT16:
    case FIT_INT16:
      expected = 16;
      break;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
      expected = 32;
      break;
    case FIT_DOUBLE:
    case FIT_RGBA16:
      expected = 64;
      break;
    case FIT_RGB16:
      expected = 48;
      break;
    case FIT_RGBF:
      expected = 96;
      break;
    case FIT_COMPLEX:
    case FIT_RGBAF:
      expected = 128;
      break;
    default:
      return false;
  }
  if (result.bitsPerPixel != expected || result.width == 0 || result.height == 0) return false;
  const std::uint64_t row = (std::uint64_t{result.width} * expected + 7) / 8;
  if (result.pitch < row || result.pitch > row + 64 || result.pitch % 4 != 0) return false;
  bytes = std::uint64_t{result.pitch} * result.height;
  // The picture passed the checks at the expanded size, so it is within the
  // limit but for rows' padding.
  return bytes <= Image::decodedSizeLimit() + std::uint64_t{64} * result.height;
}

// A text of the request, left empty where it does not fit: cut, it would
// name another file.
void putText(const std::string& text, std::uint32_t& length,
             char (&field)[protocol::kPathCapacity]) {
  if (text.size() >= protocol::kPathCapacity) return;
  length = static_cast<std::uint32_t>(text.size());
  std::memcpy(field, text.data(), text.size());
}

class Request {
 public:
  Request(ReadStream& stream, const std::string& path, const std::string& name, bool headerOnly,
          std::shared_ptr<DecoderPool> decoders)
      : stream_(stream),
        path_(path),
        name_(name),
        headerOnly_(headerOnly),
        settings_(decoderSettings()),
        decoders_(std::move(decoders)) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  // Spare memory the request took and did not hand on goes back.
  ~Request() {
    if (borrowed_.data() != nullptr) decoders_->keepSpare(std::move(borrowed_));
  }

  // The result packet of a decode; failure_ says why there is none.
  std::optional<protocol::Result> run(Decoder& decoder);
  std::shared_ptr<ImageBuffer> pixels(Decoder& decoder, const protocol::Result& result);
  const Failure& failure() const { return failure_; }

  const DecoderSettings& settings() const { return settings_; }

 private:
  // Memory for a file of length bytes: a large file in spare pixel memory
  // that holds it, a small one in the decoder's own where it fits, else new
  // memory (kept by the decoder when small); null with the failure set when
  // none can be made.
  SharedMemory* fileMemory(Decoder& decoder, std::size_t length);
  // The next packet other than a log record; kind unknown on failure.
  protocol::Kind next(Decoder& decoder, std::size_t& size, FileDescriptor* fd = nullptr);
  void fail(std::string cause, bool retire) {
    failure_.cause = std::move(cause);
    failure_.retire = retire;
  }

  ReadStream& stream_;
  const std::string& path_;
  const std::string& name_;
  bool headerOnly_;
  DecoderSettings settings_;
  std::shared_ptr<DecoderPool> decoders_;
  // Spare memory the file is handed over in, for the pixels after.
  SharedMemory borrowed_;
  // New memory a large file is handed over in, let go of once sent.
  SharedMemory sent_;
  Clock::time_point start_;
  Clock::time_point cap_;
  Clock::time_point deadline_;
  std::vector<char> buffer_ = std::vector<char>(protocol::kPacketCapacity);
  Failure failure_;
};

protocol::Kind Request::next(Decoder& decoder, std::size_t& size, FileDescriptor* fd) {
  for (;;) {
    const auto received =
        decoder.process.channel().receive(buffer_.data(), buffer_.size(), size, fd, deadline_);
    if (received == MessageChannel::Received::timedOut) {
      const double waited = std::chrono::duration<double>(Clock::now() - start_).count();
      decoder.process.kill();
      char text[96];
      std::snprintf(text, sizeof(text), "ran past its deadline (stopped after %.1f s)", waited);
      fail(text, true);
      return {};
    }
    if (received != MessageChannel::Received::message) {
      fail("stopped: it " + decoder.process.endAndDescribe(std::chrono::milliseconds(500)), true);
      return {};
    }
    const protocol::Kind kind = kindOf(buffer_, size);
    if (kind != protocol::Kind::log) return kind;
    relayRecord(buffer_, size);
  }
}

SharedMemory* Request::fileMemory(Decoder& decoder, std::size_t length) {
  if (length > kSparesFrom) {
    borrowed_ = decoders_->spareAtLeast(length);
    if (borrowed_.data() != nullptr) return &borrowed_;
  }
  if (decoder.file.fd() >= 0 && decoder.file.size() >= length) return &decoder.file;
  OsResult<SharedMemory> made = SharedMemory::create(length, SharedMemory::Pages::atOnce);
  if (!made) {
    fail("could not be given the file: " + made.errorText(), false);
    return nullptr;
  }
  if (length <= kSparesFrom) {
    decoder.file = std::move(made).value();
    return &decoder.file;
  }
  sent_ = std::move(made).value();
  return &sent_;
}

std::optional<protocol::Result> Request::run(Decoder& decoder) {
  start_ = Clock::now();
  cap_ = start_ + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(settings_.capSeconds));
  const std::int64_t length = stream_.size() - stream_.position();
  if (length < 0) {
    fail("", false);
    return std::nullopt;
  }
  SharedMemory* file = fileMemory(decoder, static_cast<std::size_t>(length));
  if (file == nullptr) return std::nullopt;
  if (length > 0) stream_.read(file->data(), static_cast<std::uint64_t>(length));

  protocol::Request request;
  request.headerOnly = headerOnly_ ? 1 : 0;
  request.contentsFirst = headerOnly_ ? 0 : 1;
  request.logThreshold = static_cast<std::uint32_t>(logThreshold());
  request.length = static_cast<std::uint64_t>(length);
  putText(path_, request.pathLength, request.path);
  putText(name_, request.nameLength, request.name);
  deadline_ = deadlineFor(settings_, request.length, cap_);
  if (OsStatus sent = decoder.process.channel().send(&request, sizeof(request), file->fd());
      !sent) {
    fail("stopped: it " + decoder.process.endAndDescribe(std::chrono::milliseconds(500)), true);
    return std::nullopt;
  }
  sent_ = SharedMemory();
  for (;;) {
    std::size_t size = 0;
    const protocol::Kind kind = next(decoder, size);
    if (kind == protocol::Kind{}) return std::nullopt;
    if (kind == protocol::Kind::checked) {
      protocol::Checked checked;
      if (!packetAs(buffer_, size, checked)) break;
      deadline_ = deadlineFor(settings_, checked.claimedBytes, cap_);
      continue;
    }
    protocol::Result result;
    if (kind != protocol::Kind::result || !packetAs(buffer_, size, result)) break;
    if (result.outcome == protocol::Outcome::outOfMemory) {
      fail("ran out of memory", true);
      return std::nullopt;
    }
    if (result.outcome == protocol::Outcome::refused) {
      fail("", false);
      return std::nullopt;
    }
    if (result.outcome != protocol::Outcome::decoded) break;
    return result;
  }
  decoder.process.kill();
  fail("answered out of turn", true);
  return std::nullopt;
}

std::shared_ptr<ImageBuffer> Request::pixels(Decoder& decoder, const protocol::Result& result) {
  std::uint64_t bytes = 0;
  if (!bitmapLayoutValid(result, bytes)) {
    decoder.process.kill();
    fail("answered a picture of no valid layout", true);
    return nullptr;
  }
  OsResult<SharedMemory> memory = SharedMemory();
  if (borrowed_.data() != nullptr &&
      fitsPixels(borrowed_.size(), static_cast<std::size_t>(bytes))) {
    memory = std::move(borrowed_);
  } else {
    if (borrowed_.data() != nullptr) decoders_->keepSpare(std::move(borrowed_));
    memory = decoders_->pixelMemory(static_cast<std::size_t>(bytes));
  }
  if (!memory) {
    fail("could not be given memory for the pixels: " + memory.errorText(), false);
    return nullptr;
  }
  protocol::Pixels packet;
  packet.bytes = bytes;
  if (OsStatus sent = decoder.process.channel().send(&packet, sizeof(packet), memory.value().fd());
      !sent) {
    fail("stopped: it " + decoder.process.endAndDescribe(std::chrono::milliseconds(500)), true);
    return nullptr;
  }
  // Only memory that may be kept keeps its descriptor, to be handed over
  // again: small pictures cost few page faults, and the descriptors of every
  // picture the application holds could run out.
  if (memory.value().size() < kSparesFrom || memory.value().size() > kSparesUpTo) {
    memory.value().closeFd();
  }
  std::size_t size = 0;
  const protocol::Kind kind = next(decoder, size);
  if (kind == protocol::Kind{}) return nullptr;
  protocol::Done done;
  if (kind != protocol::Kind::done || !packetAs(buffer_, size, done)) {
    decoder.process.kill();
    fail("answered out of turn", true);
    return nullptr;
  }
  if (done.written == 0) {
    fail("could not write the pixels", true);
    return nullptr;
  }
  ensureFreeImage();
  // The image buffer owns the memory; once no buffer holds it, it goes back
  // to the pool (while the pool lasts) for a later decode to write.
  std::shared_ptr<SharedMemory> store(
      new SharedMemory(std::move(memory).value()),
      [weakPool = std::weak_ptr<DecoderPool>(decoders_)](SharedMemory* released) {
        const std::unique_ptr<SharedMemory> owned(released);
        if (owned->fd() < 0) return;
        if (std::shared_ptr<DecoderPool> kept = weakPool.lock()) kept->keepSpare(std::move(*owned));
      });
  FIBITMAP* bitmap = freeImage().ConvertFromRawBitsEx(
      FALSE, store->data(), static_cast<FREE_IMAGE_TYPE>(result.type),
      static_cast<int>(result.width), static_cast<int>(result.height),
      static_cast<int>(result.pitch), result.bitsPerPixel, result.redMask, result.greenMask,
      result.blueMask, FALSE);
  if (bitmap == nullptr) {
    fail("", false);
    return nullptr;
  }
  return std::make_shared<ImageBuffer>(bitmap, std::move(store));
}

// Runs one request on a decoder of the pool and gives the decoder back, or
// lets it go when it failed; the warning for a refusal that the decoder did
// not explain itself names the file and the cause.
template <class Use>
auto withDecoder(ReadStream& stream, const std::string& path, const std::string& name,
                 bool headerOnly, Use use) {
  const std::shared_ptr<DecoderPool> decoders = pool();
  Request request(stream, path, name, headerOnly, decoders);
  const DecoderSettings& settings = request.settings();
  const DecoderKey key{decoderProgram(settings), Image::decodedSizeLimit(), settings.testMarkers,
                       settings.capSeconds};
  std::string error;
  std::unique_ptr<Decoder> decoder = decoders->take(key, error);
  decltype(use(request, *decoder)) answer{};
  if (!decoder) {
    logFormat(LogSeverity::error, "Pictures cannot be decoded: the picture decoder %s: %s",
              error.c_str(), name.c_str());
    return answer;
  }
  answer = use(request, *decoder);
  const Failure& failure = request.failure();
  if (!failure.cause.empty()) {
    logFormat(LogSeverity::warning, "Image not decoded: the picture decoder %s: %s",
              failure.cause.c_str(), name.c_str());
  }
  decoders->giveBack(std::move(decoder), !failure.retire, settings.warmDecoders);
  return answer;
}

}  // namespace

std::shared_ptr<ImageBuffer> decodeInDecoder(ReadStream& stream, const std::string& path,
                                             const std::string& name) {
  return withDecoder(stream, path, name, false,
                     [](Request& request, Decoder& decoder) -> std::shared_ptr<ImageBuffer> {
                       std::optional<protocol::Result> result = request.run(decoder);
                       if (!result) return nullptr;
                       return request.pixels(decoder, *result);
                     });
}

ImageInfo readInfoInDecoder(ReadStream& stream, const std::string& path, const std::string& name) {
  return withDecoder(stream, path, name, true, [](Request& request, Decoder& decoder) {
    ImageInfo info;
    std::optional<protocol::Result> result = request.run(decoder);
    if (!result) return info;
    info.valid = true;
    info.width = result->width;
    info.height = result->height;
    info.channels = result->channels;
    return info;
  });
}

std::vector<int> busyDecoders() {
  return pool()->busy();
}

std::vector<int> idleDecoders() {
  return pool()->idle();
}

std::size_t sparePixelMemories() {
  return pool()->spareCount();
}

void stopIdleDecoders() {
  pool()->stopIdle();
}

}  // namespace imaging::detail
