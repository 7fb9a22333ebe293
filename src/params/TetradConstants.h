#pragma once

// The TETRAD parameter store: for each parameter of TetradParams.inc the key
// constant KEY_<name> ("TETRAD_" + name; for an indexed parameter the text
// before the index) and the functions get<name>, init<name> and set<name>,
// plus the removal of well entries. The store keeps no state: the values live
// in the attribute set the caller passes.

#include "params/ParamStore.h"

namespace TetradConstants {

#define PARAM(kind, indexing, name) inline constexpr char KEY_##name[] = "TETRAD_" #name;
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/TetradParams.inc"

#define PARAM(kind, indexing, name) PARAMSTORE_DECLARE_##indexing(kind, name)
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/TetradParams.inc"

// Removes well entry `index`; the unbroken run of entries after it moves down
// by one index. No other key moves (NumWells keeps its value).
void removeWell(AttributeSet* set, int index);

}  // namespace TetradConstants
