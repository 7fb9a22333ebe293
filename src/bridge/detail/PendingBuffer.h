#pragma once

#include <cstddef>
#include <vector>

// The bytes of a command that began in one dispatch call and ends in a later one.
class PendingBuffer {
 public:
  void append(const unsigned char* bytes, size_t count) {
    data_.insert(data_.end(), bytes, bytes + count);
  }
  // Keeps the block for the next split command.
  void clear() { data_.clear(); }
  bool empty() const { return data_.empty(); }
  size_t size() const { return data_.size(); }
  const unsigned char* data() const { return data_.data(); }

 private:
  std::vector<unsigned char> data_;
};
