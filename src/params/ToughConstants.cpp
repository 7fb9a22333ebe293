/*
 * Expands the parameter table into get, init and set definitions over the header's key constants,
 * checking each row's escaped name at compile time.
 */
#include "params/ToughConstants.h"

namespace ToughConstants {

// The name serves as its own escape, so any underscore fails the build: "A_B" would need "A_1B".
#define PARAM(kind, indexing, name)                                                          \
  static_assert(::paramstore::isJniEscape(#name, #name), "escape " #name " with PARAM_ESC"); \
  PARAMSTORE_DEFINE_##indexing(kind, name, KEY_##name)
#define PARAM_ESC(kind, indexing, name, escaped)                                       \
  static_assert(::paramstore::isJniEscape(#name, #escaped), "wrong escape of " #name); \
  PARAMSTORE_DEFINE_##indexing(kind, name, KEY_##name)
#include "params/ToughParams.inc"

// With entries 0, 1, 2 and 4, removing 1 moves 2 to 1 and leaves 4; a null set throws.
void removeSource(AttributeSet* set, int index) {
  paramstore::removeIndexedSet(set, KEY_Source, index);
}

void removeWell(AttributeSet* set, int index) {
  paramstore::removeIndexedSet(set, KEY_Well, index);
}

}  // namespace ToughConstants
