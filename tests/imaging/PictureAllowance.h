#pragma once

// What the picture checks allow a decoder, read as the differential fuzz
// target (tests/fuzz/ImageClaimsTarget.cpp) compares it with what FreeImage
// took: the format Image finds, the largest picture a header claims as our
// check reads it, and FreeImage's header-only answer.

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "imaging/detail/FreeImageApi.h"
#include "imaging/detail/FreeImageSupport.h"
#include "imaging/detail/PictureHeaders.h"
#include "io/ReadStream.h"

namespace imagingtest {

inline void ensureFreeImage() {
  imaging::detail::ensureFreeImage();
}

inline std::uint64_t pictureBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bits) {
  return (width * bits + 7) / 8 * height;
}

// The format Image finds for the bytes: the contents' first, else the
// path's.
inline FREE_IMAGE_FORMAT formatOf(ReadStream& stream, const char* path) {
  const imaging::detail::FreeImageApi& fi = imaging::detail::freeImage();
  stream.seek(0);
  FREE_IMAGE_FORMAT fif = fi.GetFileTypeFromHandle(&imaging::detail::readProcs(), &stream, 0);
  if (fif == FIF_UNKNOWN && path[0] != '\0') fif = fi.GetFIFFromFilename(path);
  return fif;
}

// The largest picture the header claims as our check reads it, each claim
// counted at the depth the image buffer expands it to; none for the formats
// it does not read.
inline std::optional<std::uint64_t> claimedBytes(FREE_IMAGE_FORMAT fif, ReadStream& stream) {
  const auto claims = imaging::detail::claimedPictures(fif, stream);
  if (!claims) return std::nullopt;
  std::uint64_t most = 0;
  for (const imaging::detail::ClaimedPicture& c : *claims) {
    if (c.width > 0xFFFFFFFF || c.height > 0xFFFFFFFF) continue;
    const std::uint64_t bits = imaging::detail::expandedBitsPerPixel(FIT_BITMAP, c.bitsPerPixel);
    // What the decoder sets up beside the picture counts with it.
    most = std::max(most, pictureBytes(c.width, c.height, bits) + c.workingBytes);
  }
  return most;
}

// The picture FreeImage's header-only load answers, at its expanded depth;
// read only of a file the checks let through, as Image reads it.
inline std::uint64_t headerAnswerBytes(FREE_IMAGE_FORMAT fif, ReadStream& stream) {
  const imaging::detail::FreeImageApi& fi = imaging::detail::freeImage();
  if (!fi.FIFSupportsNoPixels(fif)) return 0;
  stream.seek(0);
  FIBITMAP* header =
      fi.LoadFromHandle(fif, &imaging::detail::readProcs(), &stream, FIF_LOAD_NOPIXELS);
  if (header == nullptr) return 0;
  const std::uint64_t bytes = pictureBytes(
      fi.GetWidth(header), fi.GetHeight(header),
      imaging::detail::expandedBitsPerPixel(fi.GetImageType(header), fi.GetBPP(header)));
  fi.Unload(header);
  return bytes;
}

}  // namespace imagingtest
