#pragma once

#include <span>

#include "jni/NativeTable.h"

// The native tables of the library's Java classes, one function per class in its natives file.
jnitable::JavaClassNatives nativeLibraryNatives();
jnitable::JavaClassNatives nativeManagerNatives();
jnitable::JavaClassNatives attributeSetNatives();
jnitable::JavaClassNatives polyFuncNatives();
jnitable::JavaClassNatives valueConstNatives();
jnitable::JavaClassNatives valueTable1DNatives();
jnitable::JavaClassNatives valueLinear2DNatives();
jnitable::JavaClassNatives valueLinear3DNatives();
jnitable::JavaClassNatives valueContour3DNatives();
jnitable::JavaClassNatives toughConstantsNatives();
jnitable::JavaClassNatives tetradConstantsNatives();
// quenvale.nmt: the topology model and the walk over it.
jnitable::JavaClassNatives nmtModelNatives();
jnitable::JavaClassNatives nmtRegionNatives();
jnitable::JavaClassNatives nmtShellNatives();
jnitable::JavaClassNatives nmtFaceNatives();
jnitable::JavaClassNatives nmtLoopNatives();
jnitable::JavaClassNatives nmtEdgeNatives();
jnitable::JavaClassNatives nmtVertexNatives();
jnitable::JavaClassNatives nmtDiskNatives();
jnitable::JavaClassNatives nmtRegionIteratorNatives();
jnitable::JavaClassNatives nmtShellIteratorNatives();
jnitable::JavaClassNatives nmtLoopIteratorNatives();
jnitable::JavaClassNatives nmtDiskIteratorNatives();
jnitable::JavaClassNatives nmtEdgeIteratorNatives();
jnitable::JavaClassNatives nmtFaceIteratorNatives();
jnitable::JavaClassNatives nmtVertexIteratorNatives();
// The fluid-property modules and the TOUGHREACT model.
jnitable::JavaClassNatives abstractEOSNatives();
jnitable::JavaClassNatives eos1Natives();
jnitable::JavaClassNatives eos2Natives();
jnitable::JavaClassNatives eos3Natives();
jnitable::JavaClassNatives eos4Natives();
jnitable::JavaClassNatives eos5Natives();
jnitable::JavaClassNatives eos7Natives();
jnitable::JavaClassNatives eos7RNatives();
jnitable::JavaClassNatives eos9Natives();
jnitable::JavaClassNatives t2ReactNatives();
jnitable::JavaClassNatives attrVectorNatives();
// The brine modules, HYDRATE, T2VOC and TMVOC.
jnitable::JavaClassNatives ewasgNatives();
jnitable::JavaClassNatives eco2Natives();
jnitable::JavaClassNatives eco2nNatives();
jnitable::JavaClassNatives hydrateNatives();
jnitable::JavaClassNatives t2vocNatives();
jnitable::JavaClassNatives tmvocNatives();
// Contour layers.
jnitable::JavaClassNatives valueContour2DNatives();
// vandrile.legacy.grid: grids, cells, extra cells and connections; vandrile.legacy.Convert.
jnitable::JavaClassNatives gridRectNatives();
jnitable::JavaClassNatives gridShiftZNatives();
jnitable::JavaClassNatives cellIteratorNatives();
jnitable::JavaClassNatives cellNatives();
jnitable::JavaClassNatives cellXYZNatives();
jnitable::JavaClassNatives connectionExNatives();
jnitable::JavaClassNatives extraCellNatives();
jnitable::JavaClassNatives convertNatives();
// The TETRAD document.
jnitable::JavaClassNatives tetradDocNatives();
// The documents' base class, the TOUGH document, its material iterator and the reservoir model.
jnitable::JavaClassNatives vandrileDocNatives();
jnitable::JavaClassNatives toughDocNatives();
jnitable::JavaClassNatives materialIteratorNatives();
jnitable::JavaClassNatives resModNatives();
// quenvale.scene3d.nativebuffered: the window and buffer natives.
jnitable::JavaClassNatives renderComponentNatives();
jnitable::JavaClassNatives renderBufferNatives();
// quenvale.scene3d.nativebuffered.NativeImage: an image's bytes from a ByteBuffer or a file.
jnitable::JavaClassNatives nativeImageNatives();
// The desktop utility natives and the capsule pick.
jnitable::JavaClassNatives win32NativeNatives();
jnitable::JavaClassNatives inter3DNatives();
jnitable::JavaClassNatives vtkDisplayNatives();

// Every table above, in the order the load routine registers them.
std::span<const jnitable::JavaClassNatives> libraryNatives();
