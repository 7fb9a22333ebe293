#pragma once

#include <string>

// Loads an optional library: first from the program's library folder
// (resolveLibPath), then by name from the system's usual places. It stays
// loaded until the process ends. Raises a standard exception naming the
// library and the system's reason when both attempts fail.
void loadLibraryChecked(const std::string& name);
