// Loading and saving a 4096 x 4096 RGBA picture as PNG and as JPEG through
// Image and ImageBuffer, side by side with the same FreeImage calls made
// directly. Both sides decode from and encode to memory with the same flags
// (accurate decoding for JPEG, default PNG compression, JPEG quality 90), and
// both detect the format from the bytes before decoding; each writes into a
// fresh growing memory buffer per save. What it measures: the cost of our
// stream procedures, format detection and buffer handling on top of
// FreeImage's own work. Each figure is the best of several repetitions
// ("_min"), interleaved with the peer's (see BenchMain.h).
//
// Images decode in the library's decoder process; BM_ImageLoadInProcess
// decodes the same bytes through the same Image in this process (the
// trusted decode the tests use), so the two give the decoder process's
// cost: a round trip, the encoded bytes copied to shared memory and the
// pixels written into the library's shared memory, with a warm decoder.
// Argument 2 is a 64 x 64 PNG picture, where the round trip shows most.
// peak_resident_MB is the process's high-water mark: meaningful when one
// benchmark runs alone in its process (--benchmark_filter). faults and
// decoder_faults are the minor page faults a load costs this process and
// the decoders: a page touched first in a fresh mapping costs one, and on
// some machines more than the decode's own work on it.

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "ResidentMemory.h"
#include "imaging/Image.h"
#include "imaging/PictureDecoding.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"

using namespace imaging;

namespace {

constexpr int kSide = 4096;
constexpr int kJpegQuality = 90;

// A smooth picture with a little noise, so that PNG has real work to do.
FIBITMAP* makePicture(int bpp) {
  FIBITMAP* dib = FreeImage_Allocate(kSide, kSide, bpp);
  const int bytes = bpp / 8;
  std::uint32_t noise = 1;
  for (int y = 0; y < kSide; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < kSide; ++x) {
      noise = noise * 214013u + 2531011u;
      const int n = static_cast<int>((noise >> 16) & 7);
      line[bytes * x + FI_RGBA_RED] = static_cast<BYTE>((x >> 4) + n);
      line[bytes * x + FI_RGBA_GREEN] = static_cast<BYTE>((y >> 4) + n);
      line[bytes * x + FI_RGBA_BLUE] = static_cast<BYTE>(((x + y) >> 5) + n);
      if (bytes == 4) line[bytes * x + FI_RGBA_ALPHA] = static_cast<BYTE>(255 - (y >> 5));
    }
  }
  return dib;
}

struct Picture {
  FIBITMAP* bitmap;
  std::vector<char> encoded;
};

// The picture with its bytes encoded in fif with flags; takes dib.
Picture encoded(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(fif, dib, memory, flags);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  Picture p{dib, std::vector<char>(data, data + size)};
  FreeImage_CloseMemory(memory);
  return p;
}

const Picture& smallPng() {
  static const Picture png = [] {
    FIBITMAP* large = makePicture(32);
    FIBITMAP* dib = FreeImage_Rescale(large, 64, 64, FILTER_BOX);
    FreeImage_Unload(large);
    return encoded(dib, FIF_PNG, PNG_DEFAULT);
  }();
  return png;
}

const Picture& picture(FREE_IMAGE_FORMAT fif) {
  static const Picture png = encoded(makePicture(32), FIF_PNG, PNG_DEFAULT);
  static const Picture jpeg = encoded(makePicture(24), FIF_JPEG, kJpegQuality);
  return fif == FIF_PNG ? png : jpeg;
}

FREE_IMAGE_FORMAT formatOf(const benchmark::State& state) {
  return state.range(0) == 0 ? FIF_PNG : FIF_JPEG;
}

const Picture& loaded(const benchmark::State& state) {
  return state.range(0) == 2 ? smallPng() : picture(formatOf(state));
}

// Minor page faults so far of this process and of its children not reaped
// (the decoders): where the time of a decode through shared memory goes.
struct Faults {
  double own = 0;
  double children = 0;
};

Faults faultsNow() {
  Faults faults;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  faults.own = static_cast<double>(usage.ru_minflt);
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) continue;
    // pid (name) state ppid pgrp session tty tpgid flags minflt ...
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state, parent, skip;
    double minor = 0;
    rest >> state >> parent >> skip >> skip >> skip >> skip >> skip >> minor;
    if (parent == self) faults.children += minor;
  }
  return faults;
}

// Decodes through Image where decoding says, reading one byte of every page
// of the pixels as a caller would.
void imageLoad(benchmark::State& state, PictureDecoding decoding) {
  setPictureDecoding(decoding);
  const Picture& p = loaded(state);
  auto image = std::make_shared<Image>();
  image->setSource(std::make_shared<ByteArrayStreamSrc>(
      reinterpret_cast<unsigned char*>(const_cast<char*>(p.encoded.data())), p.encoded.size(),
      false));
  // The first decode (the decoder's start) is not counted.
  if (IImageBuffer* first = image->lockBuffer()) image->unlockBuffer(first);
  const Faults before = faultsNow();
  for (auto _ : state) {
    IImageBuffer* buffer = image->lockBuffer();
    if (buffer == nullptr) {
      state.SkipWithError("not decoded");
      break;
    }
    auto* pixels = dynamic_cast<ImageBuffer*>(buffer);
    std::uint64_t sum = 0;
    for (std::uint64_t at = 0; at < pixels->byteSize(); at += 4096) sum += pixels->bits()[at];
    benchmark::DoNotOptimize(sum);
    image->unlockBuffer(buffer);
  }
  const Faults after = faultsNow();
  const double loads =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["faults"] = (after.own - before.own) / loads;
  state.counters["decoder_faults"] = (after.children - before.children) / loads;
  setPictureDecoding(PictureDecoding::decoderProcess);
  state.counters["peak_resident_MB"] = static_cast<double>(residentKb("VmHWM:")) / 1024.0;
}

void BM_ImageLoad(benchmark::State& state) {
  imageLoad(state, PictureDecoding::decoderProcess);
}

void BM_ImageLoadInProcess(benchmark::State& state) {
  imageLoad(state, PictureDecoding::trustedInProcess);
}

void BM_FreeImageLoad(benchmark::State& state) {
  const Picture& p = loaded(state);
  for (auto _ : state) {
    FIMEMORY* memory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(p.encoded.data())),
                             static_cast<DWORD>(p.encoded.size()));
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* dib = FreeImage_LoadFromMemory(fif, memory, fif == FIF_JPEG ? JPEG_ACCURATE : 0);
    if (dib == nullptr) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(dib);
    FreeImage_Unload(dib);
    FreeImage_CloseMemory(memory);
  }
}

void BM_ImageSave(benchmark::State& state) {
  const FREE_IMAGE_FORMAT fif = formatOf(state);
  ImageBuffer buffer(FreeImage_Clone(picture(fif).bitmap));
  for (auto _ : state) {
    VectorWriteStream out;
    buffer.save(out, fif == FIF_PNG ? kImagePNG : kImageJPEG, 0,
                fif == FIF_PNG ? -1.0f : kJpegQuality / 100.0f);
    benchmark::DoNotOptimize(out.data()->data());
  }
}

void BM_FreeImageSave(benchmark::State& state) {
  const FREE_IMAGE_FORMAT fif = formatOf(state);
  FIBITMAP* dib = picture(fif).bitmap;
  for (auto _ : state) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (!FreeImage_SaveToMemory(fif, dib, memory, fif == FIF_PNG ? 0 : kJpegQuality)) {
      state.SkipWithError("not saved");
    }
    FreeImage_CloseMemory(memory);
  }
}

// Argument 0: PNG, 1: JPEG.
void configure(benchmark::internal::Benchmark* b) {
  b->ArgName("jpeg")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Argument 0: PNG, 1: JPEG, 2: a 64 x 64 PNG.
void configureLoad(benchmark::internal::Benchmark* b) {
  configure(b);
  b->Arg(2);
}

BENCHMARK(BM_ImageLoad)->Apply(configureLoad);
BENCHMARK(BM_ImageLoadInProcess)->Apply(configureLoad);
BENCHMARK(BM_FreeImageLoad)->Apply(configureLoad);
BENCHMARK(BM_ImageSave)->Apply(configure);
BENCHMARK(BM_FreeImageSave)->Apply(configure);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
