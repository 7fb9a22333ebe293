/*
 * Turns a font name or path into a font file through fontconfig, and converts UTF-16 text.
 * resolveFontFile converts the name to UTF-8 first, then either looks a path up in fontconfig's
 * list or matches a name. Both conversions share toUtf32, so they treat surrogates alike.
 */
#include "primdata/FontFiles.h"

#include "core/text/StringConv.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace primdata {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// The string belongs to the pattern, so it is copied out before the pattern is destroyed. An empty
// result means no file entry.
std::string fileOf(const FcPattern* pattern) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  return reinterpret_cast<const char*>(file);
}

// Whether fontconfig lists the file as an installed font.
bool isInstalledFontFile(FcConfig* config, const std::string& path) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return false;
  FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FILE, nullptr));
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(config, pattern.get(), objects.get()));
  // A list without matches can come back as an empty set, so the count is tested as well as the
  // pointer.
  return fonts && fonts->nfont > 0;
}

}  // namespace

FontFileChoice resolveFontFile(std::u16string_view name) {
  if (name.empty()) return {{}, "no font name given"};
  const std::string utf8 = toUtf8(name);
  // fontconfig takes C strings and would see only the part before the NUL.
  if (utf8.find('\0') != std::string::npos) return {{}, "font name holds a NUL character"};
  // The process's current configuration, loaded once by FcInit and held by
  // a reference while in use here.
  FcConfig* config = FcInit() ? FcConfigReference(nullptr) : nullptr;
  if (!config) {
    // No configuration: only the one font known to be installed here.
    if (utf8 == kFallbackFontFile || utf8 == "DejaVu Sans") return {kFallbackFontFile, {}};
    return {{}, "no font configuration; font '" + utf8 + "' not found"};
  }
  FontFileChoice choice;
  // A slash alone decides that the text is a path.
  if (utf8.find('/') != std::string::npos) {
    if (isInstalledFontFile(config, utf8)) {
      choice.path = utf8;
    } else {
      choice.error = "'" + utf8 + "' is not an installed font file";
    }
  } else {
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(utf8.c_str())));
    if (!pattern) {
      choice.error = "font name '" + utf8 + "' cannot be parsed";
    } else {
      // Both substitutions must come before FcFontMatch, which expects a completed pattern. It
      // picks the closest font, so an unknown family can still yield a file.
      FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
      FcDefaultSubstitute(pattern.get());
      FcResult result = FcResultNoMatch;
      Pattern match(FcFontMatch(config, pattern.get(), &result));
      if (match) choice.path = fileOf(match.get());
      if (choice.path.empty()) choice.error = "no installed font matches '" + utf8 + "'";
    }
  }
  // Releases the reference taken above; the branches set choice instead of returning so that they
  // all reach this.
  FcConfigDestroy(config);
  return choice;
}

std::u32string toUtf32(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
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
  for (char32_t c : toUtf32(text)) appendUtf8(out, c);
  return out;
}

}  // namespace primdata
