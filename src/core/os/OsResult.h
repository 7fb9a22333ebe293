#pragma once

#include <string>
#include <utility>

// The outcome of a call into the operating-system layer: success, or the
// system's error number (an errno value) with its text.
class OsStatus {
 public:
  // Success.
  OsStatus() noexcept = default;
  // A failure with the given error number, which errno is also set to (so
  // code that reads the last error sees it); 0 becomes EIO, so that a failure
  // never reads as success.
  static OsStatus failure(int error) noexcept;

  bool ok() const noexcept { return error_ == 0; }
  explicit operator bool() const noexcept { return ok(); }
  // The error number; 0 on success.
  int error() const noexcept { return error_; }
  // The system's text for the error ("No such file or directory"); empty on
  // success.
  std::string errorText() const;

 private:
  int error_ = 0;
};

// A value, or the failure that kept the call from giving one (the value is
// then default-constructed).
template <class T>
class OsResult : public OsStatus {
 public:
  OsResult(T value) : value_(std::move(value)) {}
  OsResult(OsStatus failure) : OsStatus(failure) {}

  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }

 private:
  T value_{};
};
