/*
 * Keeps a picture in one GL texture per context group and shares it among the textures whose
 * source keys are equal. A Texture takes its TextureData from the cache, listens to it and adds
 * its own parameters. Image notices only record what changed, under the data's lock; the GL work
 * waits for the next bind, which sends the whole picture or the changed box and then the
 * parameters that differ. The alpha coverage scan reads the image's pixels directly and leaves its
 * result in the shared data until the image changes.
 */
#include "imaging/Texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/os/Timer.h"
#include "core/sync/MTProcessor.h"
#include "core/sync/Thread.h"
#include "core/text/Log.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "imaging/TextureFormatChoice.h"

namespace imaging {

namespace {

// A free function, so that laterDeleter can hand out its address. A context of the name's group
// must be current, since glDeleteTextures acts on the current one.
bool deleteTextureName(gl::SharedContext* /*group*/, std::uint32_t name) {
  const GLuint n = name;
  glDeleteTextures(1, &n);
  return true;
}

// True from GL 1.2 on: 1.1 gives false, 1.2 and 2.0 give true.
bool versionAbove11(const gl::GLVersion& v) {
  return v.major > 1 || (v.major == 1 && v.minor > 1);
}

// False as soon as either value is NaN, even for two NaNs, so a NaN parameter counts as changed at
// every comparison.
bool orderedEqual(float a, float b) {
  return !(a < b) && !(b < a) && a == a && b == b;
}

// Locks an image's pixels for the scope; unlocks without a changed region.
class PixelsLock {
 public:
  // The copied pointer keeps the image alive until the unlock. A null image, or a lock that yields
  // no buffer, leaves get() null.
  explicit PixelsLock(const std::shared_ptr<IImage>& image)
      : image_(image), buffer_(image ? image->lockBuffer() : nullptr) {}
  ~PixelsLock() {
    if (buffer_ != nullptr) image_->unlockBuffer(buffer_);
  }
  // A copy would unlock the same buffer a second time.
  PixelsLock(const PixelsLock&) = delete;
  PixelsLock& operator=(const PixelsLock&) = delete;
  IImageBuffer* get() const { return buffer_; }

 private:
  std::shared_ptr<IImage> image_;
  IImageBuffer* buffer_;
};

// The source rectangle in the buffer's pixels, as the upload reads it.
ImageRect shownRect(const IImageBuffer& buffer, const TexSource& source) {
  return clampSourceRect(buffer.size(), source);
}

double elapsedSeconds(const Timer& timer) {
  return static_cast<float>(static_cast<double>(timer.ticks() - timer.start) /
                            static_cast<double>(timer.frequency));
}

// Ends the coverage scan at the first pixel that makes it mixed.
struct CoverageIsMixed {};

}  // namespace

// ---------------------------------------------------------------------------
// TextureResource

bool TextureResource::genName(gl::SharedContext* /*group*/, std::uint32_t* name) {
  // GL never hands out 0 as a texture name, so a 0 left here means that none was made.
  GLuint made = 0;
  glGenTextures(1, &made);
  *name = made;
  return made != 0;
}

bool TextureResource::deleteName(gl::SharedContext* group, std::uint32_t name) {
  return deleteTextureName(group, name);
}

gl::GLNameDeleter TextureResource::laterDeleter() const {
  // The function needs no TextureResource, so it can still be called when this one is gone.
  return &deleteTextureName;
}

// ---------------------------------------------------------------------------
// TextureData

// What one context group holds of the picture. Made on the group's first
// bind; its GL object and upload state are used by the group's render
// thread only, its changed region under the data's lock.
struct TextureData::GroupTexture {
  TextureResource resource;
  // What the object's levels hold (nothing known after it was made).
  StoredLevels stored;
  // The image's stamp when its pixels were last sent whole (0: never).
  std::uint64_t uploadedStamp = 0;
  // The last upload failed: the next bind sends everything again.
  bool retryUpload = false;
  // The parameters the GL object was last given, against which the next bind compares.
  TexParams applied = TexParams::invalid();
  // The changed pixels not yet sent; under the data's lock.
  std::optional<PixelBox> dirty;
};

TextureData::TextureData(const TexSource& source) : TimedModifiable(true), source_(source) {
  // Two registrations, because region changes and general modifications arrive by different
  // listener interfaces. Until a full upload reports what it stored, the size is that of the
  // clamped source rectangle.
  if (IImage* image = source_.image.get()) {
    image->addImageListener(this);
    image->addListener(this);
    const ImageRect r = clampSourceRect(image->size(), source_);
    size_ = {r.width, r.height};
  }
}

TextureData::~TextureData() {
  // The image holds this object's bare address in both listener lists, so both must be undone
  // before the object goes.
  if (IImage* image = source_.image.get()) {
    image->removeImageListener(this);
    image->removeListener(this);
  }
  // The cache finds its entry by address; it has to go now, before another object can be created
  // at the same place.
  textureCache().remove(this);
}

std::uint64_t TextureData::imageStamp() const {
  // Without an image this is 0, equal to a fresh uploadedStamp, so the stamp then gives no cause
  // for an upload.
  return source_.image ? source_.image->modTime().value() : 0;
}

const TextureData::GroupTexture* TextureData::findLocked(const gl::SharedContext* group) const {
  // The caller holds mutex_. Null means that the group has no record; looking one up does not
  // create it, only bind does.
  return groups_.find(group);
}

ImageSize TextureData::size() const {
  const std::lock_guard lock(mutex_);
  return size_;
}

std::uint32_t TextureData::name(const gl::SharedContext* group) const {
  const std::lock_guard lock(mutex_);
  const GroupTexture* held = findLocked(group);
  return held != nullptr ? held->resource.name() : gl::GLResource::kNoName;
}

TexParams TextureData::appliedParams(const gl::SharedContext* group) const {
  const std::lock_guard lock(mutex_);
  const GroupTexture* held = findLocked(group);
  return held != nullptr ? held->applied : TexParams::invalid();
}

std::optional<PixelBox> TextureData::dirtyBox(const gl::SharedContext* group) const {
  const std::lock_guard lock(mutex_);
  const GroupTexture* held = findLocked(group);
  return held != nullptr ? held->dirty : std::nullopt;
}

std::size_t TextureData::groupCount() const {
  const std::lock_guard lock(mutex_);
  return groups_.size();
}

// Creates the group's record and GL object when needed, brings the pixels up to date and sets the
// parameters. Null params leave the parameters alone. The result is false without a group or a GL
// name, and also after a failed upload, though by then the texture has been bound and any
// parameters are still applied.
bool TextureData::bind(gl::RenderSurface& surface, const TexParams* params) {
  const std::shared_ptr<gl::SharedContext>& group = surface.group();
  if (!group) return false;
  GroupTexture* held = nullptr;
  std::optional<PixelBox> changed;
  std::uint64_t regions = 0;
  {
    // The record stays while the group does, which the surface keeps.
    const std::lock_guard lock(mutex_);
    held = &groups_.get(*group);
    // The box is taken before the image is read, so a region reported during the upload starts a
    // new box for the next bind. The region count is read under the same lock to match the box.
    changed = std::exchange(held->dirty, std::nullopt);
    regions = regionCount_;
  }
  bool created = false;
  if (!held->resource.ensureCreated(group.get(), false, &created) || !held->resource.hasName()) {
    return false;
  }
  if (created) {
    // A new GL object has neither levels nor parameters from the one before it, so what was
    // recorded is forgotten.
    held->stored = StoredLevels{};
    held->applied = TexParams::invalid();
  }
  // Read before the upload: if the image changes meanwhile, its stamp differs from the recorded
  // one and the next bind sends everything again.
  const std::uint64_t stamp = imageStamp();
  const bool whole = created || held->retryUpload || stamp != held->uploadedStamp;
  glBindTexture(GL_TEXTURE_2D, held->resource.name());

  bool sent = true;
  if (whole || changed) {
    // A full upload covers the changed box too, and an empty box is what asks for one.
    if (whole) changed.reset();
    // Written by a full upload only.
    ImageSize stored{};
    // A negative limit becomes 0; cast directly, it would turn into a huge size.
    const auto maxSize = static_cast<std::uint32_t>(std::max(surface.glInfo().maxTextureSize, 0));
    const UploadStatus status =
        uploadTexture(surface, source_, GL_TEXTURE_2D, maxSize, changed, &stored, &held->stored);
    if (status == UploadStatus::Failed) {
      // The changed box has already been taken out of the record, so only a full upload can make
      // up for the failure, even when just a box was to be sent.
      held->retryUpload = true;
      sent = false;
    } else {
      // A partial upload has nothing to record here: it was chosen because the stamp already
      // matched and no retry was due.
      if (whole) {
        held->uploadedStamp = stamp;
        held->retryUpload = false;
      }
      if (status == UploadStatus::Sent) {
        // With no known parameters left, the step at the end compares against invalid() instead of
        // earlier values.
        held->applied = TexParams::invalid();
        // Decided under the lock but acted on after it, so listeners run without the lock and may
        // query this data.
        bool tell = false;
        {
          const std::lock_guard lock(mutex_);
          // After a partial upload stored.x is still 0, so the known size stays.
          const bool resized = stored.x != 0 && (stored.x != size_.x || stored.y != size_.y);
          // Suppose the image reaches stamp 7 while toldStamp_ is 5. The first group to send it
          // tells the listeners and raises toldStamp_ to 7; a second group sending stamp 7 finds
          // nothing newer and stays silent. Region counts work the same way for partial uploads.
          tell = resized || (whole && stamp > toldStamp_) || regions > toldRegions_;
          if (stored.x != 0) size_ = stored;
          if (whole) toldStamp_ = std::max(toldStamp_, stamp);
          toldRegions_ = std::max(toldRegions_, regions);
        }
        // Told once, by the first group to show the change.
        if (tell) modified(0);
      }
    }
  }
  // Textures with equal sources share this GL object but may want different parameters, so each
  // bind sets whatever the previous one left different.
  if (params != nullptr) {
    const bool mipmapped = source_.mipmaps && versionAbove11(surface.glInfo().glVersion);
    held->applied = applyTexParams(surface, GL_TEXTURE_2D, *params, held->applied, mipmapped);
  }
  return sent;
}

std::optional<AlphaCoverage> TextureData::cachedCoverage(std::uint64_t channel) const {
  const std::lock_guard lock(mutex_);
  // A single result is kept, so asking for two channels in turn scans the picture each time. The
  // stamp must match as well as the channel.
  if (channel != coverageChannel_ || coverageStamp_ != imageStamp()) return std::nullopt;
  return coverageValue_;
}

void TextureData::cacheCoverage(std::uint64_t channel, AlphaCoverage value) {
  const std::lock_guard lock(mutex_);
  coverageChannel_ = channel;
  coverageValue_ = value;
  coverageStamp_ = imageStamp();
}

// Widens the unsent box of each group that has a record. A group without one needs no box, since
// its first bind sends the whole picture.
void TextureData::regionChanged(IImage* /*image*/, ImageSize origin, ImageSize size) {
  const std::lock_guard lock(mutex_);
  ++regionCount_;
  groups_.forEachLive([&](GroupTexture& held) {
    // The starting box is inside out, so the first min and max give exactly the region. Origin (4,
    // 8) with size (10, 2) makes 4, 8, 14, 10; adding origin (0, 9) with size (2, 2) makes 0, 8,
    // 14, 11. The upper ends are exclusive.
    if (!held.dirty) {
      held.dirty = PixelBox{std::numeric_limits<std::uint32_t>::max(),
                            std::numeric_limits<std::uint32_t>::max(), 0, 0};
    }
    PixelBox& box = *held.dirty;
    box.x0 = std::min(box.x0, origin.x);
    box.y0 = std::min(box.y0, origin.y);
    box.x1 = std::max(box.x1, origin.x + size.x);
    box.y1 = std::max(box.y1, origin.y + size.y);
  });
  // An empty region changes no pixel, so the cached coverage remains valid.
  if (size.x != 0 && size.y != 0) coverageChannel_ = kNoCoverage;
}

void TextureData::modified(Modifiable* source, uint32_t flags) {
  // Only notices from the image itself drop the coverage. The lock ends with this block, so the
  // listeners told below run without it.
  if (source == source_.image.get()) {
    const std::lock_guard lock(mutex_);
    coverageChannel_ = kNoCoverage;
  }
  TimedModifiable::modified(source, flags);
}

// ---------------------------------------------------------------------------
// Loader and cache

std::shared_ptr<TextureData> ImgTexLoader::load(const TexSource& key) {
  auto data = std::make_shared<TextureData>(key);
  // The cache returns what a loader builds without registering it. It holds weak references, so
  // the textures are what keep the data alive.
  textureCache().add(key, data);
  return data;
}

ImgTexLoader& ImgTexLoader::instance() {
  static ImgTexLoader loader;
  return loader;
}

TextureCache& textureCache() {
  return TextureCache::instance();
}

// ---------------------------------------------------------------------------
// Texture

Texture::Texture(const TexSource& source)
    : data_(textureCache().get(source, &ImgTexLoader::instance())) {
  // data_ is never null, as the loader builds one on a miss; the methods below rely on that and
  // use it unchecked.
  data_->addListener(this);
}

Texture::~Texture() {
  // The data may live on in other textures, so it must not keep this address.
  data_->removeListener(this);
}

void Texture::setSource(const TexSource& source) {
  if (source == data_->source()) return;
  // Done before data_ is replaced: the assignment may drop the last reference to the old data, and
  // afterwards it could not be reached from here.
  data_->removeListener(this);
  data_ = textureCache().get(source, &ImgTexLoader::instance());
  data_->addListener(this);
  modified(0);
}

bool Texture::hasAlpha() const {
  return textureFormatHasAlpha(internalFormat(nullptr),
                               static_cast<unsigned int>(std::max(channelCount(), 0)));
}

bool Texture::bind(gl::RenderSurface* surface) {
  return surface != nullptr && data_->bind(*surface, &params_);
}

void Texture::unbind() {
  glBindTexture(GL_TEXTURE_2D, 0);
}

int Texture::channelCount() const {
  const auto& image = data_->source().image;
  return image ? static_cast<int>(image->channelCount()) : 0;
}

std::int32_t Texture::internalFormat(gl::SharedContext* group) const {
  const TexSource& s = data_->source();
  // The channel count is raised to at least 0 because a negative one would become huge in the
  // unsigned cast.
  return chooseTextureFormat(group, s.format,
                             static_cast<unsigned int>(std::max(channelCount(), 0)), s.compress);
}

std::uint32_t Texture::target() const {
  return GL_TEXTURE_2D;
}

void Texture::setParams(const TexParams& params) {
  // Equal parameters cause no notice. New ones are only stored here; GL gets them at the next
  // bind.
  if (params.sameAs(params_)) return;
  params_ = params;
  modified(0);
}

// Calls the visitor with the four components of each pixel in the source rectangle as floats,
// while the image stays locked. With parallel set, the visitor must cope with calls from several
// threads at once. Without an image or a buffer it is not called.
void Texture::forEachPixel(const PixelVisitor& visitor, bool parallel) {
  const TexSource& source = data_->source();
  PixelsLock lock(source.image);
  const IImageBuffer* buffer = lock.get();
  if (buffer == nullptr) return;
  // One timer per call: visits of several textures may run at once.
  const Timer timer(true);
  // Written by every worker of a parallel visit.
  std::atomic<bool> visited{false};
  const ComponentType type = buffer->componentType();
  auto report = [&] {
    // An empty rectangle logs nothing.
    if (!visited.load(std::memory_order_relaxed)) return;
    logFormat(LogSeverity::debug, "[forEachPixel: %g s]", elapsedSeconds(timer));
  };
  // The time is logged on both ways out; an exception from the visitor still reaches the caller.
  try {
    buffer->forEachPixel(
        [&](ImageSize, const ImgPixel& pixel) {
          visited.store(true, std::memory_order_relaxed);
          themath::Scalar4<float> value;
          pixelToFloats(type, pixel, value);
          visitor(value);
        },
        shownRect(*buffer, source), parallel);
  } catch (...) {
    report();
    throw;
  }
  report();
}

AlphaCoverage Texture::getAlphaCoverage(gl::RenderSurface* surface, std::uint64_t channel,
                                        bool /*flag*/) {
  // A cached answer returns at once, without the upload that a surface would otherwise bring about
  // below.
  if (auto cached = data_->cachedCoverage(channel)) return *cached;
  AlphaCoverage result = render::Opaque;
  const TexSource& source = data_->source();
  {
    // Held for this block only, so the pixels are unlocked before the bind below, which may send
    // them.
    PixelsLock lock(source.image);
    const IImageBuffer* buffer = lock.get();
    // A channel the image lacks leaves the result Opaque: channel 3 of a three-channel image fails
    // 3 < 3.
    if (buffer != nullptr && channel < source.image->channelCount()) {
      Timer timer(true);
      const ImageRect rect = shownRect(*buffer, source);
      bool visited = false;
      result = alphaCoverageOf(*buffer, rect, channel, coverageThreadsFor(rect), &visited);
      if (visited) {
        logFormat(LogSeverity::debug, "Calculated AC=%d (%g s)", result, elapsedSeconds(timer));
      }
    }
  }
  data_->cacheCoverage(channel, result);
  // Given a surface, the pixels are also brought up to date, without touching parameters, and
  // GL_TEXTURE_2D is left with no texture bound.
  if (surface != nullptr) {
    data_->bind(*surface);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return result;
}

std::uint32_t coverageThreadsFor(ImageRect rect) {
  constexpr std::uint64_t kParallelPixels = 1u << 20;
  // The product is taken in 64 bits, as two 32-bit sides can overflow. 1024 x 1024 reaches the
  // limit and uses all processors; 1024 x 1023 stays on one thread.
  return std::uint64_t{rect.width} * rect.height < kParallelPixels ? 1 : processorCount();
}

// Sorts the channel's values into full (1 or more) and partial (below 1). Both kinds give Mixed,
// partial alone gives Translucent even if every value is 0, and full alone or an empty rectangle
// gives Opaque. visited may be null; it reports whether there was any pixel to look at.
AlphaCoverage alphaCoverageOf(const IImageBuffer& buffer, ImageRect rect, std::uint64_t channel,
                              std::uint32_t threads, bool* visited) {
  const ImageRect r = buffer.clampRect(rect);
  if (visited != nullptr) *visited = r.width != 0 && r.height != 0;
  if (r.width == 0 || r.height == 0) return render::Opaque;
  const ComponentType type = buffer.componentType();
  // Set by whichever thread sees that kind of pixel first; read by all.
  std::atomic<bool> full{false};
  std::atomic<bool> partial{false};
  // The local flags spare a shared store for every pixel; the shared ones let threads stop each
  // other. Relaxed order is enough, since they only go from false to true and guard no other data.
  auto scanRows = [&](unsigned int firstRow, unsigned int rows) {
    bool sawFull = false;
    bool sawPartial = false;
    try {
      buffer.forEachPixel(
          [&](ImageSize position, const ImgPixel& pixel) {
            themath::Scalar4<float> value;
            pixelToFloats(type, pixel, value);
            // A NaN counts as partial.
            if (render::pixelComponent(value, channel) >= 1.0f) {
              if (!sawFull) full.store(sawFull = true, std::memory_order_relaxed);
            } else if (!sawPartial) {
              partial.store(sawPartial = true, std::memory_order_relaxed);
            }
            // At each row start, look whether the picture is mixed already.
            if ((sawFull && sawPartial) ||
                (position.x == r.x && full.load(std::memory_order_relaxed) &&
                 partial.load(std::memory_order_relaxed))) {
              // Throwing is how the visitor leaves forEachPixel early. scanRows catches it itself,
              // so it does not escape into parallelFor.
              throw CoverageIsMixed{};
            }
          },
          {r.x, firstRow, r.width, rows}, false);
    } catch (const CoverageIsMixed&) {
      full.store(true, std::memory_order_relaxed);
      partial.store(true, std::memory_order_relaxed);
    }
  };
  if (threads <= 1) {
    scanRows(r.y, r.height);
  } else {
    // Bands of a few rows, handed out in the guided schedule.
    constexpr unsigned int kBand = 16;
    // Rounded up so that leftover rows get a band: 40 rows give (40 + 15) / 16 = 3 bands.
    const std::int64_t bands = (r.height + kBand - 1) / kBand;
    parallelFor(
        0, bands,
        [&](std::int64_t, std::int64_t band) {
          // Once both kinds have been seen the answer is settled, and the bands still to come are
          // skipped.
          if (full.load(std::memory_order_relaxed) && partial.load(std::memory_order_relaxed))
            return;
          const auto first = static_cast<unsigned int>(band) * kBand;
          // The last band may be short: with 40 rows, band 2 starts at row 32 and takes 8.
          scanRows(r.y + first, std::min(kBand, r.height - first));
        },
        kScheduleGuided, threads);
  }
  const bool f = full.load();
  const bool p = partial.load();
  return f && p ? render::Mixed : p ? render::Translucent : render::Opaque;
}

// ---------------------------------------------------------------------------
// Parameters

std::int32_t glEnvMode(std::int32_t code) {
  switch (code) {
    case 0:
      return GL_MODULATE;
    case 1:
      return GL_REPLACE;
    case 2:
      return GL_DECAL;
    case 3:
      return GL_BLEND;
    default:
      // An unknown code gives 0, which names no environment mode.
      return 0;
  }
}

std::int32_t glMinFilter(std::int32_t code, bool mipmapped) {
  if (code < 0 || code > 3) return -1;
  // Bit 1 of the code selects linear filtering within a level, bit 0 linear blending between
  // levels. Code 2 is thus GL_LINEAR_MIPMAP_NEAREST with mipmaps and plain GL_LINEAR without. A
  // texture lacking its mipmaps must not get a mipmap filter, as GL would treat it as incomplete.
  if (mipmapped) {
    constexpr std::int32_t kMip[] = {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                     GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    return kMip[code];
  }
  return (code & 2) != 0 ? GL_LINEAR : GL_NEAREST;
}

std::int32_t glMagFilter(std::int32_t code) {
  return code == 0 ? GL_NEAREST : code == 1 ? GL_LINEAR : -1;
}

std::int32_t glWrap(std::int32_t code, bool legacyClamp) {
  switch (code) {
    case 0:
      return GL_CLAMP_TO_BORDER;
    case 1:
      // GL_CLAMP_TO_EDGE came with GL 1.2, so 1.1 contexts get GL_CLAMP.
      return legacyClamp ? GL_CLAMP : GL_CLAMP_TO_EDGE;
    case 2:
      return GL_REPEAT;
    default:
      return -1;
  }
}

// Sends only what differs from applied to the texture bound to target. The caller must keep the
// returned record and pass it as applied next time.
TexParams applyTexParams(gl::RenderSurface& surface, std::uint32_t target, const TexParams& wanted,
                         const TexParams& applied, bool mipmapped) {
  TexParams result = wanted;
  if (result.envMode != applied.envMode) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, glEnvMode(result.envMode));
  }
  if (result.minFilter != applied.minFilter) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, glMinFilter(result.minFilter, mipmapped));
  }
  if (result.magFilter != applied.magFilter) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, glMagFilter(result.magFilter));
  }
  // Clamped before the comparison, so the record holds the value in use: if 16 is cut to 8, the
  // next call compares 8 with 8 and sends nothing.
  result.maxAnisotropy = mipmapped ? surface.clampAnisotropy(wanted.maxAnisotropy) : 1.0f;
  if (!orderedEqual(result.maxAnisotropy, applied.maxAnisotropy)) {
    const std::shared_ptr<gl::GLExtensions> extensions = surface.glExtensions();
    if (extensions && extensions->EXT_texture_filter_anisotropic.available) {
      glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, result.maxAnisotropy);
    }
  }
  // Either direction changing sends both.
  if (result.wrapS != applied.wrapS || result.wrapT != applied.wrapT) {
    const bool legacy = !versionAbove11(surface.glInfo().glVersion);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, glWrap(result.wrapS, legacy));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, glWrap(result.wrapT, legacy));
  }
  bool borderDiffers = false;
  for (int i = 0; i < 4; ++i) {
    // GL takes the border colour as a whole, so one differing component sends all four.
    borderDiffers = borderDiffers || !orderedEqual(result.borderColor[i], applied.borderColor[i]);
  }
  if (borderDiffers) glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, result.borderColor);
  return result;
}

std::optional<IntRect> intersectRects(const IntRect& a, const IntRect& b) {
  // Rectangles that merely touch do not intersect: with a spanning x 0 to 10 and b starting at 10,
  // 10 < 10 fails.
  if (!(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height))
    return std::nullopt;
  IntRect r;
  r.x = std::max(a.x, b.x);
  r.y = std::max(a.y, b.y);
  // The smaller far edge minus the larger near edge. For {0, 0, 10, 10} and {6, 4, 10, 10} the
  // result is {6, 4, 4, 6}.
  r.width = std::min(a.x + a.width, b.x + b.width) - r.x;
  r.height = std::min(a.y + a.height, b.y + b.height) - r.y;
  return r;
}

// Scales integer components so that the type's largest value becomes 1; floats and doubles keep
// their value and may exceed 1. All four slots are converted, whatever the image's channel count.
void pixelToFloats(ComponentType type, const ImgPixel& p, themath::Scalar4<float>& out) {
  auto set = [&out](auto convert) {
    out.x = convert(0);
    out.y = convert(1);
    out.z = convert(2);
    out.w = convert(3);
  };
  switch (type) {
    case componenttype::kUnsignedByte:
      set([&](int i) { return p.u8[i] / 255.0f; });
      break;
    // The bytes are reinterpreted as signed. The lowest value goes slightly past -1, as -128 / 127
    // is about -1.008, and is not clamped.
    case componenttype::kByte:
      set([&](int i) { return static_cast<std::int8_t>(p.u8[i]) / 127.0f; });
      break;
    case componenttype::kUnsignedShort:
      set([&](int i) { return p.u16[i] / 65535.0f; });
      break;
    case componenttype::kShort:
      set([&](int i) { return p.i16[i] / 32767.0f; });
      break;
    // Divided in double because a float cannot hold 4294967295 exactly; only the quotient is
    // narrowed.
    case componenttype::kUnsignedInt:
      set([&](int i) { return static_cast<float>(p.u32[i] / 4294967295.0); });
      break;
    case componenttype::kInt:
      set([&](int i) { return static_cast<float>(p.i32[i] / 2147483647.0); });
      break;
    case componenttype::kFloat:
      set([&](int i) { return p.f32[i]; });
      break;
    case componenttype::kDouble:
      set([&](int i) { return static_cast<float>(p.f64[i]); });
      break;
    // Other codes, palette indices among them, leave out as it was.
    default:
      break;
  }
}

}  // namespace imaging
