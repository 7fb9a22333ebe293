/*
 * Gathers the per-class native tables into the one list that JNI_OnLoad hands to registerNatives.
 */
#include "jni/LibraryNatives.h"

std::span<const jnitable::JavaClassNatives> libraryNatives() {
  // Static because the returned span only points at the array; it is filled once, on the first
  // call.
  static const jnitable::JavaClassNatives tables[] = {
      nativeManagerNatives(),  attributeSetNatives(),
      polyFuncNatives(),       valueConstNatives(),
      valueTable1DNatives(),   valueLinear2DNatives(),
      valueLinear3DNatives(),  valueContour3DNatives(),
      toughConstantsNatives(), tetradConstantsNatives(),
      abstractEOSNatives(),    eos1Natives(),
      eos2Natives(),           eos3Natives(),
      eos4Natives(),           eos5Natives(),
      eos7Natives(),           eos7RNatives(),
      eos9Natives(),           t2ReactNatives(),
      attrVectorNatives(),
  };
  return tables;
}
