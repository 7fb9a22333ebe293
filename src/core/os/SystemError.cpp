#include "core/os/SystemError.h"

#include <cerrno>
#include <cstring>

#include "core/os/OsResult.h"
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

OsStatus OsStatus::failure(int error) noexcept {
  OsStatus status;
  status.error_ = error != 0 ? error : EIO;
  errno = status.error_;
  return status;
}

std::string OsStatus::errorText() const {
  return error_ == 0 ? std::string() : systemErrorText(error_);
}
