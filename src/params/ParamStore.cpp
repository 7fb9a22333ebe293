#include "params/ParamStore.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace paramstore {

IndexedKey::IndexedKey(const char* keyText, int index) {
  size_t length = std::strlen(keyText);
  // Leave room for the terminating zero after the digits.
  char* const end = text_ + kKeyCapacity - 1;
  if (length > kKeyCapacity - 1) throw std::length_error("parameter key text too long");
  std::memcpy(text_, keyText, length);
  auto [digitsEnd, error] = std::to_chars(text_ + length, end, index);
  if (error != std::errc()) throw std::length_error("parameter key with its index too long");
  *digitsEnd = '\0';
}

AttributeSet& requireSet(AttributeSet* set) {
  if (set == nullptr) throw std::invalid_argument("parameter access on a null attribute set");
  return *set;
}

void removeIndexedSet(AttributeSet* set, const char* keyText, int index) {
  AttributeSet& target = requireSet(set);
  // One copy of the contents for the whole run, merged once at the end.
  target.beginMod();
  try {
    int current = index;
    // The run ends at the largest int: there is no key after it.
    target.removeAttribute(IndexedKey(keyText, current).c_str());
    while (current < INT_MAX) {
      IndexedKey next(keyText, current + 1);
      if (!target.isDefined(next.c_str())) break;
      target.moveAttribute(next.c_str(), IndexedKey(keyText, current).c_str());
      ++current;
    }
  } catch (...) {
    target.endMod();
    throw;
  }
  target.endMod();
}

}  // namespace paramstore
