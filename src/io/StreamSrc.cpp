/*
 * Each open call builds a new read stream over the same file, memory or inner source. The memory
 * sources lend their own bytes to the streams, while the file and deciphering sources report a
 * failed open as an empty pointer.
 */
#include "io/StreamSrc.h"

#include <utility>

#include "io/ByteArrayReadStream.h"
#include "io/DecryptReadStream.h"

FileStreamSrc::FileStreamSrc(std::string path, std::uint64_t flags,
                             std::shared_ptr<IFileSystem> fileSystem)
    : fileSystem_(std::move(fileSystem)), path_(std::move(path)), flags_(flags) {}

std::shared_ptr<ReadStream> FileStreamSrc::open() {
  auto stream = fileSystem_->openRead(path_, flags_);
  // The file system answers a failed open with a closed stream, which becomes the empty pointer
  // callers of open test for.
  if (!stream->isOpen()) return nullptr;
  return stream;
}

ByteArrayStreamSrc::ByteArrayStreamSrc(unsigned char* data, std::uint64_t length,
                                       bool takeOwnership)
    : bytes_(
          data, length,
          takeOwnership ? RefArray<unsigned char>::kAdopted : RefArray<unsigned char>::kBorrowed) {}

std::shared_ptr<ReadStream> ByteArrayStreamSrc::open() {
  return std::make_shared<ByteArrayReadStream>(bytes_.data(), bytes_.size(), false);
}

std::shared_ptr<ReadStream> VectorStreamSrc::open() {
  return std::make_shared<ByteArrayReadStream>(reinterpret_cast<unsigned char*>(bytes_.data()),
                                               bytes_.size(), false);
}

std::shared_ptr<ReadStream> DecryptStreamSrc::open() {
  auto stream = inner_->open();
  // Passes the inner source's failure on before a deciphering stream is wrapped around nothing.
  if (!stream) return nullptr;
  return std::make_shared<DecryptReadStream>(std::move(stream));
}
