/*
 * Stands in for a decoded image and its pixels, so that tests can count locks and force failures.
 * Code under test gets the buffer from lockBuffer and gives it back through unlockBuffer, whose
 * region form also tells the listeners what changed. A RefusingBuffer can be the buffer inside a
 * PixelImage, which makes an upload fail although the lock succeeded.
 */
#pragma once

// Test doubles of the texture tests: an image over a pixel buffer held in
// memory (lock counts, a switch that makes it undecodable, a replaced
// picture taking a new stamp as a new source does), and a buffer that
// refuses its first sub-image uploads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "imaging/ImageBuffer.h"

namespace texturetest {

using namespace imaging;

class PixelImage : public IImage {
 public:
  explicit PixelImage(std::shared_ptr<IImageBuffer> buffer) : buffer_(std::move(buffer)) {}

  // lockCalls counts every attempt, also refused ones, while locks counts only buffers handed out
  // and not yet returned. A null result must not be followed by an unlock, or locks drops below
  // zero.
  IImageBuffer* lockBuffer() override {
    ++lockCalls;
    if (!decodable || !buffer_) return nullptr;
    ++locks;
    return buffer_.get();
  }
  void unlockBuffer(IImageBuffer* /*buffer*/) override { --locks; }
  void unlockBuffer(IImageBuffer* /*buffer*/, ImageSize origin, ImageSize size) override {
    --locks;
    // An empty region still ends the lock but notifies nobody.
    if (size.x == 0 || size.y == 0) return;
    // Iterates over a copy, so a listener may add or remove listeners during the call without
    // invalidating the loop. One removed meanwhile is still called in this round.
    for (auto* listener : std::vector(listeners_)) listener->regionChanged(this, origin, size);
  }
  // Answers without a lock and regardless of decodable, so asking for the size leaves both
  // counters alone.
  ImageSize size() override { return buffer_ ? buffer_->size() : ImageSize{}; }
  unsigned int channelCount() override { return buffer_ ? buffer_->channelCount() : 0; }
  void addImageListener(IImageListener<IImage>* listener) override {
    // Listeners are not owned and must remove themselves before they die. One added twice is
    // called twice, and a single removal erases both entries.
    listeners_.push_back(listener);
  }
  void removeImageListener(IImageListener<IImage>* listener) override {
    std::erase(listeners_, listener);
  }
  bool equals(IImage* other) override { return other == this; }

  // Another picture, as a new source gives: a new stamp.
  void replace(std::shared_ptr<IImageBuffer> buffer) {
    // Drops this image's hold on the old buffer, so a pointer from an earlier lockBuffer may
    // dangle unless someone else owns that buffer. The new one is in place before modified runs.
    buffer_ = std::move(buffer);
    modified(1);
  }
  IImageBuffer* buffer() const { return buffer_.get(); }

  bool decodable = true;
  int locks = 0;
  int lockCalls = 0;

 private:
  std::shared_ptr<IImageBuffer> buffer_;
  std::vector<IImageListener<IImage>*> listeners_;
};

// Passes everything to an ImageBuffer, but refuses the first `refusals`
// sub-image uploads.
class RefusingBuffer : public IImageBuffer {
 public:
  RefusingBuffer(std::shared_ptr<ImageBuffer> inner, int refusals)
      : inner_(std::move(inner)), refusals_(refusals) {}

  bool uploadSubImage(std::uint32_t target, ImageSize source, ImageSize destination, ImageSize size,
                      ImageFilter filter, int level) override {
    // A refused call never reaches the inner buffer, whatever its target or level. With refusals 1
    // the first call returns false and the second is forwarded; with 0 the first is already
    // forwarded.
    if (refusals_ > 0) {
      --refusals_;
      return false;
    }
    return inner_->uploadSubImage(target, source, destination, size, filter, level);
  }
  ImageSize size() const override { return inner_->size(); }
  std::shared_ptr<IImageBuffer> resizedCopy(ImageSize size, ImageFilter filter) const override {
    // The copy comes back unwrapped, so uploads made through it do not use up refusals.
    return inner_->resizedCopy(size, filter);
  }
  unsigned int bitsPerPixel() const override { return inner_->bitsPerPixel(); }
  unsigned int pitch() const override { return inner_->pitch(); }
  unsigned int rowAlignment() const override { return inner_->rowAlignment(); }
  PixelLayout pixelLayout() const override { return inner_->pixelLayout(); }
  ComponentType componentType() const override { return inner_->componentType(); }
  unsigned int channelCount() const override { return inner_->channelCount(); }
  void setLevelCache(bool enable) override { inner_->setLevelCache(enable); }
  bool levelCacheEnabled() const override { return inner_->levelCacheEnabled(); }
  void holdLevelCache() override { inner_->holdLevelCache(); }
  void letGoLevelCache() override { inner_->letGoLevelCache(); }
  void save(WriteStream& stream, std::int32_t format, ImageSaveOptions options,
            float quality) override {
    inner_->save(stream, format, options, quality);
  }
  bool save(const std::string& path) override { return inner_->save(path); }
  void getPixel(ImageSize position, ImgPixel& pixel) const override {
    inner_->getPixel(position, pixel);
  }
  void forEachPixel(const PixelVisitor& visitor, ImageRect rect, bool parallel) const override {
    inner_->forEachPixel(visitor, rect, parallel);
  }

 private:
  std::shared_ptr<ImageBuffer> inner_;
  int refusals_;
};

}  // namespace texturetest
