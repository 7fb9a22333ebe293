/*
 * Collects small writes in memory and hands them to the system when the buffer fills or on flush,
 * seek or close. pos_ is the file offset where the buffered bytes belong and count_ is how many
 * wait, so their sum is the position a caller sees. writeOut empties the buffer through writeAll,
 * which moves pos_ forward by what the system accepted.
 */
#include "io/FileWriteStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/text/Log.h"
#include "io/detail/FileErrors.h"

namespace {

constexpr std::size_t kBufferSize = 8192;

}  // namespace

FileWriteStream::FileWriteStream(const std::string& path, bool append) {
  OsResult<File> opened =
      File::open(path, append ? File::kReadWrite : File::kWrite | File::kCreate | File::kTruncate);
  checkFileCall(opened);
  file_ = std::move(opened).value();
  if (append) {
    OsResult<std::int64_t> end = file_.seek(0, SeekFrom::End);
    if (!end) {
      file_.close();
      checkFileCall(end);
    }
    pos_ = end.value();
  }
  buffer_.resize(kBufferSize);
}

FileWriteStream::~FileWriteStream() {
  try {
    close();
  } catch (const std::exception& e) {
    logFormat(LogSeverity::error, "Error destroying FileWriteStream: %s", e.what());
  } catch (...) {
    logMessage(LogSeverity::error, "Error destroying FileWriteStream");
  }
}

void FileWriteStream::requireOpen() const {
  // Raises the error a system call on a closed descriptor would give, so use after close reads
  // like any other file error.
  if (!file_.isOpen()) checkFileCall(OsStatus::failure(EBADF));
}

void FileWriteStream::writeAll(const char* data, std::uint64_t count) {
  // The system may take fewer bytes than offered: if 4096 of 10000 are accepted, the next turn
  // offers the remaining 5904.
  for (std::uint64_t done = 0; done < count;) {
    OsResult<std::size_t> n = file_.write(data + done, count - done);
    checkFileCall(n);
    // Zero accepted bytes would repeat this loop forever, so it counts as an I/O error.
    if (n.value() == 0) checkFileCall(OsStatus::failure(EIO));
    done += n.value();
    pos_ += static_cast<std::int64_t>(n.value());
  }
}

// The waiting bytes leave the buffer even when writing them fails, so that
// one failure is reported once.
void FileWriteStream::writeOut() {
  std::uint64_t n = count_;
  count_ = 0;
  writeAll(buffer_.data(), n);
}

void FileWriteStream::flush() {
  requireOpen();
  writeOut();
}

void FileWriteStream::close() {
  if (!file_.isOpen()) return;
  // Held back so that the handle is closed even when the last write fails; that write error then
  // takes precedence over one from closing.
  std::exception_ptr failure;
  try {
    writeOut();
  } catch (...) {
    failure = std::current_exception();
  }
  OsStatus closed = file_.close();
  if (failure) std::rethrow_exception(failure);
  checkFileCall(closed);
}

void FileWriteStream::writeByte(unsigned char value) {
  requireOpen();
  if (count_ == buffer_.size()) writeOut();
  buffer_[count_++] = static_cast<char>(value);
}

void FileWriteStream::write(const void* data, std::uint64_t count) {
  requireOpen();
  // An empty write may come with no data at all (an empty vector's data()).
  if (count == 0) return;
  const auto* bytes = static_cast<const char*>(data);
  // With 8000 bytes waiting, 300 more exceed the 192 free: the buffer is written out first, which
  // keeps the bytes in order, and the 300 start it afresh. A block of 8192 or more skips the
  // buffer.
  if (count > buffer_.size() - count_) {
    writeOut();
    if (count >= buffer_.size()) return writeAll(bytes, count);
  }
  std::memcpy(buffer_.data() + count_, bytes, count);
  count_ += count;
}

void FileWriteStream::seek(int origin, std::int64_t offset) {
  requireOpen();
  // Waiting bytes belong at the old position, so they go out before the move; origin 1 then counts
  // from the position tell reports.
  writeOut();
  // An origin other than 0 or 1 counts from the end.
  SeekFrom from = origin == 0 ? SeekFrom::Start : origin == 1 ? SeekFrom::Current : SeekFrom::End;
  OsResult<std::int64_t> at = file_.seek(offset, from);
  checkFileCall(at);
  pos_ = at.value();
}

std::int64_t FileWriteStream::tell() {
  requireOpen();
  return pos_ + static_cast<std::int64_t>(count_);
}
