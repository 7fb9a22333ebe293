#pragma once

// The metrics of one font file at one face size, read with FreeType alone:
// no GL context is needed, so labels can be measured on any thread and
// before a surface exists. The rules are those the drawing code's glyphs
// follow: a glyph's box is its outline's control box, the pen moves by the
// glyph's advance plus the pair's kerning, a character the font lacks is
// measured as the font's missing-glyph symbol, and the line height is the
// height of the font's bounding box at the face size.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace primitives {

class FontFace {
 public:
  // Lower x, y, z, then upper x, y, z.
  using Box = std::array<float, 6>;

  // The face of the file's first font; null when FreeType cannot read it.
  static std::unique_ptr<FontFace> open(const std::string& path);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Sets the size in points at the resolution in dots per inch; false when
  // the font refuses it (the metrics then answer zero).
  bool setCharSize(unsigned points, unsigned dpi);
  unsigned charSize() const { return points_; }

  // The box of the string drawn with its pen at the origin: the union of
  // every glyph's box at its pen position. All zero for an empty string.
  Box bbox(std::u32string_view text) const;
  // How far the pen moves over the string.
  float advance(std::u32string_view text) const;
  float lineHeight() const;
  bool hasGlyph(char32_t c) const;
  std::string familyName() const;

 private:
  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
  unsigned points_ = 0;
};

// UTF-16 (Java's strings) to UTF-32 (the drawing code's wide strings). A
// surrogate pair becomes its one code point; an unpaired surrogate becomes
// U+FFFD.
std::u32string toUtf32(std::u16string_view text);
// UTF-16 to UTF-8, unpaired surrogates as U+FFFD.
std::string toUtf8(std::u16string_view text);

}  // namespace primitives
