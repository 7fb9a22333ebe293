#pragma once

// The production media layer: the video encoders of libavcodec that the AVI
// muxer of libavformat accepts. The backend lives in the media library
// libvandrile_media.so (MediaPlugin.cpp, the only code that includes the libav
// headers), which links the libav libraries; these functions load it from the
// core library's own folder on first use (MediaOps.h). Without it the system
// lists no compressors and one error record says why.
//
// A compressor here is one encoder: its connection test opens it for the test
// source's frames converted (by libswscale) to a pixel format it takes;
// quality maps to a fixed quantiser (1 at quality 1 to 31 at quality 0), the
// bit rate to the encoder's target rate, the key-frame rate to its group of
// pictures. Hardware encoders, which load device libraries by name, and the
// raw-video encoder (the list's pseudo entry already stands for it) are left
// out. No encoder shows a dialog.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/video/MediaLayer.h"

namespace imaging::video {

// The process-wide backend (made on first use, never destroyed).
std::shared_ptr<IMediaSystem> libavMediaSystem();

// Receives frame index's pixels: height rows of width RGB triplets, top row
// first, rows stride bytes apart.
using RgbFrameFill = std::function<void(int index, std::uint8_t* rgb, int stride)>;

// Writes frameCount frames of width x height at frameRate frames per second
// into an AVI file at path, encoded by encoder (a filter of
// libavMediaSystem()) with its current settings. Throws
// std::invalid_argument for a filter of another backend and
// std::runtime_error when the encoder or the file fails, or the media library
// is missing.
void writeAviMovie(const IFilter& encoder, const std::string& path, int width, int height,
                   int frameRate, int frameCount, const RgbFrameFill& fill);

}  // namespace imaging::video
