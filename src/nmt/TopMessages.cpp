/*
 * Defines the topology operators' shared message object.
 */
#include "nmt/TopMessages.h"

namespace nmt {

// Without the header's extern, const would make this file-local.
const DebugMessage kIncompatibleArguments("Incompatible arguments in topology operator");

}  // namespace nmt
