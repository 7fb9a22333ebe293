#pragma once

#include <cstdint>

#include "io/DataReadStream.h"
#include "io/IDataInput.h"

namespace testsupport {

// Forwards every typed read to a data stream: an input a reader knows nothing
// about, so it reads value by value through the input's own reads instead of
// taking blocks of the stream.
class PlainDataInput final : public IDataInput {
 public:
  explicit PlainDataInput(DataReadStream& in) : in_(in) {}
  void readFully(void* buffer, std::uint64_t count) override { in_.readFully(buffer, count); }
  char16_t readWChar() override { return in_.readWChar(); }
  double readDouble() override { return in_.readDouble(); }
  float readFloat() override { return in_.readFloat(); }
  std::int32_t readInt() override { return in_.readInt(); }
  std::uint32_t readUInt() override { return in_.readUInt(); }
  std::int64_t readLong() override { return in_.readLong(); }
  std::uint64_t readULong() override { return in_.readULong(); }
  std::int16_t readShort() override { return in_.readShort(); }
  std::uint16_t readUShort() override { return in_.readUShort(); }

 private:
  DataReadStream& in_;
};

}  // namespace testsupport
