#include "core/text/Message.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/text/Log.h"
#include "core/util/Runtime.h"

namespace {

struct SinkSlot {
  std::mutex mutex;
  MessageSink sink;
};

// A service of the runtime, never destroyed without one: messages may be shown while the
// process exits.
SinkSlot& sinkSlot() {
  static constinit runtime::Service<SinkSlot> slot(runtime::Stage::Text);
  return slot.get();
}

}  // namespace

Message::Message(const char* text) : text_(text != nullptr ? text : "") {}

void Message::show() const {
  MessageSink sink;
  {
    std::lock_guard<std::mutex> lock(sinkSlot().mutex);
    sink = sinkSlot().sink;
  }
  if (sink) {
    sink(*this);
  } else {
    defaultMessageSink(*this);
  }
}

void Message::log(const char* file, int line) const {
  std::ofstream& out = errorLog();
  if (!out.is_open()) return;
  out << kindName() << ":  " << text() << '\n'
      << "\tFile:  " << (file != nullptr ? file : "") << "\tLine:  " << line << '\n';
  out.flush();
}

void Message::log() const {
  std::ofstream& out = errorLog();
  if (!out.is_open()) return;
  out << kindName() << ":  " << text() << '\n';
  out.flush();
}

void Message::report() const {
  log();
  show();
}

void StopMessage::show() const {
  Message::show();
  errorLog().close();
  std::fflush(stdout);
  std::fflush(stderr);
  std::abort();
}

MessageSink setMessageSink(MessageSink sink) {
  std::lock_guard<std::mutex> lock(sinkSlot().mutex);
  return std::exchange(sinkSlot().sink, std::move(sink));
}

void defaultMessageSink(const Message& message) {
  // Without a sink to show it to the user, the message goes to the log at a severity that the
  // default threshold lets through.
  const LogSeverity severity = dynamic_cast<const StopMessage*>(&message) != nullptr
                                   ? LogSeverity::fatal
                                   : LogSeverity::warning;
  logFormat(severity, "Vandrile: %s: %s", message.kindName(), message.text());
}

std::ofstream& errorLog() {
  static constinit runtime::Service<std::ofstream> log(runtime::Stage::Text);
  return log.get();
}
