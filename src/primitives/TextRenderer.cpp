#include "primitives/TextRenderer.h"

#include "camera/Camera.h"
#include "core/text/Log.h"
#include "gl/GLInfo.h"
#include "gl/MakeCurrentScope.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "primdata/FontFiles.h"
#include "primitives/FontFace.h"

#include <FTGL/ftgl.h>
#include <GL/gl.h>

#include <cmath>

namespace primitives {
namespace {

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + std::size_t(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + std::size_t(k)]);
      ok = (n >> 6) == 2;
      c = (c << 6) | (n & 0x3F);
    }
    if (!ok || c > 0x10FFFF) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += std::size_t(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// FTGL's wide strings are wchar_t, UTF-32 here.
std::wstring toWide(std::u16string_view text) {
  const std::u32string utf32 = primdata::toUtf32(text);
  return std::wstring(utf32.begin(), utf32.end());
}

// Frees a GL font whose context group is gone, and its contexts with it:
// with no context current, so that the texture deletes the font makes
// reach no other group's names.
void freeOrphanFont(std::unique_ptr<FTFont> font) {
  if (!font) return;
  const gl::NoContextScope none;
  font.reset();
}

// A GL font waiting in its group's pending releases: freed there by the
// group's render thread with a context of the group current. A font the
// group drops unreleased (the group went first) is freed as an orphan.
struct PendingFont {
  std::unique_ptr<FTFont> font;
  ~PendingFont() { freeOrphanFont(std::move(font)); }
};

}  // namespace

TextRenderer::TextRenderer(gl::RenderSurface* surface) {
  if (surface) context_ = surface->sharedContext();
  glyphSize_ = glyphSizeOf(font_);
}

TextRenderer::~TextRenderer() {
  camera_.reset();
  // Each record releases its font in its group.
  groupFonts_.clear();
  current_ = nullptr;
  scope_.reset();
}

TextRenderer::GroupFont::GroupFont(TextRenderer& renderer)
    : gl::Resource(true), renderer_(renderer) {}

TextRenderer::GroupFont::~GroupFont() {
  if (gl::SharedContext* group = owner()) releaseFrom(group);
  // Still held only when its group is gone without releasing it.
  freeOrphanFont(std::move(font));
}

bool TextRenderer::GroupFont::attach(gl::SharedContext* group) {
  if (!group || !group->makeCurrent()) return false;
  gl::Resource::attach(group);
  // A font still held is one of a group that went without releasing it.
  freeOrphanFont(std::move(font));
  font = renderer_.makeGLFont();
  if (font) {
    renderer_.applyGLFaceSize(*this);
    font->UseDisplayList(false);
  }
  attached_ = true;
  return true;
}

void TextRenderer::GroupFont::detach(gl::SharedContext* group) {
  if (!attached_ || !group || group != owner()) return;
  releaseGLFont(group, std::move(font));
  attached_ = false;
  gl::Resource::detach(group);
}

float TextRenderer::glyphSizeOf(const primdata::RenderFont& font) {
  if (font.modelSpace != 0) return 72.0f;
  if (font.kind == PixmapFont || font.kind == BitmapFont) return std::max(font.size, 0.0f);
  return std::max(font.size, 18.0f);
}

unsigned TextRenderer::faceSizeOf(float glyphSize) {
  const double g = glyphSize;
  double n = std::floor(g);
  if (g - n >= 0.5) n += 1;
  return n <= 0 ? 0u : static_cast<unsigned>(n);
}

double TextRenderer::snapToPixel(double v) {
  const double f = std::floor(v);
  return v - f < 0.5 ? f : std::ceil(v);
}

bool TextRenderer::setFont(const primdata::RenderFont& font) {
  if (font == font_) return true;
  const bool rebuild = font.name != font_.name || font.kind != font_.kind;
  const float oldGlyphSize = glyphSize_;
  font_ = font;
  glyphSize_ = glyphSizeOf(font_);
  if (rebuild) {
    pathLooked_ = false;
    path_.clear();
    fontError_.clear();
    metricsLooked_ = false;
    metrics_.reset();
    releaseGLFonts();
  } else if (glyphSize_ != oldGlyphSize && metrics_) {
    // The GL fonts take the new face size at their next draw, in their own
    // group's context.
    metrics_->setCharSize(faceSizeOf(glyphSize_), kResolution);
  }
  modified(kExtentChanged);
  return true;
}

bool TextRenderer::setFontName(std::string_view utf8) {
  primdata::RenderFont font = font_;
  font.name = fromUtf8(utf8);
  return setFont(font);
}

void TextRenderer::setColor(const Color& color) {
  if (color == color_) return;
  color_ = color;
  modified(kAppearanceChanged);
}

void TextRenderer::setCamera(std::shared_ptr<camera::Camera> camera) {
  camera_ = std::move(camera);
}

void TextRenderer::setContext(gl::SharedContext* context) {
  if (context == context_) return;
  context_ = context;
  modified(kAppearanceChanged);
}

void TextRenderer::setTransform(const Matrix* transform) {
  if (transform) {
    transform_ = std::make_unique<Matrix>(*transform);
  } else {
    transform_.reset();
  }
}

bool TextRenderer::windowModeWithCamera() const {
  return camera_ && !isModelSpace();
}

void TextRenderer::setPenPosition(const Vec3& point) {
  Vec3 p = point;
  if (transform_) {
    const Matrix& m = *transform_;
    double out[4];
    for (int r = 0; r < 4; ++r) {
      out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
    }
    p = {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  }
  if (windowModeWithCamera()) {
    camera_->validate();
    p = camera_->transformPoint(p, camera::ModelSpace, camera::WindowSpace);
  }
  pen_ = p;
}

const std::string* TextRenderer::fontPath() {
  if (!pathLooked_) {
    pathLooked_ = true;
    const primdata::FontFileChoice choice = primdata::resolveFontFile(font_.name);
    path_ = choice.path;
    fontError_ = choice.error;
    // An empty name is the renderer's default state, not a mistake.
    if (!fontError_.empty() && !font_.name.empty()) {
      logFormat(LogSeverity::warning, "text: font not used: %s", fontError_.c_str());
    }
  }
  return path_.empty() ? nullptr : &path_;
}

FontFace* TextRenderer::metrics() {
  if (!metricsLooked_) {
    metricsLooked_ = true;
    if (const std::string* path = fontPath()) {
      metrics_ = FontFace::open(*path, font_.kind == BitmapFont);
      if (!metrics_) {
        fontError_ = "'" + *path + "' cannot be read as a font";
        logFormat(LogSeverity::warning, "text: font not used: %s", fontError_.c_str());
      }
    }
    if (metrics_) metrics_->setCharSize(faceSizeOf(glyphSize_), kResolution);
  }
  return metrics_.get();
}

bool TextRenderer::measure(std::u16string_view text, Box& box) {
  FontFace* face = metrics();
  if (!face) return false;
  const FontFace::Box b = face->bbox(primdata::toUtf32(text));
  const double k = scale();
  Vec3 origin = pen_;
  if (!isModelSpace()) {
    origin[0] += offset_[0];
    origin[1] += offset_[1];
  }
  box.expand(origin[0] + k * b[0], origin[1] + k * b[1], origin[2] + k * b[2]);
  box.expand(origin[0] + k * b[3], origin[1] + k * b[4], origin[2] + k * b[5]);
  return true;
}

float TextRenderer::lineHeight() {
  FontFace* face = metrics();
  if (!face || glyphSize_ <= 0) return 0;
  return std::min(1.5f * glyphSize_, face->lineHeight()) * font_.size / glyphSize_;
}

void TextRenderer::applyGLFaceSize(GroupFont& font) const {
  if (!font.font) return;
  const unsigned n = faceSizeOf(glyphSize_);
  // Set twice: the font skips a size equal to the one it holds, and the
  // second call then always rebuilds the glyphs at n.
  font.font->FaceSize(n + 1, kResolution);
  font.font->FaceSize(n, kResolution);
  font.font->CharMap(FT_ENCODING_UNICODE);
  font.faceSize = n;
}

std::unique_ptr<FTFont> TextRenderer::makeGLFont() {
  const std::string* path = fontPath();
  if (!path) return nullptr;
  std::unique_ptr<FTFont> made;
  switch (font_.kind) {
    case PixmapFont:
      made = std::make_unique<FTGLPixmapFont>(path->c_str());
      break;
    case BitmapFont:
      made = std::make_unique<FTGLBitmapFont>(path->c_str());
      break;
    default:
      made = std::make_unique<FTGLTextureFont>(path->c_str());
      break;
  }
  if (made->Error() != 0) return nullptr;
  return made;
}

void TextRenderer::releaseGLFont(gl::SharedContext* group, std::unique_ptr<FTFont> font) {
  if (!font) return;
  if (group->onOwnerThread()) {
    if (gl::RenderSurface* surface = group->activeSurface()) {
      gl::MakeCurrentScope scope(*surface, gl::MakeCurrentScope::forRelease);
      if (scope.made) {
        font.reset();
        return;
      }
    }
  }
  // Its textures live in the group's contexts: the group's render thread
  // frees it there, the next time it makes the group current.
  auto pending = std::make_shared<PendingFont>();
  pending->font = std::move(font);
  group->deferRelease(
      [pending](gl::SharedContext*, std::uint32_t) {
        pending->font.reset();
        return true;
      },
      0, nullptr);
}

void TextRenderer::releaseGLFonts() {
  groupFonts_.forEachLive([](GroupFont& record) {
    if (gl::SharedContext* group = record.owner()) {
      record.releaseFrom(group);
      record.detach(group);
    }
  });
}

bool TextRenderer::hasGLFontIn(const gl::SharedContext* group) const {
  // Compared by address, never read: the group asked about may have gone.
  if (!group) return false;
  bool held = false;
  groupFonts_.forEachLive([&](const GroupFont& record) {
    held = held || (record.owner() == group && record.font != nullptr);
  });
  return held;
}

TextRenderer::GroupFont& TextRenderer::fontFor(gl::SharedContext* group) {
  return groupFonts_.get(*group, [this] { return std::make_unique<GroupFont>(*this); });
}

void TextRenderer::onBind(gl::SharedContext* group) {
  if (!group) return;
  // Made for a new group, the record may drop the one a gone group left,
  // which current_ may name: current_ is set again at once.
  GroupFont& record = fontFor(group);
  current_ = &record;
  record.ensureCreated(group, false);
}

void TextRenderer::unbind(gl::SharedContext* group) {
  if (GroupFont* record = groupFonts_.find(group); record && record->owner() == group) {
    record->releaseFrom(group);
  }
  IBindable::unbind(group);
}

void TextRenderer::begin(const render::irenderable::RInfo& info) {
  if (!isVisible()) return;
  if (!context_ && info.surface) context_ = info.surface->sharedContext();
  if (info.surface) bind(info.surface);
  scope_.reset();
  scope_.emplace(GL_ENABLE_BIT | GL_HINT_BIT, 0);
  if (windowModeWithCamera() && info.surface) {
    const int32_t planes = info.surface->glInfo().maxClipPlanes;
    for (int32_t i = 0; i < planes; ++i) glDisable(GLenum(GL_CLIP_PLANE0 + i));
  }
}

void TextRenderer::end() {
  if (isVisible()) scope_.reset();
}

TextRenderer::Vec3 TextRenderer::placedPen(bool withOffset) const {
  double x = pen_[0] + (withOffset ? offset_[0] : 0);
  double y = pen_[1] + (withOffset ? offset_[1] : 0);
  if (!isModelSpace() && font_.kind != TextureFont) {
    x = snapToPixel(x);
    y = snapToPixel(y);
  }
  Vec3 p{x, y, pen_[2]};
  if (windowModeWithCamera()) {
    camera_->validate();
    p = camera_->transformPoint(p, camera::WindowSpace, camera::ModelSpace);
  }
  return p;
}

void TextRenderer::drawString(std::u16string_view text) {
  drawString(text, color_);
}

void TextRenderer::drawString(std::u16string_view text, const Color& color) {
  if (!hasGLFont() || !isVisible()) return;
  FTFont& glFont = *current_->font;
  // A new glyph size reaches the font here, in its group's context.
  if (current_->faceSize != faceSizeOf(glyphSize_)) applyGLFaceSize(*current_);
  glPushMatrix();
  glColor4fv(color.data());
  const bool window = !isModelSpace();
  const Vec3 p = placedPen(window);
  if (font_.kind != TextureFont) {
    glRasterPos3d(p[0], p[1], p[2]);
  } else {
    glTranslated(p[0], p[1], p[2]);
    if (windowModeWithCamera()) {
      // Face the viewer: the eye-to-model rotation without its translation,
      // then one text unit per window pixel at the pen's depth.
      const camera::Camera::Matrix m = camera_->getMatrix(camera::EyeSpace, camera::ModelSpace);
      double r[16] = {};
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) r[col * 4 + row] = m[row * 4 + col];
      }
      r[15] = m[15];
      glMultMatrixd(r);
      const double s = camera_->scaleAtDepth(1.0, pen_[2], camera::ModelSpace);
      glScaled(s, s, s);
    }
  }
  if (window && leader_ && (offset_[0] != 0 || offset_[1] != 0)) {
    glBegin(GL_LINES);
    if (font_.kind == TextureFont) {
      // In the frame of the moved pen, one unit a pixel.
      glVertex3d(-offset_[0], -offset_[1], 0);
      glVertex3d(0, 0, 0);
    } else {
      // A raster position leaves the frame alone: join the pen to the
      // moved text where they lie in it.
      const Vec3 from = placedPen(false);
      glVertex3d(from[0], from[1], from[2]);
      glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
  }
  const float k = scale();
  glScalef(k, k, k);
  glEnable(GL_TEXTURE_2D);
  glFont.Render(toWide(text).c_str());
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

}  // namespace primitives
