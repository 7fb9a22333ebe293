// Texture work: uploading a 4096 x 4096 RGBA picture with its mipmaps
// (through Texture::bind, as a material does), and the alpha coverage of an
// 8192 x 8192 picture scanned on 1, 2 and 8 threads. The upload needs a GL
// context: run under Xvfb (tests/gl/run-with-xvfb.sh bench_textures); with
// Mesa's llvmpipe it measures the driver's copy as much as ours. The
// coverage pictures are opaque but for their last pixel, so every pixel is
// read.
#include <FreeImage.h>
#include <benchmark/benchmark.h>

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

// A render surface on a GLX pbuffer of the display.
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
