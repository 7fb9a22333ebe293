#pragma once

// The paths the image decoding fuzz target gives its images, picked by an
// input's first byte (modulo their count): none, or a name whose extension
// FreeImage falls back on when the contents name no format, and which the
// image information reads the header by. The imaging tests read the corpus
// by the same list.

namespace fuzzinputs {

inline constexpr const char* kImagePaths[] = {
    "",       "in.png", "in.jpg", "in.bmp", "in.gif",  "in.tif",  "in.tga", "in.psd",
    "in.xpm", "in.pbm", "in.pgm", "in.ppm", "in.wbmp", "in.hdr",  "in.exr", "in.ico",
    "in.koa", "in.pcx", "in.ras", "in.sgi", "in.iff",  "in.dds",  "in.cut", "in.pcd",
    "in.g3",  "in.xbm", "in.jng", "in.mng", "in.pfm",  "in.webp", "in.j2k", "in.jp2",
};

}  // namespace fuzzinputs
