#pragma once

// A vertex with a distinct value in every attribute, for tests that check
// which attributes reach a bind target or GL, and in which order.

#include "primdata/Vertex.h"

namespace testsupport {

inline primdata::Vertex sampleVertex() {
  primdata::Vertex v;
  v.r = 1;
  v.g = 2;
  v.b = 3;
  v.a = 4;
  v.texCoord = {0.5f, 0.25f};
  v.normal = {0, 0, 1};
  v.position = {7, 8, 9};
  v.edgeFlag = false;
  return v;
}

}  // namespace testsupport
