/*
 * Collects coloured points, lines, triangles and quads and draws them in immediate mode, pass by
 * pass. The add methods sort each primitive into one of three collections by its opacity and kind,
 * and render uses the pass number as the index of the collection to draw. Adding or clearing
 * changes neither the stored bounds nor the listeners' view: updateBounds must follow a batch of
 * changes to do both. Picking goes through all three collections, whatever the pass.
 */
#include "scene/GenericActor.h"

#include "core/util/Runtime.h"
#include "gl/GLInfo.h"
#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primdata/Vertex.h"
#include "render/IVBBindTarget.h"
#include "render/Material.h"
#include "shading/RenderStateScope.h"

#include <GL/gl.h>

#include <cmath>

namespace scene {

// The actor is made of the primdata folder's vertices, sets and collections.
using namespace primdata;
namespace picking = render::picking;

namespace {

// Codes passed to modified(): the style setters send the first, and only updateBounds sends the
// second.
constexpr uint32_t kAppearanceChanged = 0;
constexpr uint32_t kGeometryChanged = 1;

// Colour channels become bytes by truncation toward zero, clamped to [0, 1]
// first (NaN as 0), as the geometry stream's colours do.
Vertex vertex(const GenericActor::Colour& colour, const GenericActor::Point& p,
              const themath::Scalar3<float>& normal) {
  Vertex v;
  setColor(v, colour[0], colour[1], colour[2], colour[3]);
  v.normal = normal;
  // Narrowed to float only here; faceNormal works on the double coordinates, so close corners far
  // from the origin still give a usable normal.
  v.position = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  // Marks the edge starting at this vertex as a real one, so outline mode draws every side of a
  // face.
  v.edgeFlag = true;
  return v;
}

// The normalised sum of the fan's cross products; unchanged when its length is 0.
template <size_t N>
themath::Scalar3<float> faceNormal(const std::array<const GenericActor::Point*, N>& corners) {
  double n[3] = {0, 0, 0};
  const GenericActor::Point& o = *corners[0];
  // One pass for a triangle, two for a quad. The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0)
  // adds (0,0,1) twice; the sum (0,0,2) has length 2 and gives (0,0,1). Counterclockwise corners
  // thus face the viewer.
  for (size_t i = 1; i + 1 < N; ++i) {
    const GenericActor::Point& a = *corners[i];
    const GenericActor::Point& b = *corners[i + 1];
    double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    double w[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    n[0] += u[1] * w[2] - u[2] * w[1];
    n[1] += u[2] * w[0] - u[0] * w[2];
    n[2] += u[0] * w[1] - u[1] * w[0];
  }
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0) {
    for (double& c : n) c /= length;
  }
  return {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
}

}  // namespace

// Creates the collections, which the other methods use without a null test.
GenericActor::GenericActor(bool facesFirst) : facesFirst_(facesFirst) {
  clear();
}

GenericActor::~GenericActor() = default;

// Replaces the collections but leaves the bounds as they were until updateBounds runs.
void GenericActor::clear() {
  for (auto& collection : collections_) collection = std::make_unique<PrimitiveCollection>();
}

// The attributes must agree with the slot collectionFor picks, so both rest on the same
// facesFirst_ test and the callers' same alpha limit.
PrimAttrSetRef GenericActor::setFor(bool face, bool opaque) const {
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  set.beginEdit();
  set.set(makeAttr(PrimAttrSetBuf::SurfaceKey, face && facesFirst_));
  set.set(makeAttr(PrimAttrSetBuf::OpaqueKey, opaque));
  set.endEdit();
  return set;
}

// With facesFirst_ set, an opaque triangle goes to 0, an opaque line to 1 and anything of alpha
// 0.5 to 2; without it slot 0 stays empty. The negated test sends a NaN alpha to 2 as well.
PrimitiveCollection& GenericActor::collectionFor(bool face, const Colour& colour) {
  if (!(colour[3] >= 1.0f)) return *collections_[2];
  return *collections_[face && facesFirst_ ? 0 : 1];
}

void GenericActor::addPoint(const Colour& colour, const Point& p) {
  bool opaque = colour[3] >= 1.0f;
  collectionFor(false, colour).addPoint(setFor(false, opaque), vertex(colour, p, {}));
}

void GenericActor::addLine(const Colour& colour, const Point& p, const Point& q) {
  bool opaque = colour[3] >= 1.0f;
  collectionFor(false, colour)
      .addLine(setFor(false, opaque), vertex(colour, p, {}), vertex(colour, q, {}));
}

void GenericActor::addTriangle(const Colour& colour, const Point& a, const Point& b,
                               const Point& c) {
  bool opaque = colour[3] >= 1.0f;
  themath::Scalar3<float> n = faceNormal<3>({&a, &b, &c});
  collectionFor(true, colour)
      .addTriangle(setFor(true, opaque), vertex(colour, a, n), vertex(colour, b, n),
                   vertex(colour, c, n));
}

// All four corners share one normal, even when they do not lie in one plane.
void GenericActor::addQuad(const Colour& colour, const Point& a, const Point& b, const Point& c,
                           const Point& d) {
  bool opaque = colour[3] >= 1.0f;
  themath::Scalar3<float> n = faceNormal<4>({&a, &b, &c, &d});
  collectionFor(true, colour)
      .addQuad(setFor(true, opaque), vertex(colour, a, n), vertex(colour, b, n),
               vertex(colour, c, n), vertex(colour, d, n));
}

void GenericActor::updateBounds() {
  themath::BoundingBox3<float> box;
  for (const auto& collection : collections_) collection->expandBounds(box);
  // Without primitives the bounds are the float empty box (FLT_MAX minima, -FLT_MAX maxima).
  bounds_.minX = box.minX;
  // Copied field by field because the collections grow a float box while the actor keeps doubles.
  bounds_.minY = box.minY;
  bounds_.minZ = box.minZ;
  bounds_.maxX = box.maxX;
  bounds_.maxY = box.maxY;
  bounds_.maxZ = box.maxZ;
  modified(kGeometryChanged);
}

void GenericActor::setLineStipple(int32_t factor, int32_t pattern) {
  stippleFactor_ = factor;
  stipplePattern_ = pattern;
  modified(kAppearanceChanged);
}

void GenericActor::setLineWidth(double width) {
  lineWidth_ = width;
  modified(kAppearanceChanged);
}

void GenericActor::setPointSize(double size) {
  pointSize_ = size;
  modified(kAppearanceChanged);
}

// Unlike the other style setters, this one stays silent when the value does not change.
void GenericActor::setWireframe(bool outline) {
  if (outline == outline_) return;
  outline_ = outline;
  modified(kAppearanceChanged);
}

void GenericActor::growBounds(themath::BoundingBox3<double>& box) const {
  // An actor without primitives has nothing to add.
  if (bounds_.isValid()) box.expandBox(bounds_);
}

void GenericActor::pick(const picking::PickRequest& request) {
  // Needs the actor to be owned by a shared_ptr, even when it is hidden, since this comes before
  // the visibility test.
  const picking::ObjectPtr self = std::static_pointer_cast<Object3D>(shared_from_this());
  if (!isVisible()) return;
  picking::pickByMode(
      self, request,
      [this](const picking::ObjectPtr& object, const picking::PickRequest& r) {
        for (auto& collection : collections_) collection->pickRay(object, r);
      },
      [this](const picking::ObjectPtr& object, const picking::PickRequest& r) {
        // A ray visits every collection, but the hull test needs just one hit and stops there.
        for (auto& collection : collections_) {
          if (collection->pickHull(object, r)) return true;
        }
        return false;
      });
}

namespace {

// The material every actor draws with, made by the first actor drawn, a
// cache of the runtime (a material holds no GL object).
const std::shared_ptr<render::Material>& actorMaterial() {
  static constinit runtime::Service<std::shared_ptr<render::Material>> material(
      runtime::Stage::Caches);
  return material.get(
      [] { return new std::shared_ptr<render::Material>(render::makeDefaultMaterial()); });
}

void sendColored(render::IVBBindTarget& target, const primdata::Vertex& v) {
  // Passes the address of the first channel, so the four colour bytes must stay adjacent in
  // Vertex. The colour goes before the position because glVertex takes the colour current at that
  // moment.
  target.color4ubv(&v.r);
  target.vertex3f(v.position.x, v.position.y, v.position.z);
}

template <class Prims>
void sendFaces(render::IVBBindTarget& target, const Prims* prims, GLenum mode, bool outline) {
  if (!prims || prims->empty()) return;
  glBegin(mode);
  for (const auto& prim : *prims) {
    for (const primdata::Vertex& v : prim.vertices) {
      target.color4ubv(&v.r);
      target.normal3fv(&v.normal.x);
      if (outline) target.edgeFlag(v.edgeFlag);
      target.vertex3f(v.position.x, v.position.y, v.position.z);
    }
  }
  glEnd();
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_POINT_SMOOTH);
}

}  // namespace

void GenericActor::render(const render::irenderable::RInfo& info) {
  // Also guards the index below: a pass beyond the translucent one has no collection.
  if (info.pass > render::irenderable::TranslucentPass || !isVisible()) return;
  const primdata::PrimitiveCollection& c = *collections_[info.pass];
  if (c.isEmpty()) return;
  const bool shaded = render::irenderable::isShadedPass(info.pass);
  const auto* lines = c.lines();
  const auto* points = c.points();
  const bool hasLines = lines && !lines->empty();
  const bool hasPoints = points && !points->empty();
  shading::RenderStateScope state = shading::RenderStateScope::fromPrograms(nullptr, nullptr);
  if (hasLines || hasPoints) {
    state.apply(info, actorMaterial(), shaded, !shaded, 1.0f, true);
    // A failed bind skips the lines and points only; the faces below make their own attempt.
    if (render::IVBBindTarget* target = state.bound() ? state.bindTarget() : nullptr) {
      // Closes before the faces are drawn, so stipple, line width, point size and blending do not
      // carry over to them.
      gl::GLAttribScope attributes(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT,
                                   0);
      if (hasLines) {
        // Only the low 16 bits count, so both 0xFFFF and -1 mean a solid line and leave stippling
        // off.
        const auto pattern = static_cast<GLushort>(stipplePattern_ & 0xFFFF);
        if (pattern != 0xFFFF) {
          glEnable(GL_LINE_STIPPLE);
          glLineStipple(stippleFactor_, pattern);
        }
        glLineWidth(static_cast<GLfloat>(lineWidth_));
        glBegin(GL_LINES);
        for (const primdata::LineSegPrim& line : *lines) {
          for (const primdata::Vertex& v : line.vertices) sendColored(*target, v);
        }
        glEnd();
        glDisable(GL_LINE_STIPPLE);
        glDisable(GL_POINT_SMOOTH);
      }
      if (hasPoints) {
        // Smoothed points fade at the rim through their alpha, which shows only with blending on,
        // even for opaque colours.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Without a surface the GL version is unknown, and smoothing is not switched on.
        if (info.surface && info.surface->glInfo().glVersion > gl::GLVersion{1, 1, 0}) {
          glEnable(GL_POINT_SMOOTH);
        }
        glPointSize(static_cast<GLfloat>(pointSize_));
        glBegin(GL_POINTS);
        for (const primdata::PointPrim& point : *points) sendColored(*target, point.vertices[0]);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
        glDisable(GL_POINT_SMOOTH);
      }
    }
  }
  const bool hasFaces =
      (c.quads() && !c.quads()->empty()) || (c.triangles() && !c.triangles()->empty());
  if (!hasFaces) return;
  // Applied again for the faces, with a different last argument from the one lines and points use.
  state.apply(info, actorMaterial(), shaded, !shaded, 1.0f, false);
  render::IVBBindTarget* target = state.bound() ? state.bindTarget() : nullptr;
  if (!target) return;
  // The saved groups cover the polygon mode and lighting changed below, and the current colour,
  // normal and edge flag that sendFaces leaves behind.
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT, 0);
  if (outline_) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Outlines show the plain vertex colours, whatever way the face is turned.
    glDisable(GL_LIGHTING);
  }
  sendFaces(*target, c.quads(), GL_QUADS, outline_);
  sendFaces(*target, c.triangles(), GL_TRIANGLES, outline_);
}

}  // namespace scene
