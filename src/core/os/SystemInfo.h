#pragma once

#include <cstdint>

// The system's id of the calling thread (its kernel thread id).
std::uint32_t systemThreadId();
// The number of processors online (at least 1).
std::uint32_t onlineProcessorCount();
