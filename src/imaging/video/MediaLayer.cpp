/*
 * Converts a VideoInfo to and from its 88-byte little-endian block with two small cursors that
 * append or consume one field at a time; no offsets are stored, so encode and decode must name the
 * fields in the same order.
 */
#include "imaging/video/MediaLayer.h"

#include <stdexcept>

namespace imaging::video {

namespace {

class BlockWriter {
 public:
  explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  template <class T>
  void put(T value) {
    // A negative value is sign-extended here, but the loop emits just sizeof(T) bytes, so its bit
    // pattern survives: an int32 of -2 becomes FE FF FF FF.
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
      out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

class BlockReader {
 public:
  explicit BlockReader(const std::vector<std::uint8_t>& in) : in_(in) {}
  template <class T>
  void get(T& value) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= std::uint64_t{in_[at_ + i]} << (8 * i);
    at_ += sizeof(T);
    value = static_cast<T>(bits);
  }

 private:
  const std::vector<std::uint8_t>& in_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> VideoInfo::encode() const {
  std::vector<std::uint8_t> out;
  out.reserve(kSize);
  BlockWriter w(out);
  w.put(sourceLeft), w.put(sourceTop), w.put(sourceRight), w.put(sourceBottom);
  w.put(targetLeft), w.put(targetTop), w.put(targetRight), w.put(targetBottom);
  // The eight 4-byte fields before it put bitRate at offset 32, the kBitRateOffset where
  // WMVCompressor patches a raw block.
  w.put(bitRate), w.put(bitErrorRate), w.put(avgTimePerFrame);
  w.put(headerSize), w.put(width), w.put(height), w.put(planes), w.put(bitCount);
  w.put(compression), w.put(sizeImage), w.put(xPelsPerMeter), w.put(yPelsPerMeter);
  w.put(clrUsed), w.put(clrImportant);
  return out;
}

VideoInfo VideoInfo::decode(const std::vector<std::uint8_t>& block) {
  // This check covers all the reads below, which take 32 + 16 + 40 = 88 bytes; BlockReader has no
  // check of its own.
  if (block.size() < kSize) throw std::invalid_argument("video info block too short");
  VideoInfo v;
  BlockReader r(block);
  r.get(v.sourceLeft), r.get(v.sourceTop), r.get(v.sourceRight), r.get(v.sourceBottom);
  r.get(v.targetLeft), r.get(v.targetTop), r.get(v.targetRight), r.get(v.targetBottom);
  r.get(v.bitRate), r.get(v.bitErrorRate), r.get(v.avgTimePerFrame);
  r.get(v.headerSize), r.get(v.width), r.get(v.height), r.get(v.planes), r.get(v.bitCount);
  r.get(v.compression), r.get(v.sizeImage), r.get(v.xPelsPerMeter), r.get(v.yPelsPerMeter);
  r.get(v.clrUsed), r.get(v.clrImportant);
  return v;
}

}  // namespace imaging::video
