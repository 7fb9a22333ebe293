#include "imaging/Image.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/text/Log.h"
#include "imaging/PictureDecoding.h"
#include "imaging/detail/DecoderClient.h"
#include "imaging/detail/EmbeddedPictures.h"
#include "imaging/detail/FreeImageApi.h"
#include "imaging/detail/FreeImageSupport.h"
#include "imaging/detail/PictureFormats.h"
#include "imaging/detail/PictureHeaders.h"
#include "imaging/detail/TrustedDecode.h"
#include "io/IFileSystem.h"
#include "io/Paths.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"

namespace imaging {

using imaging::detail::ensureFreeImage;
using imaging::detail::freeImage;
using imaging::detail::readProcs;

namespace {

// The kind of change announced when the picture itself changes.
constexpr uint32_t kContentChanged = 1;

// Whether two streams hold the same bytes from their current positions on.
bool sameBytes(ReadStream& a, ReadStream& b, std::int64_t length) {
  std::array<char, 65536> left;
  std::array<char, 65536> right;
  while (length > 0) {
    const auto n = static_cast<std::uint64_t>(std::min<std::int64_t>(length, left.size()));
    a.read(left.data(), n);
    b.read(right.data(), n);
    if (std::memcmp(left.data(), right.data(), n) != 0) return false;
    length -= static_cast<std::int64_t>(n);
  }
  return true;
}

// The format FreeImage finds in the file at path, unknown where there is
// none. The file is checked as an image's own bytes are before FreeImage's
// detection reads it (FreeImage's look at a file by its name would hand it
// to the camera-raw probe unchecked).
FREE_IMAGE_FORMAT fileTypeAt(const std::string& path) {
  std::shared_ptr<ReadStream> file = FileStreamSrc(path, kOpenBuffered, defaultFileSystem()).open();
  if (!file || !imaging::detail::tiffLayoutFits(*file)) return FIF_UNKNOWN;
  file->seek(0);
  return freeImage().GetFileTypeFromHandle(&readProcs(), file.get(), 0);
}

}  // namespace

namespace {
std::atomic<std::uint64_t> gDecodedSizeLimit{std::uint64_t{1} << 30};
}  // namespace

std::uint64_t Image::decodedSizeLimit() {
  return gDecodedSizeLimit.load(std::memory_order_relaxed);
}

void Image::setDecodedSizeLimit(std::uint64_t bytes) {
  gDecodedSizeLimit.store(bytes, std::memory_order_relaxed);
}

ImageCache& imageCache() {
  return ImageCache::instance();
}

// FreeImage is loaded when the first picture is decoded, not here: the
// library's load makes images before any picture is read.
Image::Image() = default;

Image::~Image() {
  try {
    unloadLocked();
    imageCache().remove(this);
    path_.clear();
    logFormat(LogSeverity::debug, "deleting image %p", static_cast<void*>(this));
  } catch (...) {
    // Nothing may leave a destructor; the cache and the log do not throw in
    // practice.
  }
}

void Image::unloadLocked() {
  // Outstanding locks of the dropped buffer stay valid: the holders keep it
  // alive through retiredBuffers_ until they unlock.
  if (lockedBuffer_ && lockCount_ > 0) retiredBuffers_.push_back({lockedBuffer_, lockCount_});
  lockedBuffer_.reset();
  lockCount_ = 0;
  source_.reset();
  info_.reset();
}

void Image::setPath(const char* path, bool registerInCache) {
  const std::string text = path != nullptr ? path : "";
  if (text == path_) return;
  imageCache().remove(this);
  path_ = text;
  if (registerInCache && !path_.empty()) imageCache().add(path_, shared_from_this());
  modified(kContentChanged);
}

void Image::setSource(std::shared_ptr<IStreamSrc> source) {
  {
    const std::lock_guard lock(mutex_);
    if (source == source_) return;
    unloadLocked();
    source_ = std::move(source);
  }
  modified(kContentChanged);
}

std::shared_ptr<IStreamSrc> Image::sourceNow() const {
  const std::lock_guard lock(mutex_);
  return source_;
}

int64_t Image::lockCount() const {
  const std::lock_guard lock(mutex_);
  return lockCount_;
}

namespace {

// The stream as FreeImage is to read it, or null when it is refused. A file
// laid out as TIFF is checked before FreeImage sees any of it: its format
// detection hands every TIFF file to the camera-raw probe, which walks the
// directories and entries as the file declares them.
bool tiffLayoutAllowed(ReadStream& stream, const std::string& name,
                       std::vector<std::uint64_t>* iptcEntries) {
  if (imaging::detail::tiffLayoutFits(stream, iptcEntries)) return true;
  logFormat(LogSeverity::warning,
            "Image file not laid out within itself, or holding a picture beyond the decoding "
            "limit or of samples its reader aborts on: %s",
            name.c_str());
  return false;
}

std::shared_ptr<ReadStream> checkedTiffLayout(std::shared_ptr<ReadStream> stream,
                                              const std::string& name) {
  std::vector<std::uint64_t> iptcEntries;
  if (!tiffLayoutAllowed(*stream, name, &iptcEntries)) return nullptr;
  stream = imaging::detail::withoutIptcEntries(std::move(stream), std::move(iptcEntries));
  stream->seek(0);
  return stream;
}

// The format the contents name, else the one FreeImage finds in the file at
// path or names by its extension; unknown where none is found, or where
// FreeImage cannot read the format found.
FREE_IMAGE_FORMAT formatByContents(ReadStream& stream, const std::string& path) {
  FREE_IMAGE_FORMAT fif = freeImage().GetFileTypeFromHandle(&readProcs(), &stream, 0);
  if (fif == FIF_UNKNOWN && !path.empty()) {
    fif = fileTypeAt(path);
    if (fif == FIF_UNKNOWN) fif = freeImage().GetFIFFromFilename(path.c_str());
  }
  if (fif != FIF_UNKNOWN && !freeImage().FIFSupportsReading(fif)) return FIF_UNKNOWN;
  return fif;
}

// Whether pictures of the format are read, and what FreeImage decodes from
// the file besides the picture is within the file and the limit.
bool formatAndPartsAllowed(FREE_IMAGE_FORMAT fif, ReadStream& stream, const std::string& name) {
  if (const char* refusal = imaging::detail::pictureFormatRefusal(fif)) {
    logFormat(LogSeverity::warning, "Pictures of this format are not read (%s): %s", refusal,
              name.c_str());
    return false;
  }
  if (fif == FIF_EXR && !imaging::detail::exrHeadersFit(stream)) {
    logFormat(LogSeverity::warning, "OpenEXR headers beyond the file or the decoding limit: %s",
              name.c_str());
    return false;
  }
  // Thumbnails and image resources inside the file are decoded and
  // allocated by what they claim, in header-only loads too.
  const char* cause = nullptr;
  if (!imaging::detail::embeddedPicturesFit(fif, stream, &cause)) {
    logFormat(
        LogSeverity::warning, "Damaged image file (%s): %s",
        cause != nullptr ? cause : "a thumbnail or resource beyond the decoding limit or the file",
        name.c_str());
    return false;
  }
  // What the decoders read or set up before the pixels, in header-only
  // loads too.
  if (const char* damage = imaging::detail::pictureDamage(fif, stream)) {
    logFormat(LogSeverity::warning, "Damaged image file (%s): %s", damage, name.c_str());
    return false;
  }
  return true;
}

bool sizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t bits,
                 FREE_IMAGE_TYPE type, const std::string& name) {
  // Counted at the copy the image buffer expands it to.
  const std::uint64_t expanded = imaging::detail::expandedBitsPerPixel(type, bits);
  if (imaging::detail::decodedSizeAllowed(width, height, expanded)) return true;
  logFormat(LogSeverity::warning, "Image too large to load: %llu x %llu, %llu bits per pixel: %s",
            static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
            static_cast<unsigned long long>(bits), name.c_str());
  return false;
}

// Where the format's reader can read the header alone, whether the picture
// it answers is within the limit, before any pixel memory is taken.
bool headerAnswerAllowed(FREE_IMAGE_FORMAT fif, ReadStream& stream, const std::string& name) {
  if (!freeImage().FIFSupportsNoPixels(fif)) return true;
  stream.seek(0);
  FIBITMAP* header = freeImage().LoadFromHandle(fif, &readProcs(), &stream, FIF_LOAD_NOPIXELS);
  if (header == nullptr) return false;
  const unsigned width = freeImage().GetWidth(header);
  const unsigned height = freeImage().GetHeight(header);
  const unsigned bits = freeImage().GetBPP(header);
  const FREE_IMAGE_TYPE type = freeImage().GetImageType(header);
  freeImage().Unload(header);
  return sizeAllowed(width, height, bits, type, name);
}

// Whether the pictures the header claims, as we read it, are within the
// limit, and the pixels stored as they are within the file. Readers that
// cannot read a header alone take what it claims at once, and others'
// header answers may differ from what they allocate.
bool claimsAllowed(FREE_IMAGE_FORMAT fif, ReadStream& stream, const std::string& name) {
  const std::int64_t length = stream.size();
  const auto claims = imaging::detail::claimedPictures(fif, stream);
  if (claims && claims->empty()) {
    logFormat(LogSeverity::warning, "Image header not readable: %s", name.c_str());
    return false;
  }
  for (const imaging::detail::ClaimedPicture& c :
       claims.value_or(std::vector<imaging::detail::ClaimedPicture>{})) {
    // A claim is a standard bitmap of its depth, expanded as one; what the
    // decoder sets up beside it counts with it.
    if (!sizeAllowed(c.width, c.height, c.bitsPerPixel, FIT_BITMAP, name)) return false;
    const std::uint64_t expanded =
        imaging::detail::expandedBitsPerPixel(FIT_BITMAP, c.bitsPerPixel);
    const std::uint64_t picture = (c.width * expanded + 7) / 8 * c.height;
    if (c.workingBytes > Image::decodedSizeLimit() - picture) {
      logFormat(LogSeverity::warning,
                "Image too large to load: %llu x %llu and %llu bytes of the decoder's: %s",
                static_cast<unsigned long long>(c.width), static_cast<unsigned long long>(c.height),
                static_cast<unsigned long long>(c.workingBytes), name.c_str());
      return false;
    }
    if (c.dataBytes != 0 && (static_cast<std::uint64_t>(length) < c.dataOffset ||
                             static_cast<std::uint64_t>(length) - c.dataOffset < c.dataBytes)) {
      logFormat(LogSeverity::warning, "Image file ends before its pixels: %s", name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

namespace detail {

FIBITMAP* decodeTrusted(std::shared_ptr<ReadStream> stream, const std::string& path,
                        const std::string& name, bool headerOnly, bool contentsFirst,
                        const std::function<void(std::uint64_t)>& checksPassed) {
  if (!stream) return nullptr;
  ensureFreeImage();
  const CodecMessageScope messages(name);
  resetLargestPictureAllowed();
  stream = checkedTiffLayout(std::move(stream), name);
  if (!stream) return nullptr;
  FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
  if (contentsFirst) {
    fif = formatByContents(*stream, path);
  } else {
    fif = path.empty() ? FIF_UNKNOWN : freeImage().GetFIFFromFilename(path.c_str());
    if (!freeImage().FIFSupportsNoPixels(fif)) {
      logFormat(LogSeverity::debug, "Full load required for Image::getImageInfo(): %s",
                name.c_str());
      headerOnly = false;
    }
  }
  if (fif == FIF_UNKNOWN || !formatAndPartsAllowed(fif, *stream, name)) {
    return nullptr;
  }
  // A header-only load decodes what is inside the file (a TIFF's next
  // directory, a JPEG's thumbnails) as a whole decode does, so it is given
  // the time of the pictures the checks let through so far, as a decode is,
  // and the two answer alike.
  const std::uint64_t partsClaim = largestPictureAllowed();
  if (checksPassed) checksPassed(partsClaim);
  FreeImageIO& io = readProcs();
  stream->seek(0);
  if (headerOnly) return freeImage().LoadFromHandle(fif, &io, stream.get(), FIF_LOAD_NOPIXELS);
  if (!headerAnswerAllowed(fif, *stream, name) || !claimsAllowed(fif, *stream, name)) {
    return nullptr;
  }
  if (checksPassed && largestPictureAllowed() > partsClaim) checksPassed(largestPictureAllowed());
  stream->seek(0);
  return freeImage().LoadFromHandle(fif, &io, stream.get(), fif == FIF_JPEG ? JPEG_ACCURATE : 0);
}

}  // namespace detail

namespace {

// The stream of the source, opened and at its start, unless the cheap
// checks made here, in front of the decoder, refuse it.
std::shared_ptr<ReadStream> streamForDecoder(IStreamSrc& source, const std::string& name) {
  std::shared_ptr<ReadStream> stream = source.open();
  if (!stream || !tiffLayoutAllowed(*stream, name, nullptr)) return nullptr;
  stream->seek(0);
  return stream;
}

}  // namespace

std::string Image::logNameLocked() const {
  return path_.empty() ? source_->fileName() : path_;
}

std::shared_ptr<ImageBuffer> Image::decodeBuffer() {
  const std::string name = logNameLocked();
  if (pictureDecoding() == PictureDecoding::trustedInProcess) {
    FIBITMAP* bitmap = detail::decodeTrusted(source_->open(), path_, name, false, true, {});
    if (bitmap == nullptr) return nullptr;
    return std::make_shared<ImageBuffer>(bitmap);
  }
  std::shared_ptr<ReadStream> stream = streamForDecoder(*source_, name);
  return stream ? detail::decodeInDecoder(*stream, path_, name) : nullptr;
}

ImageInfo Image::decodeInfo() {
  const std::string name = logNameLocked();
  if (pictureDecoding() == PictureDecoding::trustedInProcess) {
    ImageInfo info;
    if (FIBITMAP* bitmap = detail::decodeTrusted(source_->open(), path_, name, true, false, {})) {
      ImageBuffer header(bitmap);
      info = header.info();
    }
    return info;
  }
  std::shared_ptr<ReadStream> stream = streamForDecoder(*source_, name);
  return stream ? detail::readInfoInDecoder(*stream, path_, name) : ImageInfo{};
}

IImageBuffer* Image::lockBuffer() {
  // Held through the decode: a second lock waits for the pixels.
  const std::lock_guard lock(mutex_);
  if (lockedBuffer_) {
    ++lockCount_;
    return lockedBuffer_.get();
  }
  if (!source_) return nullptr;
  std::shared_ptr<ImageBuffer> buffer;
  try {
    buffer = decodeBuffer();
    if (!buffer) return nullptr;
  } catch (...) {
    logMessage(LogSeverity::warning, "Could not load image buffer");
    return nullptr;
  }
  lockedBuffer_ = std::move(buffer);
  lockCount_ = 1;
  info_ = lockedBuffer_->info();
  return lockedBuffer_.get();
}

void Image::unlockBuffer(IImageBuffer* buffer) {
  unlockBuffer(buffer, ImageSize{}, ImageSize{});
}

void Image::unlockBuffer(IImageBuffer* buffer, ImageSize origin, ImageSize size) {
  if (buffer == nullptr) return;
  std::vector<IImageListener<IImage>*> listeners;
  {
    const std::lock_guard lock(mutex_);
    if (buffer != lockedBuffer_.get()) {
      auto retired = std::find_if(retiredBuffers_.begin(), retiredBuffers_.end(),
                                  [buffer](const Retired& r) { return r.buffer.get() == buffer; });
      if (retired != retiredBuffers_.end() && --retired->count == 0) {
        retiredBuffers_.erase(retired);
      }
      return;
    }
    if (--lockCount_ != 0) return;
    lockedBuffer_.reset();
    if (size.x == 0 && size.y == 0) return;
    listeners = listeners_;
  }
  // Told without the lock; a listener may remove itself while it hears of
  // the change.
  for (IImageListener<IImage>* listener : listeners) listener->regionChanged(this, origin, size);
}

ImageInfo Image::getImageInfo() {
  const std::lock_guard lock(mutex_);
  return infoLocked();
}

const ImageInfo& Image::infoLocked() {
  if (info_) return *info_;
  info_ = ImageInfo{};
  if (!source_) return *info_;
  try {
    *info_ = decodeInfo();
  } catch (...) {
    logMessage(LogSeverity::warning, "Could not read image info.");
  }
  return *info_;
}

ImageSize Image::size() {
  const std::lock_guard lock(mutex_);
  const ImageInfo& info = infoLocked();
  return {info.width, info.height};
}

unsigned int Image::channelCount() {
  const std::lock_guard lock(mutex_);
  return infoLocked().channels;
}

void Image::addImageListener(IImageListener<IImage>* listener) {
  const std::lock_guard lock(mutex_);
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void Image::removeImageListener(IImageListener<IImage>* listener) {
  const std::lock_guard lock(mutex_);
  std::erase(listeners_, listener);
}

bool Image::equals(IImage* other) {
  if (other == this) return true;
  auto* image = dynamic_cast<Image*>(other);
  if (image == nullptr) return false;
  try {
    if (pathFileName(path_) != pathFileName(image->path_)) return false;
    const ImageSize mine = size();
    const ImageSize theirs = image->size();
    if (mine.x != theirs.x || mine.y != theirs.y) return false;
    const std::shared_ptr<IStreamSrc> source = sourceNow();
    const std::shared_ptr<IStreamSrc> other = image->sourceNow();
    if (!source || !other) return false;
    std::shared_ptr<ReadStream> a = source->open();
    std::shared_ptr<ReadStream> b = other->open();
    if (!a || !b || a->size() != b->size()) return false;
    return sameBytes(*a, *b, a->size());
  } catch (...) {
    return false;
  }
}

std::vector<char> Image::encodedBytes() {
  std::shared_ptr<IStreamSrc> source;
  std::shared_ptr<ImageBuffer> pixels;
  {
    const std::lock_guard lock(mutex_);
    source = source_;
    pixels = lockedBuffer_;
  }
  if (source) {
    try {
      std::shared_ptr<ReadStream> stream = source->open();
      if (!stream) return {};
      const std::int64_t size = stream->size();
      if (size <= 0) return {};
      std::vector<char> bytes(static_cast<std::size_t>(size));
      stream->read(bytes.data(), bytes.size());
      return bytes;
    } catch (...) {
      return {};
    }
  }
  if (!pixels) return {};
  VectorWriteStream out;
  try {
    pixels->save(out, kImagePNG, 0, 1.0f);
  } catch (...) {
    // What was written so far is all there is.
  }
  return *out.data();
}

template <class Archive>
void Image::save(Archive& archive, unsigned int /*version*/) const {
  archive << path_;
  std::optional<ImageInfo> info;
  bool hasData = false;
  {
    const std::lock_guard lock(mutex_);
    info = info_;
    hasData = source_ || lockedBuffer_;
  }
  const bool hasInfo = info && info->valid;
  archive << hasInfo;
  if (hasInfo) archive << info->width << info->height << info->channels;
  archive << hasData;
  if (hasData) archive << const_cast<Image*>(this)->encodedBytes();
}

template <class Archive>
void Image::load(Archive& archive, unsigned int /*version*/) {
  std::string path;
  archive >> path;
  bool hasInfo = false;
  archive >> hasInfo;
  ImageInfo info;
  if (hasInfo) {
    archive >> info.width >> info.height >> info.channels;
    info.valid = true;
  }
  bool hasData = false;
  archive >> hasData;
  std::vector<char> bytes;
  if (hasData) archive >> bytes;
  // Not registered in the image cache: the path is assigned as it is.
  path_ = std::move(path);
  if (!hasData) {
    setSource(nullptr);
  } else if (bytes.empty()) {
    setSource(std::make_shared<FileStreamSrc>(path_, kOpenBuffered, defaultFileSystem()));
  } else {
    setSource(std::make_shared<VectorStreamSrc>(std::move(bytes)));
  }
  {
    const std::lock_guard lock(mutex_);
    if (hasInfo) {
      info_ = info;
    } else {
      info_.reset();
    }
  }
  // Whatever the image showed before, it shows the loaded picture now.
  modified(kContentChanged);
}

template void Image::save(boost::archive::text_oarchive&, unsigned int) const;
template void Image::save(boost::archive::binary_oarchive&, unsigned int) const;
template void Image::load(boost::archive::text_iarchive&, unsigned int);
template void Image::load(boost::archive::binary_iarchive&, unsigned int);

}  // namespace imaging

BOOST_CLASS_EXPORT_IMPLEMENT(imaging::Image)
