#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "core/text/Log.h"

// What the process log prints while the capture lives, with the log's threshold
// lowered (to trace unless told) so that a test sees the records of every
// severity; the threshold is restored when the capture ends. The log prints to
// standard error, which is captured whole: lines that are not records stay.
class LogCapture {
 public:
  explicit LogCapture(LogSeverity threshold = LogSeverity::trace) : saved_(logThreshold()) {
    setLogThreshold(threshold);
    testing::internal::CaptureStderr();
  }
  ~LogCapture() {
    if (capturing_) testing::internal::GetCapturedStderr();
    setLogThreshold(saved_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Ends the capture: standard error as printed.
  std::string text() {
    if (capturing_) {
      captured_ = testing::internal::GetCapturedStderr();
      capturing_ = false;
    }
    return captured_;
  }

  // Ends the capture: the records' messages, each with its line end, without
  // the time, thread and severity the log puts before them.
  std::string messages() {
    const std::string all = text();
    std::string out;
    std::size_t at = 0;
    while (at < all.size()) {
      at += headLength(std::string_view(all).substr(at));
      std::size_t end = all.find('\n', at);
      end = end == std::string::npos ? all.size() : end + 1;
      out.append(all, at, end - at);
      at = end;
    }
    return out;
  }

  // The length of the record head ("[date time] [thread] [severity] ") that
  // `line` begins with; 0 when it begins with none.
  static std::size_t headLength(std::string_view line) {
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
      if (at >= line.size() || line[at] != '[') return 0;
      std::size_t close = line.find("] ", at);
      if (close == std::string_view::npos ||
          line.substr(at, close - at).find('\n') != std::string_view::npos) {
        return 0;
      }
      if (field == 0 && (close - at != 27 || !std::isdigit(static_cast<unsigned char>(line[1])))) {
        return 0;
      }
      at = close + 2;
    }
    return at;
  }

 private:
  LogSeverity saved_;
  bool capturing_ = true;
  std::string captured_;
};
