/*
 * Implements scopes that change GL state and, except for the matrix push, undo it on destruction.
 * PolygonOffsetScope has no destructor of its own: its GLAttribScope member saves the state and
 * pops it. The attribute stacks belong to the context, so nested scopes must end in reverse order.
 */
#include "gl/GLStateScopes.h"

#include <utility>

#include "render/RenderInfo.h"

namespace gl {

namespace {

bool isZero(const PolygonOffset& offset) {
  // NaN compares unequal to 0 and so counts as an offset.
  return offset.factor == 0 && offset.units == 0;
}

// A mask of 0 makes GLAttribScope push nothing; otherwise the enable group saves the offset switch
// and the polygon group the factor and units.
std::int32_t offsetGroups(const PolygonOffset& offset) {
  return isZero(offset) ? 0 : GL_ENABLE_BIT | GL_POLYGON_BIT;
}

}  // namespace

GLAttribScope::GLAttribScope(std::int32_t mask, std::int32_t clientMask) {
  reset(mask, clientMask);
}

GLAttribScope::~GLAttribScope() {
  end();
}

void GLAttribScope::reset(std::int32_t mask, std::int32_t clientMask) {
  end();
  mask_ = mask;
  clientMask_ = clientMask;
  if (mask_ != 0) glPushAttrib(static_cast<GLbitfield>(mask_));
  if (clientMask_ != 0) glPushClientAttrib(static_cast<GLbitfield>(clientMask_));
}

// A nonzero mask records an outstanding push; clearing it lets reset() and the destructor both
// call this without popping twice.
void GLAttribScope::end() {
  if (mask_ != 0) {
    glPopAttrib();
    mask_ = 0;
  }
  if (clientMask_ != 0) {
    glPopClientAttrib();
    clientMask_ = 0;
  }
}

ClipPlaneScope::ClipPlaneScope(const std::vector<Plane>& planes) {
  for (const Plane& plane : planes) {
    const GLenum id = GL_CLIP_PLANE0 + static_cast<GLenum>(count_);
    glEnable(id);
    // GL keeps the points where the equation is ≥ 0; ours keeps ≤ 0.
    const GLdouble equation[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};
    // Plane (1, 0, 0, -2) keeps x ≤ 2 and is sent as (-1, 0, 0, 2), which is ≥ 0 at the same
    // points.
    glClipPlane(id, equation);
    ++count_;
  }
}

ClipPlaneScope::~ClipPlaneScope() {
  for (std::size_t i = 0; i < count_; ++i) glDisable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
}

GLMatrixScope::GLMatrixScope(bool push) : pushed_(push) {
  if (push) glPushMatrix();
}

namespace {

PolygonOffset offsetOf(const render::irenderable::RInfo& info, bool fill) {
  using Pair = std::pair<float, float>;
  const PolygonOffset fallback = fill ? kPolygonOffsetFillDefault : kPolygonOffsetLineDefault;
  if (!info.properties) return fallback;
  const render::SceneRenderProps::Prop<Pair> key{
      fill ? kPolygonOffsetFillProperty : kPolygonOffsetLineProperty,
      {fallback.factor, fallback.units}};
  const Pair& value = info.properties->get(key);
  return {value.first, value.second};
}

}  // namespace

PolygonOffsetScope::PolygonOffsetScope(const render::irenderable::RInfo& info, bool fill)
    : PolygonOffsetScope(offsetOf(info, fill), fill) {
  info_ = &info;
}

PolygonOffsetScope::PolygonOffsetScope(const PolygonOffset& offset, bool fill)
    : fill_(fill), attributes_(offsetGroups(offset), 0) {
  // The initialiser of attributes_ has already pushed, so the saved values are those from before
  // the calls below.
  if (isZero(offset)) return;
  glEnable(fill ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(offset.factor, offset.units);
}

}  // namespace gl
