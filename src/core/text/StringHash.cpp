/*
 * Hashes a string in one pass; null gives 0, as empty text does.
 */
#include "core/text/StringHash.h"

std::uint64_t stringHash(const char* text) {
  std::uint64_t h = 0;
  if (text == nullptr) return h;
  for (const char* p = text; *p != '\0'; ++p) {
    // Through int8_t, byte 0x80 sign-extends even where char is unsigned.
    auto byte = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(*p)));
    h = ((h << 7) | (h >> 57)) ^ byte;
  }
  return h == kHashNotComputed ? 35886212 : h;
}
