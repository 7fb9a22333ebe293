// Drives the byte-input streams with typed reads, seeks and skips. The first
// byte picks the stack (deciphering or not, the buffer size, the byte order),
// the second the number of operation bytes that follow; the rest is the data
// the stack reads. Short reads (raised as kShortRead) are expected; any other
// exception or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/BufferedReadStream.h"
#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"
#include "io/DecryptReadStream.h"

namespace {

class Ops {
 public:
  Ops(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int64_t int64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return static_cast<std::int64_t>(v);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void run(DataReadStream& in, Ops& ops) {
  std::vector<unsigned char> bytes;
  std::vector<std::int32_t> ints;
  std::vector<double> doubles;
  for (int steps = 0; !ops.empty() && steps < 256; ++steps) {
    const std::uint8_t op = ops.byte();
    try {
      switch (op % 16) {
        case 0:
          in.readInt();
          break;
        case 1:
          in.readUInt();
          break;
        case 2:
          in.readLong();
          break;
        case 3:
          in.readDouble();
          break;
        case 4:
          in.readShort();
          break;
        case 5:
          in.readWChar();
          break;
        case 6:
          in.readByte();
          break;
        case 7:
          in.readBool();
          break;
        case 8:
          in.readString();
          break;
        case 9:
          in.readWString();
          break;
        case 10:
          bytes.resize(std::size_t{ops.byte()} * 37u);
          in.readFully(bytes.data(), bytes.size());
          break;
        case 11:
          in.seek(ops.int64());
          break;
        case 12:
          in.skip(ops.int64());
          break;
        case 13:
          ints.resize(ops.byte());
          in.readInts(ints.data(), ints.size());
          break;
        case 14:
          in.position();
          in.atEnd();
          in.available();
          in.size();
          break;
        default:
          doubles.resize(ops.byte());
          in.readDoubles(doubles.data(), doubles.size());
          break;
      }
    } catch (int error) {
      if (error != kShortRead) throw;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const std::uint64_t kBufferSizes[] = {0, 1, 3, 4, 7, 16, 64, 4096};
  const std::uint8_t config = data[0];
  const std::size_t opCount = std::min<std::size_t>(data[1], size - 2);
  Ops ops(data + 2, opCount);
  // The stream reads its own copy, so a read past its end is seen.
  const std::size_t length = size - 2 - opCount;
  auto* copy = new unsigned char[length + 1];
  std::memcpy(copy, data + 2 + opCount, length);
  std::shared_ptr<ReadStream> stream = std::make_shared<ByteArrayReadStream>(copy, length, true);
  if (config & 1) stream = std::make_shared<DecryptReadStream>(stream);
  stream = std::make_shared<BufferedReadStream>(stream, kBufferSizes[(config >> 1) & 7]);
  DataReadStream in(stream, (config & 16) ? 0 : nativeByteOrder());
  run(in, ops);
  return 0;
}
