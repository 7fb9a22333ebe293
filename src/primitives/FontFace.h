#pragma once

// The metrics of one font file at one face size, with no GL context: a
// label is measured on any thread, before any surface exists, and without
// making a context current. They come from a raster font of the drawing
// library (pixmap glyphs, or bitmap glyphs for bitmap fonts), whose glyphs
// are made in memory without GL calls and share the drawing fonts' metric
// rules (the box of a string, the advances, the missing-glyph symbol for a
// character the font lacks, the line height).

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

  // The face of the file's first font, with bitmap glyphs when bitmapGlyphs
  // (the metrics of bitmap fonts), else pixmap glyphs (those of pixmap and
  // texture fonts); null when the file cannot be read as a font.
  static std::unique_ptr<FontFace> open(const std::string& path, bool bitmapGlyphs = false);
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

 private:
  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
  unsigned points_ = 0;
};

}  // namespace primitives
