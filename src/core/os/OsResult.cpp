#include "core/os/OsResult.h"

#include <cerrno>

#include "core/os/SystemError.h"

OsStatus OsStatus::failure(int error) noexcept {
  OsStatus status;
  status.error_ = error != 0 ? error : EIO;
  errno = status.error_;
  return status;
}

std::string OsStatus::errorText() const {
  return error_ == 0 ? std::string() : systemErrorText(error_);
}
