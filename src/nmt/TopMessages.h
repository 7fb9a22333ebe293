#pragma once

// Messages of the topology operators that live for the whole process.

#include "core/text/Message.h"

namespace nmt {

// The debug message for operator arguments that do not belong together. It
// is made when the library loads and lives until it unloads; the operators
// refuse such arguments with 1 and report this message nowhere.
extern const DebugMessage kIncompatibleArguments;

}  // namespace nmt
