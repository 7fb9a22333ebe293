/*
 * Supplies pick requests whose callbacks write into the recorder that owns them, and the plane
 * sets that hull picks run against. A test chooses the accepted kinds, sets a ray or a hull,
 * passes the request to a primitive and then reads the hits and counters. Nothing is reset between
 * picks, so a recorder used twice adds up both.
 */
#pragma once

// A pick request that accepts the kinds it is given and records every hit
// and every selected object.

#include "primdata/PrimitivePick.h"

#include <initializer_list>
#include <set>
#include <vector>

namespace pickfixture {

using namespace primdata;

struct Hit {
  themath::Scalar3<float> point;
  render::picking::GeomType kind;
  themath::Scalar3<float> normal;
};

struct Recorder {
  std::vector<Hit> hits;
  int objects = 0;
  int filterCalls = 0;
  std::set<int> accepted;
  render::picking::PickRequest request;

  explicit Recorder(std::initializer_list<int> kinds = {0, 1, 2, 3, 4, 5}) : accepted(kinds) {
    request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
    request.objectKindFilter = [this](const render::picking::ObjectPtr&,
                                      render::picking::GeomType kind) {
      // Counted before the lookup, so refused kinds are included.
      ++filterCalls;
      return accepted.count(kind) != 0;
    };
    request.hitCallback = [this](const render::picking::ObjectPtr&,
                                 const themath::Scalar3<float>& p, const themath::Matrix4x4<float>*,
                                 render::picking::GeomType kind, const themath::Scalar3<float>& n) {
      hits.push_back({p, kind, n});
    };
    request.objectCallback = [this](const render::picking::ObjectPtr&) { ++objects; };
  }
  // The callbacks hold this recorder's address, so a copied request would still write into the
  // original.
  Recorder(const Recorder&) = delete;

  // A ray from origin along direction.
  Recorder& ray(themath::Scalar3<float> origin, themath::Scalar3<float> direction, float length) {
    request.mode = render::picking::PickRequest::RayPick;
    request.ray = {origin, direction, length};
    return *this;
  }
  Recorder& hull(themath::ConvexHull3<float> hull, themath::Scalar3<float> view = {0, 0, -1}) {
    request.mode = render::picking::PickRequest::VolumePick;
    request.pickVolume = std::move(hull);
    request.direction = view;
    return *this;
  }

  int count(render::picking::GeomType kind) const {
    int n = 0;
    for (const Hit& h : hits) n += h.kind == kind ? 1 : 0;
    return n;
  }
};

// The box [x0, x1] x [y0, y1] x [z0, z1] as six outward planes.
inline themath::ConvexHull3<float> box(float x0, float x1, float y0, float y1, float z0, float z1) {
  themath::ConvexHull3<float> h;
  // A point is inside a plane when a*x + b*y + c*z + d is not positive. With x0 = 0 and x1 = 1, x
  // = 0.5 gives -0.5 on both x planes, while x = 2 gives 1 on the second.
  h.planes = {{-1, 0, 0, x0}, {1, 0, 0, -x1}, {0, -1, 0, y0},
              {0, 1, 0, -y1}, {0, 0, -1, z0}, {0, 0, 1, -z1}};
  return h;
}

// The marker plane is what makes the region empty; a hull with no planes at all is the whole
// space.
inline themath::ConvexHull3<float> emptyRegion() {
  themath::ConvexHull3<float> h;
  h.planes = {themath::ConvexHull3<float>::kEmptyMarker};
  return h;
}

}  // namespace pickfixture
