#include "nmt/detail/MergeSteps.h"

namespace nmt::detail {

void intersectEdges(MergeRun&) {}
void intersectEdgesWithFaces(MergeRun&) {}
void placeEdgesInRegions(MergeRun&) {}

bool edgesCoincide(const MergeRun&, const EdgeId&, const EdgeId&) {
  return false;
}

bool vertexOnFace(const VertexId&, const FaceId&) {
  return false;
}

}  // namespace nmt::detail
