/*
 * Tries a library under the program's library folder, then under its bare name, and turns the
 * loader's failure text into a translated exception.
 */
#include "io/LibraryLoader.h"

#include <stdexcept>

#include "core/os/SharedLibrary.h"
#include "core/text/StringConv.h"
#include "core/text/StringMap.h"
#include "io/Paths.h"

namespace {

// Paths are UTF-8 as a rule, but a file name may be any bytes.
std::wstring widenPath(const std::string& path) {
  try {
    return toWideString(path, kEncodingUtf8);
  } catch (const std::range_error&) {
    return widenCLocale(path.c_str());
  }
}

void loadOne(const std::string& path) {
  std::string reason;
  SharedLibrary library = SharedLibrary::load(path, reason);
  if (library.isLoaded()) {
    // Must come before the local handle goes out of scope, since the library has to outlast this
    // call.
    library.keepLoaded();
    return;
  }
  std::wstring widePath = widenPath(path);
  std::wstring message;
  if (!reason.empty()) {
    message = formatWideString(translate(L"Error loading lib \"%ls\": %ls"), widePath.c_str(),
                               widenCLocale(reason.c_str()).c_str());
  } else {
    message = formatWideString(translate(L"Error loading lib: %ls"), widePath.c_str());
  }
  throw std::runtime_error(toNarrowString(message, kEncodingCLocale));
}

}  // namespace

void loadLibraryChecked(const std::string& name) {
  try {
    loadOne(resolveLibPath(name));
  } catch (...) {
    // An exception from this attempt reaches the caller, so the message carries the bare name and
    // not the folder path.
    loadOne(name);
  }
}
