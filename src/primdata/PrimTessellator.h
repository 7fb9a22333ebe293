#pragma once

// Turns one polygon of full vertices (one or more contours, possibly
// concave, with holes or crossing themselves) into triangles through GLU's
// polygon tessellator, carrying every vertex attribute along: vertices GLU
// makes where contours cross take the weighted colours, normals and texture
// coordinates of the vertices they come from. Edges inside the polygon get
// edge flag false; boundary edges keep the flag of their vertex, or take
// GLU's boundary information when the polygon carries no edge flags. Every
// triangle is turned, if need be, so that its normal agrees with the
// reference normal, and handed to the callback with the polygon's set.
//
// Use: beginPolygon, then per contour beginContour, addVertex per corner,
// endContour, then endPolygon, during which the callback is called. Each
// step answers false when GLU reported an error during it; calls out of
// order and positions that are not finite are refused (false) without
// reaching GLU. A polygon with a refused step makes endPolygon answer false
// too, so the caller can tell a rejected polygon from an empty one.

#include "primdata/Primitives.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

struct GLUtesselator;

namespace primdata {

class PrimTessellator {
 public:
  using Callback = std::function<void(const TriPrim&)>;

  PrimTessellator(Callback callback, const themath::Scalar3<float>& referenceNormal, bool ccw,
                  bool noEdgeFlags);
  ~PrimTessellator();
  PrimTessellator(const PrimTessellator&) = delete;
  PrimTessellator& operator=(const PrimTessellator&) = delete;

  bool beginPolygon(const PrimAttrSetRef& set);
  bool beginContour();
  bool addVertex(const Vertex& vertex);
  bool endContour();
  // Delivers the triangles; exceptions of the callback propagate from here.
  bool endPolygon();

 private:
  struct Glu;
  enum class State { Idle, InPolygon, InContour };

  // One GL primitive delivered by GLU, split into triangles.
  void finishPrimitive();
  void orient(std::size_t a, std::size_t b, std::size_t c);

  GLUtesselator* tess_ = nullptr;
  Callback callback_;
  themath::Scalar3<float> reference_;
  bool ccw_;
  bool noEdgeFlags_;
  PrimAttrSetRef set_;
  State state_ = State::Idle;
  // Copies of the vertices handed to GLU and of those it made; GLU keeps
  // their addresses until the polygon ends.
  std::deque<Vertex> owned_;
  unsigned primitiveKind_ = 0;
  std::vector<Vertex> current_;
  std::vector<TriPrim> triangles_;
  bool success_ = true;
  bool polygonFailed_ = false;
  bool edgeFlag_ = false;
  // The first exception raised inside a GLU callback, rethrown once GLU has
  // returned: it must not unwind through GLU's C frames.
  std::exception_ptr error_;
};

}  // namespace primdata
