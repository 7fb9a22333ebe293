#pragma once

// Decoding a picture in this process, behind the header checks: what the
// decoder program runs for the library, and what tests and the fuzz programs
// may run directly (under the sanitizers, where decoder faults show
// fastest). Files from users are never decoded this way in the library
// (PictureDecoding.h).

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ReadStream;

namespace imaging::detail {

// The picture of stream (null: refused, or nothing to read), checked before
// FreeImage reads any of it. path gives the format where the contents do
// not tell (by the file there, then by its extension); name is what the log
// calls the picture, and nothing else. headerOnly reads the header alone
// where the format's reader can (the format then told by the path first, or
// by the contents with contentsFirst).
// checksPassed, when given, hears the largest picture the checks let
// through, in bytes, before FreeImage decodes the pixels.
FIBITMAP* decodeTrusted(std::shared_ptr<ReadStream> stream, const std::string& path,
                        const std::string& name, bool headerOnly, bool contentsFirst,
                        const std::function<void(std::uint64_t)>& checksPassed);

}  // namespace imaging::detail
