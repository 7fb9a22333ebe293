/*
 * Forwards the scene surface's calls to the GL test layer; pixel reads and the context release act
 * on whatever context the calling thread has current.
 */
#include "SceneSurface.h"

#include "gl/GLTestSurface.h"

namespace {

class PbufferScene : public SceneSurface {
 public:
  explicit PbufferScene(int size) : surface_(TestSurface::pbuffer(size, size)) {}
  // The pointer is borrowed; the caller gets no share in the group.
  gl::SharedContext* group() const override { return surface_->group().get(); }

 private:
  std::unique_ptr<TestSurface> surface_;
};

}  // namespace

std::unique_ptr<SceneSurface> SceneSurface::make(int size) {
  return std::make_unique<PbufferScene>(size);
}

std::uint32_t scenePixel(int x, int y) {
  return readPixel(x, y);
}

void releaseCurrentContext() {
  gl::glx::restoreBinding({});
}
