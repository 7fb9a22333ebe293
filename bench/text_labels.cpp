// Ten thousand labels drawn in one frame through one shared text renderer,
// half of them in a colour of their own, on a pbuffer of an X server (run
// under Xvfb: bash tests/gl/run-with-xvfb.sh build/bench/bench/bench_text_labels).
// Reports the processor time of a frame and the change notices the frame
// causes, on the renderer and on the labels (both should stay 0: drawing
// changes nothing a listener hears of). treeLabelsPerFrame draws the same
// number of labels through the render string tree (100 groups of 100, every
// tenth group highlighted, so drawn in the highlight colour), all three
// passes a frame, and counts the notices of its renderer, its labels and
// the tree itself. labelsInTurnOnTwoSurfaces draws 100 labels of one
// renderer on two surfaces in turn, in one context group and in two.

#include "primitives/RenderStringTree.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"
#include "surface/PbufferTestSurface.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Notices : IModifiedListener {
  long count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

// The current context's view: one model unit a pixel of the 256 x 256
// surface, the origin at the bottom left, blending as labels are drawn.
void setUpView() {
  glViewport(0, 0, 256, 256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 256, 0, 256, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void labelsPerFrame(benchmark::State& state) {
  const int labels = static_cast<int>(state.range(0));
  PbufferTestSurface surface(256, 256, false);
  if (!surface.makeCurrent()) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  setUpView();

  auto renderer = std::make_shared<primitives::TextRenderer>(&surface);
  renderer->setFont(primdata::RenderFont{u"DejaVu Sans", 12, 1, 0});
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

// One hundred labels of one shared text renderer drawn on two surfaces in
// turn, each draw after a draw on the other surface, as the labels of a scene
// shown in two windows are. Argument 0: the surfaces share one context group;
// 1: each is a group of its own (windows made without a share surface). Only
// the draws are timed, the make-currents left out: the time is one surface's
// draw of the labels, glFinish included.
void labelsInTurnOnTwoSurfaces(benchmark::State& state) {
  const bool twoGroups = state.range(0) != 0;
  PbufferTestSurface first(256, 256, false);
  PbufferTestSurface second(256, 256, false, twoGroups ? nullptr : &first);
  PbufferTestSurface* const surfaces[] = {&first, &second};
  for (PbufferTestSurface* surface : surfaces) {
    if (!surface->makeCurrent()) {
      state.SkipWithError("no GL context (run under Xvfb)");
      return;
    }
    setUpView();
  }
  auto renderer = std::make_shared<primitives::TextRenderer>();
  renderer->setFont(primdata::RenderFont{u"DejaVu Sans", 12, 1, 0});
  renderer->setColor({1, 1, 1, 1});
  std::vector<std::shared_ptr<primitives::StringRenderer>> labels;
  for (int i = 0; i < 100; ++i) {
    auto label = std::make_shared<primitives::StringRenderer>();
    label->setTextRenderer(renderer);
    label->setText(u"Well " + std::u16string(1, char16_t(u'A' + i % 26)) + u"-" +
                   std::u16string(1, char16_t(u'0' + i % 10)));
    label->setAnchorPoint({double(i % 10) * 25, double(i / 10) * 25, 0});
    labels.push_back(std::move(label));
  }
  render::irenderable::RInfo infos[2];
  for (int s = 0; s < 2; ++s) {
    infos[s].surface = surfaces[s];
    infos[s].pass = render::irenderable::TranslucentPass;
  }
  const auto draw = [&](int s) {
    for (auto& label : labels) label->renderTranslucent(infos[s]);
    glFinish();
  };
  // The first draw on each surface makes the glyphs, in both cases.
  for (int s = 0; s < 2; ++s) {
    surfaces[s]->makeCurrent();
    draw(s);
  }
  for (auto _ : state) {
    std::chrono::duration<double> drawn{0};
    for (int s = 0; s < 2; ++s) {
      surfaces[s]->makeCurrent();
      const auto start = std::chrono::steady_clock::now();
      draw(s);
      drawn += std::chrono::steady_clock::now() - start;
    }
    state.SetIterationTime(drawn.count() / 2);
  }
  labels.clear();
  renderer.reset();
}

BENCHMARK(labelsInTurnOnTwoSurfaces)
    ->ArgName("twoGroups")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// One group of 100 labels in a row.
class LabelRow final : public primdata::ITextSrc {
 public:
  LabelRow(int row, bool highlighted) : set_(primdata::TextAttrSetBuf::defaultRef()) {
    for (int i = 0; i < 100; ++i) {
      primdata::RenderString s;
      s.text = u"Well " + std::u16string(1, char16_t(u'A' + i % 26));
      s.color = {255, uint8_t(i), 0, 255};
      s.anchorTransform[3] = float((i * 2) % 200);
      s.anchorTransform[7] = float(row * 2);
      texts_.push_back(s);
      group.indices.push_back(uint64_t(i));
    }
    set_.put(primdata::makeAttr(primdata::TextAttrSetBuf::FontKey,
                                primdata::RenderFont{u"DejaVu Sans", 12, 1, 0}));
    primdata::putBoolRef(set_, primdata::TextAttrSetBuf::Flag1Key, highlighted);
    group.source = this;
  }
  std::shared_ptr<primdata::ITextSrc> clone() const override { return nullptr; }
  void transform(const primdata::Transform4f&) override {}
  uint64_t textCount() const override { return texts_.size(); }
  const primdata::RenderString& text(uint64_t i) const override { return texts_[i]; }
  primdata::TextAttrSetRef attrSet(uint64_t) const override { return set_; }
  void setAttrSet(uint64_t, const primdata::TextAttrSetRef& set) override { set_ = set; }

  primitives::DrawableRenderString group;

 private:
  std::vector<primdata::RenderString> texts_;
  primdata::TextAttrSetRef set_;
};

void treeLabelsPerFrame(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0)) / 100;
  PbufferTestSurface surface(256, 256, false);
  if (!surface.makeCurrent()) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  setUpView();

  std::vector<std::unique_ptr<LabelRow>> rows;
  auto tree = std::make_shared<primitives::RenderStringTree>(&surface);
  tree->initAttributeKeys();
  for (int g = 0; g < groups; ++g) {
    rows.push_back(std::make_unique<LabelRow>(g, g % 10 == 0));
    tree->add(&rows.back()->group);
  }
  render::PrepareInfo prepare;
  prepare.surface = &surface;
  prepare.cullRegions->push_back(std::make_shared<render::irenderable::Region>());
  tree->prepare(prepare);
  Notices rendererNotices, labelNotices, treeNotices;
  std::vector<std::shared_ptr<primitives::StringRenderer>> labels;
  std::vector<std::shared_ptr<primitives::TextRenderer>> renderers;
  for (primitives::RenderStringTreeLeaf* leaf : tree->stringLeaves()) {
    renderers.push_back(leaf->textRenderer());
    std::vector<primitives::DrawableRenderString*> filed;
    leaf->collect(filed, nullptr);
    for (auto* g : filed) {
      for (const auto& label : *leaf->labels(g)) labels.push_back(label);
    }
  }
  for (auto& r : renderers) r->addListener(&rendererNotices);
  for (auto& label : labels) label->addListener(&labelNotices);
  tree->addListener(&treeNotices);
  render::irenderable::RInfo info;
  info.surface = &surface;
  auto frame = [&]() {
    for (uint32_t pass : {0u, 1u, 2u}) {
      info.pass = pass;
      tree->render(info);
    }
    glFinish();
  };
  // The first frame makes the glyphs and measures the labels.
  frame();
  rendererNotices.count = labelNotices.count = treeNotices.count = 0;
  long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["renderer_notices_per_frame"] = double(rendererNotices.count) / double(frames);
  state.counters["label_notices_per_frame"] = double(labelNotices.count) / double(frames);
  state.counters["tree_notices_per_frame"] = double(treeNotices.count) / double(frames);
  state.counters["labels"] = double(labels.size());
  tree->removeListener(&treeNotices);
  for (auto& label : labels) label->removeListener(&labelNotices);
  for (auto& r : renderers) r->removeListener(&rendererNotices);
  labels.clear();
  tree->clear();
}

BENCHMARK(treeLabelsPerFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
