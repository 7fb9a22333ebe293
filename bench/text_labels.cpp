// Ten thousand labels drawn in one frame through one shared text renderer,
// half of them in a colour of their own, on a pbuffer of an X server (run
// under Xvfb: bash tests/gl/run-with-xvfb.sh build/bench/bench/bench_text_labels).
// Reports the processor time of a frame and the change notices the frame
// causes, on the renderer and on the labels (both should stay 0: drawing
// changes nothing a listener hears of).

#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"
#include "surface/PbufferTestSurface.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Notices : IModifiedListener {
  long count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

void labelsPerFrame(benchmark::State& state) {
  const int labels = static_cast<int>(state.range(0));
  PbufferTestSurface surface(256, 256, false);
  if (!surface.makeCurrent()) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  glViewport(0, 0, 256, 256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 256, 0, 256, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  auto renderer = std::make_shared<primitives::TextRenderer>(&surface);
  renderer->setFont(primitives::RenderFont{u"DejaVu Sans", 12, 1, 0});
  renderer->setColor({1, 1, 1, 1});
  Notices rendererNotices, labelNotices;
  renderer->addListener(&rendererNotices);
  std::vector<std::shared_ptr<primitives::StringRenderer>> all;
  for (int i = 0; i < labels; ++i) {
    auto label = std::make_shared<primitives::StringRenderer>();
    label->setTextRenderer(renderer);
    label->setText(u"Well " + std::u16string(1, char16_t(u'A' + i % 26)) + u"-" +
                   std::u16string(1, char16_t(u'0' + i % 10)));
    label->setAnchorPoint({double(i % 200), double((i / 200) % 250), 0});
    if (i % 2 == 0) {
      label->setColor({255, uint8_t(i % 256), 0, 255});
      label->setUseRendererColor(false);
    }
    label->addListener(&labelNotices);
    all.push_back(std::move(label));
  }
  render::irenderable::RInfo info;
  info.surface = &surface;
  info.pass = render::irenderable::TranslucentPass;
  // The first frame makes the glyphs and measures the labels.
  for (auto& label : all) label->renderTranslucent(info);
  glFinish();
  rendererNotices.count = 0;
  labelNotices.count = 0;
  long frames = 0;
  for (auto _ : state) {
    for (auto& label : all) label->renderTranslucent(info);
    glFinish();
    ++frames;
  }
  state.counters["renderer_notices_per_frame"] = double(rendererNotices.count) / double(frames);
  state.counters["label_notices_per_frame"] = double(labelNotices.count) / double(frames);
  state.counters["labels"] = labels;
  for (auto& label : all) label->removeListener(&labelNotices);
  all.clear();
  renderer->removeListener(&rendererNotices);
}

BENCHMARK(labelsPerFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
