/*
 * Maps a whole file in one pass: open it, ask its size, then mmap that many bytes from offset 0.
 * Each step that fails goes through one helper, which records the step and returns the error; on
 * success failedStep is left untouched. The caller owns the mapping and ends it with unmapFile.
 */
#include "core/os/FileMapping.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "core/os/File.h"

OsResult<MappedFile> mapFile(const std::string& path, FileMapMode mode, FileMapStep* failedStep) {
  auto fail = [&](FileMapStep step, int error) {
    if (failedStep != nullptr) *failedStep = step;
    return OsStatus::failure(error);
  };
  // CopyOnWrite needs only read access although its pages are writable, since a private mapping
  // never writes back to the file.
  const unsigned access = mode == FileMapMode::ReadWrite ? File::kReadWrite : File::kRead;
  OsResult<File> opened = File::open(path, access);
  if (!opened) return fail(FileMapStep::Open, opened.error());
  File& file = opened.value();
  OsResult<FileStatus> status = file.status();
  if (!status) return fail(FileMapStep::Status, status.error());
  if (status.value().isFolder) return fail(FileMapStep::Status, EISDIR);
  const std::int64_t size = status.value().size;
  // mmap refuses a length of 0.
  if (size <= 0) return fail(FileMapStep::Map, EINVAL);
  // Where size_t has 32 bits, a 5 GiB size would be cut to 1 GiB by the cast below and map only
  // part of the file.
  if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max())
    return fail(FileMapStep::Map, EFBIG);
  int protection = PROT_READ;
  int sharing = MAP_SHARED;
  if (mode != FileMapMode::ReadOnly) protection |= PROT_WRITE;
  if (mode == FileMapMode::CopyOnWrite) sharing = MAP_PRIVATE;
  void* address = ::mmap(nullptr, static_cast<std::size_t>(size), protection, sharing,
                         file.descriptor().get(), 0);
  if (address == MAP_FAILED) return fail(FileMapStep::Map, errno);
  // The mapping keeps the file's pages; the descriptor closes with `file`.
  return MappedFile{address, static_cast<std::size_t>(size)};
}

OsStatus unmapFile(const MappedFile& mapping) {
  if (::munmap(mapping.address, mapping.size) != 0) return OsStatus::failure(errno);
  return OsStatus();
}
