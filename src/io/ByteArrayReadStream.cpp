#include "io/ByteArrayReadStream.h"

#include <cstring>

ByteArrayReadStream::ByteArrayReadStream(unsigned char* data, std::uint64_t length,
                                         bool takeOwnership)
    : bytes_(
          data, length,
          takeOwnership ? RefArray<unsigned char>::kAdopted : RefArray<unsigned char>::kBorrowed) {}

std::uint64_t ByteArrayReadStream::read(void* buffer, std::uint64_t count) {
  std::uint64_t size = bytes_.size();
  if (pos_ > size || count > size - pos_) throwShortRead();
  if (count != 0) std::memcpy(buffer, bytes_.data() + pos_, count);
  pos_ += count;
  return count;
}

// Offsets are kept as unsigned positions: a negative one lies far past the
// end, so a read after it fails short.
bool ByteArrayReadStream::seek(std::int64_t offset) {
  pos_ = static_cast<std::uint64_t>(offset);
  return true;
}

bool ByteArrayReadStream::skip(std::int64_t count) {
  pos_ += static_cast<std::uint64_t>(count);
  return true;
}

std::int64_t ByteArrayReadStream::available() {
  return pos_ >= bytes_.size() ? 0 : static_cast<std::int64_t>(bytes_.size() - pos_);
}
