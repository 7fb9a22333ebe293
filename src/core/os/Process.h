#pragma once

#include <string>
#include <vector>

#include "core/os/OsResult.h"

// Starts the program arguments[0], looked up on PATH, with arguments as its
// argument vector and this process's environment. No shell is involved, so no
// argument is ever read as a command. The child is reaped on a thread of its
// own when it ends; the caller does not wait for it.
OsStatus startDetachedProcess(const std::vector<std::string>& arguments);
