/*
 * Holds what the compressor lists share, a text conversion and a lookup by name, and the factory
 * that picks a list class and its backend from the kind number.
 */
#include "imaging/video/VideoCompressor.h"

#include <stdexcept>

#include "imaging/video/DSCompressor.h"
#include "imaging/video/WMVCompressor.h"
#include "imaging/video/detail/LibavMedia.h"

namespace imaging::video {

std::u16string utf16FromWide(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    auto cp = static_cast<std::uint32_t>(c);
    // Example: U+1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give D83D and its low ten
    // bits, 0x200, give DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp > 0x10FFFF) {
      out.push_back(u'\uFFFD');
    } else {
      // Values below 0x10000 are copied unchanged, including a lone surrogate.
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::int32_t findCompressor(const VideoCompressorList& list, const std::u16string& name,
                            std::shared_ptr<IVideoCompressor>* out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]->name() == name) {
      // With duplicate names the lowest index wins, and a null out asks for the index alone.
      if (out) *out = list[i];
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

std::unique_ptr<IVideoCompressorEnum> makeVideoCompressorEnum(std::int32_t kind) {
  switch (kind) {
    case kFilterGraphCompressors:
      return std::make_unique<DSCompressorEnum>(libavMediaSystem(), kSubtypeAvi);
    case kCodecRuntimeCompressors:
      return std::make_unique<WMVCompressorEnum>(codecRuntimeProbe());
    default:
      throw std::invalid_argument("unknown video compressor list kind");
  }
}

}  // namespace imaging::video
