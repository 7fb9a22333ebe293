/*
 * Turns one face into flat coordinate and index lists. A planar face is fed to a tessellator, loop
 * by loop, as the contours of a single polygon, with addEdgeUse supplying the points of each
 * contour; any other surface must be a TriangulatedSurface, which is trimmed to the face before
 * its triangles are copied. In both branches the indices refer to the vertex list written just
 * before them, so the two lists have to come from the same source.
 */
#include "jni/NmtFaceMesh.h"

#include <cstdio>
#include <memory>

#include "core/text/Log.h"
#include "geom/PolygonTessellator.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
#include "nmt/CurveSearcher.h"
#include "nmt/TopCursors.h"
#include "nmt/TopIterators.h"

namespace nmtjni {

namespace {

// The outline of the corner the loop reaches through the edge use at link:
// the curve's interior points in the direction walked, then the corner.
void addEdgeUse(PolygonTessellator& tessellator, const nmt::Link* link, int orientation) {
  const nmt::TopEdge* edge = link->edgeUse->edge;
  const Curve3d* curve = edge->curve.get();
  const Point3d& corner = nmt::topVertexOfUse(link)->position;
  if (curve != nullptr && curve->isLinear()) {
    // Only the corner reached is added, as the corner left behind belongs to the use before it. A
    // square of four straight edges thus gives four vertices, none repeated.
    tessellator.addVertex(corner);
  } else if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(curve)) {
    const auto& points = polyline->points();
    const std::uint64_t n = points.size();
    if (orientation == 0) {
      for (std::uint64_t i = 1; i + 1 < n; ++i) tessellator.addVertex(points[i]);
    } else {
      // Against the stored direction the interior runs backwards: five points give indices 3, 2,
      // 1, and then the corner follows.
      for (std::uint64_t i = n - 2; i >= 1 && i + 1 < n; --i) tessellator.addVertex(points[i]);
    }
    tessellator.addVertex(corner);
  } else {
    logFormat(LogSeverity::warning, "addCurve not implemented for %s",
              curve != nullptr ? curve->className() : "no curve");
  }
}

}  // namespace

bool faceMesh(nmt::TopFace& face, std::vector<double>& coords, std::vector<int32_t>& indices) {
  // Cleared first, so that reused lists keep no old entries and an early false leaves both empty.
  coords.clear();
  indices.clear();
  const Surface* surface = face.surface.get();
  if (surface != nullptr && surface->isPlanar()) {
    PolygonTessellator tessellator;
    tessellator.beginPolygon();
    if (face.front != nullptr) {
      for (auto loops = nmt::overLoops(*face.front); loops.more(); loops.next()) {
        const nmt::Loop* loop = loops.item();
        if (loop->isVertexOnly()) continue;
        tessellator.beginContour();
        for (nmt::EdgesInLoopIter it(loop); it.isValid(); it.next())
          addEdgeUse(tessellator, it.link(), it.orientation());
        tessellator.endContour();
      }
    }
    tessellator.endPolygon();
    coords.reserve(3 * tessellator.vertices().size());
    for (const auto& p : tessellator.vertices()) coords.insert(coords.end(), p.begin(), p.end());
    indices.reserve(tessellator.triangles().size());
    for (std::size_t i : tessellator.triangles()) indices.push_back(static_cast<int32_t>(i));
    return true;
  }
  const auto* mesh = dynamic_cast<const TriangulatedSurface*>(surface);
  if (mesh == nullptr) return false;
  nmt::CurveSearcher trim(&face, nullptr);
  std::unique_ptr<Surface> trimmed(mesh->trimmed(trim));
  // A trim that could not be made answers no mesh: the untrimmed surface
  // would draw the whole mesh as the face.
  const auto* inside = dynamic_cast<const TriangulatedSurface*>(trimmed.get());
  if (inside == nullptr) return false;
  // mesh now points into the surface that trimmed owns, so trimmed has to outlive the loops below.
  // indexOf must be asked of this same mesh, or the indices would not match the coordinates.
  mesh = inside;
  coords.reserve(3 * mesh->vertexCount());
  for (const auto& v : mesh->vertices())
    coords.insert(coords.end(), {v.position.x, v.position.y, v.position.z});
  indices.reserve(3 * mesh->triangleCount());
  for (const auto& t : mesh->triangles()) {
    for (const auto* v : t.v) indices.push_back(static_cast<int32_t>(mesh->indexOf(v)));
  }
  return true;
}

}  // namespace nmtjni
