#pragma once

// The triangles of a face for drawing, as Face.getMesh hands them to Java:
// x, y, z per mesh vertex and three vertex indices per triangle. A planar
// face is tessellated from the loops of its side 0 (vertex-only loops left
// out, each edge use adding its curve's interior points in the direction
// walked and the corner it reaches); a triangulated face gives its triangles
// inside the face. False, with both lists empty, for any other face.

#include <cstdint>
#include <vector>

#include "nmt/Topology.h"

namespace nmtjni {

bool faceMesh(nmt::TopFace& face, std::vector<double>& coords, std::vector<int32_t>& indices);

}  // namespace nmtjni
