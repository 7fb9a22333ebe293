/*
 * Writes straight to the file, without a buffer, and clears ranges by punching holes where it can.
 * A failed open is remembered in the handle and not raised at once: later operations check
 * handle() first. pos_ follows the file's position after each write and seek.
 */
#include "io/SparseFileWriteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/text/Log.h"
#include "io/detail/FileErrors.h"

SparseFileWriteStream::SparseFileWriteStream(const std::string& path, bool append) {
  OsResult<File> opened =
      File::open(path, File::kWrite | File::kCreate | (append ? 0u : File::kTruncate));
  // The constructor still succeeds; the first write, seek or flush raises "Invalid file".
  if (!opened) return;
  file_ = std::move(opened).value();
  if (append) {
    OsResult<std::int64_t> end = file_.seek(0, SeekFrom::End);
    pos_ = end ? end.value() : 0;
  }
}

SparseFileWriteStream::~SparseFileWriteStream() {
  try {
    close();
  } catch (const std::exception& e) {
    logFormat(LogSeverity::error, "Error destroying SparseFileWriteStream: %s", e.what());
  }
}

int SparseFileWriteStream::handle() const {
  // kClosed differs from -1, so it passes checkFileHandle, and use after close fails in the system
  // call instead.
  return closed_ ? kClosed : file_.descriptor().get();
}

void SparseFileWriteStream::flush() {
  checkFileHandle(handle());
  checkFileCall(file_.sync());
}

void SparseFileWriteStream::close() {
  if (closed_) return;
  // Set before closing, so a close that fails is not tried again by the destructor.
  closed_ = true;
  // A stream whose file never opened holds the invalid handle, and closing
  // that fails as the system's close of it does.
  checkFileCall(file_.isOpen() ? file_.close() : OsStatus::failure(EBADF));
}

void SparseFileWriteStream::write(const void* data, std::uint64_t count) {
  checkFileHandle(handle());
  checkFileCall(file_.writeAll(data, count));
  pos_ += static_cast<std::int64_t>(count);
}

void SparseFileWriteStream::writeZeros(std::uint64_t count) {
  checkFileHandle(handle());
  OsResult<FileStatus> status = file_.status();
  checkFileCall(status);
  // Only the part inside the file needs clearing; beyond the end a later
  // write leaves a hole.
  std::int64_t end = std::min<std::int64_t>(pos_ + std::int64_t(count), status.value().size);
  // At position 100 in a file of 120 bytes, a count of 50 clears only bytes 100 to 119; at or past
  // the end nothing is cleared.
  if (end > pos_) {
    OsStatus punched = file_.punchHole(pos_, end - pos_);
    if (!punched) {
      if (punched.error() != EOPNOTSUPP) checkFileCall(punched);
      // No holes on this file system: write the zeros.
      std::vector<char> zeros(std::min<std::int64_t>(end - pos_, 1 << 16));
      // Written in blocks of at most 65536 bytes, so 150000 take 65536, 65536 and 18928.
      for (std::int64_t at = pos_; at < end; at += std::int64_t(zeros.size())) {
        std::size_t n = std::min<std::size_t>(end - at, zeros.size());
        checkFileCall(file_.writeAllAt(zeros.data(), n, at));
      }
    }
  }
  // The clearing works at explicit offsets; this step moves the position by the full count, even
  // past the file's end.
  seek(1, std::int64_t(count));
}

void SparseFileWriteStream::seek(int origin, std::int64_t offset) {
  checkFileHandle(handle());
  // An origin other than 0 or 2 counts from the current position.
  SeekFrom from = origin == 0 ? SeekFrom::Start : origin == 2 ? SeekFrom::End : SeekFrom::Current;
  OsResult<std::int64_t> at = file_.seek(offset, from);
  checkFileCall(at);
  pos_ = at.value();
}
