#pragma once

// The file system the library reads and writes through. Paths are UTF-8.
// Times are milliseconds since 1970-01-01 00:00 UTC; times and sizes are -1
// when they cannot be had.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/ReadStream.h"
#include "io/WriteStream.h"

// Open flags. openRead: kOpenBuffered. openWrite: all three.
inline constexpr std::uint64_t kOpenBuffered = 1;
inline constexpr std::uint64_t kOpenAppend = 2;
inline constexpr std::uint64_t kOpenSparse = 4;
// The buffer size of buffered streams opened by the file system.
inline constexpr std::uint64_t kFileBufferSize = 16384;

class IFileSystem {
 public:
  // Answers whether to go on listing.
  using ListCallback = std::function<bool(const std::string& path)>;

  virtual ~IFileSystem() = default;
  virtual std::int64_t creationTime(const std::string& path) = 0;
  virtual std::int64_t lastWriteTime(const std::string& path) = 0;
  virtual std::int64_t size(const std::string& path) = 0;
  // Calls callback with the folder of pattern followed by each matching name
  // (wildcards in the last element only), descending into matching folders
  // when recursive. False when the callback stopped the listing.
  virtual bool list(const std::string& pattern, bool recursive, const ListCallback& callback) = 0;
  virtual bool exists(const std::string& path) = 0;
  // A file that cannot be opened gives a stream that is not open.
  virtual std::shared_ptr<ReadStream> openRead(const std::string& path, std::uint64_t flags) = 0;
  virtual std::shared_ptr<WriteStream> openWrite(const std::string& path, std::uint64_t flags) = 0;
  // 0 on success; raises the system's text otherwise.
  virtual int remove(const std::string& path) = 0;
  // Finds a file that moved together with its surroundings: path itself when
  // it exists, else ever longer tails of path under the folder of base. A
  // tail that would lead outside that folder is not tried. wantFile, when
  // given, accepts only a regular file (true) or only anything else (false).
  // Empty when nothing is found, and for a path holding a NUL.
  virtual std::string resolve(const std::string& path, const std::string& base,
                              std::optional<bool> wantFile);
  // Opens the system's file manager once per folder of the given paths.
  virtual void showInFolder(const std::vector<std::string>& paths) = 0;
};

// The process-wide file system; it deciphers files stored enciphered.
std::shared_ptr<IFileSystem> defaultFileSystem();
