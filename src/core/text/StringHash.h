#pragma once

#include <cstdint>

// The program's string hash: starting from 0, for each byte up to the NUL,
// rotate left by 7 bits and XOR the byte sign-extended to 64 bits. The
// all-ones result is reserved as "not computed" by cached hashes, so it is
// replaced by 35886212. Tables keyed by strings place their entries by it, and
// the order of their entries in written files follows from that placement.
std::uint64_t stringHash(const char* text);

// The all-ones value that a cache holds while its hash is not computed.
inline constexpr std::uint64_t kHashNotComputed = ~std::uint64_t{0};
