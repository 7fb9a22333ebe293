// The light model's block in a GL uniform buffer: the buffer maker of the
// process unless another is installed.

#include <cstddef>
#include <memory>

#include "gl/BufferTypes.h"
#include "gl/GPUBuffer.h"
#include "gl/RenderSurface.h"
#include "shading/LightModel.h"

namespace shading {

namespace {

using BlockBuffer = gl::GLBuffer<lightprogram::LightModelParameters>;

class GLLightBlockBuffer final : public ILightBlockBuffer {
 public:
  explicit GLLightBlockBuffer(gl::RenderSurface& surface)
      : surface_(&surface),
        buffer_(std::make_shared<BlockBuffer>(gl::DynamicDraw, gl::UniformTarget)) {}

  void* map(std::size_t bytes) override {
    if (bytes > sizeof(lightprogram::LightModelParameters)) return nullptr;
    buffer_->setSurface(surface_);
    // bind() answers whether the contents were valid before, which they are
    // not on the first write: the allocation below tells whether it worked.
    buffer_->bind();
    void* at = nullptr;
    if (buffer_->allocate(1, nullptr)) {
      at = buffer_->mapBytes(0, bytes, gl::kMapWriteBit | gl::kMapInvalidateBufferBit);
    }
    if (at == nullptr) buffer_->unbind();
    return at;
  }

  void useSurface(gl::RenderSurface& surface) override { surface_ = &surface; }

  void unmap() override {
    buffer_->unmap();
    buffer_->unbind();
  }

  std::shared_ptr<gl::IGPUBuffer> gpuBuffer() const override { return buffer_; }

 private:
  gl::RenderSurface* surface_;
  std::shared_ptr<BlockBuffer> buffer_;
};

}  // namespace

std::shared_ptr<ILightBlockBuffer> makeGLLightBlockBuffer(gl::RenderSurface& surface) {
  auto buffer = std::make_shared<GLLightBlockBuffer>(surface);
  if (!buffer->gpuBuffer()->isUsable(surface.sharedContext())) return nullptr;
  return buffer;
}

}  // namespace shading
