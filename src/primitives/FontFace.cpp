/*
 * Measures text through an FTGL raster font held behind Impl. open loads the font, setCharSize
 * must then succeed, and the metric calls answer zero as long as points_ is 0.
 */
#include "primitives/FontFace.h"

#include <FTGL/ftgl.h>

namespace primitives {

struct FontFace::Impl {
  std::unique_ptr<FTFont> font;
};

namespace {

std::wstring wide(std::u32string_view text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::open(const std::string& path, bool bitmapGlyphs) {
  auto impl = std::make_unique<Impl>();
  if (bitmapGlyphs) {
    impl->font = std::make_unique<FTGLBitmapFont>(path.c_str());
  } else {
    impl->font = std::make_unique<FTGLPixmapFont>(path.c_str());
  }
  if (impl->font->Error() != 0) return nullptr;
  // Display lists are GL objects, and this font has to work without a context.
  impl->font->UseDisplayList(false);
  return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

bool FontFace::setCharSize(unsigned points, unsigned dpi) {
  // The font keeps a size equal to the one it holds, whatever the
  // resolution: set another first so that this one always takes.
  impl_->font->FaceSize(points + 1, dpi);
  // Size 0 is refused before it reaches the font. A refusal leaves points_ at 0, which is what
  // switches bbox, advance and lineHeight to zero.
  const bool sized = points > 0 && impl_->font->FaceSize(points, dpi);
  impl_->font->CharMap(FT_ENCODING_UNICODE);
  points_ = sized ? points : 0;
  return sized;
}

FontFace::Box FontFace::bbox(std::u32string_view text) const {
  // An empty string or unset size never reaches the font.
  if (points_ == 0 || text.empty()) return Box{0, 0, 0, 0, 0, 0};
  const FTBBox b = impl_->font->BBox(wide(text).c_str());
  return Box{b.Lower().Xf(), b.Lower().Yf(), b.Lower().Zf(),
             b.Upper().Xf(), b.Upper().Yf(), b.Upper().Zf()};
}

float FontFace::advance(std::u32string_view text) const {
  if (points_ == 0 || text.empty()) return 0;
  return impl_->font->Advance(wide(text).c_str());
}

float FontFace::lineHeight() const {
  return points_ == 0 ? 0 : impl_->font->LineHeight();
}

}  // namespace primitives
