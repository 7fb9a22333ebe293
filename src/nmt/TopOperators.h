#pragma once

// Steps shared by the operators of TopModel, not part of its interface.

#include "nmt/Topology.h"

namespace nmt {

// mm_e between two side-0 corners of face already found: k_f bridges the
// first links of two loops with it, without searching the face for them.
int edgeAcross(TopModel& model, Link* la, Link* lb, TopFace* face, TopEdge*& edge,
               TopFace*& newFace);

}  // namespace nmt
