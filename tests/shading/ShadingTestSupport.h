#pragma once

// Shared pieces of the shading tests: a pbuffer surface with an
// orthographic camera looking down −z at the origin, the camera's matrices
// loaded into GL, textures made of a few RGBA texels behind a texture
// binding the tests install, and a uniform block buffer on raw GL calls.

#include "camera/CameraTestKinds.h"
#include "gl/GLExtensions.h"
#include "shading/LightModel.h"
#include "shading/TextureBinding.h"
#include "surface/PbufferTestSurface.h"

#include <array>
#include <memory>
#include <vector>

#include "render/ITexture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

namespace shadingtest {

// A GL texture of its own, bound through the test's texture binding; what the
// material programs never ask of it answers plainly.
class TestTexture final : public render::ITexture {
 public:
  // A 2×2 RGBA texture of four texels (bottom-left, bottom-right, top-left,
  // top-right), nearest filtering.
  explicit TestTexture(const std::array<std::array<uint8_t, 4>, 4>& texels, bool intensity = false)
      : intensity_(intensity) {
    texels_ = texels;
  }
  ~TestTexture() override {
    if (name_ != 0) glDeleteTextures(1, &name_);
  }

  bool bind() {
    if (name_ == 0) {
      glGenTextures(1, &name_);
      glBindTexture(GL_TEXTURE_2D, name_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels_.data());
    } else {
      glBindTexture(GL_TEXTURE_2D, name_);
    }
    ++binds;
    return true;
  }
  shading::ITextureBinding::Coverage coverage(int channel) const {
    int below = 0;
    for (const auto& t : texels_) below += t[channel] < 255 ? 1 : 0;
    if (below == 0) return shading::ITextureBinding::Opaque;
    return below == 4 ? shading::ITextureBinding::Translucent : shading::ITextureBinding::Mixed;
  }
  bool intensity() const { return intensity_; }

  bool hasAlpha() const override { return true; }
  bool bind(gl::RenderSurface*) override { return bind(); }
  void unbind() override { glBindTexture(GL_TEXTURE_2D, 0); }
  int channelCount() const override { return 4; }
  std::int32_t internalFormat(gl::SharedContext*) const override { return intensity_ ? 2 : 0; }
  std::uint32_t target() const override { return GL_TEXTURE_2D; }
  themath::Scalar2<unsigned int> size() const override { return {2, 2}; }
  void setParams(const render::TexParams&) override {}
  render::TexParams getParams() const override { return {}; }
  void forEachPixel(const PixelVisitor&, bool) override {}

  int binds = 0;

 private:
  std::array<std::array<uint8_t, 4>, 4> texels_{};
  bool intensity_;
  GLuint name_ = 0;
};

class TestTextureBinding final : public shading::ITextureBinding {
 public:
  TestTextureBinding() { shading::setTextureBinding(this); }
  ~TestTextureBinding() override { shading::setTextureBinding(nullptr); }
  bool bind2D(render::ITexture& texture, gl::RenderSurface&) override {
    return static_cast<TestTexture&>(texture).bind();
  }
  Coverage alphaCoverage(render::ITexture& texture, int channel) override {
    return static_cast<TestTexture&>(texture).coverage(channel);
  }
  bool isIntensity(const render::ITexture& texture) override {
    return static_cast<const TestTexture&>(texture).intensity();
  }
};

// The camera: orthographic, eye at (0, 0, 5) looking at the origin, y up,
// showing x and y from −1 to 1 on a square viewport.
inline std::shared_ptr<OrthoTestCamera> makeCamera(int size) {
  auto camera = std::make_shared<OrthoTestCamera>();
  camera->setViewport({0, 0, size, size});
  camera->setEye({0, 0, 5});
  camera->setCenter({0, 0, 0});
  camera->setUp({0, 1, 0});
  camera->setClipPlanes(1, 10);
  return camera;
}

// Loads the camera's projection and model-view matrices (GL takes their
// transposes).
inline void loadCamera(const camera::Camera& camera) {
  camera.validate();
  const auto load = [](GLenum mode, const themath::Matrix4x4<double>& m) {
    const auto t = themath::transpose4x4(m);
    glMatrixMode(mode);
    glLoadMatrixd(t.data());
  };
  load(GL_PROJECTION, camera.getMatrix(camera::EyeSpace, camera::NdcSpace));
  load(GL_MODELVIEW, camera.getMatrix(camera::ModelSpace, camera::EyeSpace));
}

// The unit quad at z = 0 from (−1, −1) to (1, 1), normal +z, texture
// coordinates 0 to 1, through a bind target.
template <class Target>
void drawQuad(Target& target) {
  const float n[3] = {0, 0, 1};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    const float st[2] = {(c[0] + 1) / 2, (c[1] + 1) / 2};
    target.normal3fv(n);
    target.texCoord2fv(st);
    target.vertex3f(c[0], c[1], 0);
  }
  glEnd();
}

// A uniform block buffer of its own GL name on GL_UNIFORM_BUFFER.
class RawBlockBuffer final : public shading::ILightBlockBuffer {
 public:
  explicit RawBlockBuffer(gl::RenderSurface& surface)
      : surface_(&surface), ext_(surface.glExtensions()) {
    ext_->ARB_vertex_buffer_object.glGenBuffersARB(1, &name_);
  }
  // Deleted in its own context; its surface outlives it in the tests.
  ~RawBlockBuffer() override {
    if (surface_->makeCurrent()) ext_->ARB_vertex_buffer_object.glDeleteBuffersARB(1, &name_);
  }

  void* map(std::size_t bytes) override {
    ++maps;
    auto& vbo = ext_->ARB_vertex_buffer_object;
    vbo.glBindBufferARB(GL_UNIFORM_BUFFER, name_);
    vbo.glBufferDataARB(GL_UNIFORM_BUFFER, sizeof(shading::lightprogram::LightModelParameters),
                        nullptr, GL_DYNAMIC_DRAW);
    return ext_->ARB_map_buffer_range.glMapBufferRange(
        GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  }
  void unmap() override {
    ext_->ARB_vertex_buffer_object.glUnmapBufferARB(GL_UNIFORM_BUFFER);
    ext_->ARB_vertex_buffer_object.glBindBufferARB(GL_UNIFORM_BUFFER, 0);
  }

  // The block's bytes as the GL buffer holds them.
  std::vector<uint8_t> readBack() const {
    const auto get = reinterpret_cast<PFNGLGETBUFFERSUBDATAPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glGetBufferSubData")));
    std::vector<uint8_t> bytes(sizeof(shading::lightprogram::LightModelParameters));
    ext_->ARB_vertex_buffer_object.glBindBufferARB(GL_UNIFORM_BUFFER, name_);
    get(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    ext_->ARB_vertex_buffer_object.glBindBufferARB(GL_UNIFORM_BUFFER, 0);
    return bytes;
  }

  GLuint name() const { return name_; }
  int maps = 0;

 private:
  gl::RenderSurface* surface_;
  std::shared_ptr<gl::GLExtensions> ext_;
  GLuint name_ = 0;
};

}  // namespace shadingtest
