#pragma once

// What a picture's header claims, read by us before FreeImage's reader sees
// the file. Readers that cannot read a header alone allocate and fill the
// size the header claims before they find that the file holds nothing of
// it, so a few crafted bytes would cost gigabytes of memory or minutes of
// work; and where a reader can read its header alone, its answer is not
// always the size it allocates (icons) or reads by (portable any-maps,
// whose answer hides a width that wrapped round). Every format read that
// has no check of its own (TIFF, JPEG and OpenEXR have) is covered here
// (PictureFormats.h).

#include <FreeImage.h>

#include <cstdint>
#include <optional>
#include <vector>

class ReadStream;

namespace imaging::detail {

struct ClaimedPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // The most bits per pixel the decoder makes of it.
  std::uint64_t bitsPerPixel = 0;
  // For a format without compression: the pixel bytes that must follow the
  // header (0 when the format compresses them).
  std::uint64_t dataBytes = 0;
  std::uint64_t dataOffset = 0;
};

// The pictures (the whole canvas and the first frame, where a format has
// both) whose sizes the header of a picture of format fif claims, read from
// the stream's start. Empty when the header cannot be read: the decoders do
// not all check their format's signature, so such a file is not decoded.
// Nothing for the formats this does not cover.
std::optional<std::vector<ClaimedPicture>> claimedPictures(FREE_IMAGE_FORMAT fif,
                                                           ReadStream& stream);

}  // namespace imaging::detail
