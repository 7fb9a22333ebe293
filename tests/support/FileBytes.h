#pragma once

// Bytes of hand-made binary object files: little-endian ints and doubles, and
// a length-prefixed text (a class key, or a name of the older forms).

#include <cstdint>
#include <cstring>
#include <string>

namespace filebytes {

inline std::string le32(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string le64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string key(const char* text) {
  return le32(static_cast<int32_t>(std::strlen(text))) + text;
}

}  // namespace filebytes
