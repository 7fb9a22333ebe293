#include "geom/PolygonTessellator.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <new>

// GLU calls back through C frames: nothing may be thrown across them, so a
// failure inside a callback is recorded as an error of the current call.
struct PolygonTessellator::Glu {
  static PolygonTessellator& self(void* data) { return *static_cast<PolygonTessellator*>(data); }

  static void GLAPIENTRY begin(GLenum type, void* data) {
    PolygonTessellator& t = self(data);
    t.primitiveType_ = static_cast<int>(type);
    t.primitive_.clear();
  }

  static void GLAPIENTRY vertex(void* vertexData, void* data) {
    PolygonTessellator& t = self(data);
    try {
      t.primitive_.push_back(reinterpret_cast<std::uintptr_t>(vertexData));
    } catch (...) {
      t.ok_ = false;
    }
  }

  static void GLAPIENTRY end(void* data) {
    PolygonTessellator& t = self(data);
    try {
      appendPrimitive(t.primitiveType_, t.primitive_, t.triangles_);
    } catch (...) {
      t.ok_ = false;
    }
    t.primitive_.clear();
  }

  static void GLAPIENTRY combine(GLdouble coords[3], void* sources[4], GLfloat weights[4],
                                 void** out, void* data) {
    PolygonTessellator& t = self(data);
    try {
      const Point& o = t.origin_;
      Point p{coords[0] + o[0], coords[1] + o[1], coords[2] + o[2]};
      // Two edges crossing carry weights for all four ends (a vertex merged
      // with another only for the first two). GLU mixes the ends with weights
      // rounded to single precision, which puts the crossing up to 3e-8 of the
      // polygon's size off both edges: it is solved again from the ends.
      if (weights[2] + weights[3] > 0.25f) {
        auto at = [&](int k) { return t.vertices_[reinterpret_cast<std::uintptr_t>(sources[k])]; };
        crossing(at(0), at(1), at(2), at(3), p);
      }
      t.vertices_.push_back(p);
      *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(t.vertices_.size() - 1));
    } catch (...) {
      // No new vertex: GLU leaves the crossing out.
      *out = nullptr;
      t.ok_ = false;
    }
  }

  static void GLAPIENTRY error(GLenum /*code*/, void* data) { self(data).ok_ = false; }

  // Sets p to where the line through a and b meets the line through c and
  // d, solved in the coordinate plane the two lines' normal is closest to,
  // relative to a; leaves p when the lines are parallel there.
  static void crossing(const Point& a, const Point& b, const Point& c, const Point& d, Point& p) {
    double ab[3];
    double ac[3];
    double cd[3];
    for (int k = 0; k < 3; ++k) {
      ab[k] = b[k] - a[k];
      ac[k] = c[k] - a[k];
      cd[k] = d[k] - c[k];
    }
    const double n[3] = {ab[1] * cd[2] - ab[2] * cd[1], ab[2] * cd[0] - ab[0] * cd[2],
                         ab[0] * cd[1] - ab[1] * cd[0]};
    int drop = 0;
    for (int k = 1; k < 3; ++k) {
      if (std::fabs(n[k]) > std::fabs(n[drop])) drop = k;
    }
    const int i = (drop + 1) % 3;
    const int j = (drop + 2) % 3;
    const double denominator = ab[i] * cd[j] - ab[j] * cd[i];
    if (denominator == 0.0) return;
    const double f = (ac[i] * cd[j] - ac[j] * cd[i]) / denominator;
    if (!(f >= 0.0 && f <= 1.0)) return;
    for (int k = 0; k < 3; ++k) p[k] = a[k] + ab[k] * f;
  }
};

PolygonTessellator::PolygonTessellator() : tess_(gluNewTess()) {
  if (tess_ == nullptr) throw std::bad_alloc();
  gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::begin));
  gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::vertex));
  gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::end));
  gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::combine));
  gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::error));
}

PolygonTessellator::~PolygonTessellator() {
  gluDeleteTess(tess_);
}

void PolygonTessellator::setWinding(Winding winding) {
  gluTessProperty(tess_, GLU_TESS_WINDING_RULE,
                  winding == Winding::Odd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_ABS_GEQ_TWO);
}

bool PolygonTessellator::beginPolygon() {
  ok_ = state_ == State::Idle;
  if (!ok_) return false;
  refused_ = false;
  hasOrigin_ = false;
  state_ = State::InPolygon;
  gluTessBeginPolygon(tess_, this);
  return ok_;
}

bool PolygonTessellator::beginContour() {
  ok_ = state_ == State::InPolygon;
  if (!ok_) return false;
  state_ = State::InContour;
  gluTessBeginContour(tess_);
  return ok_;
}

bool PolygonTessellator::addVertex(const double point[3]) {
  vertices_.push_back(Point{point[0], point[1], point[2]});
  ok_ = state_ == State::InContour;
  if (!ok_) return false;
  if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) {
    refused_ = true;
    return false;
  }
  // GLU copies the coordinates it is given. A point beyond its range goes
  // to it as it is, for GLU to report.
  const bool inRange = std::fabs(point[0]) <= GLU_TESS_MAX_COORD &&
                       std::fabs(point[1]) <= GLU_TESS_MAX_COORD &&
                       std::fabs(point[2]) <= GLU_TESS_MAX_COORD;
  if (inRange && !hasOrigin_) {
    origin_ = vertices_.back();
    hasOrigin_ = true;
  }
  double local[3] = {point[0], point[1], point[2]};
  if (inRange) {
    for (int k = 0; k < 3; ++k) local[k] -= origin_[k];
  }
  gluTessVertex(tess_, local,
                reinterpret_cast<void*>(static_cast<std::uintptr_t>(vertices_.size() - 1)));
  return ok_;
}

bool PolygonTessellator::addVertex(const Point3d& point) {
  const double p[3] = {point.x, point.y, point.z};
  return addVertex(p);
}

bool PolygonTessellator::endContour() {
  ok_ = state_ == State::InContour;
  if (!ok_) return false;
  state_ = State::InPolygon;
  gluTessEndContour(tess_);
  return ok_;
}

bool PolygonTessellator::endPolygon() {
  ok_ = state_ == State::InPolygon;
  if (!ok_) return false;
  state_ = State::Idle;
  gluTessEndPolygon(tess_);
  return ok_ && !refused_;
}

void PolygonTessellator::appendPrimitive(int type, std::span<const std::size_t> s,
                                         std::vector<std::size_t>& triangles) {
  const std::size_t n = s.size();
  auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
  };
  switch (type) {
    case GL_TRIANGLES:
      for (std::size_t k = 0; k + 2 < n; k += 3) add(s[k], s[k + 1], s[k + 2]);
      break;
    case GL_TRIANGLE_STRIP:
      // Even triangles first, then the odd ones turned to keep the winding.
      for (std::size_t i = 0; i + 2 < n; i += 2) add(s[i], s[i + 1], s[i + 2]);
      for (std::size_t i = 1; i + 2 < n; i += 2) add(s[i + 1], s[i], s[i + 2]);
      break;
    case GL_TRIANGLE_FAN:
      for (std::size_t i = 1; i + 1 < n; ++i) add(s[0], s[i], s[i + 1]);
      break;
    default:
      break;
  }
}
