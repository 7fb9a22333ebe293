#pragma once

// An Image is the handle on one picture: where its encoded bytes come from (a
// stream source and, usually, a file path), what is known of it without
// decoding (size, channel count), and the decoded pixels while somebody holds
// a lock on them. Pixels are decoded through FreeImage, in a decoder process
// of the library's own (PictureDecoding.h), on the first lock and dropped
// with the last unlock. An image whose path is set with registration
// is found again through the process-wide image cache under that path.
//
// Images are stored in archives (text and binary, export key "Image") with
// their path, their known size and their encoded bytes.
//
// Threads: the render threads of several context groups may lock one
// picture's pixels at once (its textures upload it in each group), so the
// locks, the decoded pixels, the source, the information and the listener
// list are kept under the image's own lock; the first lock decodes while
// the others wait. Changing the image (a path, a source, a stored form
// read) is still one thread's work at a time.

#include <boost/serialization/access.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/notify/TimedModifiable.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ResourceManager.h"
#include "render/IPicture.h"

class IStreamSrc;

namespace imaging {

class IImage;

// Hears of rectangles changed through IImage::unlockBuffer.
template <class ImageT>
class IImageListener {
 public:
  virtual void regionChanged(ImageT* image, ImageSize origin, ImageSize size) = 0;

 protected:
  ~IImageListener() = default;
};

// A picture whose pixels can be locked. Listeners are not owned.
class IImage : public TimedModifiable {
 public:
  IImage() : TimedModifiable(true) {}

  // The decoded pixels, decoded when needed; null when the picture cannot be
  // decoded. Every non-null result is matched by one unlockBuffer.
  virtual IImageBuffer* lockBuffer() = 0;
  // Releases one lock, pixels unchanged.
  virtual void unlockBuffer(IImageBuffer* buffer) = 0;
  // Releases one lock; the unlock that ends the last lock reports the
  // rectangle at origin to every listener (nothing for an empty size).
  virtual void unlockBuffer(IImageBuffer* buffer, ImageSize origin, ImageSize size) = 0;
  virtual ImageSize size() = 0;
  virtual unsigned int channelCount() = 0;
  // Appends listener unless it is there.
  virtual void addImageListener(IImageListener<IImage>* listener) = 0;
  // Removes every occurrence.
  virtual void removeImageListener(IImageListener<IImage>* listener) = 0;
  virtual bool equals(IImage* other) = 0;
};

// Handed to the lower layers as a render::IPicture.
class Image : public IImage, public render::IPicture, public std::enable_shared_from_this<Image> {
 public:
  Image();
  ~Image() override;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The largest picture any image decodes, in bytes of decoded pixels
  // (width x height x bits per pixel / 8, as the header claims); a larger
  // one is refused before decoding. A palette or 16-bit picture counts
  // at the 24- or 32-bit copy it is expanded to (an 8-bit picture at 32
  // bits a pixel), so a picture that passes takes at most 5/3 of the limit
  // while both copies live. Thumbnails
  // that the decoder reads from inside a file are held to the same limit.
  // 1 GiB (16384 x 16384 at 32 bits per pixel) unless set otherwise.
  // Process-wide.
  static std::uint64_t decodedSizeLimit();
  static void setDecodedSizeLimit(std::uint64_t bytes);

  // Sets the path (UTF-8; null counts as empty). A different path takes the
  // image out of the image cache and, with registerInCache and a non-empty
  // path, enters it under the new one (the image must be held by a
  // std::shared_ptr: std::bad_weak_ptr otherwise). A new path is a
  // modification: the picture may be another one.
  void setPath(const char* path, bool registerInCache);
  const std::string& path() const { return path_; }
  // Replaces where the encoded bytes come from, dropping the decoded pixels
  // and the image information; a new source is a modification.
  void setSource(std::shared_ptr<IStreamSrc> source);
  const std::shared_ptr<IStreamSrc>& source() const { return source_; }
  // Computed on first use (from the file header where the path's extension
  // allows); not valid when it could not be read. A copy: another thread may
  // give the image a new source meanwhile.
  ImageInfo getImageInfo();
  bool infoValid() { return getImageInfo().valid; }
  // The encoded picture: the source's bytes, or the locked pixels as PNG
  // when there is no source. Empty on failure.
  std::vector<char> encodedBytes();
  int64_t lockCount() const;

  IImageBuffer* lockBuffer() override;
  void unlockBuffer(IImageBuffer* buffer) override;
  void unlockBuffer(IImageBuffer* buffer, ImageSize origin, ImageSize size) override;
  ImageSize size() override;
  unsigned int channelCount() override;
  void addImageListener(IImageListener<IImage>* listener) override;
  void removeImageListener(IImageListener<IImage>* listener) override;
  // The same picture: equal file names (the text after the last separator),
  // equal sizes and equal encoded bytes; false when either has no source.
  bool equals(IImage* other) override;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // Drops the decoded pixels (holders of the buffer keep it alive), the
  // source and the information. The caller holds the lock.
  void unloadLocked();
  // The information, read first when unknown; the caller holds the lock.
  const ImageInfo& infoLocked();
  // The picture decoded as pictureDecoding() says (PictureDecoding.h); null
  // or invalid when refused. The caller holds the lock.
  std::shared_ptr<ImageBuffer> decodeBuffer();
  ImageInfo decodeInfo();
  // What the log calls the picture: the path, else the file the source
  // reads. The caller holds the lock and the image has a source.
  std::string logNameLocked() const;
  std::shared_ptr<IStreamSrc> sourceNow() const;

  mutable std::mutex mutex_;
  std::shared_ptr<IStreamSrc> source_;
  std::shared_ptr<ImageBuffer> lockedBuffer_;
  int64_t lockCount_ = 0;
  std::optional<ImageInfo> info_;
  std::string path_;
  std::vector<IImageListener<IImage>*> listeners_;
  // Buffers dropped by a new source while still locked, with their
  // outstanding locks: kept alive until the last of those is released.
  struct Retired {
    std::shared_ptr<ImageBuffer> buffer;
    int64_t count;
  };
  std::vector<Retired> retiredBuffers_;
};

// The process-wide cache of images by path.
using ImageCache = s3d::ResourceManager<std::string, Image>;
ImageCache& imageCache();

}  // namespace imaging

// The archives name the class "Image", as they did before the namespace.
BOOST_CLASS_EXPORT_KEY2(imaging::Image, "Image")
