#include "io/FileReadStream.h"

FileReadStream::FileReadStream(const std::string& path) {
  OsResult<File> opened = File::open(path, File::kRead);
  if (!opened) return;
  file_ = std::move(opened).value();
  // A folder opens here but holds no bytes to read: it is not a file.
  OsResult<FileStatus> status = file_.status();
  if (status && status.value().isFolder) close();
}

FileReadStream::~FileReadStream() {
  close();
}

void FileReadStream::close() {
  file_.close();
}

std::uint64_t FileReadStream::read(void* buffer, std::uint64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::uint64_t done = 0;
  // A system read may return fewer bytes than asked before the end (large
  // requests, signals); only an end of file or an error makes a short read.
  while (done < count) {
    OsResult<std::size_t> got = file_.read(out + done, count - done);
    if (!got || got.value() == 0) throwShortRead();
    done += got.value();
    pos_ += static_cast<std::int64_t>(got.value());
  }
  return count;
}

std::int64_t FileReadStream::size() {
  OsResult<FileStatus> status = file_.status();
  return status ? status.value().size : 0;
}

bool FileReadStream::seek(std::int64_t offset) {
  if (offset == pos_ && file_.isOpen()) return true;
  OsResult<std::int64_t> at = file_.seek(offset, SeekFrom::Start);
  if (!at) return false;
  pos_ = at.value();
  return true;
}

bool FileReadStream::skip(std::int64_t count) {
  OsResult<std::int64_t> at = file_.seek(count, SeekFrom::Current);
  if (!at) return false;
  pos_ = at.value();
  return true;
}
