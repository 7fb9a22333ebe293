#pragma once

#include <stdexcept>
#include <string>

#include "core/sync/HandleTable.h"
#include "core/text/StringConv.h"

// The format of a bridge error text, passed through the translation map and converted with the
// C run-time locale.
std::string translatedFormat(const wchar_t* format);

// An error of the bridge with its text filled in (narrow texts for %s).
template <class... Args>
std::runtime_error bridgeError(const wchar_t* format, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    return std::runtime_error(translatedFormat(format));
  } else {
    return std::runtime_error(formatString(translatedFormat(format).c_str(), args...));
  }
}

// A dispatch call that continues no command while its thread has one pending
// (NativeManager::kNoContinuation): Java receives it as IllegalStateException.
class PendingCommandError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An error of the bridge for a key that names no object (never made, or
// deleted): Java receives it as IllegalStateException, as it does a stale
// handle of a peer.
template <class... Args>
handles::StaleHandle staleObjectError(const wchar_t* format, Args... args) {
  return handles::StaleHandle(formatString(translatedFormat(format).c_str(), args...));
}
