#pragma once

// The TOUGH parameter store: for each parameter of ToughParams.inc the key
// constant KEY_<name> ("TOUGH_" + name; for an indexed parameter the text
// before the index) and the functions get<name>, init<name> and set<name>,
// plus the removal of source and well entries. The store keeps no state: the
// values live in the attribute set the caller passes.

#include "params/ParamStore.h"

namespace ToughConstants {

#define PARAM(kind, indexing, name) inline constexpr char KEY_##name[] = "TOUGH_" #name;
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/ToughParams.inc"

#define PARAM(kind, indexing, name) PARAMSTORE_DECLARE_##indexing(kind, name)
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/ToughParams.inc"

// Remove entry `index` of the sources or wells; the unbroken run of entries
// after it moves down by one index.
void removeSource(AttributeSet* set, int index);
void removeWell(AttributeSet* set, int index);

}  // namespace ToughConstants
