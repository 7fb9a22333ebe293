#pragma once

// Messages to the user. A message is shown through the process's message sink
// and written to the error log; its kind decides what happens around that.

#include <fstream>
#include <functional>
#include <string>

class Message {
 public:
  explicit Message(const char* text);
  virtual ~Message() = default;

  // Hands the message to the message sink.
  virtual void show() const;
  virtual const char* kindName() const { return "Unknown"; }
  virtual const char* text() const { return text_.c_str(); }
  // Writes the message with its source position to the error log, if open.
  virtual void log(const char* file, int line) const;
  // Writes the message to the error log, if open.
  virtual void log() const;

  // log(), then show().
  void report() const;

 private:
  std::string text_;
};

class WarningMessage : public Message {
 public:
  using Message::Message;
  const char* kindName() const override { return "Warning"; }
};

// The fatal kind of the four: after the sink returns, the error log is closed
// and the process ends. Nothing in the library shows one: the library lives in
// the Java VM's process, so every fault it can meet (a class key without a
// creator, a damaged file, a refused call) throws to its caller instead. The
// kind stays because the message sink and the log tell it apart (fatal
// severity, the "Stop" kind name) and a host program that embeds the library
// may still end on one; it is never to be used for a recoverable condition.
class StopMessage : public Message {
 public:
  using Message::Message;
  void show() const override;
  const char* kindName() const override { return "Stop"; }
};

// Logged, never shown.
class DebugMessage : public Message {
 public:
  using Message::Message;
  void show() const override {}
  const char* kindName() const override { return "Debug"; }
};

// Where shown messages go. The default sink logs "Vandrile: <kind>: <text>",
// a Stop message at fatal severity and the others at warning.
using MessageSink = std::function<void(const Message&)>;

// Installs sink (an empty function restores the default) and returns the one
// it replaces, so a caller can put it back.
MessageSink setMessageSink(MessageSink sink);
void defaultMessageSink(const Message& message);

// The process-wide error log. The library never opens it; while it is closed,
// logging a message writes nothing. Not locked.
std::ofstream& errorLog();
