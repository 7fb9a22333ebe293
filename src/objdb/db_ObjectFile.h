#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/os/File.h"

class db_ProgressListener;

// A buffered, random-access object file: every access goes through one
// 16384-byte window, so sequential reading and writing cost one system call a
// window, and the writer can move back to patch its header. db_BinaryFile and
// db_TextFile encode the values.
//
// Errors: a file that cannot be opened, or a write that fails or would take
// the file past 2^31 - 1 bytes, raises db_FileError (the constructor does not
// raise; the stream that owns the file checks isOpen). Reading past the end
// (or past the read limit) leaves numbers unchanged, gives 0 for chars and
// marks the file failed until clearError.
class db_ObjectFile {
 public:
  enum : int { Read = 1, Write = 2 };
  static constexpr size_t kWindowSize = 16384;
  // Object files keep positions in 32-bit ints.
  static constexpr uint64_t kMaxFileSize = 2147483647u;

  db_ObjectFile(const char* path, int mode);
  db_ObjectFile(const db_ObjectFile&) = delete;
  db_ObjectFile& operator=(const db_ObjectFile&) = delete;
  // Writes the window out and closes the file; errors are dropped here, so a
  // writer calls close() to learn of them.
  virtual ~db_ObjectFile();

  virtual void putChar(char c);
  virtual void writeDouble(double value) = 0;
  virtual void writeInt(int32_t value) = 0;
  virtual void writeChar(char value) = 0;
  virtual void writeBytes(const char* bytes, size_t count) = 0;
  virtual char getChar();
  // The readers return false (and mark the file failed) when the data ended.
  virtual bool readDouble(double& value) = 0;
  virtual bool readInt(int32_t& value) = 0;
  virtual bool readChar(char& value) = 0;
  virtual bool readBytes(char* bytes, size_t count) = 0;
  // readInt and readDouble for the stream (every number of every body, and
  // the index of every reference): a form that stores numbers as their raw
  // bytes is read inline, without a virtual call.
  bool readIndex(int32_t& value) { return rawNumbers_ ? readRawNumber(value) : readInt(value); }
  bool readIntValue(int32_t& value) { return readIndex(value); }
  // Whether ints and doubles are stored as their raw little-endian bytes, so
  // that readBytes of a block gives them (and writeBytes of a block writes
  // them).
  bool rawNumbers() const { return rawNumbers_; }
  bool readDoubleValue(double& value) {
    return rawNumbers_ ? readRawNumber(value) : readDouble(value);
  }
  // writeInt and writeDouble for the stream, inline for raw numbers.
  void writeIntValue(int32_t value) {
    if (rawNumbers_)
      writeRawNumber(value);
    else
      writeInt(value);
  }
  void writeDoubleValue(double value) {
    if (rawNumbers_)
      writeRawNumber(value);
    else
      writeDouble(value);
  }

  void seek(uint64_t position);
  uint32_t tell() const { return static_cast<uint32_t>(position()); }
  uint64_t position() const { return position_ + pendingWrite(); }
  uint64_t size() const {
    const uint64_t at = position();
    return at > size_ ? at : size_;
  }

  // Reads stop at the limit as at the end of the file (the stream sets it to
  // the start of its trailer while bodies are read).
  void setReadLimit(uint64_t limit) {
    readLimit_ = limit < size_ ? limit : size_;
    settleReadEnd();
  }
  uint64_t readLimit() const { return readLimit_; }
  uint64_t bytesLeft() const {
    const uint64_t at = position();
    return at < readLimit_ ? readLimit_ - at : 0;
  }

  bool isOpen() const { return file_.isOpen(); }
  int mode() const { return mode_; }
  const std::string& path() const { return path_; }
  // Why the file could not be opened (empty when it is open).
  const std::string& openError() const { return openError_; }

  bool failed() const { return failed_; }
  void clearError() { failed_ = false; }
  void setFailed() { failed_ = true; }
  // True once a write failed; the file is then never completed.
  bool writeFailed() const { return writeFailed_; }
  // Marks a writer as failed without an error of its own: nothing more is
  // written, the data written so far stays.
  void abandonWrite();

  // Writes the window out and closes the file; raises db_FileError when a
  // write or the close failed. Later calls do nothing.
  void close();

  // Reports the bytes read or written as each window is filled from the file
  // or written to it, never more than total when total is not 0 and never a
  // smaller count than before (db_Progress.h). Null stops the reports.
  void setProgress(db_ProgressListener* listener, uint64_t total) {
    progress_ = listener;
    progressTotal_ = total;
  }
  db_ProgressListener* progressListener() const { return progress_; }
  // Reports that the data up to end is done (a reader that has read every
  // body reports the whole of its data, however its windows fell).
  void reportProgressAt(uint64_t end) {
    if (progress_ != nullptr) reportProgress(end);
  }

 protected:
  // Raw bytes at the current position through the window.
  void writeRaw(const char* bytes, size_t count) {
    // Appending inside the window, the common case, costs a copy.
    if (count <= static_cast<size_t>(writeStop_ - writeNext_)) {
      std::memcpy(writeNext_, bytes, count);
      writeNext_ += count;
      return;
    }
    writeRawSlow(bytes, count);
  }
  // A number in its raw bytes.
  template <class Number>
  void writeRawNumber(Number value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    writeRaw(bytes, sizeof value);
  }
  // Copies up to count bytes; returns the number copied and marks the file
  // failed when fewer than count were available.
  size_t readRaw(char* bytes, size_t count) {
    // Most values lie inside the window.
    if (count <= static_cast<size_t>(readStop_ - readNext_)) {
      std::memcpy(bytes, readNext_, count);
      readNext_ += count;
      position_ += count;
      return count;
    }
    return readRawSlow(bytes, count);
  }
  // One raw byte, or -1 at the end (without marking the file failed).
  int peekByte();
  // Set by a form whose ints are 4 little-endian bytes and whose doubles are
  // 8, as readRaw gives them.
  void setRawNumbers() { rawNumbers_ = true; }
  // A number in its raw bytes; unchanged (and the file failed) when the data
  // ended.
  template <class Number>
  bool readRawNumber(Number& value) {
    char bytes[sizeof value];
    if (readRaw(bytes, sizeof value) != sizeof value) return false;
    std::memcpy(&value, bytes, sizeof value);
    return true;
  }
  void markFailed() { failed_ = true; }

 private:
  // Where readRaw's copy from the window ends: the window's end or the read
  // limit, whichever comes first; 0 unless the file is open for reading.
  void settleReadEnd() {
    const uint64_t windowEnd = windowStart_ + windowFill_;
    readEnd_ =
        file_.isOpen() && !(mode_ & Write) ? (windowEnd < readLimit_ ? windowEnd : readLimit_) : 0;
    settleCursor();
  }
  // Points readNext_ and readStop_ at the position and at readEnd_ in the
  // window when the position lies before readEnd_ in it; else both at the
  // window's start, so that readRaw takes its slow way.
  void settleCursor() {
    char* const window = window_.get();
    if (position_ >= windowStart_ && position_ < readEnd_) {
      readNext_ = window + (position_ - windowStart_);
      readStop_ = window + (readEnd_ - windowStart_);
    } else {
      readNext_ = readStop_ = window;
    }
  }
  // The bytes writeRaw appended through the write cursor that position_,
  // windowFill_ and size_ do not count yet (see settleWrite).
  uint64_t pendingWrite() const { return static_cast<uint64_t>(writeNext_ - writeMark_); }
  // Counts the bytes appended through the cursor in position_, windowFill_
  // and size_; every operation but writeRaw's fast way starts with it.
  void settleWrite() {
    const size_t moved = static_cast<size_t>(writeNext_ - writeMark_);
    if (moved == 0) return;
    windowFill_ += moved;
    position_ += moved;
    if (position_ > size_) size_ = position_;
    writeMark_ = writeNext_;
  }
  // Points the write cursor at the end of the window's data when the
  // position is there and appending is allowed: writeRaw then copies up to
  // writeStop_ (one byte short of the window's end, so that a full window is
  // always written out by the slow way, and never past the largest file)
  // without a test of anything else. Otherwise every write takes the slow way.
  void armWrite();
  void disarmWrite() { writeNext_ = writeStop_ = writeMark_ = nullptr; }
  void writeRawSlow(const char* bytes, size_t count);
  // writeRawSlow's work once the cursor's bytes are counted.
  void writeRawAt(const char* bytes, size_t count);
  size_t readRawSlow(char* bytes, size_t count);
  void flushWindow();
  bool refill();
  // Tells the listener that the data up to end has been read or written.
  void reportProgress(uint64_t end);
  [[noreturn]] void raiseWriteError(const std::string& what);

  std::string path_;
  File file_;
  int mode_ = 0;
  std::unique_ptr<char[]> window_;
  size_t windowFill_ = 0;
  uint64_t windowStart_ = 0;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  uint64_t readLimit_ = 0;
  uint64_t readEnd_ = 0;
  // The position and readEnd_ in the window while reading inside it (see
  // settleCursor): readRaw's test and copy need nothing else.
  const char* readNext_ = nullptr;
  const char* readStop_ = nullptr;
  bool failed_ = false;
  bool rawNumbers_ = false;
  bool writeFailed_ = false;
  // Open for writing, and no write failed.
  bool canAppend_ = false;
  // The write cursor (all null while writeRaw must take its slow way):
  // writeRaw appends at writeNext_ up to writeStop_; writeMark_ is where
  // windowFill_ ends (see settleWrite).
  char* writeNext_ = nullptr;
  char* writeStop_ = nullptr;
  char* writeMark_ = nullptr;
  std::string openError_;
  db_ProgressListener* progress_ = nullptr;
  uint64_t progressTotal_ = 0;
  uint64_t progressDone_ = 0;
};
