/*
 * Overwrites or extends a shared byte vector at pos_, which seek may place beyond the end; the gap
 * is filled by the next write.
 */
#include "io/VectorWriteStream.h"

#include <cstring>
#include <stdexcept>

#include "io/detail/FileErrors.h"

void VectorWriteStream::writeByte(unsigned char value) {
  std::vector<char>& v = *data_;
  // At position 10 in a vector of 4, zeros fill up to 10 and the new byte makes it 11.
  if (pos_ > v.size()) v.resize(pos_);
  if (pos_ < v.size()) {
    v[pos_] = static_cast<char>(value);
  } else {
    v.push_back(static_cast<char>(value));
  }
  ++pos_;
}

void VectorWriteStream::write(const void* data, std::uint64_t count) {
  std::vector<char>& v = *data_;
  // Testing count first keeps the subtraction from wrapping, and the sum below then cannot
  // overflow.
  if (count > v.max_size() || pos_ > v.max_size() - count) throw std::length_error("vector");
  std::uint64_t end = pos_ + count;
  if (end > v.size()) v.resize(end);
  if (count != 0) std::memcpy(v.data() + pos_, data, count);
  pos_ = end;
}

void VectorWriteStream::seek(int origin, std::int64_t offset) {
  std::int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<std::int64_t>(pos_);
      break;
    case 2:
      base = static_cast<std::int64_t>(data_->size());
      break;
    default:
      return;
  }
  std::int64_t to;
  // With 10 bytes, origin 2 and offset -12 give -2, which is refused before pos_ changes.
  if (__builtin_add_overflow(base, offset, &to) || to < 0)
    raiseTranslated(L"Invalid stream position");
  pos_ = static_cast<std::uint64_t>(to);
}

void VectorWriteStream::clear() {
  data_->clear();
  pos_ = 0;
}

char* VectorWriteStream::reset() {
  clear();
  return data_->data();
}
