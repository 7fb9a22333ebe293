#pragma once

// Which internal format a texture is stored with: what its source asked for
// (0 when nothing), the channel count of its picture and whether compression
// was asked for and the context group can do it; and the uncompressed format
// a compressed one falls back to when its upload fails.

#include "imaging/TexFormats.h"

namespace gl {
class SharedContext;
}  // namespace gl

namespace imaging {

// The choice with the group's answer given: compression is used only when
// both `compress` and `compressionSupported` hold. A format asked for
// explicitly is kept, except that the four legacy alpha, intensity,
// luminance and luminance-alpha formats take their generic compressed form;
// with nothing asked for, three and four channels take S3TC DXT1 and DXT5,
// one and two channels red and red-green (there is no compressed choice).
TexFormat chooseTextureFormat(bool compressionSupported, TexFormat requested, unsigned int channels,
                              bool compress);
// The same for a group (`SharedContext::supportsTextureCompression`); a null
// group answers the requested format unchanged.
TexFormat chooseTextureFormat(const gl::SharedContext* group, TexFormat requested,
                              unsigned int channels, bool compress);
// The uncompressed equivalent of a compressed format; any other unchanged.
TexFormat uncompressedTextureFormat(TexFormat format);
bool isCompressedFormat(TexFormat format);
// Whether a texture stored with the format has alpha; for format 0 (none
// requested) whether its picture has four channels.
bool textureFormatHasAlpha(TexFormat format, unsigned int channels);

}  // namespace imaging
