#pragma once

// The process log. Every record at or above the log's threshold is printed to
// standard error as
//   [YYYY-MM-DD HH:MM:SS.uuuuuu] [<thread id>] [<severity>] <message>
// with the local time of the record; records below it are dropped. The
// library writes nothing to standard output: its diagnostics, progress notes
// and the texts of GL's compilers all go through this log. The threshold is
// warning unless the environment variable VANDRILE_LOG_LEVEL names another
// severity ("trace", "debug", "info", "warning", "error" or "fatal") when the
// log is first used; setLogThreshold changes it at any time (Java:
// vandrile.core.NativeLibrary.setLogLevel). There is no log file. The logging
// library behind it stays in Log.cpp.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

enum class LogSeverity { trace, debug, info, warning, error, fatal };

// The lowest severity the log prints.
LogSeverity logThreshold() noexcept;
// Sets the lowest severity the log prints, for every thread.
void setLogThreshold(LogSeverity threshold) noexcept;
// Whether a record of this severity is printed: a caller may skip building
// an expensive text when it is not.
bool logEnabled(LogSeverity severity) noexcept;
// The severity with this name ("trace" to "fatal", any case); false and
// `severity` unchanged for another name.
bool parseLogSeverity(std::string_view name, LogSeverity& severity) noexcept;

// One record with the given text. A record is a line: one line end that ends
// the text is dropped, so texts written as whole lines keep their form.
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
