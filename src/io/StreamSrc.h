#pragma once

// Stream sources open the same data again and again as fresh read streams.

#include <memory>
#include <string>
#include <vector>

#include "io/IFileSystem.h"
#include "io/ReadStream.h"
#include "themath/RefArray.h"

class IStreamSrc {
 public:
  virtual ~IStreamSrc() = default;
  // A new stream at the start of the data; empty when the data cannot be
  // opened.
  virtual std::shared_ptr<ReadStream> open() = 0;
  // The file the data is read from, for messages about it; empty for data
  // that is no file's.
  virtual std::string fileName() const { return {}; }
};

// A file opened through a file system with the given openRead flags.
class FileStreamSrc : public IStreamSrc {
 public:
  FileStreamSrc(std::string path, std::uint64_t flags, std::shared_ptr<IFileSystem> fileSystem);
  std::shared_ptr<ReadStream> open() override;
  std::string fileName() const override { return path_; }

 private:
  std::shared_ptr<IFileSystem> fileSystem_;
  std::string path_;
  std::uint64_t flags_;
};

// Bytes in memory; with takeOwnership the source adopts data (made with new
// unsigned char[]). The source must outlive the streams it opened.
class ByteArrayStreamSrc : public IStreamSrc {
 public:
  ByteArrayStreamSrc(unsigned char* data, std::uint64_t length, bool takeOwnership);
  std::shared_ptr<ReadStream> open() override;

 private:
  RefArray<unsigned char> bytes_;
};

// Bytes of a vector taken over. The source must outlive the streams it opened.
class VectorStreamSrc : public IStreamSrc {
 public:
  explicit VectorStreamSrc(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<ReadStream> open() override;

 private:
  std::vector<char> bytes_;
};

// Deciphers the streams of another source (other content passes through).
class DecryptStreamSrc : public IStreamSrc {
 public:
  explicit DecryptStreamSrc(std::shared_ptr<IStreamSrc> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<ReadStream> open() override;
  std::string fileName() const override { return inner_ ? inner_->fileName() : std::string(); }
  virtual const std::shared_ptr<IStreamSrc>& inner() const { return inner_; }

 private:
  std::shared_ptr<IStreamSrc> inner_;
};
