// Decodes untrusted bytes as a picture through Image, the way pictures from
// users' files and from the Java application's byte buffers are decoded. The
// first byte picks the path the image carries (ImageDecodePaths.h); the
// rest are the picture's bytes, read from memory. A decoded picture is also read pixel by
// pixel, reduced to a mipmap level and written again as PNG. The decoding
// limit is lowered to 16 MiB, so that every picture allowed decodes well
// within the run's time limit under the sanitizers; what is checked is that
// every claim beyond the limit is refused before the decoder takes memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ImageDecodePaths.h"
#include "imaging/Image.h"
#include "imaging/PictureDecoding.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"

using namespace imaging;

namespace {

constexpr auto& kPaths = fuzzinputs::kImagePaths;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    Image::setDecodedSizeLimit(std::uint64_t{16} << 20);
    // In this process, under the sanitizers, where a decoder's faults show.
    setPictureDecoding(PictureDecoding::trustedInProcess);
    return true;
  }();
  (void)limited;
  if (size == 0) return 0;
  const char* path = kPaths[data[0] % (sizeof kPaths / sizeof kPaths[0])];
  auto image = std::make_shared<Image>();
  image->setPath(path, false);
  image->setSource(
      std::make_shared<ByteArrayStreamSrc>(const_cast<std::uint8_t*>(data + 1), size - 1, false));
  image->getImageInfo();
  IImageBuffer* buffer = image->lockBuffer();
  if (buffer == nullptr) return 0;
  std::uint64_t sum = 0;
  buffer->forEachPixel([&](ImageSize, const ImgPixel& p) { sum += p.u8[0]; }, {0, 0, 64, 64},
                       false);
  if (auto* pixels = dynamic_cast<ImageBuffer*>(buffer)) {
    if (auto level = pixels->levelBuffer(1, 0)) sum += level->size().x;
  }
  VectorWriteStream out;
  try {
    buffer->save(out, kImagePNG, 0, -1.0f);
  } catch (const std::exception&) {
    // Types PNG cannot hold are refused; that is not a finding.
  }
  image->unlockBuffer(buffer);
  return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
