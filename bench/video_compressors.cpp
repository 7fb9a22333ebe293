// Listing the filter-graph video compressors (kind 0) on the libavcodec
// backend: every candidate encoder is instantiated, opened for 640 x 480 at
// 30 frames per second and freed, and each listed one described. The peer
// opens and frees the same encoders directly through libavcodec with the
// same size, rate, pixel format choice and one thread: the encoders' own
// cost, which the listing cannot avoid. Target: a listing under 200 ms.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "imaging/video/DSCompressor.h"
#include "imaging/video/detail/LibavMedia.h"

using namespace imaging::video;

namespace {

// The encoder names of one listing (the text in the last parentheses).
const std::vector<std::string>& listedEncoders() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    DSCompressorEnum list(libavMediaSystem(), kSubtypeAvi);
    for (const auto& c : list.compressors()) {
      if (c->isUncompressed()) continue;
      const std::u16string n = c->name();
      const std::string text(n.begin(), n.end());
      const auto open = text.rfind('(');
      out.push_back(text.substr(open + 1, text.size() - open - 2));
    }
    return out;
  }();
  return names;
}

void BM_ListCompressors(benchmark::State& state) {
  std::size_t count = 0;
  for (auto _ : state) {
    DSCompressorEnum list(libavMediaSystem(), kSubtypeAvi);
    count = list.compressors().size();
    benchmark::DoNotOptimize(count);
  }
  state.counters["listed"] = static_cast<double>(count);
}

void BM_OpenEncodersDirectly(benchmark::State& state) {
  std::vector<const AVCodec*> codecs;
  for (const auto& name : listedEncoders()) {
    if (const AVCodec* c = avcodec_find_encoder_by_name(name.c_str())) codecs.push_back(c);
  }
  for (auto _ : state) {
    for (const AVCodec* codec : codecs) {
      AVPixelFormat format = AV_PIX_FMT_RGB24;
      if (codec->pix_fmts) {
        std::vector<AVPixelFormat> usable;
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
          if (sws_isSupportedOutput(*p)) usable.push_back(*p);
        }
        usable.push_back(AV_PIX_FMT_NONE);
        format = avcodec_find_best_pix_fmt_of_list(usable.data(), AV_PIX_FMT_RGB24, 0, nullptr);
      }
      AVCodecContext* ctx = avcodec_alloc_context3(codec);
      ctx->width = 640;
      ctx->height = 480;
      ctx->time_base = AVRational{1, 30};
      ctx->framerate = AVRational{30, 1};
      ctx->pix_fmt = format;
      ctx->thread_count = 1;
      if (avcodec_open2(ctx, codec, nullptr) >= 0) {
        avcodec_send_frame(ctx, nullptr);
        AVPacket* packet = av_packet_alloc();
        while (avcodec_receive_packet(ctx, packet) >= 0) av_packet_unref(packet);
        av_packet_free(&packet);
      }
      avcodec_free_context(&ctx);
    }
  }
  state.counters["listed"] = static_cast<double>(codecs.size());
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  b->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_ListCompressors)->Apply(configure);
BENCHMARK(BM_OpenEncodersDirectly)->Apply(configure);

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_FATAL);
  return runBenchmarks(argc, argv);
}
