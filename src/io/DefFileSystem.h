#pragma once

#include "io/IFileSystem.h"

// The file system on the POSIX calls. With decrypt, every stream opened for
// reading is buffered and passes through the deciphering filter.
class DefFileSystem : public IFileSystem {
 public:
  explicit DefFileSystem(bool decrypt) : decrypt_(decrypt) {}

  std::int64_t creationTime(const std::string& path) override;
  std::int64_t lastWriteTime(const std::string& path) override;
  std::int64_t size(const std::string& path) override;
  bool list(const std::string& pattern, bool recursive, const ListCallback& callback) override;
  bool exists(const std::string& path) override;
  std::shared_ptr<ReadStream> openRead(const std::string& path, std::uint64_t flags) override;
  std::shared_ptr<WriteStream> openWrite(const std::string& path, std::uint64_t flags) override;
  int remove(const std::string& path) override;
  void showInFolder(const std::vector<std::string>& paths) override;

 private:
  bool decrypt_;
};
