#pragma once

// Where a helper program (one that decodes for the library in a process of
// its own) sends its log records instead of printing them: to the process
// that started it, which logs them as its own (Log.h).

#include <string_view>

#include "core/text/Log.h"

using LogForwarder = void (*)(LogSeverity severity, std::string_view text);
// Null prints them again.
void setLogForwarder(LogForwarder forwarder) noexcept;
