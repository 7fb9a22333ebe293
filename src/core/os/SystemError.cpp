#include "core/os/SystemError.h"

#include <cerrno>
#include <cstring>

#include "core/text/StringConv.h"

std::string systemErrorText(int error) {
  char buffer[256];
  // The GNU form returns either buffer or a static text.
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::wstring formatLastError() {
  int error = errno;
  std::wstring text = widenCLocale(systemErrorText(error).c_str());
  errno = error;
  return text;
}
