#pragma once

// The library's side of the decoder process (PictureDecoding.h): a few
// decoders kept started, one per decode at a time, and a request run
// against one under its deadline. A decoder that fails in any way (crashes,
// aborts, overruns its deadline or memory, answers out of turn) is killed
// and the picture refused with a warning that names the file and the cause;
// the next decode starts a fresh one.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageBuffer.h"

class ReadStream;

namespace imaging::detail {

// The decoded picture of the stream's bytes from its current position;
// null when refused. path gives the format where the contents do not
// (decodeTrusted); name is what the log calls the picture.
std::shared_ptr<ImageBuffer> decodeInDecoder(ReadStream& stream, const std::string& path,
                                             const std::string& name);
// What a header-only read answers; invalid when refused.
ImageInfo readInfoInDecoder(ReadStream& stream, const std::string& path, const std::string& name);

// Tests: the decoders busy with a request now.
std::vector<int> busyDecoders();
// Tests: the decoders kept started, waiting for a request.
std::vector<int> idleDecoders();
// Tests: the pixel memories kept for later decodes.
std::size_t sparePixelMemories();
// Tests: kills the decoders kept started and lets go of the spare pixel
// memories, so the next decode starts one.
void stopIdleDecoders();

}  // namespace imaging::detail
