/*
 * Decides, from one constant table, whether a picture format is decoded and, if not, what reason
 * is given. Each row ties a FreeImage format to a display name and a refusal text, where a null
 * text means the format is read. One function hands out the whole table as a view and the other
 * looks up a single format's refusal in it, so a listing and a lookup cannot disagree. Nothing
 * here opens a file or changes state, so calls may come in any order.
 */
#include "imaging/detail/PictureFormats.h"

#include <iterator>

namespace imaging::detail {

namespace {

// The checks named for the formats read are in PictureHeaders.cpp (the
// headers' claims), FreeImageSupport.cpp (TIFF layouts, OpenEXR headers)
// and EmbeddedPictures.cpp (JPEG thumbnails, TIFF image resources).
constexpr const char* kNoCheck =
    "no header check of ours; a format an application of this kind has little reason to open";

// Rows are found by their format value, not by position, so their order affects only what a
// listing shows. Setting a refusal to null adds no check by itself: claimedPictures answers
// nullopt for a format its switch does not name.
constexpr PictureFormat kFormats[] = {
    {FIF_BMP, "BMP", nullptr},
    {FIF_ICO, "icon", nullptr},
    {FIF_JPEG, "JPEG", nullptr},
    {FIF_JNG, "JNG",
     "the reader loops for ever on a file that ends before its end chunk, holding the image's "
     "lock, allocates each chunk's claimed length before reading it, and decodes the JPEG data "
     "as whatever format its signature names"},
    {FIF_KOALA, "Koala", kNoCheck},
    {FIF_IFF, "IFF",
     "the reader's body decoding, which no header check can vouch for, loops for ever on a run "
     "code that copies nothing, writes runs longer than a line past its picture and walks "
     "chunks past the end of the file, holding the image's lock; it decodes the last bitmap "
     "header where a file has several"},
    {FIF_MNG, "MNG", "the reader is JNG's: see there"},
    {FIF_PBM, "portable bitmap (text)", nullptr},
    {FIF_PBMRAW, "portable bitmap", nullptr},
    {FIF_PCD, "Photo CD", kNoCheck},
    {FIF_PCX, "PCX",
     "the reader reads past its line buffer when a picture of several planes has lines shorter "
     "than its width, and expands 1-bit pictures far past their file"},
    {FIF_PGM, "portable greymap (text)", nullptr},
    {FIF_PGMRAW, "portable greymap", nullptr},
    {FIF_PNG, "PNG", nullptr},
    {FIF_PPM, "portable pixmap (text)", nullptr},
    {FIF_PPMRAW, "portable pixmap", nullptr},
    {FIF_RAS, "Sun raster",
     "the reader counts rows and columns in 16 bits and takes sizes beyond an int: wild writes "
     "and endless loops"},
    {FIF_TARGA, "Targa", nullptr},
    {FIF_TIFF, "TIFF", nullptr},
    {FIF_WBMP, "wireless bitmap", nullptr},
    {FIF_PSD, "Photoshop",
     "the reader answers a size beyond an int as its absolute value and writes past the picture "
     "it allocated; its row lengths, run-length rows, depths and channel counts broke it before"},
    {FIF_CUT, "CUT", "the reader's run-length decoding writes past the picture it allocated"},
    {FIF_XBM, "X bitmap",
     "the reader never ends on a file cut in its values, holding the image's lock, and takes "
     "its sizes from the last definitions; any file named .xbm reaches it"},
    {FIF_XPM, "X pixmap",
     "the reader formats an unknown colour name of any length into a fixed buffer on the stack "
     "(written, never read)"},
    {FIF_DDS, "DirectDraw surface", nullptr},
    {FIF_GIF, "GIF", nullptr},
    {FIF_HDR, "Radiance HDR", nullptr},
    {FIF_FAXG3, "fax G3", "a headerless format: no size to check before the decoder reads it"},
    {FIF_SGI, "SGI", nullptr},
    {FIF_EXR, "OpenEXR", nullptr},
    {FIF_J2K, "JPEG 2000 code stream", nullptr},
    {FIF_JP2, "JPEG 2000", nullptr},
    {FIF_PFM, "portable float map", kNoCheck},
    {FIF_PICT, "PICT", "the reader writes a row's runs past its line buffer"},
    {FIF_RAW, "camera raw",
     "the makers' own layouts, which the reader parses by what they declare, are not checked"},
    {FIF_WEBP, "WebP", kNoCheck},
    {FIF_JXR, "JPEG XR", kNoCheck},
};

}  // namespace

// The view refers to the static table and copies nothing, so it stays valid for the whole run. Its
// length comes from the array, so a new row needs no count changed.
std::span<const PictureFormat> pictureFormats() {
  return kFormats;
}

const char* pictureFormatRefusal(FREE_IMAGE_FORMAT fif) {
  for (const PictureFormat& format : kFormats) {
    // A null returned here is an answer, not a failed search: FIF_PNG gives null and is read,
    // FIF_PCD gives kNoCheck's text. The first match ends the search, so a second row for the same
    // format would have no effect.
    if (format.fif == fif) return format.refusedBecause;
  }
  // Must not be null, or a format without a row would pass for one that is read.
  return "a format this library does not know";
}

}  // namespace imaging::detail
