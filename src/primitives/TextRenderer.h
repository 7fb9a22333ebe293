#pragma once

// Draws wide-character strings with one font, either at a constant pixel
// size facing the viewer (window mode) or as flat text in model coordinates
// (model-space mode), and measures them for the layout of labels.
//
// The GL font is a resource of a context group: the renderer keeps one in
// every group it is bound in, made at its first bind there and destroyed when
// the renderer leaves the group (or the group goes), on the group's render
// thread with a context of the group current (a renderer dropped on another
// thread leaves it to the group's pending releases). A scene shown through
// several groups in turn draws its text in each with the font made there,
// never making one again for a change of group.
// Measuring and the line height read the font's metrics from raster glyphs
// made in memory (FontFace.h), so they make no GL call and need no context:
// a label can be measured before a surface exists. One renderer is used by
// one thread at a time.
//
// Glyphs are rasterised at the glyph size and drawn scaled by size / glyph
// size: a texture font smaller than 18 is rasterised at 18 and scaled down,
// a raster font (pixmap, bitmap) in window mode at its own size, and every
// font in model-space mode at 72.
//
// Change codes: 0 appearance (colour, context), 1 extent (font).

#include "gl/GLStateScopes.h"
#include "gl/IRenderable.h"
#include "gl/PerGroup.h"
#include "gl/Resource.h"
#include "primdata/Attributes.h"
#include "themath/BoundingBox3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FTFont;

namespace camera {
class Camera;
}  // namespace camera

namespace primitives {

class FontFace;

class TextRenderer : public gl::IRenderable {
 public:
  using Vec3 = std::array<double, 3>;
  using Color = std::array<float, 4>;
  using Box = themath::BoundingBox3<double>;
  using Matrix = std::array<double, 16>;

  enum Kind : int32_t { PixmapFont = 0, TextureFont = 1, BitmapFont = 2 };
  static constexpr uint32_t kAppearanceChanged = 0;
  static constexpr uint32_t kExtentChanged = 1;
  // Dots per inch of the face sizes.
  static constexpr unsigned kResolution = 96;

  // The surface's context group becomes the context (none without one).
  explicit TextRenderer(gl::RenderSurface* surface = nullptr);
  ~TextRenderer() override;

  // The glyph size of a description: 72 in model-space mode; in window mode
  // max(size, 18) for a texture font, max(size, 0) for the raster kinds.
  static float glyphSizeOf(const primdata::RenderFont& font);
  // The whole face size of a glyph size, halves rounded up.
  static unsigned faceSizeOf(float glyphSize);
  // A raster position coordinate snapped to a whole pixel, halves up.
  static double snapToPixel(double v);

  // Stores the description and notifies change 1 when it differs. A new
  // name or kind rebuilds the font at the next bind; a new glyph size only
  // resets the face size; a new size that keeps the glyph size only changes
  // the scale. Always true.
  bool setFont(const primdata::RenderFont& font);
  // The name as UTF-8.
  bool setFontName(std::string_view utf8);
  const primdata::RenderFont& font() const { return font_; }
  float glyphSize() const { return glyphSize_; }
  float scale() const { return glyphSize_ > 0 ? font_.size / glyphSize_ : 0.0f; }
  bool isModelSpace() const { return font_.modelSpace != 0; }

  // Notifies change 0 when any component differs.
  void setColor(const Color& color);
  const Color& color() const { return color_; }
  void setCamera(std::shared_ptr<camera::Camera> camera);
  const std::shared_ptr<camera::Camera>& camera() const { return camera_; }
  // The group the font is to be made in; notifies change 0 when it differs.
  void setContext(gl::SharedContext* context);
  gl::SharedContext* context() const { return context_; }
  // Row-major, applied to column vectors with a perspective divide; null
  // clears it.
  void setTransform(const Matrix* transform);
  // The pen at a model point: through the pen transform, then, in window
  // mode with a camera, carried to window space.
  void setPenPosition(const Vec3& point);
  // The pen at the point as it is (the layout of labels).
  void setPenRaw(const Vec3& point) { pen_ = point; }
  const Vec3& pen() const { return pen_; }
  // Pixels the text is moved by in window mode.
  void setPixelOffset(int32_t x, int32_t y) { offset_ = {x, y}; }
  std::array<int32_t, 2> pixelOffset() const { return offset_; }
  // A line from the pen to the moved text in window mode.
  void setLeader(bool leader) { leader_ = leader; }
  bool leader() const { return leader_; }

  // Grows the box by the string's extent at the pen (plus the pixel offset
  // in window mode); false, box unchanged, when the font cannot be read.
  // Makes no GL call.
  bool measure(std::u16string_view text, Box& box);
  // min(1.5 × glyph size, the font's line height) scaled; 0 without a font.
  float lineHeight();
  // Why the font file could not be had; empty while it could, or before it
  // was looked for.
  const std::string& fontError() const { return fontError_; }

  // Draws the string at the pen in the renderer's colour, or in the colour
  // given: drawing changes nothing of the renderer, so labels of their own
  // colour share one renderer without telling its listeners anything.
  void drawString(std::u16string_view text);
  void drawString(std::u16string_view text, const Color& color);
  // Bracket the strings of one pass: begin binds the surface (making the
  // font there) and, in window mode with a camera, turns the clip planes
  // off so they never cut window-mode text.
  void begin(const render::irenderable::RInfo& info);
  void end();
  // Whether the GL font of the group bound last exists.
  bool hasGLFont() const { return current_ != nullptr && current_->font != nullptr; }
  // The group bound last while the renderer's font lives there; null when
  // it has none there.
  gl::SharedContext* owner() const { return current_ ? current_->owner() : nullptr; }
  // Whether the renderer holds a GL font made in the group; the group may
  // have gone (then false).
  bool hasGLFontIn(const gl::SharedContext* group) const;

  // The position given to GL for the pen: pen plus the offset, snapped for
  // raster kinds in window mode, then carried from window to model space
  // with a camera in window mode.
  Vec3 placedPen(bool withOffset) const;

  void onBind(gl::SharedContext* group) override;
  void unbind(gl::SharedContext* group) override;

 private:
  // The GL font of one context group, made there with the renderer's face
  // and kind of the time, its face size brought up to date at each bind.
  class GroupFont : public gl::Resource {
   public:
    explicit GroupFont(TextRenderer& renderer);
    ~GroupFont() override;
    bool attach(gl::SharedContext* group) override;
    void detach(gl::SharedContext* group) override;

    std::unique_ptr<FTFont> font;
    // The face size the glyphs were made at.
    unsigned faceSize = 0;

   private:
    TextRenderer& renderer_;
    bool attached_ = false;
  };

  std::unique_ptr<FTFont> makeGLFont();
  // The group's font record, made at its first bind there.
  GroupFont& fontFor(gl::SharedContext* group);
  // Frees every group's font (a new name or kind).
  void releaseGLFonts();
  // The file behind the name, looked up once per name.
  const std::string* fontPath();
  FontFace* metrics();
  void applyGLFaceSize(GroupFont& font) const;
  // Frees the GL font in a context of the group on its render thread, else
  // hands it to the group's pending releases.
  static void releaseGLFont(gl::SharedContext* group, std::unique_ptr<FTFont> font);
  bool windowModeWithCamera() const;

  gl::SharedContext* context_ = nullptr;
  // One record per group the renderer was bound in (few: a group per
  // window or buffer showing the text); the current one is the group's bound
  // last.
  gl::PerGroup<GroupFont> groupFonts_;
  GroupFont* current_ = nullptr;
  primdata::RenderFont font_;
  std::unique_ptr<Matrix> transform_;
  float glyphSize_ = 18.0f;
  Color color_{0, 0, 0, 0};
  Vec3 pen_{0, 0, 0};
  std::array<int32_t, 2> offset_{0, 0};
  bool leader_ = false;
  std::optional<gl::GLAttribScope> scope_;
  std::shared_ptr<camera::Camera> camera_;

  // The font file and its metrics, found and opened on first use.
  bool pathLooked_ = false;
  std::string path_;
  std::string fontError_;
  bool metricsLooked_ = false;
  std::unique_ptr<FontFace> metrics_;
};

}  // namespace primitives
