// Texture work: uploading a 4096 x 4096 RGBA picture with its mipmaps
// (through Texture::bind, as a material does), binding one picture on two
// surfaces in turn, in one context group and in two, and the alpha coverage
// of an 8192 x 8192 picture scanned on 1, 2 and 8 threads. The upload needs a GL
// context: run under Xvfb (tests/gl/run-with-xvfb.sh bench_textures); with
// Mesa's llvmpipe it measures the driver's copy as much as ours. The
// coverage pictures are opaque but for their last pixel, so every pixel is
// read.
#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "BenchMain.h"
#include "BenchSurface.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "imaging/Image.h"
#include "imaging/Texture.h"

namespace {

using namespace imaging;

// An image over pixels kept in memory: every upload reads the same buffer.
class MemoryImage : public IImage {
 public:
  explicit MemoryImage(std::shared_ptr<ImageBuffer> buffer) : buffer_(std::move(buffer)) {}
  IImageBuffer* lockBuffer() override { return buffer_.get(); }
  void unlockBuffer(IImageBuffer*) override {}
  void unlockBuffer(IImageBuffer*, ImageSize, ImageSize) override {}
  ImageSize size() override { return buffer_->size(); }
  unsigned int channelCount() override { return buffer_->channelCount(); }
  void addImageListener(IImageListener<IImage>*) override {}
  void removeImageListener(IImageListener<IImage>*) override {}
  bool equals(IImage* other) override { return other == this; }
  // A new picture for the next bind.
  void touch() { modified(1); }
  const ImageBuffer& buffer() const { return *buffer_; }

 private:
  std::shared_ptr<ImageBuffer> buffer_;
};

std::shared_ptr<ImageBuffer> picture(unsigned size, bool lastPixelTranslucent) {
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(size), static_cast<int>(size), 32);
  for (unsigned y = 0; y < size; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < size; ++x) {
      line[4 * x + FI_RGBA_RED] = static_cast<BYTE>(x);
      line[4 * x + FI_RGBA_GREEN] = static_cast<BYTE>(y);
      line[4 * x + FI_RGBA_BLUE] = static_cast<BYTE>(x ^ y);
      line[4 * x + FI_RGBA_ALPHA] = 255;
    }
  }
  if (lastPixelTranslucent) {
    FreeImage_GetScanLine(dib, static_cast<int>(size - 1))[4 * (size - 1) + FI_RGBA_ALPHA] = 7;
  }
  return std::make_shared<ImageBuffer>(dib);
}

void BM_UploadRgba4096WithMipmaps(benchmark::State& state) {
  BenchSurface surface(64);
  if (!surface.ok()) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  auto image = std::make_shared<MemoryImage>(picture(4096, false));
  TexSource source;
  source.image = image;
  source.compress = false;
  Texture texture(source);
  for (auto _ : state) {
    image->touch();
    if (!texture.bind(&surface)) state.SkipWithError("upload failed");
    benchmark::DoNotOptimize(texture.size());
  }
  state.SetBytesProcessed(state.iterations() * 4096LL * 4096 * 4);
}
BENCHMARK(BM_UploadRgba4096WithMipmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two textures of one 1024 x 1024 RGBA picture (4 MiB) bound in turn on two
// surfaces, each bind after a bind on the other surface, as two views of one
// model in two windows draw. Argument 0: the surfaces share one context
// group; 1: each is a group of its own (windows made without a share
// surface). Both sides make the other surface current before each bind and
// bind through Texture::bind; only the binds are timed (the time a bind).
void BM_BindInTurnOnTwoSurfaces(benchmark::State& state) {
  const bool twoGroups = state.range(0) != 0;
  BenchSurface first(64);
  BenchSurface second(64, twoGroups ? nullptr : &first);
  if (!first.ok() || !second.ok()) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  auto image = std::make_shared<MemoryImage>(picture(1024, false));
  TexSource source;
  source.image = image;
  source.mipmaps = false;
  source.compress = false;
  Texture inFirst(source);
  Texture inSecond(source);
  const std::pair<BenchSurface*, Texture*> turns[] = {{&first, &inFirst}, {&second, &inSecond}};
  // The first bind on each surface uploads, in both cases.
  for (const auto& [surface, texture] : turns) {
    if (!surface->makeCurrent() || !texture->bind(surface)) state.SkipWithError("upload failed");
  }
  for (auto _ : state) {
    std::chrono::duration<double> bound{0};
    for (const auto& [surface, texture] : turns) {
      surface->makeCurrent();
      const auto start = std::chrono::steady_clock::now();
      const bool ok = texture->bind(surface);
      bound += std::chrono::steady_clock::now() - start;
      if (!ok) state.SkipWithError("bind failed");
    }
    state.SetIterationTime(bound.count() / 2);
  }
}
BENCHMARK(BM_BindInTurnOnTwoSurfaces)
    ->ArgName("twoGroups")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    // The untimed make-currents cost far more than the binds: a set count.
    ->Iterations(10000)
    ->UseManualTime();

void BM_AlphaCoverage8k(benchmark::State& state) {
  static const std::shared_ptr<ImageBuffer> buffer = picture(8192, true);
  const auto threads = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    const AlphaCoverage c = alphaCoverageOf(*buffer, {0, 0, 8192, 8192}, 3, threads);
    if (c != render::Mixed) state.SkipWithError("wrong coverage");
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * 8192LL * 8192);
}
BENCHMARK(BM_AlphaCoverage8k)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
