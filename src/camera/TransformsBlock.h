#pragma once

// The uniform block "Transforms" that the per-pixel programs read, and the
// narrow sink through which a camera puts it into a GPU uniform buffer.
//
// The shaders declare it as
//   layout(std140, row_major) uniform Transforms {
//     mat4 modelViewMatrix;        // byte 0
//     mat4 normalModelViewMatrix;  // byte 64
//     mat4 projectionMatrix;       // byte 128
//   };
// so the camera's row-major matrices go in unchanged, each number rounded to
// a float.
//
// The camera keeps the buffers in the free-buffer pool of the surface's
// context group (key SharedContext::kCameraTransformsPool): it takes one at
// begin and puts it back at end. Making a buffer and writing its bytes is the
// sink's part, the GPU-buffer code's: a buffer of one 192-byte element, usage
// dynamic draw, target uniform buffer.

#include "themath/Matrix4x4.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>

namespace gl {
class IGPUBuffer;
class RenderSurface;
}  // namespace gl

namespace camera {

namespace pplprogram {

struct Transforms {
  std::array<float, 16> modelViewMatrix;
  std::array<float, 16> normalModelViewMatrix;
  std::array<float, 16> projectionMatrix;
};

static_assert(sizeof(Transforms) == 192);
static_assert(offsetof(Transforms, normalModelViewMatrix) == 64);
static_assert(offsetof(Transforms, projectionMatrix) == 128);

// The block of a model-view and a projection matrix: MV, the transpose of
// MV's inverse (the transpose of `eyeToModel` when MV cannot be inverted) and
// P, rounded to floats.
Transforms makeTransforms(const themath::Matrix4x4<double>& modelView,
                          const themath::Matrix4x4<double>& projection,
                          const themath::Matrix4x4<double>& eyeToModel);

}  // namespace pplprogram

using TransformsBytes = std::span<const std::byte, sizeof(pplprogram::Transforms)>;

class ITransformsBufferSink {
 public:
  virtual ~ITransformsBufferSink() = default;
  // A new uniform buffer for the block in the surface's context group; null
  // when none can be made (the frame is then drawn without one).
  virtual std::shared_ptr<gl::IGPUBuffer> create(gl::RenderSurface& surface) = 0;
  // With the surface's context current: sets the buffer's surface, binds it,
  // allocates one element and maps it for writing with the old contents
  // invalidated, copies the bytes, unmaps, and unbinds in every case. False
  // when it could be neither allocated nor mapped; the buffer then keeps
  // what it held.
  virtual bool write(gl::RenderSurface& surface, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                     TransformsBytes block) = 0;
};

// The block in a GL uniform buffer of the surface's context group (a
// gl::GLBuffer of one element): the process's sink until another is installed.
std::shared_ptr<ITransformsBufferSink> makeGLTransformsSink();

// The sink of the process: the GL sink until another is installed; with none
// (null installed) cameras load the fixed-function matrices only. Answers the
// previous sink.
std::shared_ptr<ITransformsBufferSink> setTransformsBufferSink(
    std::shared_ptr<ITransformsBufferSink> sink);
std::shared_ptr<ITransformsBufferSink> transformsBufferSink();

}  // namespace camera
