#include "imaging/PictureDecoding.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ImageDecodePaths.h"
#include "core/util/Runtime.h"
#include "imaging/Image.h"
#include "imaging/PictureBytes.h"
#include "imaging/TestPictures.h"
#include "imaging/detail/DecoderClient.h"
#include "imaging/detail/DecoderProtocol.h"
#include "imaging/detail/FreeImageSupport.h"
#include "io/IFileSystem.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace imaging;
namespace protocol = imaging::detail::decoderprotocol;
using Clock = std::chrono::steady_clock;

namespace {

// Restores the decoder's settings and limit, and lets go of the decoders
// started under the test's settings.
class DecoderScope {
 public:
  explicit DecoderScope(DecoderSettings settings) {
    setDecoderSettings(settings);
    detail::stopIdleDecoders();
  }
  ~DecoderScope() {
    setDecoderSettings(saved_);
    detail::stopIdleDecoders();
  }
  DecoderScope(const DecoderScope&) = delete;
  DecoderScope& operator=(const DecoderScope&) = delete;

 private:
  DecoderSettings saved_ = decoderSettings();
  imagingtest::LimitScope limit_;
};

DecoderSettings withMarkers(double baseSeconds, double capSeconds) {
  DecoderSettings settings = decoderSettings();
  settings.testMarkers = true;
  settings.baseSeconds = baseSeconds;
  settings.capSeconds = capSeconds;
  return settings;
}

std::vector<char> patternPng(unsigned width = imagingtest::kWidth,
                             unsigned height = imagingtest::kHeight) {
  ImageBuffer buffer(imagingtest::patternBitmap(width, height));
  VectorWriteStream out;
  buffer.save(out, kImagePNG, 0, -1.0f);
  return *out.data();
}

std::shared_ptr<Image> imageOf(std::vector<char> bytes, const char* path = "") {
  auto image = std::make_shared<Image>();
  image->setPath(path, false);
  image->setSource(std::make_shared<VectorStreamSrc>(std::move(bytes)));
  return image;
}

std::vector<char> marked(const char* marker) {
  std::vector<char> bytes(marker, marker + std::strlen(marker));
  bytes.resize(bytes.size() + 64, '\0');
  return bytes;
}

// Decodes the pattern and checks its pixels: the decoder that serves it
// works.
void expectPatternDecodes() {
  auto image = imageOf(patternPng(), "pattern.png");
  IImageBuffer* buffer = image->lockBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size().x, imagingtest::kWidth);
  EXPECT_EQ(buffer->size().y, imagingtest::kHeight);
  EXPECT_EQ(imagingtest::pixelOf(*buffer, 5, 7), imagingtest::patternAt(5, 7));
  image->unlockBuffer(buffer);
}

TEST(PictureDecoding, DecodesInADecoderProcessAsInProcess) {
  ASSERT_EQ(pictureDecoding(), PictureDecoding::decoderProcess);
  expectPatternDecodes();
  auto image = imageOf(patternPng(), "pattern.png");
  const ImageInfo info = image->getImageInfo();
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.width, imagingtest::kWidth);
  EXPECT_EQ(info.channels, 4u);
}

// Each way a decoder can fail: the picture is refused with a warning that
// names the file and the cause, the application waits no longer than the
// deadline, and the next picture decodes in a fresh decoder.
TEST(PictureDecoding, AFailingDecoderIsARefusalAndTheNextDecodeWorks) {
  struct Case {
    const char* marker;
    const char* cause;
    // The deadline: long where the decoder ends by itself (the address
    // sanitizer's report of a crash takes seconds on a busy machine).
    double seconds;
  };
  const Case cases[] = {
      // A crash ends the decoder on its signal (the address sanitizer's
      // report ends it on SIGABRT, the thread sanitizer's with status 66).
      {protocol::kCrashMarker, "stopped: it ended", 60},
      {protocol::kAbortMarker, "stopped: it ended on signal 6", 60},
      {protocol::kStallMarker, "ran past its deadline", 1},
      // Out of the system's memory limit; under the address sanitizer its
      // allocator's limit ends the decoder instead.
      {protocol::kMemoryMarker, "", 60},
  };
  imagingtest::LimitScope limit;
  Image::setDecodedSizeLimit(std::uint64_t{16} << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    DecoderScope scope(withMarkers(c.seconds, c.seconds));
    auto image = imageOf(marked(c.marker), "damaged.png");
    LogCapture capture(LogSeverity::warning);
    const auto start = Clock::now();
    EXPECT_EQ(image->lockBuffer(), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(90));
    const std::string log = capture.messages();
    EXPECT_NE(log.find("Image not decoded: the picture decoder"), std::string::npos) << log;
    EXPECT_NE(log.find(c.cause), std::string::npos) << log;
    EXPECT_NE(log.find("damaged.png"), std::string::npos) << log;
    expectPatternDecodes();
  }
}

// The bytes of a picture the decoding fuzz target's corpus keeps, without the
// byte that picks the target's path.
std::vector<char> corpusPicture(const char* name) {
  std::ifstream in(std::filesystem::path(VANDRILE_IMAGE_CORPUS) / name, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!bytes.empty()) bytes.erase(bytes.begin());
  return bytes;
}

// An image that reads file and has no path, as NativeImage.associateFilename
// alone leaves it.
std::shared_ptr<Image> imageReading(const std::string& file) {
  auto image = std::make_shared<Image>();
  image->setSource(std::make_shared<FileStreamSrc>(file, kOpenBuffered, defaultFileSystem()));
  return image;
}

// Whether a line of the log starts with text and ends with the file's name,
// as a warning names the picture it is about.
bool warnsNaming(const std::string& log, const std::string& text, const std::string& file) {
  std::istringstream lines(log);
  const std::string end = ": " + file;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(text, 0) == 0 && line.size() >= end.size() &&
        line.compare(line.size() - end.size(), end.size(), end) == 0) {
      return true;
    }
  }
  return false;
}

// A picture of an image that has its file but no path is refused, whichever
// way, with the warning a path would get, naming the file; a check's refusal
// names it in the application's process and in the decoder alike, and where
// the image decodes in this process.
TEST(PictureDecoding, ARefusalNamesTheFileOfAnImageWithoutAPath) {
  std::vector<char> cut = corpusPicture("bmp-24");
  ASSERT_GT(cut.size(), 100u);
  cut.resize(cut.size() - 64);
  struct Case {
    const char* what;
    std::vector<char> bytes;
    const char* warning;
    // The deadline of a decoder started with test markers; 0: an ordinary
    // decoder.
    double markerSeconds = 0;
    const char* program = nullptr;
  };
  const Case cases[] = {
      {"header read", corpusPicture("jpg-progressive-3000-empty-scans"), "Damaged image file ("},
      {"pixel read", cut, "Image file ends before its pixels"},
      {"decoding limit", corpusPicture("picture-above-decoding-limit"),
       "Image too large to load: "},
      {"format not read", corpusPicture("ras-height-beyond-int"),
       "Pictures of this format are not read ("},
      // Checked in this process, in front of the decoder.
      {"TIFF layout", corpusPicture("tif-1-bit-16-samples"), "Image file not laid out within"},
      {"deadline", marked(protocol::kStallMarker),
       "Image not decoded: the picture decoder ran past its deadline", 1},
      {"crash", marked(protocol::kCrashMarker),
       "Image not decoded: the picture decoder stopped: ", 60},
      // Out of the system's memory limit, or ended by the address
      // sanitizer's allocator limit.
      {"memory", marked(protocol::kMemoryMarker), "Image not decoded: the picture decoder ", 60},
      {"no decoder program", patternPng(),
       "Pictures cannot be decoded: the picture decoder cannot be started", 0,
       "/nonexistent/folder/picdecoder"},
  };
  TempDir dir;
  imagingtest::LimitScope limit;
  Image::setDecodedSizeLimit(std::uint64_t{16} << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const std::string file = dir.file(std::string(c.what) + ".picture");
    std::ofstream(file, std::ios::binary)
        .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    DecoderSettings settings =
        c.markerSeconds > 0 ? withMarkers(c.markerSeconds, c.markerSeconds) : decoderSettings();
    if (c.program != nullptr) settings.program = c.program;
    DecoderScope scope(settings);
    for (PictureDecoding decoding :
         {PictureDecoding::decoderProcess, PictureDecoding::trustedInProcess}) {
      // Only the checks' refusals come to pass in this process.
      if (decoding == PictureDecoding::trustedInProcess &&
          (c.markerSeconds > 0 || c.program != nullptr)) {
        continue;
      }
      setPictureDecoding(decoding);
      LogCapture capture(LogSeverity::warning);
      EXPECT_EQ(imageReading(file)->lockBuffer(), nullptr);
      setPictureDecoding(PictureDecoding::decoderProcess);
      const std::string log = capture.messages();
      EXPECT_TRUE(warnsNaming(log, c.warning, file)) << static_cast<int>(decoding) << "\n" << log;
    }
  }
}

// The file's name is a text of the log only: an image without a path finds
// the format by the bytes alone, so the header read, which goes by a path's
// extension, tells nothing of a PNG file named .png until a lock decodes it.
TEST(PictureDecoding, TheNameOfAFileWithoutAPathPicksNoFormat) {
  TempDir dir;
  const std::string file = dir.file("pattern.png");
  const std::vector<char> png = patternPng();
  std::ofstream(file, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
  auto image = imageReading(file);
  LogCapture capture(LogSeverity::debug);
  EXPECT_FALSE(image->getImageInfo().valid);
  EXPECT_EQ(capture.messages(), "Full load required for Image::getImageInfo(): " + file + "\n");
  IImageBuffer* buffer = image->lockBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size().x, imagingtest::kWidth);
  image->unlockBuffer(buffer);
}

TEST(PictureDecoding, ReadingTheInformationIsHeldToTheDeadlineToo) {
  DecoderScope scope(withMarkers(1, 2));
  auto image = imageOf(marked(protocol::kStallMarker), "stalls.png");
  const auto start = Clock::now();
  EXPECT_FALSE(image->getImageInfo().valid);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  expectPatternDecodes();
}

// A decoder killed from outside while it decodes: the decode is refused at
// once (not at its deadline, an hour away) and the next one works.
TEST(PictureDecoding, ADecoderKilledMidDecodeIsARefusal) {
  DecoderScope scope(withMarkers(3600, 3600));
  auto image = imageOf(marked(protocol::kStallMarker), "killed.png");
  std::atomic<bool> done{false};
  IImageBuffer* result = reinterpret_cast<IImageBuffer*>(1);
  std::thread decoding([&] {
    result = image->lockBuffer();
    done = true;
  });
  std::vector<int> busy;
  const auto until = Clock::now() + std::chrono::seconds(60);
  while ((busy = detail::busyDecoders()).empty() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(busy.size(), 1u);
  // The stall marker is met once the request arrives; a kill before then
  // ends the decoder all the same.
  ::kill(busy[0], SIGKILL);
  decoding.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(result, nullptr);
  expectPatternDecodes();
}

TEST(PictureDecoding, AMissingDecoderProgramIsAClearErrorNotACrash) {
  DecoderSettings settings = decoderSettings();
  settings.program = "/nonexistent/folder/picdecoder";
  DecoderScope scope(settings);
  auto image = imageOf(patternPng(), "pattern.png");
  LogCapture capture(LogSeverity::warning);
  EXPECT_EQ(image->lockBuffer(), nullptr);
  EXPECT_FALSE(image->getImageInfo().valid);
  const std::string log = capture.messages();
  EXPECT_NE(log.find("Pictures cannot be decoded: the picture decoder cannot be started "
                     "(/nonexistent/folder/picdecoder): No such file or directory"),
            std::string::npos)
      << log;
}

// Two threads started together decode at once, each its own picture and
// both one shared picture, in decoders of their own.
TEST(PictureDecoding, TwoThreadsDecodeAtOnce) {
  DecoderScope scope(decoderSettings());
  auto shared = imageOf(patternPng(), "shared.png");
  std::vector<char> bytes[2] = {patternPng(64, 48), patternPng(48, 64)};
  std::barrier start(2);
  bool decoded[2] = {false, false};
  auto decode = [&](int which) {
    auto own = imageOf(bytes[which], "own.png");
    start.arrive_and_wait();
    for (int round = 0; round < 3; ++round) {
      IImageBuffer* mine = own->lockBuffer();
      IImageBuffer* theirs = shared->lockBuffer();
      if (mine == nullptr || theirs == nullptr) return;
      const bool right = mine->size().x == (which == 0 ? 64u : 48u) &&
                         imagingtest::pixelOf(*mine, 3, 4) == imagingtest::patternAt(3, 4) &&
                         imagingtest::pixelOf(*theirs, 3, 4) == imagingtest::patternAt(3, 4);
      own->unlockBuffer(mine);
      shared->unlockBuffer(theirs);
      if (!right) return;
    }
    decoded[which] = true;
  };
  std::thread first(decode, 0);
  std::thread second(decode, 1);
  first.join();
  second.join();
  EXPECT_TRUE(decoded[0]);
  EXPECT_TRUE(decoded[1]);
}

// Whether every pixel of the buffer is the pattern's.
bool holdsPattern(const IImageBuffer& buffer) {
  for (unsigned y = 0; y < buffer.size().y; ++y) {
    for (unsigned x = 0; x < buffer.size().x; ++x) {
      if (imagingtest::pixelOf(buffer, x, y) != imagingtest::patternAt(x, y)) return false;
    }
  }
  return true;
}

// A large picture's pixel memory outlives the image that held it, for the
// next decode of about its size; no image ever shows pixels a later decode
// writes, and a small picture's memory is not kept.
TEST(PictureDecoding, PixelMemoryIsReusedOnlyOnceNoImageHoldsIt) {
  DecoderScope scope(decoderSettings());
  // 1.3 and 1.4 MB of pixels, within a quarter of each other: either fits
  // in the other's memory.
  auto first = imageOf(patternPng(600, 600), "first.png");
  auto second = imageOf(patternPng(560, 600), "second.png");
  IImageBuffer* held = first->lockBuffer();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(detail::sparePixelMemories(), 0u);
  IImageBuffer* other = second->lockBuffer();
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(holdsPattern(*held));
  EXPECT_TRUE(holdsPattern(*other));
  first->unlockBuffer(held);
  EXPECT_EQ(detail::sparePixelMemories(), 1u);
  // The second picture again, in the first one's memory.
  auto again = imageOf(patternPng(560, 600), "again.png");
  IImageBuffer* reused = again->lockBuffer();
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(detail::sparePixelMemories(), 0u);
  EXPECT_TRUE(holdsPattern(*reused));
  EXPECT_TRUE(holdsPattern(*other));
  again->unlockBuffer(reused);
  second->unlockBuffer(other);
  EXPECT_EQ(detail::sparePixelMemories(), 2u);

  detail::stopIdleDecoders();
  auto small = imageOf(patternPng(), "small.png");
  IImageBuffer* buffer = small->lockBuffer();
  ASSERT_NE(buffer, nullptr);
  small->unlockBuffer(buffer);
  EXPECT_EQ(detail::sparePixelMemories(), 0u);
}

// The pattern in a PNG file stored without compression: a file as large as
// its pixels.
std::vector<char> storedPng(unsigned width, unsigned height) {
  FIBITMAP* bitmap = imagingtest::patternBitmap(width, height);
  FIMEMORY* memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_NO_COMPRESSION);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::vector<char> bytes(data, data + size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(bitmap);
  return bytes;
}

// A large file goes to the decoder in spare pixel memory, and the pixels
// come back in the same memory, which the decoder writes once it has read
// the file: the picture is whole.
TEST(PictureDecoding, AFileHandedOverInSpareMemoryTakesThePixelsAfter) {
  DecoderScope scope(decoderSettings());
  auto first = imageOf(patternPng(800, 700), "first.png");
  IImageBuffer* buffer = first->lockBuffer();
  ASSERT_NE(buffer, nullptr);
  first->unlockBuffer(buffer);
  ASSERT_EQ(detail::sparePixelMemories(), 1u);
  // 1.9 MB of pixels in a file a little larger, both within the 2.2 MB
  // kept.
  const std::vector<char> stored = storedPng(760, 640);
  ASSERT_GT(stored.size(), std::size_t{760 * 640 * 4});
  auto second = imageOf(stored, "stored.png");
  IImageBuffer* decoded = second->lockBuffer();
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(detail::sparePixelMemories(), 0u);
  EXPECT_TRUE(holdsPattern(*decoded));
  second->unlockBuffer(decoded);
  EXPECT_EQ(detail::sparePixelMemories(), 1u);
}

// The processes this process started that have not been reaped.
std::vector<int> childProcesses() {
  std::vector<int> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold spaces, not a ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::string parent;
    rest >> state >> parent;
    if (parent == self) children.push_back(std::stoi(entry->d_name));
  }
  ::closedir(proc);
  return children;
}

// The library's unload (the end of its runtime) stops the decoders kept
// started and lets go of the pixel memory kept; a picture decoded before it
// stays the caller's, and decoding works again after.
TEST(PictureDecoding, TheRuntimesEndStopsTheDecoders) {
  DecoderScope scope(decoderSettings());
  detail::stopIdleDecoders();
  ASSERT_TRUE(childProcesses().empty());
  auto kept = imageOf(patternPng(600, 600), "kept.png");
  auto released = imageOf(patternPng(600, 600), "released.png");
  IImageBuffer* held = nullptr;
  {
    runtime::Runtime loaded;
    held = kept->lockBuffer();
    ASSERT_NE(held, nullptr);
    IImageBuffer* buffer = released->lockBuffer();
    ASSERT_NE(buffer, nullptr);
    released->unlockBuffer(buffer);
    EXPECT_EQ(detail::sparePixelMemories(), 1u);
    EXPECT_FALSE(detail::idleDecoders().empty());
    EXPECT_FALSE(childProcesses().empty());
  }
  EXPECT_TRUE(childProcesses().empty());
  // The buffer's memory is its own; released now, it finds no pool to go
  // back to.
  EXPECT_TRUE(holdsPattern(*held));
  kept->unlockBuffer(held);
  {
    runtime::Runtime loadedAgain;
    expectPatternDecodes();
    EXPECT_EQ(detail::sparePixelMemories(), 0u);
  }
  EXPECT_TRUE(childProcesses().empty());
}

// A decode racing the unload on another thread, the two started together:
// each decode gives the picture or a refusal, never a decoder of a pool
// that is gone, and once the unload is done and the runtime made since ends
// too, no decoder is left.
TEST(PictureDecoding, ADecodeRacingTheUnloadEndsCleanly) {
  DecoderScope scope(decoderSettings());
  detail::stopIdleDecoders();
  const std::vector<char> bytes = patternPng(600, 600);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::optional<runtime::Runtime> loaded;
    loaded.emplace();
    expectPatternDecodes();
    // Made and let go of outside the race: while the runtime ends, no other
    // thread may use its other services (the images' path registry).
    std::vector<std::shared_ptr<Image>> images;
    for (int i = 0; i < 6; ++i) images.push_back(imageOf(bytes, "racing.png"));
    std::barrier start(2);
    int wrong = 0;
    std::thread decoding([&] {
      start.arrive_and_wait();
      for (const auto& image : images) {
        if (IImageBuffer* buffer = image->lockBuffer()) {
          if (!holdsPattern(*buffer)) ++wrong;
          image->unlockBuffer(buffer);
        }
      }
    });
    std::thread unloading([&] {
      start.arrive_and_wait();
      // Some of the decodes before the unload, some after.
      std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
      loaded.reset();
    });
    decoding.join();
    unloading.join();
    images.clear();
    EXPECT_EQ(wrong, 0);
    // What the decodes after the unload started belongs to the next runtime.
    runtime::Runtime next;
  }
  EXPECT_TRUE(childProcesses().empty());
}

// A picture whose header-only read does the work of a decode (a TIFF whose
// thumbnail, which that read decodes too, names its width twice, 30000
// rows): its information and its pixels answer alike, under the default
// limit. The deadline's base is short and its time per byte claimed long, so
// that each read has the time of what the checks let through, and only
// that: a read not given it is refused in 2 s, whatever the machine.
TEST(PictureDecoding, TheInformationAndThePixelsAnswerAlike) {
  DecoderSettings settings = decoderSettings();
  settings.baseSeconds = 2;
  settings.bytesPerSecond = 1024 * 1024;
  settings.capSeconds = 900;
  DecoderScope scope(settings);
  const std::vector<char> bytes = corpusPicture("tif-width-named-twice");
  ASSERT_FALSE(bytes.empty());
  auto image = imageOf(bytes, "width-named-twice.tif");
  const ImageInfo info = image->getImageInfo();
  IImageBuffer* buffer = image->lockBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.width, buffer->size().x);
  EXPECT_EQ(info.height, buffer->size().y);
  image->unlockBuffer(buffer);
}

// A damaged TIFF makes libtiff complain once a row: the thumbnail of the
// picture whose width is named twice, here 1 wide, has 30000 rows that its
// file does not hold. The complaints go to the log, a few a decode with a
// count of the rest, never to standard error, where they went in their
// thousands; through the decoder they come as its other records do.
TEST(PictureDecoding, TheTiffLibrarysComplaintsGoToTheLogAFewADecode) {
  DecoderScope scope(decoderSettings());
  std::vector<char> bytes = corpusPicture("tif-width-named-twice");
  // The thumbnail's first width entry: tag 256, type LONG, one value, 30000.
  const std::vector<char> entry{0, 1, 4, 0, 1, 0, 0, 0, 0x30, 0x75, 0, 0};
  const auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
  ASSERT_NE(at, bytes.end());
  at[8] = 1;
  at[9] = 0;
  for (PictureDecoding decoding :
       {PictureDecoding::decoderProcess, PictureDecoding::trustedInProcess}) {
    SCOPED_TRACE(static_cast<int>(decoding));
    setPictureDecoding(decoding);
    auto image = imageOf(bytes, "rows-missing.tif");
    LogCapture capture(LogSeverity::debug);
    if (IImageBuffer* buffer = image->lockBuffer()) image->unlockBuffer(buffer);
    setPictureDecoding(PictureDecoding::decoderProcess);
    const std::string log = capture.text();
    std::size_t complaints = 0;
    std::size_t counts = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t head = LogCapture::headLength(line);
      EXPECT_GT(head, 0u) << "not a log record: " << line;
      const std::string_view message = std::string_view(line).substr(head);
      if (message.starts_with("TIFF error: ") || message.starts_with("TIFF warning: ")) {
        ++complaints;
        EXPECT_TRUE(message.ends_with(": rows-missing.tif")) << line;
      } else if (message.starts_with("TIFF: ")) {
        ++counts;
        EXPECT_TRUE(message.ends_with(" more messages not logged: rows-missing.tif")) << line;
      }
    }
    EXPECT_GE(complaints, 1u) << log;
    EXPECT_LE(complaints, 2 * detail::kCodecMessagesPerDecode) << log;
    EXPECT_GE(counts, 1u) << log;
  }
}

// Every damaged picture the project keeps (the image fuzz corpora, read as
// the fuzz targets read them, each folder whatever it holds) goes through
// the decoder process: refused, or decoded within the limit, in bounded
// time, and this process unharmed.
TEST(PictureDecoding, EveryKeptPictureReplaysThroughTheDecoder) {
  DecoderScope scope(decoderSettings());
  constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;
  Image::setDecodedSizeLimit(kLimit);
  std::size_t replayed = 0;
  for (const auto& folder : std::filesystem::directory_iterator(
           std::filesystem::path(VANDRILE_IMAGE_CORPUS).parent_path())) {
    if (!folder.is_directory() || folder.path().filename().string().rfind("image", 0) != 0) {
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (bytes.empty()) continue;
      SCOPED_TRACE(entry.path().string());
      constexpr std::size_t kCount = std::size(fuzzinputs::kImagePaths);
      const char* path = fuzzinputs::kImagePaths[static_cast<unsigned char>(bytes[0]) % kCount];
      auto image = imageOf(std::vector<char>(bytes.begin() + 1, bytes.end()), path);
      const auto start = Clock::now();
      const ImageInfo info = image->getImageInfo();
      if (IImageBuffer* buffer = image->lockBuffer()) {
        EXPECT_LE(std::uint64_t{buffer->pitch()} * buffer->size().y, 2 * kLimit);
        // Without an extension there is no header answer.
        if (*path != '\0') {
          EXPECT_TRUE(info.valid);
          EXPECT_EQ(info.width, buffer->size().x);
          EXPECT_EQ(info.height, buffer->size().y);
        }
        image->unlockBuffer(buffer);
      }
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(2 * 120));
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace
