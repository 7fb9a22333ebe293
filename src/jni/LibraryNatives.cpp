#include "jni/LibraryNatives.h"

std::span<const jnitable::JavaClassNatives> libraryNatives() {
  static const jnitable::JavaClassNatives tables[] = {
      nativeManagerNatives(),     attributeSetNatives(),     polyFuncNatives(),
      valueConstNatives(),        valueTable1DNatives(),     valueLinear2DNatives(),
      valueLinear3DNatives(),     valueContour3DNatives(),   toughConstantsNatives(),
      tetradConstantsNatives(),   nmtModelNatives(),         nmtRegionNatives(),
      nmtShellNatives(),          nmtFaceNatives(),          nmtLoopNatives(),
      nmtEdgeNatives(),           nmtVertexNatives(),        nmtDiskNatives(),
      nmtRegionIteratorNatives(), nmtShellIteratorNatives(), nmtLoopIteratorNatives(),
      nmtDiskIteratorNatives(),   nmtEdgeIteratorNatives(),  nmtFaceIteratorNatives(),
      nmtVertexIteratorNatives(),
  };
  return tables;
}
