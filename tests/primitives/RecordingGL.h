#pragma once

// The immediate-mode GL calls of the primitive sources, recorded instead of
// drawn: RecordingGL.cpp defines them for the test program, so the
// primitives library's calls land there and no context is needed.

#include <string>
#include <vector>

namespace recordinggl {

// One entry per call: its name, then its arguments as text.
std::vector<std::string>& calls();

}  // namespace recordinggl
