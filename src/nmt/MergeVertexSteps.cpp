#include "nmt/detail/MergeSteps.h"

namespace nmt::detail {

void placeVerticesOnEdges(MergeRun&) {}
void placeVerticesOnFaces(MergeRun&) {}
void placeVerticesInRegions(MergeRun&) {}

}  // namespace nmt::detail
