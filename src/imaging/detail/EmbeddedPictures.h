#pragma once

// What FreeImage's readers decode from inside a picture file besides the
// picture: the thumbnails of JPEG files (in their EXIF and JFXX segments) and
// the image resources of TIFF files (tag 34377), with the thumbnails they
// hold. FreeImage decodes every such thumbnail whole, in header-only loads
// too, at whatever size its own header claims, and allocates what each
// resource entry claims before it finds the entry shorter: a few crafted
// bytes would cost gigabytes. The checks here walk those parts as
// FreeImage's readers walk them, before FreeImage sees the file.

#include <FreeImage.h>

#include <cstdint>

class ReadStream;

namespace imaging::detail {

// Whether the pictures FreeImage decodes from inside a file of format fif,
// read from the stream's start, are within Image::decodedSizeLimit: a JPEG
// file's thumbnails (and theirs, nested at most four deep) claim pictures
// within the limit, and an EXIF block's thumbnail lies inside it. A JPEG
// header this check cannot walk as the decoder does (a segment whose length
// does not count its own two bytes, a frame header too short for its
// sizes) does not fit, and neither does a JPEG picture or thumbnail of more
// than kMostJpegScans scans (PictureHeaders.h), whose every scan the
// decoder passes over the whole picture for, in header-only loads too: the
// walk follows the segments and the scans' data to the picture's end. True
// for the other formats (TIFF files' image resources are checked with their
// layout, tiffLayoutFits). cause, when given, receives why a file that does
// not fit is refused where a message of its own says it better.
bool embeddedPicturesFit(FREE_IMAGE_FORMAT fif, ReadStream& stream, const char** cause = nullptr);

// Whether the Photoshop image resources at [at, at + length) of the stream,
// which lie inside it (a Photoshop file's resource section, the value of a
// TIFF file's tag 34377), fit within themselves as FreeImage's reader walks
// them: every entry's header, and the data of every entry that it copies
// (IPTC, ICC, EXIF and XMP data, thumbnails), lies inside the resources; a
// thumbnail is a JPEG picture whose header lies inside its entry, or raw
// 24-bit rows inside it, within the decoding limit. The reader allocates an
// entry's claimed size before reading, and reads a raw thumbnail's rows by
// its header's sizes.
bool photoshopResourcesFit(ReadStream& stream, std::uint64_t at, std::uint64_t length);

}  // namespace imaging::detail
