#include "primitives/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

namespace primitives {

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool sized = false;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Loads the glyph of c (glyph 0, the missing-glyph symbol, when the font
  // lacks it) unhinted, as outlines; false when even that fails.
  bool load(char32_t c) const {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    return FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
  }

  float kerning(char32_t left, char32_t right) const {
    if (!FT_HAS_KERNING(face) || right == 0) return 0;
    FT_Vector delta{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_UNFITTED, &delta) != 0) {
      return 0;
    }
    return static_cast<float>(delta.x) / 64.0f;
  }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::open(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
  return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

bool FontFace::setCharSize(unsigned points, unsigned dpi) {
  impl_->sized = FT_Set_Char_Size(impl_->face, 0, FT_F26Dot6(points) * 64, dpi, dpi) == 0;
  points_ = impl_->sized ? points : 0;
  return impl_->sized;
}

FontFace::Box FontFace::bbox(std::u32string_view text) const {
  Box box{0, 0, 0, 0, 0, 0};
  if (!impl_->sized) return box;
  bool first = true;
  float pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!impl_->load(text[i])) continue;
    FT_BBox cbox{};
    FT_Outline_Get_CBox(&impl_->face->glyph->outline, &cbox);
    const Box glyph{pen + float(cbox.xMin) / 64.0f, float(cbox.yMin) / 64.0f, 0,
                    pen + float(cbox.xMax) / 64.0f, float(cbox.yMax) / 64.0f, 0};
    if (first) {
      box = glyph;
      first = false;
    } else {
      for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], glyph[a]);
        box[a + 3] = std::max(box[a + 3], glyph[a + 3]);
      }
    }
    const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
    pen += float(impl_->face->glyph->advance.x) / 64.0f + impl_->kerning(text[i], next);
  }
  return box;
}

float FontFace::advance(std::u32string_view text) const {
  if (!impl_->sized) return 0;
  float pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!impl_->load(text[i])) continue;
    const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
    pen += float(impl_->face->glyph->advance.x) / 64.0f + impl_->kerning(text[i], next);
  }
  return pen;
}

float FontFace::lineHeight() const {
  if (!impl_->sized) return 0;
  const FT_Face face = impl_->face;
  if (FT_IS_SCALABLE(face)) {
    return float(face->bbox.yMax - face->bbox.yMin) *
           (float(face->size->metrics.y_ppem) / float(face->units_per_EM));
  }
  return float(face->size->metrics.height) / 64.0f;
}

bool FontFace::hasGlyph(char32_t c) const {
  return FT_Get_Char_Index(impl_->face, c) != 0;
}

std::string FontFace::familyName() const {
  return impl_->face->family_name ? impl_->face->family_name : "";
}

std::u32string toUtf32(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  for (char32_t c : toUtf32(text)) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace primitives
