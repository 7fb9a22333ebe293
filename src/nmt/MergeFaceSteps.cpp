#include "nmt/detail/MergeSteps.h"

namespace nmt::detail {

NearestEdge findNearestEdge(const Model&, const Point3d&) {
  return {};
}

VertexOnFace findOrMakeVertexOnFace(MergeRun&, Model&, const FaceId&, const Point3d&,
                                    const Point2d&, const RefArray<int>&, bool) {
  return {};
}

std::pair<VertexId, VertexId> findOrMakeVertexPair(MergeRun&, const FaceId&, const FaceId&,
                                                   const Point3d&, const Point2d&, const Point2d&,
                                                   const RefArray<int>&) {
  return {};
}

void collectCrossingParams(const Curve3d&, const Curve2d&, const Model&, const FaceId&,
                           std::set<double>&) {}

FaceId findFaceAmong(const Model&, const FaceSet&, const Point3d&) {
  return {};
}

void intersectFaces(MergeRun& run) {
  joinCoincidentFaces(run);
}

}  // namespace nmt::detail
