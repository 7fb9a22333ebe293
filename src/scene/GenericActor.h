#pragma once

// A renderable that the application fills point by point, line by line and
// face by face between a begin (clear) and an end (updateBounds). Its
// primitives live in three primitive collections, one per render pass:
// opaque faces in the first opaque pass (or the opaque pass when faces do not
// come first), opaque points and lines in the opaque pass, everything whose
// colour has an alpha below 1 in the translucent pass. Only updateBounds
// notifies, so listeners hear one change per update.

#include "gl/IRenderable.h"
#include "primdata/PrimitiveCollection.h"
#include "render/PickRequest.h"
#include "themath/BoundingBox3.h"

#include <array>
#include <cstdint>
#include <memory>

namespace scene {

class GenericActor : public gl::IRenderable,
                     public render::picking::IPickable<render::picking::ScenePickTraits> {
 public:
  using Colour = std::array<float, 4>;
  using Point = std::array<double, 3>;

  // The bindings construct actors whose opaque faces come first.
  explicit GenericActor(bool facesFirst = true);
  ~GenericActor() override;

  // Replaces the three collections with empty ones, without notification.
  void clear();
  // Each builds the primitive and appends it to the collection of its pass,
  // without notification.
  void addPoint(const Colour& colour, const Point& p);
  void addLine(const Colour& colour, const Point& p, const Point& q);
  void addTriangle(const Colour& colour, const Point& a, const Point& b, const Point& c);
  void addQuad(const Colour& colour, const Point& a, const Point& b, const Point& c,
               const Point& d);
  // The bounds of the three collections; notifies a geometry change.
  void updateBounds();

  // Each stores and notifies an appearance change every time.
  void setLineStipple(int32_t factor, int32_t pattern);
  void setLineWidth(double width);
  void setPointSize(double size);
  // Faces drawn as outlines; notifies only a change.
  void setWireframe(bool outline);

  int32_t stippleFactor() const { return stippleFactor_; }
  int32_t stipplePattern() const { return stipplePattern_; }
  double lineWidth() const { return lineWidth_; }
  double pointSize() const { return pointSize_; }
  bool wireframe() const { return outline_; }
  // The collection of a pass kind (0, 1, 2).
  const primdata::PrimitiveCollection& collection(int pass) const { return *collections_[pass]; }

  void growBounds(themath::BoundingBox3<double>& box) const override;
  // Draws the collection of the pass (kinds 0, 1, 2) in immediate mode,
  // unless the actor is hidden: lines (stippled unless the pattern's low 16
  // bits are 0xFFFF) and smoothed points unlit, then quadrilaterals and
  // triangles with their normals (as outlines, unlit, in wireframe mode).
  // Nothing is drawn when no material program can be bound.
  void render(const render::irenderable::RInfo& info) override;

  // Mode 0 runs each collection's ray pick in pass order; mode 1 reports the
  // actor once through the object callback when some collection has a
  // pickable piece in the pick volume; mode 2 reports it without a test.
  // Nothing when the actor is hidden or the object filter refuses it. The
  // actor must be owned by a shared pointer (std::bad_weak_ptr otherwise).
  void pick(const render::picking::PickRequest& request) override;

 private:
  // The collection a primitive of the kind and colour goes to.
  primdata::PrimitiveCollection& collectionFor(bool face, const Colour& colour);
  primdata::PrimAttrSetRef setFor(bool face, bool opaque) const;

  themath::BoundingBox3<double> bounds_;
  bool facesFirst_;
  std::array<std::unique_ptr<primdata::PrimitiveCollection>, 3> collections_;
  double pointSize_ = 1.0;
  double lineWidth_ = 1.0;
  bool outline_ = false;
  int32_t stippleFactor_ = 1;
  // Only its low 16 bits are used; 0xFFFF draws solid lines.
  int32_t stipplePattern_ = -1;
};

}  // namespace scene
