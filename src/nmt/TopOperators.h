#pragma once

// Steps shared by the operators of TopModel, not part of its interface.

#include <memory>

#include "nmt/Topology.h"

namespace nmt {

// Whether mm_e may run an edge across face between its side-0 corners la
// and lb: both on the face's side-0 loops with mates on its side-1 loops,
// and the two sides agreeing on splitting or joining. Logs why not.
bool canCross(const Link* la, const Link* lb, const TopFace* face);
// The new links spliceLinks(a, b) needs, made into made in the order it
// takes them; and spliceLinks taking them from there, which cannot fail.
void makeSpliceLinks(const Link* a, const Link* b, std::unique_ptr<Link> (&made)[2]);
void spliceLinks(Link* a, Link* b, Link*& p, Link*& r, std::unique_ptr<Link> (&made)[2]);
// mm_e between two corners known to allow it (canCross, or k_f's check of
// its holes): k_f bridges the first links of two loops with it, without
// searching the face for them.
void edgeAcross(TopModel& model, Link* la, Link* lb, TopFace* face, TopEdge*& edge,
                TopFace*& newFace);

}  // namespace nmt
