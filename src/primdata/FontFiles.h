#pragma once

// Which file a font name stands for. A label's font arrives from the Java
// side as text; it may name a font ("DejaVu Sans", "DejaVu Serif:bold") or
// give the path of a font file. Names are matched through fontconfig. A path
// is taken only when fontconfig lists that file among the fonts installed
// for the user, so a name sent from outside can make the library open no
// other file. Anything else is refused with a reason. Also the conversions
// of Java's UTF-16 text that font names and labels go through.

#include <string>
#include <string_view>

namespace primdata {

struct FontFileChoice {
  std::string path;   // the font file; empty when refused
  std::string error;  // why it was refused; empty when a file was found
};

FontFileChoice resolveFontFile(std::u16string_view name);

// The file used when fontconfig has no configuration at all: Debian's
// DejaVu Sans (package fonts-dejavu-core).
inline constexpr const char* kFallbackFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// UTF-16 (Java's strings) to UTF-32 (the drawing code's wide strings). A
// surrogate pair becomes its one code point; an unpaired surrogate becomes
// U+FFFD.
std::u32string toUtf32(std::u16string_view text);
// UTF-16 to UTF-8, unpaired surrogates as U+FFFD.
std::string toUtf8(std::u16string_view text);

}  // namespace primdata
