/*
 * Turns failed file calls into FileError exceptions, doing nothing on success.
 */
#include "io/detail/FileErrors.h"

#include "core/os/FileError.h"
#include "core/text/StringConv.h"
#include "core/text/StringMap.h"

void checkFileHandle(int fd) {
  if (fd == -1) raiseTranslated(L"Invalid file");
}

void checkFileCall(const OsStatus& status) {
  if (status) return;
  // The system's text is widened to fit the wide translated format; the finished message is
  // narrowed again for the exception.
  std::wstring reason = widenCLocale(status.errorText().c_str());
  std::wstring message = formatWideString(translate(L"File Error: %ls"), reason.c_str());
  throw FileError(toNarrowString(message, kEncodingCLocale));
}

void raiseTranslated(const wchar_t* text) {
  throw FileError(toNarrowString(translate(text), kEncodingCLocale));
}
