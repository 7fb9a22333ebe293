#pragma once

// The process log. Every record is printed, unfiltered, to standard output as
//   [YYYY-MM-DD HH:MM:SS.uuuuuu] [<thread id>] [<severity>] <message>
// with the local time of the record. There is no log file. The logging
// library behind it stays in Log.cpp.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

enum class LogSeverity { trace, debug, info, warning, error, fatal };

// One record with the given text.
void logMessage(LogSeverity severity, std::string_view text);
// One record formatted printf-style from narrow arguments.
void logFormat(LogSeverity severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A record being written with VANDRILE_LOG: it collects what is streamed into
// it and logs it when the statement ends. Wide strings are converted to narrow
// text as the record's stream does it (by the stream's locale, '?' for a
// character it cannot convert).
class LogRecord {
 public:
  explicit LogRecord(LogSeverity severity) : severity_(severity) {}
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;
  // Logs the record; a failure to log is dropped.
  ~LogRecord();

  template <class T>
  requires(!std::is_convertible_v<const T&, std::wstring_view>) LogRecord& operator<<(
      const T& value) {
    stream_ << value;
    return *this;
  }
  LogRecord& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    stream_ << manipulator;
    return *this;
  }
  LogRecord& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    stream_ << manipulator;
    return *this;
  }
  LogRecord& operator<<(std::wstring_view text);
  LogRecord& operator<<(wchar_t c) { return *this << std::wstring_view(&c, 1); }

 private:
  LogSeverity severity_;
  std::ostringstream stream_;
};

// VANDRILE_LOG(warning) << "GLSL Version: " << version;
#define VANDRILE_LOG(severity) ::LogRecord(::LogSeverity::severity)
