#pragma once

// A stream that answers every call from another stream: the base of filters
// that change only some of what is read (a byte order, bytes patched on the
// way) and pass the rest through.

#include <cstdint>
#include <memory>
#include <utility>

#include "io/ReadStream.h"

class ForwardingReadStream : public ReadStream {
 public:
  explicit ForwardingReadStream(std::shared_ptr<ReadStream> stream) : stream_(std::move(stream)) {}

  void close() override { stream_->close(); }
  bool isOpen() override { return stream_->isOpen(); }
  std::uint64_t read(void* buffer, std::uint64_t count) override {
    return stream_->read(buffer, count);
  }
  std::int64_t position() override { return stream_->position(); }
  bool atEnd() override { return stream_->atEnd(); }
  std::int64_t size() override { return stream_->size(); }
  bool seek(std::int64_t offset) override { return stream_->seek(offset); }
  bool skip(std::int64_t count) override { return stream_->skip(count); }
  std::int64_t available() override { return stream_->available(); }

 protected:
  ReadStream& source() { return *stream_; }

 private:
  std::shared_ptr<ReadStream> stream_;
};
