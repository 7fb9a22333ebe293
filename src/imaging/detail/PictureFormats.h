#pragma once

// The one list of the picture formats that images decode, and of those they
// refuse with the reason for each. A format is read only where a check of
// ours reads its header's claims (the picture's size, the blocks the decoder
// reserves, the parts it allocates by) against the decoding limit and the
// file before FreeImage's reader sees it; the formats refused are those
// whose readers break on crafted files in ways no such check can answer
// and that an application of this kind has little reason to open.
// Writing is not affected: a refused format may still be written.

#include <FreeImage.h>

#include <span>

namespace imaging::detail {

struct PictureFormat {
  FREE_IMAGE_FORMAT fif;
  // What a user would call it.
  const char* name;
  // Null for a format read; why it is not read otherwise.
  const char* refusedBecause;
};

// Every format FreeImage knows, each once.
std::span<const PictureFormat> pictureFormats();

// Why pictures of the format are not decoded (nor their information read);
// null for a format that is. A format not in the list (FIF_UNKNOWN, or one a
// later FreeImage adds) is refused.
const char* pictureFormatRefusal(FREE_IMAGE_FORMAT fif);

}  // namespace imaging::detail
