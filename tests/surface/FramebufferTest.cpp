// Framebuffer objects with keyed attachments and the default framebuffer,
// on real contexts: what GL is told (draw buffers, status) and what lands in
// each attachment.

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PbufferTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/SharedContext.h"
#include "imaging/TexFormats.h"
#include "surface/Framebuffer.h"

using namespace gl;
using namespace surface;
using namespace imaging;

namespace {

// Surfaces and attachments share this size, so the middle pixel that colorOf reads, (8, 8), lies
// inside every one of them.
constexpr int kFramebufferSize = 16;
constexpr std::int32_t kRgba8 = 39;
constexpr std::size_t kNone = GLIFramebuffer::kNone;
using List = std::vector<std::size_t>;

// Holds room for one value only: a name that answers several, such as GL_VIEWPORT, would write
// past it.
GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Each call makes a new target, so a clear of one attachment cannot show up in another.
std::shared_ptr<GLTextureTarget> texture() {
  return std::make_shared<GLTextureTarget>(Size2{kFramebufferSize, kFramebufferSize}, kRgba8);
}

class FramebufferTest : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kFramebufferSize, kFramebufferSize, true);
    ASSERT_TRUE(surface_->makeCurrent());
    // glClear is limited by the scissor box, so the test is switched off for clears to reach the
    // whole attachment.
    glDisable(GL_SCISSOR_TEST);
  }
  void TearDown() override {
    // Must come before the binding is given up, because glGetError answers for the current
    // context. An error raised in another context during the test is not seen here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glx::restoreBinding({});
  }
  const decltype(GLExtensions::ARB_framebuffer_object)& fbo() const {
    return surface_->glExtensions()->ARB_framebuffer_object;
  }
  // The colour of the middle pixel of an attachment of the bound object.
  std::array<int, 4> colorOf(std::size_t index) {
    // Sets the read buffer of the bound object and leaves it set, so the framebuffer under test
    // must still be bound. Index 3 reads GL_COLOR_ATTACHMENT3.
    glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index));
    return readRgba(kFramebufferSize / 2, kFramebufferSize / 2);
  }

  std::unique_ptr<PbufferTestSurface> surface_;
};

TEST_F(FramebufferTest, FourKeyedAttachments) {
  GLFramebuffer framebuffer;
  EXPECT_EQ(framebuffer.drawBuffers(), List{0});
  // Slot i is given keys[i], so the velocity target sits in slot 3 and the albedo target in slot
  // 2.
  const std::int32_t keys[] = {-1, framebufferkeys::kOutNormal, framebufferkeys::kOutAlbedo,
                               framebufferkeys::kOutVelocity};
  for (std::size_t i = 0; i < 4; ++i) framebuffer.setColorAttachment(texture(), i, keys[i]);
  // Lookups work both ways: a key gives its slot, an unknown key gives kNone, and a slot with
  // nothing attached gives kNoKey.
  EXPECT_EQ(framebuffer.findAttachment(framebufferkeys::kOutAlbedo), 2u);
  EXPECT_EQ(framebuffer.findAttachment(12345), kNone);
  EXPECT_EQ(framebuffer.attachmentKey(9), GLIFramebuffer::kNoKey);
  // Attaching alone does not make it complete; the answer turns true only with the bind below.
  EXPECT_FALSE(framebuffer.isComplete());

  ASSERT_TRUE(framebuffer.bind(surface_.get()));
  EXPECT_TRUE(framebuffer.isComplete());
  EXPECT_GE(framebuffer.attachmentCount(), 4u);
  EXPECT_TRUE(framebuffer.hasDeferredTargets());
  EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer.name()));
  EXPECT_EQ(fbo().glCheckFramebufferStatus(GL_FRAMEBUFFER),
            static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // The list set up by the bind leaves slot 3 out: its place is kept as kNone, which GL sees as
  // GL_NONE. Only drawAllBuffers opens it.
  EXPECT_EQ(framebuffer.drawBuffers(), (List{0, 1, 2, kNone}));
  EXPECT_EQ(integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(integer(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT1);
  EXPECT_EQ(integer(GL_DRAW_BUFFER2), GL_COLOR_ATTACHMENT2);
  EXPECT_EQ(integer(GL_DRAW_BUFFER3), GL_NONE);
  framebuffer.drawAllBuffers();
  EXPECT_EQ(framebuffer.drawBuffers(), (List{0, 1, 2, 3}));
  EXPECT_EQ(integer(GL_DRAW_BUFFER3), GL_COLOR_ATTACHMENT3);
  EXPECT_EQ(framebuffer.size(), (Size2{kFramebufferSize, kFramebufferSize}));
  // This overload answers 0xFFFFFFFF for both values here, although size() has just given 16 × 16.
  EXPECT_EQ(framebuffer.size(surface_.get(), 0, 0),
            (std::pair<std::uint32_t, std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));

  // A common starting colour shows which slots the clears by key leave alone. 0.5 × 255 is 127.5,
  // read back as 128.
  const Rgba grey{0.5f, 0.5f, 0.5f, 1.0f};
  const std::size_t all[] = {0, 1, 2, 3};
  const Rgba greys[] = {grey, grey, grey, grey};
  framebuffer.clearColors(all, greys, 4);
  // One key is unknown: the others are cleared, and the answer is false.
  const std::int32_t byKey[] = {framebufferkeys::kOutVelocity, 999, framebufferkeys::kOutNormal};
  // Colours pair with keys by position: slot 3 turns red, green belongs to the unknown 999 and
  // goes nowhere, and slot 1 turns blue. Slots 0 and 2 stay grey.
  const Rgba colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  EXPECT_FALSE(framebuffer.clearColorsByKeys(byKey, colors, 3));
  EXPECT_EQ(colorOf(0), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(colorOf(1), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(colorOf(2), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(colorOf(3), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_TRUE(framebuffer.clearColorByKey(framebufferkeys::kOutAlbedo, colors[1]));
  EXPECT_EQ(colorOf(2), (std::array<int, 4>{0, 255, 0, 255}));
  // The stored list is in force again after the clears.
  EXPECT_EQ(integer(GL_DRAW_BUFFER3), GL_COLOR_ATTACHMENT3);

  // The order of keys is the order of outputs: output 0 now goes to attachment 2. The unknown key
  // 77 keeps its place as kNone instead of shortening the list.
  framebuffer.setDrawBuffersByKeys({framebufferkeys::kOutAlbedo, 77});
  EXPECT_EQ(framebuffer.drawBuffers(), (List{2, kNone}));
  EXPECT_EQ(integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT2);
  EXPECT_EQ(integer(GL_DRAW_BUFFER1), GL_NONE);
  framebuffer.unbindFrom(surface_.get());
  EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
}

// Completeness is always GL's answer: after a change, at the next bind, or
// at once when the framebuffer is the surface's current one.
TEST_F(FramebufferTest, CompletenessIsAskedOfGL) {
  // In the first round the framebuffer is bound but is not the surface's current one, so the
  // change is checked only at the next bind. In the second it is checked at once as well.
  for (bool current : {false, true}) {
    SCOPED_TRACE(current);
    auto framebuffer = std::make_shared<GLFramebuffer>(false);
    framebuffer->setColorAttachment(texture(), 0, -1);
    ASSERT_TRUE(framebuffer->bind(surface_.get()));
    const auto saved = surface_->framebuffer();
    if (current) surface_->setFramebuffer(framebuffer);
    // A depth format cannot be a colour attachment.
    framebuffer->setColorAttachment(
        std::make_shared<GLRenderbuffer>(Size2{kFramebufferSize, kFramebufferSize},
                                         GL_DEPTH_COMPONENT24),
        1, 5);
    if (current) {
      EXPECT_FALSE(framebuffer->isComplete());
      EXPECT_NE(fbo().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    // A refused bind leaves the object usable: replacing the bad attachment in slot 1 is enough
    // for the next one to succeed.
    EXPECT_FALSE(framebuffer->bind(surface_.get()));
    EXPECT_FALSE(framebuffer->isComplete());
    framebuffer->setColorAttachment(texture(), 1, 5);
    EXPECT_TRUE(framebuffer->bind(surface_.get()));
    EXPECT_TRUE(framebuffer->isComplete());
    // Gives the surface back the framebuffer it had, so that the second round starts like the
    // first.
    surface_->setFramebuffer(saved);
    framebuffer->unbindFrom(surface_.get());
  }
}

TEST_F(FramebufferTest, WithoutFramebufferObjectsNothingBinds) {
  // A reference, not a copy: the flag has to change in the surface's own table for bind to see it,
  // and has to be set back before the last bind.
  auto& row = surface_->glExtensions()->ARB_framebuffer_object;
  row.available = false;
  GLFramebuffer framebuffer;
  framebuffer.setColorAttachment(texture(), 0, -1);
  EXPECT_FALSE(framebuffer.bind(surface_.get()));
  EXPECT_FALSE(framebuffer.isComplete());
  EXPECT_TRUE(surface_->framebuffer()->bind(surface_.get()));  // the default needs none
  row.available = true;
  // The same object binds now, so the earlier refusal is not remembered.
  EXPECT_TRUE(framebuffer.bind(surface_.get()));
  framebuffer.unbindFrom(surface_.get());
}

// Unbinding from the group releases the object in its context; the next
// bind makes and attaches it again.
TEST_F(FramebufferTest, UnbindReleasesTheObject) {
  GLFramebuffer framebuffer;
  framebuffer.setColorAttachment(texture(), 0, -1);
  ASSERT_TRUE(framebuffer.bind(surface_.get()));
  // Taken while the object exists; after the release the resource has no name left to ask GL
  // about.
  const std::uint32_t name = framebuffer.name();
  EXPECT_TRUE(surface_->resources()->contains(&framebuffer.resource()));
  framebuffer.unbindFrom(surface_.get());
  framebuffer.unbind(surface_->sharedContext());
  EXPECT_FALSE(framebuffer.resource().hasName());
  EXPECT_FALSE(surface_->resources()->contains(&framebuffer.resource()));
  EXPECT_FALSE(fbo().glIsFramebuffer(name));
  ASSERT_TRUE(framebuffer.bind(surface_.get()));
  EXPECT_TRUE(framebuffer.isComplete());
  framebuffer.unbindFrom(surface_.get());
}

TEST_F(FramebufferTest, DefaultFramebufferBuffers) {
  const auto& doubled = *surface_->framebuffer();
  // Entries are indices that drawBufferEnum turns into GL names: 1 is GL_BACK, while 4 and 9 have
  // no buffer and give 0xFFFFFFFF.
  EXPECT_EQ(doubled.drawBuffers(), List{1});
  EXPECT_EQ(doubled.drawBufferEnum(1), static_cast<std::uint32_t>(GL_BACK));
  EXPECT_EQ(doubled.drawBufferEnum(4), 0xFFFFFFFFu);
  EXPECT_EQ(doubled.drawBufferEnum(9), 0xFFFFFFFFu);
  EXPECT_EQ(doubled.name(), 0u);

  // A single-buffered surface draws into its front buffer.
  PbufferTestSurface single(kFramebufferSize, kFramebufferSize, false);
  ASSERT_TRUE(single.makeCurrent());
  const std::shared_ptr<GLIFramebuffer> framebuffer = single.framebuffer();
  EXPECT_EQ(framebuffer->drawBuffers(), List{0});
  EXPECT_EQ(framebuffer->drawBufferEnum(0), static_cast<std::uint32_t>(GL_FRONT));
  ASSERT_TRUE(framebuffer->bind(&single));
  // Index 0 is the position of the front buffer in this surface's list, not a colour attachment.
  framebuffer->clearColor(0, {0, 1, 0, 1});
  glFinish();
  EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_FRONT);
  glReadBuffer(GL_FRONT);
  EXPECT_EQ(readRgba(3, 3), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(framebuffer->size(), (Size2{kFramebufferSize, kFramebufferSize}));

  // Both lists of a double-buffered surface are its back left buffer.
  ASSERT_TRUE(surface_->makeCurrent());
  // The surface has to be current again first, since the single-buffered one took its place;
  // TearDown then also asks this context for errors.
  const auto back = surface_->framebuffer();
  ASSERT_TRUE(back->bind(surface_.get()));
  back->drawAllBuffers();
  EXPECT_EQ(back->drawBuffers(), List{7});
  EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK_LEFT);
  // Does not bring back the list {1} seen at the start: index 7, GL_BACK_LEFT, stays in force.
  back->defaultDrawBuffers();
  EXPECT_EQ(back->drawBuffers(), List{7});
}

}  // namespace
