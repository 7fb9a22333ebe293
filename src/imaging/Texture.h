#pragma once

// 2-D textures made from a rectangle of an image. What a texture shows (its
// TexSource) is kept apart from how it is sampled (its TexParams): every
// texture with an equal source shares one TextureData, found through the
// process-wide texture cache. The data keeps the picture's CPU side once
// and, for each context group that binds it, a GL texture object of that
// group with what was uploaded into it: a picture shown in several groups
// is sent once to each and then bound in each without a copy. Each Texture
// adds its own sampling parameters and sends GL only those that differ from
// what the group's object last received.
//
// A texture follows its picture: a new image stamp (a new source or path,
// new pixels) makes the next bind in each group upload it whole, a changed
// region reported by the image re-sends that region in each group, and a
// failed upload is reported by bind and tried again at the next one.
//
// Threads: the render threads of several groups may bind one data at once.
// The data's lock guards its list of groups, each group's changed region,
// the stored size and the coverage cache; a group's GL object and upload
// state are used by that group's render thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/notify/TimedModifiable.h"
#include "gl/PerGroup.h"
#include "gl/Resource.h"
#include "imaging/Image.h"
#include "imaging/ResourceManager.h"
#include "imaging/TexSource.h"
#include "imaging/TextureUpload.h"
#include "render/ITexture.h"
#include "themath/IntRect.h"

namespace imaging {

using render::AlphaCoverage;
using render::TexParams;

// One GL texture name, in the group's shared pool.
class TextureResource : public gl::GLResource {
 public:
  TextureResource() : gl::GLResource(true) {}
  ~TextureResource() override { releaseFrom(owner()); }
  TextureResource(const TextureResource&) = delete;
  TextureResource& operator=(const TextureResource&) = delete;

 protected:
  bool genName(gl::SharedContext* group, std::uint32_t* name) override;
  bool deleteName(gl::SharedContext* group, std::uint32_t name) override;
  gl::GLNameDeleter laterDeleter() const override;
};

// The shared part of the textures of one source: the picture, and the GL
// object of each group that bound it.
class TextureData : public TimedModifiable,
                    public IImageListener<IImage>,
                    public std::enable_shared_from_this<TextureData> {
 public:
  explicit TextureData(const TexSource& source);
  // Releases the GL object of every group, each through its group (on
  // another thread than the group's, its name waits in the group's queue of
  // pending releases).
  ~TextureData() override;
  TextureData(const TextureData&) = delete;
  TextureData& operator=(const TextureData&) = delete;

  const TexSource& source() const { return source_; }
  // The stored level-0 size of the latest upload in any group; before the
  // first upload the size of the source rectangle clamped to the image.
  ImageSize size() const;

  // The name of the GL object in the group; GLResource::kNoName while it
  // has none there. On the group's render thread.
  std::uint32_t name(const gl::SharedContext* group) const;
  // What the group's object last received; invalid while it has none. On
  // the group's render thread.
  TexParams appliedParams(const gl::SharedContext* group) const;
  // The changed pixels not yet sent to the group's object; empty when there
  // are none.
  std::optional<PixelBox> dirtyBox(const gl::SharedContext* group) const;
  // How many groups hold a record of this data (a dead group's is dropped
  // when a new group binds it).
  std::size_t groupCount() const;

  // Makes the GL object exist in the surface's group, binds it to
  // GL_TEXTURE_2D and sends what it lacks: everything after it was made or
  // the image got a new stamp or the last upload there failed, else the
  // changed region. Then sends the parameters of `params` (when given) that
  // differ from what the object received. An upload that shows what no
  // group's object showed before (a new picture, a changed region, another
  // stored size) takes a new stamp and tells the textures. False when the
  // pixels could not be sent (the object is bound all the same) or no GL
  // object could be made. On the group's render thread.
  bool bind(gl::RenderSurface& surface, const TexParams* params = nullptr);

  // The cached coverage of a channel, when it is still valid.
  std::optional<AlphaCoverage> cachedCoverage(std::uint64_t channel) const;
  void cacheCoverage(std::uint64_t channel, AlphaCoverage value);

  void regionChanged(IImage* image, ImageSize origin, ImageSize size) override;
  // A change of the image (a new picture) drops the cached coverage before
  // the change is passed on as this data's own.
  void modified(Modifiable* source, uint32_t flags) override;
  using TimedModifiable::modified;

 private:
  struct GroupTexture;
  static constexpr std::uint64_t kNoCoverage = ~std::uint64_t{0};

  std::uint64_t imageStamp() const;
  const GroupTexture* findLocked(const gl::SharedContext* group) const;

  const TexSource source_;
  mutable std::mutex mutex_;
  // One record per group that bound the data, made at its first bind
  // there; a record is used by its group's render thread, the list under
  // the lock.
  gl::PerGroup<GroupTexture> groups_;
  ImageSize size_{};
  std::uint64_t coverageChannel_ = kNoCoverage;
  AlphaCoverage coverageValue_ = render::Opaque;
  // The image's stamp when the coverage was computed (0: never).
  std::uint64_t coverageStamp_ = 0;
  // Regions the image reported so far, and the picture stamp and regions
  // that the textures were told of after an upload.
  std::uint64_t regionCount_ = 0;
  std::uint64_t toldStamp_ = 0;
  std::uint64_t toldRegions_ = 0;
};

// Fills misses of the texture cache: makes the data and registers it.
class ImgTexLoader : public s3d::ResourceLoader<TexSource, TextureData> {
 public:
  std::shared_ptr<TextureData> load(const TexSource& key) override;
  static ImgTexLoader& instance();
};

using TextureCache = s3d::ResourceManager<TexSource, TextureData>;
TextureCache& textureCache();

class Texture : public render::ITexture {
 public:
  explicit Texture(const TexSource& source);
  ~Texture() override;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Shares the data of an equal source; a different source is a change.
  void setSource(const TexSource& source);
  const TexSource& getSource() const { return data_->source(); }
  const std::shared_ptr<TextureData>& data() const { return data_; }

  bool hasAlpha() const override;
  bool bind(gl::RenderSurface* surface) override;
  void unbind() override;
  int channelCount() const override;
  std::int32_t internalFormat(gl::SharedContext* group) const override;
  std::uint32_t target() const override;
  themath::Scalar2<unsigned int> size() const override { return data_->size(); }
  // A record different in any field (a NaN always is) is a change; no GL
  // call is made until the next bind.
  void setParams(const TexParams& params) override;
  TexParams getParams() const override { return params_; }
  // The pixels of the source rectangle as four floats each, from the image's
  // buffer (not read back from GL). Prints the time taken when any pixel
  // was visited.
  void forEachPixel(const PixelVisitor& visitor, bool parallel) override;
  // Cached per channel until the image changes; computing it also makes
  // the texture current once on the surface (uploading it when needed).
  AlphaCoverage getAlphaCoverage(gl::RenderSurface* surface, std::uint64_t channel,
                                 bool flag) override;

 private:
  TexParams params_;
  std::shared_ptr<TextureData> data_;
};

// Sends to GL, for the texture bound to target, the parameters of `wanted`
// that differ from `applied`, and answers what the object holds afterwards.
TexParams applyTexParams(gl::RenderSurface& surface, std::uint32_t target, const TexParams& wanted,
                         const TexParams& applied, bool mipmapped);

// The GL enumerants of the parameter codes; -1 (0 for the environment mode)
// outside their range. `legacyClamp` (OpenGL 1.1) sends clamp to edge as
// GL_CLAMP.
std::int32_t glEnvMode(std::int32_t code);
std::int32_t glMinFilter(std::int32_t code, bool mipmapped);
std::int32_t glMagFilter(std::int32_t code);
std::int32_t glWrap(std::int32_t code, bool legacyClamp);

// The overlap of two rectangles; empty when they do not overlap.
std::optional<IntRect> intersectRects(const IntRect& a, const IntRect& b);

// The coverage of component `channel` over the rectangle of the buffer
// (clamped to it), scanned in bands of rows on `threads` threads (the
// caller included); every thread stops once the result is Mixed. `visited`
// (when given) tells whether any pixel was looked at. The result does not
// depend on the thread count.
AlphaCoverage alphaCoverageOf(const IImageBuffer& buffer, ImageRect rect, std::uint64_t channel,
                              std::uint32_t threads, bool* visited = nullptr);
// The threads Texture::getAlphaCoverage scans with: one below a million
// pixels (handing the work out would cost more), else every processor.
std::uint32_t coverageThreadsFor(ImageRect rect);

// Converts the first four components of a pixel of the buffer's component
// type into floats: unsigned types to [0, 1], signed to [-1, 1], floats as
// they are; other types leave `out` unchanged.
void pixelToFloats(ComponentType type, const ImgPixel& pixel, themath::Scalar4<float>& out);

}  // namespace imaging
