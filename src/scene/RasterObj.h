#pragma once

// A picture shown as a flat rectangle in the scene: an image of w × h pixels
// covers (0, 0) to (w, h) in the plane z = 0 of its own frame, one unit per
// pixel, placed by a 4 × 4 transform. Pictures larger than the largest
// texture are cut into tiles, each its own texture drawn as a quad through
// a material.
//
// RasterObj is the scene object (transform, opacity, flags); RasterImg holds
// the picture's source, its sampling parameters, the tile layout and one
// material per tile, and is shared by the raster objects of equal sources
// through the raster image cache. Tiles are built on first need and again
// when the picture changes (a new stamp of the image, such as a new source);
// they sample clamped to their edges, so neighbouring tiles meet without a
// seam.
//
// Threads: the render threads of several context groups may draw one raster
// image at once (each tile's texture keeps a GL object per group). One thread
// builds the tiles while another that needs them waits; a draw holds the
// tiles it started with, so tiles built again meanwhile do not go under it.
// Drawing writes nothing into the tiles' materials, and a build tells no
// listener: the picture's change was told when the image changed. A raster whose opacity is below
// 1, or whose picture has pixels that are not opaque, draws in the translucent pass; otherwise in
// the first opaque pass.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/notify/TimedModifiable.h"
#include "gl/IRenderable.h"
#include "gl/TileSizing.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ResourceManager.h"
#include "imaging/TexSource.h"
#include "render/ITexture.h"
#include "render/RenderInfo.h"

namespace render {
class Material;
}  // namespace render

namespace scene {

// What one raster draw hands to its tiles.
struct RasterDrawContext {
  // The transform M and N, the transpose of its inverse, row-major.
  std::array<float, 16> transform{};
  std::array<float, 16> normalMatrix{};
  float alpha = 1.0f;
};

// How a tile's material is made current for drawing. The default draws
// with fixed-function texturing (the tile's Diffuse texture modulated by
// white at the draw's opacity); the material programs of the shading layer
// take over through setRasterTileDrawer. One drawer serves every render
// thread at once: it keeps no state of a draw.
class IRasterTileDrawer {
 public:
  virtual ~IRasterTileDrawer() = default;
  // Makes the material current for a tile of the pass at the draw's
  // opacity (shaded: an opaque pass); false skips the tile.
  virtual bool apply(const render::irenderable::RInfo& info, const render::Material& material,
                     float alpha, bool shaded) = 0;
  // Sends the tile's normal as the bound program takes vertex data.
  virtual void normal(const float n[3]) = 0;
  // Ends what apply began for the material.
  virtual void end(const render::Material& material) = 0;
};
// Installs the drawer used by every raster (null: the fixed-function
// default); answers the previous one.
std::shared_ptr<IRasterTileDrawer> setRasterTileDrawer(std::shared_ptr<IRasterTileDrawer> drawer);

class RasterImg : public TimedModifiable, public std::enable_shared_from_this<RasterImg> {
 public:
  using Source = imaging::TexSource;

  // No image, mipmaps and compression on, the whole picture, the format
  // chosen by the picture; sampling trilinear and repeated.
  static Source initialSource();
  static render::TexParams initialParams();

  RasterImg();
  // Leaves the raster image cache and frees the tiles.
  ~RasterImg() override;
  RasterImg(const RasterImg&) = delete;
  RasterImg& operator=(const RasterImg&) = delete;

  const Source& source() const { return source_; }
  // Used by the loader only: the key it is cached under.
  void setSourceKey(const Source& source);
  const render::TexParams& params() const { return params_; }

  // Makes the tiles (one texture and material each) when there are none or
  // the picture changed since; true when they are ready and GL reported no
  // error. False without a picture or when it cannot be decoded.
  bool buildTiles(gl::RenderSurface& surface);
  void freeTiles();
  bool hasTiles() const;
  // The tiles as built last; valid until they are built again or freed.
  const gl::Tiling2D* tiles() const;
  const std::vector<std::shared_ptr<render::Material>>& materials() const;
  // The tile textures, in tile order.
  const std::vector<std::shared_ptr<render::ITexture>>& textures() const;
  // Draws every tile; builds the tiles first when they are missing or the
  // picture changed. False without a picture or when GL reported an error.
  bool draw(const render::irenderable::RInfo& info, const RasterDrawContext& context);
  // New sampling for every tile; the tiles keep clamping at their edges,
  // whatever wrap codes are given.
  void setTexParams(const render::TexParams& params);
  // (0, 0) without a picture.
  imaging::ImageSize imageSize() const;
  bool hasNoImage() const { return !source_.image; }
  // Whether any pixel of the picture has alpha below 1 (computed once per
  // picture stamp).
  bool pictureTranslucent();

 private:
  // The tile layout with a texture and a material per tile, made together
  // and never changed afterwards.
  struct Tiles {
    std::unique_ptr<gl::Tiling2D> tiling;
    std::vector<std::shared_ptr<render::Material>> materials;
    std::vector<std::shared_ptr<render::ITexture>> textures;
    // The image stamp the tiles were made from.
    std::uint64_t builtFrom = 0;
  };

  std::uint64_t imageStamp() const;
  std::shared_ptr<const Tiles> currentTiles() const;
  void drawTile(const render::irenderable::RInfo& info, const RasterDrawContext& context,
                const gl::Tile2D& tile, const render::Material& material);

  render::TexParams params_;
  Source source_;
  // Held by the thread that builds the tiles.
  std::mutex buildMutex_;
  // Guards the tiles' pointer and the translucency.
  mutable std::mutex mutex_;
  std::shared_ptr<const Tiles> tiles_;
  // The image stamp the translucency was found for.
  std::uint64_t translucencyFrom_ = 0;
  bool translucent_ = false;
};

// Makes raster images on a miss of the raster image cache.
class ImgRasterImgLoader : public s3d::ResourceLoader<imaging::TexSource, RasterImg> {
 public:
  // A raster image of the initial (empty) source is never cached: every
  // raster object gets its own. Misses of one key on several threads at
  // once make one raster image, which all of them get.
  std::shared_ptr<RasterImg> load(const imaging::TexSource& key) override;
  static ImgRasterImgLoader& instance();

 private:
  std::mutex loading_;
};

using RasterImgCache = s3d::ResourceManager<imaging::TexSource, RasterImg>;
RasterImgCache& rasterImgCache();

class RasterObj : public gl::IRenderable {
 public:
  RasterObj();
  ~RasterObj() override;
  RasterObj(const RasterObj&) = delete;
  RasterObj& operator=(const RasterObj&) = delete;

  // Shares the raster image of an equal source (a change, code 1); an equal
  // source changes nothing.
  void setSource(const imaging::TexSource& source);
  const imaging::TexSource& imageSource() const { return rasterImg_->source(); }
  const std::shared_ptr<RasterImg>& rasterImg() const { return rasterImg_; }
  // A different record is a change (code 0).
  void setTexParams(const render::TexParams& params);
  // 16 floats, row-major (translation in elements 3, 7 and 11); a change
  // (code 1).
  void setTransform(const std::array<float, 16>& transform);
  const std::array<float, 16>& transform() const { return transform_; }
  // The scene bindings set (1, 1, 1, alpha); drawing uses the alpha only.
  void setColor(const themath::Scalar4<float>& color);
  void setHighlighted(bool highlighted);
  bool highlighted() const { return highlighted_; }

  // Builds the tiles on the surface (again when the picture changed).
  bool isReady(gl::RenderSurface& surface);
  void releaseTiles();
  // The pass the raster draws in: the first opaque pass, or the
  // translucent pass when its opacity is below 1 or its picture has pixels
  // that are not opaque.
  std::uint32_t drawPass();

  bool isVisible() const override { return Object3D::isVisible() || highlighted_; }
  void growBounds(themath::BoundingBox3<double>& box) const override;
  void render(const render::irenderable::RInfo& info) override;

 private:
  std::shared_ptr<RasterImg> rasterImg_;
  bool highlighted_ = false;
  std::array<float, 16> transform_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  themath::Scalar4<float> color_{1, 1, 1, 1};
};

}  // namespace scene
