/*
 * Moves bytes between one window in memory and the file at explicit offsets. windowStart_ and
 * windowFill_ tell which bytes the window holds, position_ where the next access happens. The
 * inline writeRaw and readRaw copy through cursors derived from these, and the functions here take
 * over where a cursor ends; one that changes this state must settle the cursors again, or the next
 * inline copy goes to the wrong place. Written bytes reach the file when the window is full, when
 * writing moves outside it, or when the file is closed or abandoned.
 */
#include "objdb/db_ObjectFile.h"

#include "objdb/db_FileError.h"
#include "objdb/db_Progress.h"

#include <algorithm>
#include <cstring>

db_ObjectFile::db_ObjectFile(const char* path, int mode)
    : path_(path ? path : ""), mode_(mode), window_(new char[kWindowSize]) {
  settleCursor();
  const unsigned flags =
      (mode & Write) ? (File::kWrite | File::kCreate | File::kTruncate) : File::kRead;
  OsResult<File> opened = File::open(path_, flags);
  if (!opened) {
    openError_ = "Could not open \"" + path_ + "\" for " +
                 ((mode & Write) ? "writing" : "reading") + ": " + opened.errorText();
    failed_ = true;
    return;
  }
  OsResult<FileStatus> info = opened.value().status();
  if (!info) {
    openError_ = "Could not read the size of \"" + path_ + "\": " + info.errorText();
  } else if (static_cast<uint64_t>(info.value().size) > kMaxFileSize) {
    openError_ = "\"" + path_ + "\" is larger than an object file can be (2147483647 bytes)";
  }
  if (!openError_.empty()) {
    failed_ = true;
    return;
  }
  // Taken over only after both checks, so isOpen() stays false for a file whose size is unknown or
  // too large.
  file_ = std::move(opened).value();
  size_ = static_cast<uint64_t>(info.value().size);
  readLimit_ = size_;
  canAppend_ = (mode & Write) != 0;
  settleReadEnd();
  armWrite();
}

db_ObjectFile::~db_ObjectFile() {
  try {
    close();
  } catch (...) {
    // A writer that needs to know calls close() itself.
  }
}

void db_ObjectFile::close() {
  if (!file_.isOpen()) return;
  settleWrite();
  disarmWrite();
  std::string error;
  if ((mode_ & Write) && !writeFailed_ && windowFill_ > 0) {
    OsStatus written = file_.writeAllAt(window_.get(), windowFill_, std::int64_t(windowStart_));
    if (!written) error = "Could not write \"" + path_ + "\": " + written.errorText();
    windowFill_ = 0;
  }
  canAppend_ = false;
  OsStatus closed = file_.close();
  // With the file closed readEnd_ becomes 0, so later reads take the slow way and fail instead of
  // copying old window bytes.
  settleReadEnd();
  if (!closed && (mode_ & Write) && error.empty())
    error = "Could not finish writing \"" + path_ + "\": " + closed.errorText();
  if (!error.empty()) {
    failed_ = writeFailed_ = true;
    throw db_FileError(error);
  }
}

// Sets writeFailed_ before raising: later writes then only mark the file failed, and close()
// leaves the window unwritten.
void db_ObjectFile::raiseWriteError(const std::string& what) {
  settleWrite();
  disarmWrite();
  failed_ = writeFailed_ = true;
  canAppend_ = false;
  throw db_FileError(what);
}

void db_ObjectFile::abandonWrite() {
  settleWrite();
  disarmWrite();
  if (file_.isOpen() && (mode_ & Write) && !writeFailed_) {
    try {
      flushWindow();
    } catch (const db_FileError&) {
      // Abandoned either way.
    }
  }
  failed_ = writeFailed_ = true;
  canAppend_ = false;
}

void db_ObjectFile::flushWindow() {
  if (windowFill_ == 0) return;
  OsStatus written = file_.writeAllAt(window_.get(), windowFill_, std::int64_t(windowStart_));
  if (!written) raiseWriteError("Could not write \"" + path_ + "\": " + written.errorText());
  const uint64_t end = windowStart_ + windowFill_;
  // Emptied before the report, so that a listener that raises leaves no bytes to be written twice.
  windowFill_ = 0;
  if (progress_ != nullptr) reportProgress(end);
}

void db_ObjectFile::reportProgress(uint64_t end) {
  if (progressTotal_ != 0 && end > progressTotal_) end = progressTotal_;
  // A writer patching its header, or a reader going back, has not come
  // further.
  if (end <= progressDone_) return;
  progressDone_ = end;
  progress_->progress(end, progressTotal_);
}

void db_ObjectFile::seek(uint64_t position) {
  // The pending bytes belong to the old position and must be counted before it changes.
  settleWrite();
  if (!(mode_ & Write) && position > size_) position = size_;
  position_ = position;
  settleCursor();
  armWrite();
}

void db_ObjectFile::armWrite() {
  char* const window = window_.get();
  if (!canAppend_ || position_ != windowStart_ + windowFill_ || windowFill_ + 1 >= kWindowSize ||
      position_ >= kMaxFileSize) {
    disarmWrite();
    return;
  }
  // With 16380 bytes in the window and the size limit far off, room is 3: a 4-byte int goes the
  // slow way, which fills the window and writes it out.
  const uint64_t room = std::min<uint64_t>(kWindowSize - 1 - windowFill_, kMaxFileSize - position_);
  writeMark_ = writeNext_ = window + windowFill_;
  writeStop_ = writeNext_ + room;
}

void db_ObjectFile::writeRawSlow(const char* bytes, size_t count) {
  settleWrite();
  writeRawAt(bytes, count);
  armWrite();
}

void db_ObjectFile::writeRawAt(const char* bytes, size_t count) {
  // After close or a failed write the bytes are dropped and only failed_ tells; writing to a file
  // open for reading raises.
  if (!file_.isOpen() || !(mode_ & Write) || writeFailed_) {
    failed_ = true;
    if (writeFailed_ || !file_.isOpen()) return;
    raiseWriteError("\"" + path_ + "\" is not open for writing");
  }
  if (position_ + count > kMaxFileSize)
    raiseWriteError("Could not write \"" + path_ +
                    "\": the object file would pass 2147483647 bytes");
  // A 4-byte header patch at 4 while the window starts at 16384 writes that window out and starts
  // a new one at 4, holding just the patched bytes.
  if (position_ < windowStart_ || position_ > windowStart_ + windowFill_) {
    flushWindow();
    windowStart_ = position_;
  }
  while (count > 0) {
    const size_t offset = static_cast<size_t>(position_ - windowStart_);
    const size_t chunk = std::min(count, kWindowSize - offset);
    std::memcpy(window_.get() + offset, bytes, chunk);
    windowFill_ = std::max(windowFill_, offset + chunk);
    bytes += chunk;
    count -= chunk;
    position_ += chunk;
    if (position_ > size_) size_ = position_;
    // Written out as soon as it is full, so offset stays below kWindowSize and chunk is never 0.
    if (windowFill_ == kWindowSize) {
      flushWindow();
      windowStart_ += kWindowSize;
    }
  }
}

void db_ObjectFile::putChar(char c) {
  writeRaw(&c, 1);
}

// Short reads are repeated; a read error counts as the end of the data, leaving a shorter window
// or none.
bool db_ObjectFile::refill() {
  const uint64_t want = std::min<uint64_t>(kWindowSize, size_ - position_);
  size_t got = 0;
  while (got < want) {
    OsResult<size_t> done =
        file_.readAt(window_.get() + got, want - got, std::int64_t(position_ + got));
    if (!done || done.value() == 0) break;
    got += done.value();
  }
  windowStart_ = position_;
  windowFill_ = got;
  settleReadEnd();
  if (progress_ != nullptr && got > 0) reportProgress(windowStart_ + got);
  return got > 0;
}

size_t db_ObjectFile::readRawSlow(char* bytes, size_t count) {
  size_t copied = 0;
  if (file_.isOpen() && !(mode_ & Write)) {
    while (copied < count && position_ < readLimit_) {
      if (position_ < windowStart_ || position_ >= windowStart_ + windowFill_) {
        if (!refill()) break;
      }
      const size_t offset = static_cast<size_t>(position_ - windowStart_);
      size_t chunk = std::min(count - copied, windowFill_ - offset);
      // The window is filled without regard to the read limit, so it may hold bytes past it.
      chunk = static_cast<size_t>(std::min<uint64_t>(chunk, readLimit_ - position_));
      std::memcpy(bytes + copied, window_.get() + offset, chunk);
      copied += chunk;
      position_ += chunk;
    }
  }
  settleCursor();
  if (copied < count) failed_ = true;
  return copied;
}

// May move the window but not position_, so the next read gives the same byte.
int db_ObjectFile::peekByte() {
  if (!file_.isOpen() || (mode_ & Write) || position_ >= readLimit_) return -1;
  if (position_ < windowStart_ || position_ >= windowStart_ + windowFill_) {
    if (!refill()) return -1;
  }
  return static_cast<unsigned char>(window_[static_cast<size_t>(position_ - windowStart_)]);
}

// A stored 0 and the end of the data both give 0; failed() tells them apart.
char db_ObjectFile::getChar() {
  char c = 0;
  return readRaw(&c, 1) == 1 ? c : 0;
}
