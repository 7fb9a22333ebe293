/*
 * Hands a polygon's contours to GLU and turns what GLU sends back into separate triangles facing
 * the reference normal. Each public step checks state_ before it calls GLU; GLU calls back into
 * Glu, which gathers corners in current_, and finishPrimitive and orient turn those into
 * triangles_. The user's callback sees nothing until endPolygon, after GLU has returned. success_
 * speaks for the current step alone, while polygonFailed_ lasts until the next beginPolygon.
 */
#include "primdata/PrimTessellator.h"

#include <GL/glu.h>

#include <cmath>
#include <new>
#include <utility>

namespace primdata {

// Static functions, because GLU takes plain function pointers; as a nested type they may still
// reach the tessellator's private members.
struct PrimTessellator::Glu {
  static void begin(GLenum type, void* data) {
    auto& t = *static_cast<PrimTessellator*>(data);
    t.primitiveKind_ = type;
    t.current_.clear();
  }
  // The flag holds for the vertices that follow, until GLU sends another.
  static void edgeFlag(GLboolean flag, void* data) {
    static_cast<PrimTessellator*>(data)->edgeFlag_ = flag != GL_FALSE;
  }
  // Changes a copy, since one vertex can be a corner of several triangles with a different flag in
  // each.
  static void vertex(void* vertexData, void* data) {
    auto& t = *static_cast<PrimTessellator*>(data);
    try {
      Vertex v = *static_cast<const Vertex*>(vertexData);
      // An edge inside the polygon is never a boundary edge; without flags
      // of its own the polygon takes GLU's boundary information throughout.
      if (t.noEdgeFlags_ || !t.edgeFlag_) v.edgeFlag = t.edgeFlag_;
      t.current_.push_back(v);
    } catch (...) {
      if (!t.error_) t.error_ = std::current_exception();
    }
  }
  static void end(void* data) {
    auto& t = *static_cast<PrimTessellator*>(data);
    try {
      t.finishPrimitive();
    } catch (...) {
      if (!t.error_) t.error_ = std::current_exception();
    }
    t.current_.clear();
  }
  static void combine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** out,
                      void* data) {
    auto& t = *static_cast<PrimTessellator*>(data);
    *out = nullptr;
    try {
      Vertex v;
      v.position = {float(coords[0]), float(coords[1]), float(coords[2])};
      float r = 0, g = 0, b = 0, a = 0;
      unsigned used = 0;
      for (int k = 0; k < 4; ++k) {
        if (vertexData[k] == nullptr) continue;
        const Vertex& from = *static_cast<const Vertex*>(vertexData[k]);
        const float w = weight[used++];
        r += w * from.r;
        g += w * from.g;
        b += w * from.b;
        a += w * from.a;
        v.normal = {v.normal.x + w * from.normal.x, v.normal.y + w * from.normal.y,
                    v.normal.z + w * from.normal.z};
        v.texCoord = {v.texCoord.x + w * from.texCoord.x, v.texCoord.y + w * from.texCoord.y};
      }
      // Truncated toward zero; weights summing to 1 keep each sum in range.
      auto toByte = [](float c) {
        // Halves of 255 and 0 sum to 127.5 and give 127. A NaN fails both comparisons and gives 0.
        return c >= 255.0f ? uint8_t(255) : c > 0.0f ? uint8_t(c) : uint8_t(0);
      };
      v.r = toByte(r);
      v.g = toByte(g);
      v.b = toByte(b);
      v.a = toByte(a);
      // vertex() lowers this again for an inside edge, so a boundary edge that starts at a made
      // vertex stays visible.
      v.edgeFlag = true;
      t.owned_.push_back(v);
      *out = &t.owned_.back();
    } catch (...) {
      if (!t.error_) t.error_ = std::current_exception();
      t.success_ = false;
    }
  }
  static void error(GLenum, void* data) {
    auto& t = *static_cast<PrimTessellator*>(data);
    t.success_ = false;
    t.polygonFailed_ = true;
  }
};

PrimTessellator::PrimTessellator(Callback callback, const themath::Scalar3<float>& referenceNormal,
                                 bool ccw, bool noEdgeFlags)
    : callback_(std::move(callback)),
      reference_(referenceNormal),
      ccw_(ccw),
      noEdgeFlags_(noEdgeFlags),
      set_(PrimAttrSetBuf::defaultRef()) {
  tess_ = gluNewTess();
  if (tess_ == nullptr) throw std::bad_alloc();
  gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::begin));
  // With an edge flag callback set, GLU delivers separate triangles instead of fans and strips, so
  // a corner's flag speaks for one edge.
  gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::edgeFlag));
  gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::vertex));
  gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::end));
  gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::combine));
  gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::error));
}

PrimTessellator::~PrimTessellator() {
  // A polygon left open is closed for GLU without delivering it.
  if (state_ == State::InContour) gluTessEndContour(tess_);
  if (state_ != State::Idle) {
    callback_ = nullptr;
    error_ = nullptr;
    // GLU still runs the callbacks here and they write to members, so this has to happen in the
    // destructor's body; the triangles they gather are dropped.
    gluTessEndPolygon(tess_);
  }
  gluDeleteTess(tess_);
}

bool PrimTessellator::beginPolygon(const PrimAttrSetRef& set) {
  success_ = true;
  if (state_ != State::Idle) return false;
  // An equal handle is left alone, and an empty one stands for the default set.
  if (!(set_ == set)) set_ = set ? set : PrimAttrSetBuf::defaultRef();
  polygonFailed_ = false;
  // The pointer given here comes back as the data argument of every Glu function.
  gluTessBeginPolygon(tess_, this);
  state_ = State::InPolygon;
  return success_;
}

bool PrimTessellator::beginContour() {
  success_ = true;
  if (state_ != State::InPolygon) {
    polygonFailed_ = true;
    return false;
  }
  gluTessBeginContour(tess_);
  state_ = State::InContour;
  return success_;
}

bool PrimTessellator::addVertex(const Vertex& vertex) {
  success_ = true;
  const auto& p = vertex.position;
  if (state_ != State::InContour || !std::isfinite(p.x) || !std::isfinite(p.y) ||
      !std::isfinite(p.z)) {
    polygonFailed_ = true;
    return false;
  }
  // A deque does not move its elements when it grows at the end, so the addresses GLU already
  // holds stay valid; a vector would break them.
  owned_.push_back(vertex);
  GLdouble coords[3] = {p.x, p.y, p.z};
  gluTessVertex(tess_, coords, &owned_.back());
  return success_;
}

bool PrimTessellator::endContour() {
  success_ = true;
  if (state_ != State::InContour) {
    polygonFailed_ = true;
    return false;
  }
  gluTessEndContour(tess_);
  state_ = State::InPolygon;
  return success_;
}

// A contour still open is closed but fails the polygon. Triangles that GLU made are delivered even
// when the answer is false.
bool PrimTessellator::endPolygon() {
  success_ = true;
  if (state_ == State::Idle) return false;
  if (state_ == State::InContour) {
    gluTessEndContour(tess_);
    polygonFailed_ = true;
  }
  triangles_.clear();
  gluTessEndPolygon(tess_);
  // State and buffers are reset before anything can throw, so the tessellator can take another
  // polygon after an exception.
  state_ = State::Idle;
  owned_.clear();
  current_.clear();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  // Moved to a local list, so that a callback starting another polygon does not disturb the walk.
  // If the callback throws, the remaining triangles are dropped.
  std::vector<TriPrim> triangles;
  triangles.swap(triangles_);
  for (const TriPrim& triangle : triangles) callback_(triangle);
  return success_ && !polygonFailed_;
}

void PrimTessellator::finishPrimitive() {
  const std::size_t count = current_.size();
  switch (drawModeFromGL(primitiveKind_)) {
    case TrianglesMode:
      // Written as k + 2 < count because count - 2 would wrap for fewer than two corners. Five
      // corners give one triangle and the last two are ignored.
      for (std::size_t k = 0; k + 2 < count; k += 3) orient(k, k + 1, k + 2);
      break;
    case TriangleFanMode:
      for (std::size_t k = 1; k + 1 < count; ++k) orient(0, k, k + 1);
      break;
    case TriangleStripMode:
      // Odd steps swap their first two corners to keep the winding: corners 0 to 4 give (0,1,2),
      // (2,1,3) and (2,3,4).
      for (std::size_t k = 0; k + 2 < count; ++k) {
        if (k % 2 == 0) {
          orient(k, k + 1, k + 2);
        } else {
          orient(k + 1, k, k + 2);
        }
      }
      break;
    default:
      break;
  }
}

// Only the sign of the dot product counts, so the reference normal need not have unit length. A
// product of zero, as from a triangle without area, keeps the order GLU gave.
void PrimTessellator::orient(std::size_t ia, std::size_t ib, std::size_t ic) {
  Vertex& a = current_[ia];
  Vertex& b = current_[ib];
  Vertex& c = current_[ic];
  const auto n = triangleNormal(a.position, b.position, c.position, ccw_);
  const float d = n.x * reference_.x + n.y * reference_.y + n.z * reference_.z;
  TriPrim triangle;
  if (d >= 0) {
    triangle = TriPrim(a, b, c);
  } else {
    // Reversed, each edge flag moved along so that it stays with its edge:
    // the edge a-b becomes b-a, which starts at b, and so on.
    const bool fa = a.edgeFlag, fb = b.edgeFlag, fc = c.edgeFlag;
    // With only a's flag set, the triangle c, b, a has only b's flag set, and b now starts the
    // edge b-a.
    a.edgeFlag = fc;
    c.edgeFlag = fb;
    b.edgeFlag = fa;
    triangle = TriPrim(c, b, a);
  }
  triangle.attrSetBuf = set_;
  triangles_.push_back(std::move(triangle));
}

}  // namespace primdata
