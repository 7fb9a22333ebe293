#pragma once

#include <string>

namespace nmt {

class TopModel;

// Checks every structural invariant of a model: each ring closes and its
// members point back at their disk or loop, back pointers agree, each use is
// in exactly the set of the shell it names and each shell's sets are exactly
// one connected boundary, mates pair up across their face, wire ends ring
// each other, the walk around each edge
// returns to its start through exactly the edge's uses, every pointer stays
// inside the model, and each geometry handle holds an object of its kind that
// no other count holds. Answers the first fault found, or an empty text.
// Its walks are bounded by the model's size, so any input ends.
std::string findTopologyFault(const TopModel& model);

}  // namespace nmt
