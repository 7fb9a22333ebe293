#pragma once

// Scopes for temporary GL state: each sets state when it is made and puts
// back what it changed when it ends, so a drawing function leaves the current
// context as it found it even when an exception passes. They act on the
// context current on the calling thread and use the compatibility-profile
// state (attribute stacks, fixed-function clip planes, matrix stacks).

#include <array>
#include <cstdint>
#include <vector>

#include <GL/gl.h>

namespace render::irenderable {
struct RInfo;
}  // namespace render::irenderable

namespace gl {

// Pushes GL attribute groups for a block.
class GLAttribScope {
 public:
  // glPushAttrib(mask) when mask ≠ 0, glPushClientAttrib(clientMask) when
  // clientMask ≠ 0.
  GLAttribScope(std::int32_t mask, std::int32_t clientMask);
  // Pops what is still pushed.
  ~GLAttribScope();
  GLAttribScope(const GLAttribScope&) = delete;
  GLAttribScope& operator=(const GLAttribScope&) = delete;

  // Pops what the scope holds, then pushes the new masks.
  void reset(std::int32_t mask, std::int32_t clientMask);

  std::int32_t mask() const { return mask_; }
  std::int32_t clientMask() const { return clientMask_; }

 private:
  void end();

  std::int32_t mask_ = 0;
  std::int32_t clientMask_ = 0;
};

// Enables one user clip plane per given plane for a block. A plane (a, b, c,
// d) keeps the points where a·x + b·y + c·z + d ≤ 0, in the coordinates of
// the model-view matrix current when the scope is made.
class ClipPlaneScope {
 public:
  using Plane = std::array<double, 4>;

  explicit ClipPlaneScope(const std::vector<Plane>& planes);
  // Disables the planes it enabled.
  ~ClipPlaneScope();
  ClipPlaneScope(const ClipPlaneScope&) = delete;
  ClipPlaneScope& operator=(const ClipPlaneScope&) = delete;

  std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

// glPushMatrix on the current matrix mode when `push` is true. It only
// records whether it pushed; popping is its owner's business.
class GLMatrixScope {
 public:
  explicit GLMatrixScope(bool push);
  GLMatrixScope(const GLMatrixScope&) = delete;
  GLMatrixScope& operator=(const GLMatrixScope&) = delete;

  bool pushed() const { return pushed_; }

 private:
  bool pushed_;
};

// Polygon offset (factor, units) as the scene's render properties hold it.
struct PolygonOffset {
  float factor = 0;
  float units = 0;
};

// The render-property ids and defaults of the two polygon offsets.
inline constexpr std::uint32_t kPolygonOffsetFillProperty = 11;
inline constexpr PolygonOffset kPolygonOffsetFillDefault{1.0f, 1.0f};
inline constexpr std::uint32_t kPolygonOffsetLineProperty = 12;
inline constexpr PolygonOffset kPolygonOffsetLineDefault{0.0f, 0.0f};

// Applies a polygon offset for filled polygons (fill) or lines for a block.
// An offset of (0, 0) changes nothing; any other (NaN included) pushes the
// enable and polygon groups, enables GL_POLYGON_OFFSET_FILL or
// GL_POLYGON_OFFSET_LINE and sets the offset.
class PolygonOffsetScope {
 public:
  PolygonOffsetScope(const PolygonOffset& offset, bool fill);
  // The offset of the render properties in force for the drawing (ids 11
  // and 12, through the parent chain; the defaults when absent).
  PolygonOffsetScope(const render::irenderable::RInfo& info, bool fill);
  PolygonOffsetScope(const PolygonOffsetScope&) = delete;
  PolygonOffsetScope& operator=(const PolygonOffsetScope&) = delete;

  bool fill() const { return fill_; }
  // The drawing it was made for; null when made from an offset.
  const render::irenderable::RInfo* info() const { return info_; }

 private:
  const render::irenderable::RInfo* info_ = nullptr;
  bool fill_;
  GLAttribScope attributes_;
};

}  // namespace gl
