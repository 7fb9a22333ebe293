/*
 * Filters log records by a process-wide threshold and passes the rest either to an installed
 * forwarder or to Boost.Log, whose sink prints them on standard error. logFormat and LogRecord
 * both build a text and end in logMessage, which makes the choice between the two ways out. The
 * threshold and the forwarder are atomics, so any thread may change them while others log. The
 * Boost.Log sink is set up by the first record that is printed here, so a process that forwards
 * all its records does not create it.
 */
#include "core/text/Log.h"
#include "core/text/LogForwarding.h"

#include "core/text/StringConv.h"
#include "core/util/Runtime.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

namespace {

namespace logging = boost::log;
using BoostSeverity = logging::trivial::severity_level;

// Our severities are the library's, in the same order.
static_assert(int(LogSeverity::trace) == logging::trivial::trace &&
              int(LogSeverity::debug) == logging::trivial::debug &&
              int(LogSeverity::info) == logging::trivial::info &&
              int(LogSeverity::warning) == logging::trivial::warning &&
              int(LogSeverity::error) == logging::trivial::error &&
              int(LogSeverity::fatal) == logging::trivial::fatal);

// A value outside the six severities gets the same "[-]" that consume prints for a record without
// a severity.
const char* severityLabel(BoostSeverity severity) {
  switch (severity) {
    case logging::trivial::trace:
      return "[trace]";
    case logging::trivial::debug:
      return "[debug]";
    case logging::trivial::info:
      return "[info]";
    case logging::trivial::warning:
      return "[warning]";
    case logging::trivial::error:
      return "[error]";
    case logging::trivial::fatal:
      return "[fatal]";
  }
  return "[-]";
}

// Writes each record as one line on standard error. The frontend feeds one
// record at a time, so lines of different threads never mix.
class StderrLineBackend
    : public logging::sinks::basic_sink_backend<logging::sinks::synchronized_feeding> {
 public:
  // Each attribute may be absent from a record, so each has a fallback: the present time, an empty
  // thread id, "[-]" or an empty message.
  void consume(const logging::record_view& record) {
    auto stamp = logging::extract<boost::posix_time::ptime>("TimeStamp", record);
    boost::posix_time::ptime time =
        stamp ? *stamp : boost::posix_time::microsec_clock::local_time();
    auto date = time.date();
    auto clock = time.time_of_day();

    std::string thread;
    if (auto id = logging::extract<logging::attributes::current_thread_id::value_type>("ThreadID",
                                                                                       record)) {
      // The id is turned into text by its stream operator, as fprintf has no conversion for its
      // type.
      std::ostringstream out;
      out << *id;
      thread = out.str();
    }
    auto severity = logging::extract<BoostSeverity>("Severity", record);
    auto message = logging::extract<std::string>("Message", record);

    // The remainder keeps the microseconds within the second: 12:00:01.25 is 43201250000
    // microseconds in total, which leaves 250000 and prints as .250000.
    std::fprintf(stderr, "[%04u-%02u-%02u %02u:%02u:%02u.%06u] [%s] %s %s\n",
                 static_cast<unsigned>(date.year()), static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(date.day()), static_cast<unsigned>(clock.hours()),
                 static_cast<unsigned>(clock.minutes()), static_cast<unsigned>(clock.seconds()),
                 static_cast<unsigned>(clock.total_microseconds() % 1000000), thread.c_str(),
                 severity ? severityLabel(*severity) : "[-]", message ? message->c_str() : "");
    std::fflush(stderr);
  }
};

// Our sink and attributes in Boost.Log's core. Boost.Log may stay loaded after this library,
// so the runtime takes them out again when it ends: the sink's code is ours.
class ProcessLog {
 public:
  // The attributes go in before the sink, so the first record the sink gets already has its time
  // and thread id. The returned iterators are kept because removal asks for them.
  ProcessLog() : core_(logging::core::get()) {
    stamp_ = core_->add_global_attribute("TimeStamp", logging::attributes::local_clock()).first;
    thread_ =
        core_->add_global_attribute("ThreadID", logging::attributes::current_thread_id()).first;
    core_->add_sink(sink_);
  }
  // The reverse of the constructor's order: the sink leaves first, while the attributes it reads
  // are still there.
  ~ProcessLog() {
    core_->remove_sink(sink_);
    core_->remove_global_attribute(thread_);
    core_->remove_global_attribute(stamp_);
  }
  ProcessLog(const ProcessLog&) = delete;
  ProcessLog& operator=(const ProcessLog&) = delete;

 private:
  using Sink = logging::sinks::synchronous_sink<StderrLineBackend>;
  // Holding the core keeps it alive until the destructor has taken everything out of it.
  boost::shared_ptr<logging::core> core_;
  boost::shared_ptr<Sink> sink_ = boost::make_shared<Sink>();
  logging::attribute_set::iterator stamp_;
  logging::attribute_set::iterator thread_;
};

// The process's logger, with its standard-error sink set up on first use.
logging::trivial::logger::logger_type& processLogger() {
  static constinit runtime::Service<ProcessLog> log(runtime::Stage::Text);
  // Called for its effect alone: the sink must be in the core before the caller opens a record on
  // the logger.
  log.get();
  return logging::trivial::logger::get();
}

// The threshold as an int; kUnread until the environment was read. A plain atomic with
// nothing to destroy: records may be logged while the runtime ends.
constexpr int kUnread = -1;
// The severities count from 0 to 5, which leaves -1 free to mark the unread state.
constinit std::atomic<int> threshold{kUnread};

// Reads the environment at most until a value is stored; later calls cost one load. Relaxed order
// is enough, since the number stands for itself and guards no other data.
int currentThreshold() noexcept {
  int value = threshold.load(std::memory_order_relaxed);
  if (value != kUnread) return value;
  LogSeverity fromEnvironment = LogSeverity::warning;
  if (const char* name = std::getenv("VANDRILE_LOG_LEVEL")) {
    // The result can be ignored: an unknown name leaves the warning default in place.
    parseLogSeverity(name, fromEnvironment);
  }
  // A threshold set meanwhile wins over the environment.
  int expected = kUnread;
  // If another thread stored debug (1) while this one read "error" (4), the exchange fails, 1
  // stays, and the load below returns it.
  threshold.compare_exchange_strong(expected, int(fromEnvironment), std::memory_order_relaxed);
  return threshold.load(std::memory_order_relaxed);
}

}  // namespace

LogSeverity logThreshold() noexcept {
  return static_cast<LogSeverity>(currentThreshold());
}

void setLogThreshold(LogSeverity value) noexcept {
  // A call made before the first record also keeps the environment from being read, since the
  // value is no longer kUnread.
  threshold.store(int(value), std::memory_order_relaxed);
}

bool logEnabled(LogSeverity severity) noexcept {
  // Relies on the enumerators rising with severity: at warning (3), error (4) passes and info (2)
  // does not.
  return int(severity) >= currentThreshold();
}

bool parseLogSeverity(std::string_view name, LogSeverity& severity) noexcept {
  // The index of a name is its enumerator's value, so this order must follow LogSeverity:
  // "Warning" matches at index 3.
  static constexpr std::string_view names[] = {"trace",   "debug", "info",
                                               "warning", "error", "fatal"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string_view candidate = names[i];
    if (name.size() != candidate.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      char c = name[k];
      // Folds ASCII capitals by hand, so the result does not depend on the locale. The candidates
      // must stay lower case, as only the given name is folded.
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      same = c == candidate[k];
    }
    if (same) {
      severity = static_cast<LogSeverity>(i);
      return true;
    }
  }
  return false;
}

namespace {
std::atomic<LogForwarder> forwarder{nullptr};
}  // namespace

void setLogForwarder(LogForwarder to) noexcept {
  // The release pairs with the acquire in logMessage: what the caller prepared before installing
  // the function is visible to the thread that calls it.
  forwarder.store(to, std::memory_order_release);
}

void logMessage(LogSeverity severity, std::string_view text) {
  if (!logEnabled(severity)) return;
  // Only one line end goes: "a\n\n" is logged as "a\n".
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (LogForwarder to = forwarder.load(std::memory_order_acquire)) {
    // The text is a view of the caller's storage, so a forwarder that needs it after returning
    // must copy it.
    to(severity, text);
    return;
  }
  BOOST_LOG_SEV(processLogger(), static_cast<BoostSeverity>(severity)) << text;
}

void logFormat(LogSeverity severity, const char* format, ...) {
  // Checked here as well as in logMessage, to spare the formatting of a record that would be
  // dropped.
  if (!logEnabled(severity)) return;
  va_list args;
  va_start(args, format);
  std::string text = vformatString(format, args);
  va_end(args);
  logMessage(severity, text);
}

LogRecord::~LogRecord() {
  // The threshold counts when the statement ends; the operands have been evaluated and streamed by
  // then, even for a record that is dropped.
  if (!logEnabled(severity_)) return;
  try {
    logMessage(severity_, stream_.view());
  } catch (...) {
    // Logging never makes the logging statement fail.
  }
}

LogRecord& LogRecord::operator<<(std::wstring_view text) {
  // Converted by the stream's locale, one character given up as '?' where the
  // locale has no form for it.
  using Codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;
  const Codecvt& codecvt = std::use_facet<Codecvt>(stream_.getloc());
  std::mbstate_t state{};
  const wchar_t* from = text.data();
  const wchar_t* const end = from + text.size();
  char buffer[64];
  while (from < end) {
    const wchar_t* next = from;
    char* filled = buffer;
    auto result = codecvt.out(state, from, end, next, buffer, buffer + sizeof buffer, filled);
    // write ignores the stream's width and fill, so a manipulator such as setw does not pad wide
    // text.
    stream_.write(buffer, filled - buffer);
    // A pass that neither reads nor writes counts as an error too; otherwise the loop would never
    // end.
    if (result == Codecvt::error || (next == from && filled == buffer)) {
      stream_.put('?');
      ++next;
      // The state is unspecified after a failed conversion, so the next character starts from a
      // fresh one.
      state = std::mbstate_t{};
    }
    from = next;
  }
  return *this;
}
