#pragma once

// FreeImage's library set-up and the stream procedures through which it reads
// our read streams and writes our write streams. The procedures never let an
// exception into FreeImage (whose decoders run through C libraries): a failing
// stream answers as at its end, and the writer records what went wrong for
// the caller to report after FreeImage returns.

#include <FreeImage.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ReadStream;
class WriteStream;
class ISeekable;

namespace imaging::detail {

// FreeImage loaded (freeImage()) and set up once for the process, on first use
// from any thread; the runtime's end tears the set-up down. Without FreeImage
// it does nothing: every later FreeImage call raises instead.
void ensureFreeImage();

// The procedures over a ReadStream passed as the handle.
FreeImageIO& readProcs();

// Whether the attribute headers of an OpenEXR file (read from the stream's
// start) are well formed: every attribute's declared size fits in the bytes
// that follow it and agrees with what the decoder reads for its type (fixed
// sizes, channel lists, previews). The OpenEXR reader trusts declared sizes:
// it allocates and copies them before it finds the file too short, and a
// size that disagrees with the value puts it out of step with the attribute
// list, so a few hundred crafted bytes would cost gigabytes and minutes.
// Each part's data window must also be a picture within the decoding limit:
// the decoder's set-up walks every line of it, even to read the header.
bool exrHeadersFit(ReadStream& stream);

// Whether a file that starts as a TIFF file (either byte order, classic or
// big) is laid out within itself: its directories (the chain and the
// sub-directories, EXIF, GPS and interoperability directories they name), and
// every entry's values, each count times its type's size, lie inside the
// file, and no directory is reached twice. The TIFF reader and the metadata
// code behind it multiply and copy what entries declare before the file is
// found too short, where a crafted count becomes a negative copy size. A file
// whose directories name more than 4,096 directories, or whose walk would
// read more than twice its size (entries that name one list of places over
// and over), is refused too. Every directory's picture (width times length
// times bits per sample times samples per pixel) must be within
// Image::decodedSizeLimit: besides the first directory's picture, the reader
// decodes the next directory's or the first sub-directory's as a thumbnail,
// in header-only loads too. And the Photoshop image resources of tag 34377,
// which the reader walks for a thumbnail, must fit as photoshopResourcesFit
// checks. True for a file that does not start as a TIFF file. iptcEntries, when given, receives the
// place of every IPTC entry (tag 33723) of the directories walked.
bool tiffLayoutFits(ReadStream& stream, std::vector<std::uint64_t>* iptcEntries = nullptr);

// The stream as FreeImage is to read it when its TIFF directories hold IPTC
// entries at the places given (as tiffLayoutFits finds them): each entry's
// type reads as 0, a type no reader knows, so that libtiff drops the entry.
// FreeImage's TIFF reader takes the entry's size in bytes, as libtiff
// answers it, for a count of 32-bit words: it parses four times the entry's
// bytes, and in a big-endian file byte-swaps them in place first, writing
// three times the entry's size past its block. The picture reads as before,
// without its IPTC records. The stream itself when there are none.
std::shared_ptr<ReadStream> withoutIptcEntries(std::shared_ptr<ReadStream> stream,
                                               std::vector<std::uint64_t> entries);

// Whether a picture of this size fits within Image::decodedSizeLimit. One
// that fits counts towards largestPictureAllowed.
bool decodedSizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel);

// The largest picture decodedSizeAllowed let through on this thread since
// the last reset, in bytes: what a decode's deadline is measured by.
std::uint64_t largestPictureAllowed();
void resetLargestPictureAllowed();

// The messages of the formats' libraries go to the log at debug level
// (libtiff's, which would go to standard error: one a row or a strip of a
// damaged file, 90,000 for one picture), at most kCodecMessagesPerDecode
// of them for a decode and then one record of how many more there were. A
// scope marks a decode on this thread; name is the picture the records name,
// and must outlive the scope.
inline constexpr unsigned kCodecMessagesPerDecode = 8;
class CodecMessageScope {
 public:
  explicit CodecMessageScope(const std::string& name);
  ~CodecMessageScope();
  CodecMessageScope(const CodecMessageScope&) = delete;
  CodecMessageScope& operator=(const CodecMessageScope&) = delete;

 private:
  const std::string* savedName_;
  unsigned savedLogged_;
  std::uint64_t savedDropped_;
};

// The bits per pixel of the copy the image buffer expands a decoded picture
// of this type and depth to (ImageBuffer's constructor): a standard bitmap
// of 1, 4 or 16 bits is copied to 24 bits, one of 8 bits to 24 or 32 (32
// counted, as a header does not always tell). The depth itself for the
// pictures kept as they are. The limit is checked at the copy's size, so that
// a picture that loaded at its own depth before still loads, and a few bytes
// of header can no longer claim more than the limit once expanded.
std::uint64_t expandedBitsPerPixel(FREE_IMAGE_TYPE type, std::uint64_t bitsPerPixel);

struct WriteTarget {
  WriteStream* stream = nullptr;
  ISeekable* seekable = nullptr;
  // FreeImage asked to seek a stream that cannot.
  bool seekRefused = false;
  // The stream threw.
  bool failed = false;
};
// The procedures over a WriteTarget passed as the handle.
FreeImageIO& writeProcs();

}  // namespace imaging::detail
