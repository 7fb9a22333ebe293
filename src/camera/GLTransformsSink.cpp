// The transforms block in a GL uniform buffer: the process's sink until
// another is installed.

#include "camera/TransformsBlock.h"

#include <cstring>
#include <memory>

#include "gl/BufferTypes.h"
#include "gl/GPUBuffer.h"
#include "gl/RenderSurface.h"

namespace camera {

namespace {

using TransformsBuffer = gl::GLBuffer<pplprogram::Transforms>;

class GLTransformsSink final : public ITransformsBufferSink {
 public:
  std::shared_ptr<gl::IGPUBuffer> create(gl::RenderSurface& surface) override {
    auto buffer = std::make_shared<TransformsBuffer>(gl::DynamicDraw, gl::UniformTarget);
    if (!buffer->isUsable(surface.sharedContext())) return nullptr;
    return buffer;
  }

  bool write(gl::RenderSurface& surface, const std::shared_ptr<gl::IGPUBuffer>& handle,
             TransformsBytes block) override {
    auto* buffer = dynamic_cast<TransformsBuffer*>(handle.get());
    if (buffer == nullptr) return false;
    pplprogram::Transforms value;
    std::memcpy(&value, block.data(), sizeof value);
    buffer->setSurface(&surface);
    // bind() answers whether the contents were valid before, which they are
    // not on the first write: the allocation below tells whether it worked.
    buffer->bind();
    // Storage of one element made anew with the block: the old contents
    // need not survive, so the driver may hand out fresh storage while a
    // frame still reads the old.
    const bool written = buffer->allocate(1, &value);
    buffer->unbind();
    return written;
  }
};

}  // namespace

std::shared_ptr<ITransformsBufferSink> makeGLTransformsSink() {
  return std::make_shared<GLTransformsSink>();
}

}  // namespace camera
