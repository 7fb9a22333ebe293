/*
 * Translates a bridge error format while it is still wide, then narrows it for formatString.
 */
#include "bridge/BridgeError.h"

#include "core/text/StringMap.h"

std::string translatedFormat(const wchar_t* format) {
  return toNarrowString(translate(format), kEncodingCLocale);
}
