#include "nmt/detail/MergeSteps.h"

namespace nmt::detail {

void joinCoincidentFaces(MergeRun&) {}

bool facesCoincide(const MergeRun&, const FaceId&, const FaceId&) {
  return false;
}

bool loopsCorrespond(const MergeRun&, const Loop*, const Loop*) {
  return false;
}

void placeFacesInRegions(MergeRun&) {}

}  // namespace nmt::detail
