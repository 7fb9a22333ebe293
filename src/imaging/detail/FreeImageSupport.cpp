#include "imaging/detail/FreeImageSupport.h"

#include <algorithm>
#include <mutex>

#include "io/ReadStream.h"
#include "io/WriteStream.h"

namespace imaging::detail {

namespace {

ReadStream& readerOf(fi_handle handle) {
  return *static_cast<ReadStream*>(handle);
}

WriteTarget& targetOf(fi_handle handle) {
  return *static_cast<WriteTarget*>(handle);
}

// Whole items that are left in the stream, at most count of them.
unsigned DLL_CALLCONV readProc(void* buffer, unsigned itemSize, unsigned count, fi_handle handle) {
  if (itemSize == 0 || count == 0 || buffer == nullptr) return 0;
  try {
    ReadStream& stream = readerOf(handle);
    const std::int64_t size = stream.size();
    const std::int64_t position = stream.position();
    if (position < 0 || position >= size) return 0;
    const std::uint64_t items =
        std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size - position) / itemSize);
    if (items != 0) stream.read(buffer, items * itemSize);
    return static_cast<unsigned>(items);
  } catch (...) {
    return 0;
  }
}

unsigned DLL_CALLCONV noRead(void*, unsigned, unsigned, fi_handle) {
  return 0;
}

unsigned DLL_CALLCONV noWrite(void*, unsigned, unsigned, fi_handle) {
  return 0;
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) {
  try {
    ReadStream& stream = readerOf(handle);
    std::int64_t base = 0;
    if (origin == SEEK_CUR) {
      base = stream.position();
    } else if (origin == SEEK_END) {
      base = stream.size();
    } else if (origin != SEEK_SET) {
      return -1;
    }
    const std::int64_t target = base + offset;
    if (target < 0) return -1;
    return stream.seek(target) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

long DLL_CALLCONV tellProc(fi_handle handle) {
  try {
    return static_cast<long>(readerOf(handle).position());
  } catch (...) {
    return -1;
  }
}

unsigned DLL_CALLCONV writeProc(void* buffer, unsigned itemSize, unsigned count, fi_handle handle) {
  WriteTarget& target = targetOf(handle);
  if (target.failed) return 0;
  try {
    target.stream->write(buffer, std::uint64_t{itemSize} * count);
    return count;
  } catch (...) {
    target.failed = true;
    return 0;
  }
}

int DLL_CALLCONV writeSeekProc(fi_handle handle, long offset, int origin) {
  WriteTarget& target = targetOf(handle);
  if (target.seekable == nullptr) {
    target.seekRefused = true;
    return -1;
  }
  try {
    target.seekable->seek(origin == SEEK_SET ? 0 : origin == SEEK_CUR ? 1 : 2, offset);
    return 0;
  } catch (...) {
    target.failed = true;
    return -1;
  }
}

long DLL_CALLCONV writeTellProc(fi_handle handle) {
  WriteTarget& target = targetOf(handle);
  if (target.seekable == nullptr) {
    target.seekRefused = true;
    return -1;
  }
  try {
    return static_cast<long>(target.seekable->tell());
  } catch (...) {
    target.failed = true;
    return -1;
  }
}

}  // namespace

void ensureFreeImage() {
  static std::once_flag once;
  std::call_once(once, [] { FreeImage_Initialise(TRUE); });
}

FreeImageIO& readProcs() {
  static FreeImageIO procs{readProc, noWrite, seekProc, tellProc};
  return procs;
}

FreeImageIO& writeProcs() {
  static FreeImageIO procs{noRead, writeProc, writeSeekProc, writeTellProc};
  return procs;
}

}  // namespace imaging::detail
