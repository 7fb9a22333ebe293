/*
 * Shows a picture as a flat rectangle by cutting it into tiles and drawing each as a textured
 * strip of two triangles. RasterObj::render checks the pass, sets GL state and hands transform,
 * normal matrix and opacity to RasterImg::draw, which takes the current tile set, builds a new one
 * if the image stamp has moved on, and sends the tiles through the installed drawer. Raster images
 * are shared through a cache that the loader fills. Building and drawing issue GL calls, so both
 * need a current context. A tile set is swapped as a whole under a mutex.
 */
#include "scene/RasterObj.h"

#include <GL/gl.h>

#include <cmath>
#include <mutex>

#include "gl/GLErrors.h"
#include "gl/GLStateScopes.h"
#include "gl/HighlightScope.h"
#include "gl/RenderSurface.h"
#include "imaging/Image.h"
#include "imaging/Texture.h"
#include "render/Material.h"
#include "themath/Matrix4x4.h"

namespace scene {

namespace {

using render::materialprops::Ambient;
using render::materialprops::Diffuse;

// Fixed-function texturing: the tile's Diffuse texture modulated by white
// at the draw's opacity, blended in the translucent pass.
class FixedTileDrawer : public IRasterTileDrawer {
 public:
  bool apply(const render::irenderable::RInfo& info, const render::Material& material, float alpha,
             bool shaded) override {
    const std::shared_ptr<render::ITexture> texture = material.getTexture(Diffuse, true);
    // Tested before anything is pushed: drawTile does not call end() after a false answer, so a
    // push made earlier would stay on the attribute stack.
    if (!texture || info.surface == nullptr) return false;
    // The pushed groups cover what is changed below: enables, the current colour, the texture
    // binding and the blend function. The glPopAttrib in end() restores them.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    texture->bind(info.surface);
    glColor4f(1, 1, 1, alpha);
    if (!shaded) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    return true;
  }
  void normal(const float n[3]) override { glNormal3fv(n); }
  void end(const render::Material& material) override {
    if (const std::shared_ptr<render::ITexture> texture = material.getTexture(Diffuse, true)) {
      texture->unbind();
    }
    glPopAttrib();
  }
};

std::mutex& drawerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold drawerMutex() while they use the returned reference, since it is the shared slot
// itself and not a copy.
std::shared_ptr<IRasterTileDrawer>& installedDrawer() {
  static std::shared_ptr<IRasterTileDrawer> drawer;
  return drawer;
}

std::shared_ptr<IRasterTileDrawer> currentDrawer() {
  std::lock_guard lock(drawerMutex());
  // Null stands for the default, which is made on the first draw that finds the slot empty.
  // Returning a shared pointer keeps the drawer alive for a tile in progress even if another one
  // is installed meanwhile.
  if (!installedDrawer()) installedDrawer() = std::make_shared<FixedTileDrawer>();
  return installedDrawer();
}

// Tile textures clamp at their edges: a wrap into the opposite edge of the
// tile would show as a seam between tiles.
render::TexParams tileParams(render::TexParams params) {
  params.wrapS = 1;
  params.wrapT = 1;
  return params;
}

// Unlocks an image's pixels at the end of a scope.
class PictureLock {
 public:
  explicit PictureLock(imaging::IImage& image) : image_(image), buffer_(image.lockBuffer()) {}
  ~PictureLock() {
    // A lock that yielded no buffer has nothing to give back, so users of get() must test for null
    // as well.
    if (buffer_ != nullptr) image_.unlockBuffer(buffer_);
  }
  PictureLock(const PictureLock&) = delete;
  PictureLock& operator=(const PictureLock&) = delete;
  imaging::IImageBuffer* get() const { return buffer_; }

 private:
  imaging::IImage& image_;
  imaging::IImageBuffer* buffer_;
};

}  // namespace

std::shared_ptr<IRasterTileDrawer> setRasterTileDrawer(std::shared_ptr<IRasterTileDrawer> drawer) {
  std::lock_guard lock(drawerMutex());
  std::shared_ptr<IRasterTileDrawer> previous = installedDrawer();
  installedDrawer() = std::move(drawer);
  return previous;
}

// ---------------------------------------------------------------------------
// RasterImg

RasterImg::Source RasterImg::initialSource() {
  return Source{};
}

render::TexParams RasterImg::initialParams() {
  return render::TexParams{};
}

RasterImg::RasterImg() : TimedModifiable(true), params_(initialParams()) {}

RasterImg::~RasterImg() {
  // The image holds this object as a plain listener pointer and may outlive it through other
  // owners of the source.
  if (source_.image) source_.image->removeListener(this);
  rasterImgCache().remove(this);
}

void RasterImg::setSourceKey(const Source& source) {
  if (source_.image) source_.image->removeListener(this);
  source_ = source;
  // A change of the picture (a new source, new pixels) is passed on to the
  // raster objects, whose next draw builds the tiles again.
  if (source_.image) source_.image->addListener(this);
}

std::uint64_t RasterImg::imageStamp() const {
  // 0 stands for no image; pictureTranslucent also treats 0 as a stamp it cannot cache under.
  return source_.image ? source_.image->modTime().value() : 0;
}

imaging::ImageSize RasterImg::imageSize() const {
  return source_.image ? source_.image->size() : imaging::ImageSize{};
}

std::shared_ptr<const RasterImg::Tiles> RasterImg::currentTiles() const {
  // The mutex is held just for the copy of the pointer. The copy keeps that tile set alive after a
  // rebuild or freeTiles() has replaced it.
  const std::lock_guard lock(mutex_);
  return tiles_;
}

bool RasterImg::hasTiles() const {
  return currentTiles() != nullptr;
}

const gl::Tiling2D* RasterImg::tiles() const {
  const std::shared_ptr<const Tiles> current = currentTiles();
  // The local copy ends with this call, so the pointer handed out lives only as long as tiles_ or
  // some draw holds the same set.
  return current ? current->tiling.get() : nullptr;
}

const std::vector<std::shared_ptr<render::Material>>& RasterImg::materials() const {
  static const std::vector<std::shared_ptr<render::Material>> none;
  const std::shared_ptr<const Tiles> current = currentTiles();
  return current ? current->materials : none;
}

const std::vector<std::shared_ptr<render::ITexture>>& RasterImg::textures() const {
  static const std::vector<std::shared_ptr<render::ITexture>> none;
  const std::shared_ptr<const Tiles> current = currentTiles();
  return current ? current->textures : none;
}

bool RasterImg::buildTiles(gl::RenderSurface& surface) {
  if (!source_.image) return false;
  // One thread builds; another that needs the tiles waits and finds them.
  const std::lock_guard building(buildMutex_);
  // The stamp is read before the pixels. If the picture changes during the build, the set carries
  // the older stamp and the next draw builds again, instead of taking old pixels for new ones.
  const std::uint64_t stamp = imageStamp();
  if (const auto current = currentTiles(); current && current->builtFrom == stamp) return true;
  PictureLock lock(*source_.image);
  imaging::IImageBuffer* buffer = lock.get();
  if (buffer == nullptr) return false;
  // Clears errors left by earlier GL calls, so that the glGetError after the loop speaks for this
  // build alone.
  gl::drainErrors();

  const imaging::ImageSize size = buffer->size();
  // A negative limit would turn into a huge unsigned one (-1 into 4294967295), so it is raised to
  // 0, for which the fixed size below falls back to the default.
  const auto maxSize = static_cast<std::uint32_t>(std::max(surface.glInfo().maxTextureSize, 0));
  std::unique_ptr<gl::Tiling2D> tiling;
  if (surface.needsPowerOfTwoTextures()) {
    gl::PO2SizeGenerator x, y;
    tiling = gl::tile2D({size.x, size.y}, {1, 1}, {maxSize, maxSize}, x, y, 0);
  } else {
    gl::FixedSizeGenerator x(maxSize == 0 ? gl::kDefaultMaxTileSize : maxSize);
    gl::FixedSizeGenerator y(x.size);
    tiling = gl::tile2D({size.x, size.y}, {1, 1}, {maxSize, maxSize}, x, y, 0);
  }
  // This return and the ones above leave tiles_ untouched, so a rebuild that stops here keeps the
  // previous set.
  if (!tiling) return false;

  std::vector<std::shared_ptr<render::Material>> materials;
  std::vector<std::shared_ptr<render::ITexture>> textures;
  bool sent = true;
  {
    gl::GLAttribScope textureState(GL_TEXTURE_BIT, 0);
    glEnable(GL_TEXTURE_2D);
    // Mipmap levels of the picture are made once for all tiles.
    buffer->holdLevelCache();
    for (const gl::Tile2D& tile : tiling->tiles) {
      auto material = std::make_shared<render::Material>();
      // Starts from a copy of the source, so the image and its other settings carry over and just
      // the rectangle is the tile's own.
      imaging::TexSource part = source_;
      part.x = static_cast<std::int32_t>(tile.x0);
      part.y = static_cast<std::int32_t>(tile.y0);
      part.width = static_cast<std::int32_t>(tile.width);
      part.height = static_cast<std::int32_t>(tile.height);
      auto texture = std::make_shared<imaging::Texture>(part);
      texture->setParams(tileParams(params_));
      // bind stands on the left of && so that it runs for the remaining tiles even after one has
      // failed.
      sent = texture->bind(&surface) && sent;
      texture->unbind();
      material->setColor(Ambient, {0, 0, 0, 1});
      material->setTexture(Diffuse, texture);
      materials.push_back(std::move(material));
      textures.push_back(std::move(texture));
    }
    sent = glGetError() == GL_NO_ERROR && sent;
    buffer->letGoLevelCache();
  }
  // The set is filled completely before the pointer is swapped under mutex_, so a reader gets the
  // old set or the new one, never a mixture.
  auto built = std::make_shared<Tiles>();
  built->tiling = std::move(tiling);
  built->materials = std::move(materials);
  built->textures = std::move(textures);
  built->builtFrom = stamp;
  const std::lock_guard replace(mutex_);
  tiles_ = std::move(built);
  return sent;
}

void RasterImg::freeTiles() {
  const std::lock_guard lock(mutex_);
  // Drops this object's hold only; a draw in progress finishes with its own. The next draw finds
  // no set and builds one.
  tiles_.reset();
}

void RasterImg::setTexParams(const render::TexParams& params) {
  if (params.sameAs(params_)) return;
  params_ = params;
  modified(0);
  if (const auto current = currentTiles()) {
    // Sampling does not depend on the pixels, so the textures in place are updated without a
    // rebuild. A later build reads params_ itself.
    for (const auto& texture : current->textures) texture->setParams(tileParams(params_));
  }
}

bool RasterImg::pictureTranslucent() {
  // Without a fourth channel there is no alpha to scan, so a three-channel picture is answered
  // without locking its pixels.
  if (!source_.image || source_.image->channelCount() < 4) return false;
  const std::uint64_t stamp = imageStamp();
  const std::lock_guard guard(mutex_);
  // The scan visits the whole picture, and drawPass() asks in each render call, so the answer is
  // kept until the stamp changes.
  if (translucencyFrom_ != stamp || stamp == 0) {
    PictureLock lock(*source_.image);
    translucent_ = false;
    if (const imaging::IImageBuffer* buffer = lock.get()) {
      const imaging::ImageRect all{0, 0, buffer->size().x, buffer->size().y};
      translucent_ = imaging::alphaCoverageOf(*buffer, all, 3, imaging::coverageThreadsFor(all)) !=
                     render::Opaque;
    }
    translucencyFrom_ = stamp;
  }
  return translucent_;
}

bool RasterImg::draw(const render::irenderable::RInfo& info, const RasterDrawContext& context) {
  if (!source_.image || info.surface == nullptr) return false;
  std::shared_ptr<const Tiles> drawn = currentTiles();
  // The stamp comparison is what notices new pixels. The result of buildTiles is not used: what
  // counts is whether a set exists afterwards, which may be the previous one.
  if (!drawn || drawn->materials.empty() || drawn->builtFrom != imageStamp()) {
    buildTiles(*info.surface);
    drawn = currentTiles();
    if (!drawn || drawn->materials.empty()) return false;
  }
  gl::drainErrors();
  const auto& tiles = drawn->tiling->tiles;
  for (std::size_t i = 0; i < tiles.size() && i < drawn->materials.size(); ++i) {
    drawTile(info, context, tiles[i], *drawn->materials[i]);
  }
  return glGetError() == GL_NO_ERROR;
}

void RasterImg::drawTile(const render::irenderable::RInfo& info, const RasterDrawContext& context,
                         const gl::Tile2D& tile, const render::Material& material) {
  const imaging::ImageSize size = imageSize();
  // Needed before the subtraction below: 0 - 1 would wrap to 4294967295 and the clipping would let
  // the whole tile through.
  if (size.x == 0 || size.y == 0) return;
  const std::uint32_t xa = 0, ya = 0, xb = size.x - 1, yb = size.y - 1;
  if (tile.x1 < xa || tile.y1 < ya || xb < tile.x0 || yb < tile.y0) return;
  // Fetched once per tile, so that apply, normal and end go to the same drawer even if another is
  // installed in between.
  const std::shared_ptr<IRasterTileDrawer> drawer = currentDrawer();
  if (!drawer->apply(info, material, context.alpha, render::irenderable::isShadedPass(info.pass))) {
    return;
  }
  const auto& n = context.normalMatrix;
  // The third column of the row-major matrix, which is N times (0, 0, 1), the rectangle's own
  // normal. It is not normalized: a transform that scales z by 2 gives (0, 0, 0.5).
  const float normal[3] = {n[2], n[6], n[10]};
  drawer->normal(normal);
  const double left = std::max(tile.x0, xa);
  const double bottom = std::max(tile.y0, ya);
  // Tile and picture bounds are inclusive pixel indices, so the far edge lies one further. For a
  // picture 300 wide and a tile from 256 to 511, right is min(511, 299) + 1 = 300; with an
  // invWidth of 1/256 its u is 44/256.
  const double right = std::min(tile.x1, xb) + 1.0;
  const double top = std::min(tile.y1, yb) + 1.0;
  const auto& m = context.transform;
  auto corner = [&](double px, double py) {
    const float uv[2] = {static_cast<float>((px - tile.x0) * tile.invWidth),
                         static_cast<float>((py - tile.y0) * tile.invHeight)};
    // The transform is applied here and w is passed on undivided, which leaves the perspective
    // division to GL.
    const auto p = themath::apply4x4(
        m, std::array<float, 4>{static_cast<float>(px), static_cast<float>(py), 0.0f, 1.0f});
    // The texture coordinate has to come first, because glVertex emits the vertex with the
    // coordinate current at that moment.
    glTexCoord2fv(uv);
    glVertex4fv(p.data());
  };
  glBegin(GL_TRIANGLE_STRIP);
  // The strip needs this zigzag order; going round the rim would make the two triangles overlap
  // and leave part of the rectangle empty.
  corner(left, bottom);
  corner(right, bottom);
  corner(left, top);
  corner(right, top);
  glEnd();
  drawer->end(material);
}

// ---------------------------------------------------------------------------
// Loader and cache

std::shared_ptr<RasterImg> ImgRasterImgLoader::load(const imaging::TexSource& key) {
  if (key == RasterImg::initialSource()) return std::make_shared<RasterImg>();
  std::shared_ptr<RasterImg> raster;
  {
    // Two threads that missed the same key at once: the second finds what
    // the first made.
    const std::lock_guard loading(loading_);
    // Looks up without a loader, so a miss cannot come back into load() while loading_ is held.
    if (std::shared_ptr<RasterImg> made = rasterImgCache().get(key, nullptr)) return made;
    raster = std::make_shared<RasterImg>();
    // The source is set before the raster enters the cache, so a thread that finds it there sees
    // its picture.
    raster->setSourceKey(key);
    rasterImgCache().add(key, raster);
    raster->freeTiles();
  }
  // Told without the lock: what hears the raster already (a raster object
  // of another thread that found it in the cache) may ask the loader again.
  raster->modified(0);
  return raster;
}

ImgRasterImgLoader& ImgRasterImgLoader::instance() {
  static ImgRasterImgLoader loader;
  return loader;
}

RasterImgCache& rasterImgCache() {
  return RasterImgCache::instance();
}

// ---------------------------------------------------------------------------
// RasterObj

RasterObj::RasterObj()
    : rasterImg_(
          rasterImgCache().get(RasterImg::initialSource(), &ImgRasterImgLoader::instance())) {
  rasterImg_->addListener(this);
}

RasterObj::~RasterObj() {
  if (rasterImg_) rasterImg_->removeListener(this);
}

void RasterObj::setSource(const imaging::TexSource& source) {
  if (source == rasterImg_->source()) return;
  // The old raster image may live on in other objects, so this one stops listening before letting
  // go of it. Sampling parameters belong to the raster image: after the switch those of the new
  // one apply.
  rasterImg_->removeListener(this);
  rasterImg_ = rasterImgCache().get(source, &ImgRasterImgLoader::instance());
  rasterImg_->addListener(this);
  modified(1);
}

void RasterObj::setTexParams(const render::TexParams& params) {
  if (params.sameAs(rasterImg_->params())) return;
  // The raster image is shared, so the new sampling shows in each object with an equal source.
  rasterImg_->setTexParams(params);
  modified(0);
}

void RasterObj::setTransform(const std::array<float, 16>& transform) {
  transform_ = transform;
  modified(1);
}

void RasterObj::setColor(const themath::Scalar4<float>& color) {
  color_ = color;
  modified(0);
}

void RasterObj::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  modified(4);
}

bool RasterObj::isReady(gl::RenderSurface& surface) {
  return rasterImg_ && rasterImg_->buildTiles(surface);
}

void RasterObj::releaseTiles() {
  if (rasterImg_) rasterImg_->freeTiles();
}

std::uint32_t RasterObj::drawPass() {
  // An opacity below 1 settles the answer first and spares the scan of the pixels.
  const bool translucent = color_.w < 1.0f || (rasterImg_ && rasterImg_->pictureTranslucent());
  return translucent ? render::irenderable::TranslucentPass : render::irenderable::FirstOpaquePass;
}

void RasterObj::growBounds(themath::BoundingBox3<double>& box) const {
  if (!rasterImg_ || rasterImg_->hasNoImage()) return;
  const imaging::ImageSize size = rasterImg_->imageSize();
  const float w = static_cast<float>(size.x);
  const float h = static_cast<float>(size.y);
  for (const auto& [x, y] : {std::array<float, 2>{0, 0}, {w, 0}, {w, h}, {0, h}}) {
    const auto p = themath::apply4x4(transform_, std::array<float, 4>{x, y, 0.0f, 1.0f});
    // A corner carried to infinity (w = 0) bounds nothing.
    if (p[3] == 0.0f || !std::isfinite(p[3])) continue;
    // Divides by w as GL does when drawing: a corner carried to (200, 100, 0, 2) bounds (100, 50,
    // 0). With the identity, a 640 × 480 picture spans (0, 0, 0) to (640, 480, 0).
    const float r = 1.0f / p[3];
    box.expand(double{p[0] * r}, double{p[1] * r}, double{p[2] * r});
  }
}

void RasterObj::render(const render::irenderable::RInfo& info) {
  gl::IRenderable::render(info);
  // Of the passes offered, the object draws only in the one that drawPass() names, so it is not
  // drawn twice in a frame.
  if (!rasterImg_ || !isVisible() || info.pass != drawPass()) return;
  gl::GLAttribScope state(GL_ENABLE_BIT | GL_POLYGON_BIT, 0);
  // The rectangle has no back faces to hide and is to be seen from both sides, also under a
  // mirroring transform.
  glDisable(GL_CULL_FACE);
  // Passes the visibility flag without the highlight, unlike the isVisible() above, which is also
  // true for a hidden object that is highlighted.
  gl::HighlightScope highlight(info, Object3D::isVisible(), highlighted_, true);
  gl::PolygonOffsetScope offset(info, true);
  RasterDrawContext context;
  context.transform = transform_;
  themath::Matrix4x4<float> normals = transform_;
  // A flattening transform, such as one scaling z by 0, has no inverse; the identity then gives
  // the normal (0, 0, 1).
  if (!themath::inverseTranspose4x4(normals)) normals = themath::identity4x4<float>();
  context.normalMatrix = normals;
  context.alpha = color_.w;
  rasterImg_->draw(info, context);
}

}  // namespace scene
