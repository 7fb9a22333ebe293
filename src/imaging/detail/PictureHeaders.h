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
  // What the decoder allocates beside the picture for what the header
  // declares, in bytes: a JPEG 2000 decoder's coding parameters of every
  // tile and every tile's component, and the 32-bit samples of the
  // components beyond the four the picture keeps. It counts with the
  // picture against the decoding limit, and alone in header-only loads
  // (pictureDamage), since the decoder takes it reading the header.
  std::uint64_t workingBytes = 0;
};

// The pictures (the whole canvas and the first frame, where a format has
// both) whose sizes the header of a picture of format fif claims, read from
// the stream's start. Empty when the header cannot be read: the decoders do
// not all check their format's signature, so such a file is not decoded.
// Nothing for the formats this does not cover.
std::optional<std::vector<ClaimedPicture>> claimedPictures(FREE_IMAGE_FORMAT fif,
                                                           ReadStream& stream);

// The most progressive scans a JPEG picture (or a thumbnail inside one) may
// have: the decoder passes over the whole picture's coefficients once a
// scan, whether or not the scan holds any data, in header-only loads too.
// Encoders write about ten.
inline constexpr std::uint64_t kMostJpegScans = 500;

// The text chunks of a PNG file (tEXt, zTXt, iTXt), which the decoder
// inflates and keeps whole, in header-only loads too, may come to at most
// this share of the decoding limit in all (16 MiB under the default limit).
inline constexpr std::uint64_t kPngTextShareOfLimit = 64;

// Why the decoder of a picture of format fif, read from the stream (the
// whole file, where the decoder walks it), would read past the file, abort
// or take far more than the picture it claims, in header-only loads too: a
// Targa file's identifier, colour map, run-length pixels, or the extension
// area and postage stamp its footer names, that do not fit in the file; an
// SGI file of more channels than the decoder reads or whose run-length row
// table does not fit; PNG text chunks inflating beyond their share of the
// limit; a JPEG 2000 decoder's working memory beyond the limit. Null when
// nothing is found, and for the formats this does not cover.
const char* pictureDamage(FREE_IMAGE_FORMAT fif, ReadStream& stream);

}  // namespace imaging::detail
