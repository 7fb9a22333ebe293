// Virtual surfaces drawn tile by tile through pbuffer parents: where each
// tile's pixels land in memory and in a saved PNG (read back with libpng),
// the layouts and buffers refused, and the GL state a transfer leaves.

#include <png.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestComponents.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/VirtualRenderSurface.h"
#include "support/TempDir.h"
#include "surface/PbufferTestSurface.h"

namespace virtualsurfacetest {

using namespace panel;
using paneltest::FillComponent;
namespace layouts = imaging::pixellayout;

// Paints the colour of each 100-pixel cell of its bounds: (10 × column,
// 15 × row, 200).
class CellComponent : public ARenderComponent {
 public:
  static std::array<int, 3> colorOf(int x, int y) { return {x / 100 * 10, y / 100 * 15, 200}; }

  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    const IntRect b = bounds();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(b.x, b.x + b.width, b.y, b.y + b.height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int y = 0; y < b.height; y += 100) {
      for (int x = 0; x < b.width; x += 100) {
        const auto c = colorOf(x, y);
        glColor3ub(static_cast<GLubyte>(c[0]), static_cast<GLubyte>(c[1]),
                   static_cast<GLubyte>(c[2]));
        glVertex2i(b.x + x, b.y + y);
        glVertex2i(b.x + x + 100, b.y + y);
        glVertex2i(b.x + x + 100, b.y + y + 100);
        glVertex2i(b.x + x, b.y + y + 100);
      }
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return true;
  }
};

struct Png {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;  // top row first, as stored
  std::array<int, 3> at(int x, int yFromBottom) const {
    const std::size_t i =
        (static_cast<std::size_t>(height - 1 - yFromBottom) * width + static_cast<std::size_t>(x)) *
        3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Through libpng's row reader: 8-bit RGB rows, top row first.
Png readPng(const std::string& path) {
  Png result;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return Png{};
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_read_update_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_channels(png, info) != 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return Png{};
  }
  result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    png_read_row(png, result.rgb.data() + static_cast<std::size_t>(y) * width * 3, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  result.width = width;
  result.height = height;
  return result;
}

class VirtualSurface : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl::glx::restoreBinding({});
  }
};

TEST_F(VirtualSurface, RenderFileThroughASmallerParent) {
  auto parent = std::make_shared<PbufferTestSurface>(1024, 768, true);
  RenderFile file(parent, std::make_shared<CellComponent>(), gl::RenderSurface::Size{2500, 1700});
  const std::string path =
      (std::filesystem::temp_directory_path() / "vandrile-panel-renderfile.png").string();
  std::filesystem::remove(path);
  EXPECT_FALSE(file.render({0, 0, 2500, 1700}));  // no path yet
  file.setPath(path);
  ASSERT_TRUE(file.render({0, 0, 2500, 1700}));
  // Nine tiles of the parent's size, cut at the picture's edges.
  const gl::Tiling2D* plan = file.tilePlan();
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->tiles.size(), 9u);
  const std::uint32_t widths[] = {1024, 1024, 452};
  const std::uint32_t heights[] = {768, 768, 164};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(plan->tiles[i].x1 - plan->tiles[i].x0 + 1, widths[i % 3]) << i;
    EXPECT_EQ(plan->tiles[i].y1 - plan->tiles[i].y0 + 1, heights[i / 3]) << i;
  }

  const Png png = readPng(path);
  ASSERT_EQ(png.width, 2500);
  ASSERT_EQ(png.height, 1700);
  std::vector<int> xs;
  std::vector<int> ys;
  for (int x = 50; x < 2500; x += 100) xs.push_back(x);
  for (int y = 50; y < 1700; y += 100) ys.push_back(y);
  for (int edge : {0, 1023, 1024, 2047, 2048, 2499}) xs.push_back(edge);
  for (int edge : {0, 767, 768, 1535, 1536, 1699}) ys.push_back(edge);
  int wrong = 0;
  for (int y : ys) {
    for (int x : xs) {
      if (png.at(x, y) != CellComponent::colorOf(x, y) && ++wrong < 10) {
        ADD_FAILURE() << "pixel " << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  std::filesystem::remove(path);
}

// Caller memory with padded rows: each tile lands at its virtual position,
// and the padding is never written.
TEST_F(VirtualSurface, TilesLandAtTheirOffsetInCallerMemory) {
  constexpr int kWidth = 100;
  constexpr int kHeight = 50;
  constexpr std::uint32_t kStride = 4 * kWidth + 16;
  auto parent = std::make_shared<PbufferTestSurface>(64, 32, true);
  RenderBuffer buffer(parent, std::make_shared<CellComponent>(),
                      gl::RenderSurface::Size{kWidth, kHeight});
  std::vector<std::uint8_t> memory(kStride * kHeight, 0xAB);
  ASSERT_TRUE(buffer.setBuffer(memory.data(), memory.size(), kStride, 8, layouts::kRGBA));
  EXPECT_EQ(buffer.bufferBytes(), std::uint64_t{kStride} * kHeight);
  ASSERT_TRUE(buffer.render({0, 0, kWidth, kHeight}));
  ASSERT_NE(buffer.tilePlan(), nullptr);
  EXPECT_EQ(buffer.tilePlan()->tiles.size(), 4u);
  // The first pixel of the tile starting at column 64, row 32.
  const std::size_t offset = 32 * kStride + 64 * 4;
  EXPECT_EQ(memory[offset + 0], CellComponent::colorOf(64, 32)[0]);
  EXPECT_EQ(memory[offset + 2], 200);
  EXPECT_EQ(memory[offset + 3], 255);
  for (int y = 0; y < kHeight; ++y) {
    for (std::uint32_t pad = 4 * kWidth; pad < kStride; ++pad) {
      ASSERT_EQ(memory[y * kStride + pad], 0xAB) << "row " << y;
    }
  }
  // A second frame at unchanged sizes keeps the plan; a smaller parent
  // makes a new one.
  const gl::Tiling2D* plan = buffer.tilePlan();
  ASSERT_TRUE(buffer.render({0, 0, kWidth, kHeight}));
  EXPECT_EQ(buffer.tilePlan(), plan);
  parent->setSize(0, {32, 32});
  ASSERT_TRUE(buffer.render({0, 0, kWidth, kHeight}));
  EXPECT_EQ(buffer.tilePlan()->tiles.size(), 8u);
}

TEST_F(VirtualSurface, LayoutsAreSizedOrRefused) {
  struct Case {
    imaging::PixelLayout layout;
    std::uint32_t size;      // 0: refused
    std::vector<int> first;  // the first pixel's bytes
  };
  // The fill colour (200, 100, 50): luminance is their sum, clamped.
  const Case cases[] = {{layouts::kRed, 1, {200}},
                        {layouts::kRG, 2, {200, 100}},
                        {layouts::kRGB, 3, {200, 100, 50}},
                        {layouts::kBGR, 3, {50, 100, 200}},
                        {layouts::kRGBA, 4, {200, 100, 50, 255}},
                        {layouts::kLuminance, 1, {255}},
                        {layouts::kLuminanceAlpha, 2, {255, 255}},
                        {layouts::kColorIndex, 0, {}},
                        {layouts::kIntensity, 0, {}}};
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  RenderBuffer buffer(parent,
                      std::make_shared<FillComponent>(
                          FillComponent::Rgba{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f}),
                      gl::RenderSurface::Size{4, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(RenderBuffer::pixelSize(c.layout), c.size);
    std::vector<std::uint8_t> memory(4 * 4 * 3 + 8, 0xAB);
    const bool taken =
        buffer.setBuffer(memory.data(), memory.size(), 4 * std::max(c.size, 1u), 1, c.layout);
    EXPECT_EQ(taken, c.size != 0);
    if (!taken) continue;
    ASSERT_TRUE(buffer.render({0, 0, 4, 3}));
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(memory[i], c.first[i]) << i;
    // The byte after the last pixel is not written.
    EXPECT_EQ(memory[4 * c.size * 3], 0xAB);
    buffer.releaseBuffer();
  }
  // A stride whose rows GL would not place that far apart.
  std::vector<std::uint8_t> memory(64);
  EXPECT_FALSE(buffer.setBuffer(memory.data(), memory.size(), 13, 4, layouts::kRGB));
  EXPECT_FALSE(buffer.setBuffer(memory.data(), memory.size(), 12, 3, layouts::kRGB));
}

// Without caller memory the surface reads into RGB rows of its own, with
// the stride and layout it reads them with.
TEST_F(VirtualSurface, OwnBufferHasItsStrideAndLayout) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  RenderBuffer buffer(parent, std::make_shared<CellComponent>(), gl::RenderSurface::Size{250, 120});
  ASSERT_TRUE(buffer.render({0, 0, 250, 120}));
  ASSERT_NE(buffer.buffer(), nullptr);
  EXPECT_EQ(buffer.stride(), 750u);
  EXPECT_EQ(buffer.layout(), layouts::kRGB);
  EXPECT_EQ(buffer.bufferBytes(), 750u * 120u);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{249, 119}, std::pair{150, 100}}) {
    const std::uint8_t* p = buffer.buffer() + y * 750 + x * 3;
    const auto expected = CellComponent::colorOf(x, y);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), expected) << x << ", " << y;
  }
}

// A parent whose context is made again leaves its group (for a private one,
// or for the group of the surface it then shares with): the buffer joins the
// parent's group at its next render, since it draws with the parent's
// context.
TEST_F(VirtualSurface, ABufferFollowsItsParentIntoItsNewGroup) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  auto sharing = std::make_shared<PbufferTestSurface>(16, 16, true);
  RenderBuffer buffer(parent, std::make_shared<CellComponent>(), gl::RenderSurface::Size{16, 16});
  ASSERT_EQ(buffer.group(), parent->group());
  const std::shared_ptr<gl::SharedContext> first = parent->group();

  parent->makePrivateGroup();
  EXPECT_EQ(buffer.group(), first);
  ASSERT_TRUE(buffer.render({0, 0, 16, 16}));
  EXPECT_EQ(buffer.group(), parent->group());
  EXPECT_TRUE(first->surfaces().empty());

  parent->shareGroupWith(*sharing);
  ASSERT_TRUE(buffer.render({0, 0, 16, 16}));
  EXPECT_EQ(buffer.group(), sharing->group());
  EXPECT_EQ(sharing->group()->surfaces().size(), 3u);
  const std::uint8_t* p = buffer.buffer();
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), CellComponent::colorOf(0, 0));
}

// The holder of caller memory stays exactly as long as the memory is used;
// the memory's capacity is kept apart from the picture's bytes, which a
// larger virtual size makes exceed it.
TEST_F(VirtualSurface, CallerMemoryIsHeldWhileInUse) {
  RenderBuffer buffer(nullptr, nullptr, gl::RenderSurface::Size{8, 4});
  std::vector<std::uint8_t> memory(8 * 3 * 4);
  std::weak_ptr<panel::PixelMemoryHolder> held;
  auto use = [&] {
    auto holder = std::make_shared<panel::PixelMemoryHolder>();
    held = holder;
    return buffer.setBuffer(memory.data(), memory.size(), 8 * 3, 1, layouts::kRGB,
                            std::move(holder));
  };
  ASSERT_TRUE(use());
  EXPECT_FALSE(held.expired());
  EXPECT_FALSE(buffer.ownsMemory());
  buffer.setSize(0, {8, 8});
  EXPECT_EQ(buffer.capacity(), memory.size());
  EXPECT_EQ(buffer.bufferBytes(), 8u * 3u * 8u);
  buffer.setSize(0, {8, 4});
  ASSERT_TRUE(buffer.setBuffer(memory.data(), memory.size(), 8 * 3, 1, layouts::kRGB));
  EXPECT_TRUE(held.expired()) << "other memory";
  ASSERT_TRUE(use());
  EXPECT_FALSE(buffer.setBuffer(memory.data(), memory.size(), 0, 1, layouts::kRGB));
  EXPECT_FALSE(held.expired()) << "refused memory leaves the memory before";
  EXPECT_EQ(buffer.buffer(), memory.data());
  buffer.releaseBuffer();
  EXPECT_TRUE(held.expired()) << "released";
  ASSERT_TRUE(use());
  EXPECT_FALSE(held.expired());
}

TEST_F(VirtualSurface, RefusesWhatDoesNotFit) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  RenderBuffer buffer(parent, std::make_shared<FillComponent>(FillComponent::Rgba{1, 0, 0, 1}),
                      gl::RenderSurface::Size{40, 40});
  // One row short of height × stride: refused at once. Taken while the
  // picture was a row lower, the render is refused, and nothing is written
  // past the memory (the sanitizer checks).
  std::vector<std::uint8_t> memory(40 * 3 * 39);
  EXPECT_FALSE(buffer.setBuffer(memory.data(), memory.size(), 40 * 3, 1, layouts::kRGB));
  buffer.setSize(0, {40, 39});
  ASSERT_TRUE(buffer.setBuffer(memory.data(), memory.size(), 40 * 3, 1, layouts::kRGB));
  buffer.setSize(0, {40, 40});
  EXPECT_FALSE(buffer.render({0, 0, 40, 40}));
  buffer.releaseBuffer();
  // Empty sizes draw nothing and end at once.
  buffer.setSize(0, {0, 40});
  EXPECT_FALSE(buffer.render({0, 0, 40, 40}));
  buffer.setSize(0, {40, 40});
  parent->setSize(0, {0, 0});
  EXPECT_FALSE(buffer.render({0, 0, 40, 40}));
  // A size whose own memory would pass what Java's buffers hold is refused
  // before anything is made; the width's stride would not fit 32 bits.
  for (const gl::RenderSurface::Size& huge :
       {gl::RenderSurface::Size{3, INT32_MAX}, gl::RenderSurface::Size{INT32_MAX, 1},
        gl::RenderSurface::Size{30000, 30000}}) {
    buffer.setSize(0, huge);
    EXPECT_THROW(buffer.render({0, 0, 40, 40}), std::invalid_argument)
        << huge.first << " x " << huge.second;
    EXPECT_THROW(buffer.renderToFile("never.png", {0, 0, 40, 40}), std::invalid_argument)
        << huge.first << " x " << huge.second;
  }
  EXPECT_FALSE(std::filesystem::exists("never.png"));
  // Without a parent: nothing, and the far-plane answer of readDepth.
  RenderBuffer orphan(nullptr, nullptr, gl::RenderSurface::Size{8, 8});
  EXPECT_FALSE(orphan.render({0, 0, 8, 8}));
  EXPECT_EQ(orphan.readDepth(0, 0), -1.0f);
  EXPECT_EQ(orphan.maxViewportSize(), (gl::RenderSurface::Size{0, 0}));
}

// Memory given for a picture that then grew (wider than its stride, or
// taller than it holds) is refused at the render, before anything is drawn
// or written, and the refusal says why; the memory stays, and the render at
// a size it holds draws into it. The render wrote the tiles that fitted the
// memory, failing without a reason. The surface's own memory is made again
// at the size the picture grew to.
TEST_F(VirtualSurface, ARenderPastTheMemoryGivenIsRefusedBeforeAnythingIsWritten) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  RenderBuffer buffer(parent, std::make_shared<FillComponent>(FillComponent::Rgba{1, 0, 0, 1}),
                      gl::RenderSurface::Size{64, 64});
  constexpr std::uint8_t kUntouched = 0x5A;
  std::vector<std::uint8_t> memory(64 * 64 * 3);
  ASSERT_TRUE(buffer.setBuffer(memory.data(), memory.size(), 64 * 3, 1, layouts::kRGB));
  EXPECT_EQ(buffer.renderRefusal(), "");
  struct Case {
    gl::RenderSurface::Size size;
    const char* refusal;
  };
  const Case cases[] = {
      {{128, 128},
       "The memory given is too small for the buffer's size of 128 x 128 pixels: a row stride of "
       "192 bytes is shorter than the buffer's rows of 384 bytes"},
      {{65, 64},
       "The memory given is too small for the buffer's size of 65 x 64 pixels: a row stride of "
       "192 bytes is shorter than the buffer's rows of 195 bytes"},
      {{64, 65},
       "The memory given is too small for the buffer's size of 64 x 65 pixels: memory of 12288 "
       "bytes cannot hold the buffer's 65 rows of 192 bytes, 192 bytes apart, which need 12480 "
       "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::fill(memory.begin(), memory.end(), kUntouched);
    buffer.setSize(0, c.size);
    EXPECT_EQ(buffer.renderRefusal(), c.refusal);
    EXPECT_FALSE(buffer.render({0, 0, c.size.first, c.size.second}));
    EXPECT_EQ(std::count(memory.begin(), memory.end(), kUntouched),
              static_cast<std::ptrdiff_t>(memory.size()))
        << "bytes written";
    EXPECT_EQ(buffer.buffer(), memory.data());
    buffer.setSize(0, {64, 64});
    EXPECT_EQ(buffer.renderRefusal(), "");
    ASSERT_TRUE(buffer.render({0, 0, 64, 64}));
    EXPECT_EQ(memory.front(), 255);
    EXPECT_EQ(memory[memory.size() - 3], 255);
  }

  // The surface's own memory.
  buffer.releaseBuffer();
  ASSERT_TRUE(buffer.render({0, 0, 64, 64}));
  ASSERT_TRUE(buffer.ownsMemory());
  buffer.setSize(0, {128, 128});
  ASSERT_TRUE(buffer.render({0, 0, 128, 128}));
  EXPECT_TRUE(buffer.ownsMemory());
  EXPECT_EQ(buffer.stride(), 128u * 3u);
  EXPECT_GE(buffer.capacity(), buffer.bufferBytes());
  EXPECT_EQ(buffer.buffer()[buffer.bufferBytes() - 3], 255);
}

// Memory is checked against the buffer's rows before the memory used
// before is let go: a refusal says why and leaves that memory in place, into
// which the next render still draws. A stride is a whole number of pixels
// (padded to the alignment), no shorter than a row, and the memory holds
// every row up to the last pixel of the last one.
TEST_F(VirtualSurface, RefusedMemoryLeavesTheMemoryBeforeAndSaysWhy) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  RenderBuffer buffer(parent, std::make_shared<FillComponent>(FillComponent::Rgba{1, 0, 0, 1}),
                      gl::RenderSurface::Size{64, 4});
  std::vector<std::uint8_t> memory(64 * 3 * 4);
  ASSERT_TRUE(buffer.setBuffer(memory.data(), memory.size(), 64 * 3, 1, layouts::kRGB));
  struct Case {
    std::size_t capacity;
    std::uint32_t stride;
    std::uint32_t alignment;
    imaging::PixelLayout layout;
    const char* refusal;  // empty: taken
  };
  const Case cases[] = {
      {4096, 196, 1, layouts::kRGB,
       "A row stride of 196 bytes is not a whole number of 3-byte pixels"},
      {4096, 13, 4, layouts::kRGB,
       "A row stride of 13 bytes is not a whole number of 3-byte pixels padded to a multiple of 4 "
       "bytes"},
      {4096, 189, 1, layouts::kRGB,
       "A row stride of 189 bytes is shorter than the buffer's rows of 192 bytes"},
      {4096, 6, 1, layouts::kRGB,
       "A row stride of 6 bytes is shorter than the buffer's rows of 192 bytes"},
      {4096, 0, 1, layouts::kRGB, "A row stride of 0 bytes holds no pixel"},
      {3 * 195 + 191, 195, 1, layouts::kRGB,
       "Memory of 776 bytes cannot hold the buffer's 4 rows of 192 bytes, 195 bytes apart, which "
       "need 777 bytes"},
      {4096, 192, 3, layouts::kRGB, "A row alignment of 3 bytes is not 1, 2, 4 or 8"},
      {4096, 64, 1, layouts::kColorIndex, "The pixel layout cannot be read from the surface"},
      {3 * 195 + 192, 195, 1, layouts::kRGB, ""},
      {3 * 256 + 256, 256, 8, layouts::kRGBA, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    EXPECT_EQ(buffer.refusal(c.capacity, c.stride, c.alignment, c.layout), c.refusal);
    std::vector<std::uint8_t> other(c.capacity);
    const bool taken =
        buffer.setBuffer(other.data(), other.size(), c.stride, c.alignment, c.layout);
    EXPECT_EQ(taken, *c.refusal == '\0');
    if (taken) {
      EXPECT_EQ(buffer.buffer(), other.data());
      buffer.setBuffer(memory.data(), memory.size(), 64 * 3, 1, layouts::kRGB);
      continue;
    }
    EXPECT_EQ(buffer.buffer(), memory.data());
    EXPECT_EQ(buffer.capacity(), memory.size());
    EXPECT_EQ(buffer.stride(), 64u * 3u);
  }
  ASSERT_TRUE(buffer.render({0, 0, 64, 4}));
  EXPECT_EQ(memory[0], 255);
  EXPECT_EQ(memory[memory.size() - 3], 255);
  // Before the virtual size is known only the stride is checked.
  RenderBuffer empty(parent);
  EXPECT_EQ(empty.refusal(1, 192, 1, layouts::kRGB), "");
}

// Rendering off the render thread throws before anything changes, whatever
// the surface: a buffer gets no memory of its own, a file without a path is
// refused for the thread, not for the path.
TEST_F(VirtualSurface, RenderingOffTheRenderThreadThrowsAndChangesNothing) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, true);
  ASSERT_TRUE(parent->makeCurrent());
  RenderBuffer buffer(parent, std::make_shared<FillComponent>(FillComponent::Rgba{1, 0, 0, 1}),
                      gl::RenderSurface::Size{8, 8});
  RenderFile file(parent, std::make_shared<FillComponent>(FillComponent::Rgba{1, 0, 0, 1}),
                  gl::RenderSurface::Size{8, 8});
  const TempDir folder;
  const std::string path = folder.file("unused.png");
  struct Call {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Call> calls = {
      {"buffer",
       [&] {
         buffer.render({0, 0, 8, 8});
       }},
      {"file without a path",
       [&] {
         file.render({0, 0, 8, 8});
       }},
      {"file",
       [&] {
         file.renderToFile(path, {0, 0, 8, 8});
       }},
      {"parent",
       [&] {
         parent->render({0, 0, 16, 16});
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    bool threw = false;
    std::thread([&] {
      try {
        call.call();
      } catch (const gl::WrongThreadError&) {
        threw = true;
      }
    }).join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(buffer.buffer(), nullptr);
    EXPECT_EQ(file.buffer(), nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(buffer.render({0, 0, 8, 8}));
  EXPECT_EQ(buffer.buffer()[0], 255);
}

// Only the tiles the request covers are drawn and read; a tile the root
// panel drew nothing into is cleared, not read from the parent's old
// picture; the transfers put the GL state back.
TEST_F(VirtualSurface, OnlyDrawnTilesAreRead) {
  auto parent = std::make_shared<PbufferTestSurface>(16, 16, false);
  auto fill = std::make_shared<FillComponent>(FillComponent::Rgba{0.0f, 1.0f, 0.0f, 1.0f});
  RenderBuffer buffer(parent, fill, gl::RenderSurface::Size{32, 32});
  std::vector<std::uint8_t> memory(32 * 32 * 3, 0xAB);
  ASSERT_TRUE(buffer.setBuffer(memory.data(), memory.size(), 32 * 3, 1, layouts::kRGB));
  ASSERT_TRUE(parent->makeCurrent());
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glEnable(GL_TEXTURE_2D);
  ASSERT_TRUE(buffer.render({20, 20, 4, 4}));
  EXPECT_EQ(fill->draws, 1);
  GLint value = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 8);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glDisable(GL_TEXTURE_2D);
  auto at = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * 32 * 3 + static_cast<std::size_t>(x) * 3;
    return std::array<int, 3>{memory[i], memory[i + 1], memory[i + 2]};
  };
  EXPECT_EQ(at(20, 20), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(16, 16), (std::array<int, 3>{0xAB, 0xAB, 0xAB}));  // outside the request
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{0xAB, 0xAB, 0xAB}));    // another tile

  // Nothing visible: the parent still holds green, but the buffer is cleared.
  fill->setVisible(false);
  ASSERT_TRUE(buffer.render({0, 0, 32, 32}));
  EXPECT_EQ(at(20, 20), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(3, 30), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace virtualsurfacetest
