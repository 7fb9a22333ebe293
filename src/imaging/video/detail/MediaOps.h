#pragma once

// The media backend's own shared library, libvandrile_media.so (MediaPlugin.cpp, the only code
// that includes the libav headers, built with MediaLayer.cpp): the core library loads it from its
// own folder when a compressor list or a movie first needs it, so that loading the core library
// maps none of the libav libraries and the many libraries they depend on. The functions of
// LibavMedia.h forward to it.

#include <memory>
#include <string>

#include "imaging/video/MediaLayer.h"
#include "imaging/video/detail/LibavMedia.h"

namespace imaging::video {

// What the media library offers: the functions of LibavMedia.h, in the library.
struct MediaOps {
  std::shared_ptr<IMediaSystem> (*system)();
  void (*writeAviMovie)(const IFilter& encoder, const std::string& path, int width, int height,
                        int frameRate, int frameCount, const RgbFrameFill& fill);
};

// The media library's file name, looked for in the core library's own folder.
inline constexpr const char* kMediaLibraryName = "libvandrile_media.so";

// The backend of a media library, or why there is none.
struct MediaModule {
  const MediaOps* ops = nullptr;  // null when the library or its entry point is missing
  std::string error;              // the loader's reason when ops is null
};

// Loads the media library at path and takes its backend; a library loaded stays loaded until the
// process ends.
MediaModule loadMediaModule(const std::string& path);

// The media library in folder (kMediaLibraryName there); when it cannot be loaded, one error
// record says why.
MediaModule mediaModuleIn(const std::string& folder);

// The backend the production functions use, found once per process: the media library linked
// into the program when it is (the tests link it), else mediaModuleIn the core library's own
// folder.
const MediaModule& productionMediaModule();

// The media system of module; without a backend, a system that lists no compressors and makes
// no filters, so that a filter-graph list holds only its pseudo entry for uncompressed RGB.
std::shared_ptr<IMediaSystem> mediaSystemOf(const MediaModule& module);

}  // namespace imaging::video

// The entry point the media library exports.
extern "C" const imaging::video::MediaOps* vandrile_media_ops();
