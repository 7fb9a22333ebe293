#include "gl/GLInfo.h"

#include "core/text/Log.h"
#include "core/text/StringConv.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/RenderSurface.h"

#include <charconv>
#include <cwctype>
#include <limits>
#include <memory>
// Under the sanitizers' instrumentation, g++'s -Wmaybe-uninitialized reports that moving one of
// std::regex's automaton states may read its std::function matcher uninitialised: the move
// constructor reads that member only for a matcher state, and the states it reports were built
// as other kinds. A false report inside the library's header, silenced for that header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>

namespace gl {

std::int32_t GLInfo::detectVendor() const {
  std::set<std::wstring> words;
  std::wstring word;
  for (const wchar_t c : vendor + L" ") {
    if (c == L'\t' || c == L'\n' || c == L' ' || c == L';') {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word += static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    }
  }
  if (words.contains(L"nvidia")) return kVendorNVIDIA;
  if (words.contains(L"amd") || words.contains(L"ati")) return kVendorAMD;
  if (words.contains(L"intel")) return kVendorIntel;
  return kVendorOther;
}

std::int64_t GLInfo::workGroupTotal(const std::array<std::int32_t, 3>& counts) {
  std::int64_t total = 0;
  if (__builtin_mul_overflow(std::int64_t{counts[0]}, std::int64_t{counts[1]}, &total) ||
      __builtin_mul_overflow(total, std::int64_t{counts[2]}, &total)) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return total;
}

std::int32_t parseIntelBuild(const std::wstring& versionRest) {
  try {
    std::wsmatch match;
    if (!std::regex_search(versionRest, match,
                           std::wregex(L"[0-9]+\\.[0-9]+\\.([0-9]+)\\.([0-9]+)"))) {
      return GLInfo::kUnknownIntelBuild;
    }
    // The groups are ASCII digits; the decimal number of g1 followed by g2
    // when g1 is above 99, else of g2 alone.
    const std::wstring g1 = match[1].str();
    const std::wstring g2 = match[2].str();
    const std::wstring digitsWide = std::stoull(g1) > 99 ? g1 + g2 : g2;
    const std::string digits(digitsWide.begin(), digitsWide.end());
    std::int32_t build = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      return GLInfo::kUnknownIntelBuild;
    }
    return build;
  } catch (const std::regex_error& error) {
    logFormat(LogSeverity::warning, "Cannot parse Intel build version:\n%s", error.what());
  } catch (const std::out_of_range&) {
    // g1 has more digits than 64 bits hold: certainly above 99, and the
    // concatenation cannot fit 32 bits either.
  }
  return GLInfo::kUnknownIntelBuild;
}

GLInfo queryContextCaps(RenderSurface& surface) {
  GLInfo info;
  MakeCurrentScope scope(surface);
  if (!scope.made) return info;
  const std::shared_ptr<GLExtensions> extensions = surface.glExtensions();

  const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  info.vendor = toWideString(vendor ? vendor : "", kEncodingCLocale);
  info.vendorCode = info.detectVendor();
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  info.renderer = toWideString(renderer ? renderer : "", kEncodingCLocale);
  parseGLVersion(GL_VERSION, info.glVersionText, info.glVersion, info.glVersionRest);
  parseGLVersion(GL_SHADING_LANGUAGE_VERSION, info.glslVersionText, info.glslVersion,
                 info.glslVersionRest);
  if (info.vendorCode == GLInfo::kVendorIntel) {
    info.intelBuild = GLInfo::kUnknownIntelBuild;
    if (!info.glVersionRest.empty()) info.intelBuild = parseIntelBuild(info.glVersionRest);
  }

#define VANDRILE_GL_INT(field, enumerant) glGetIntegerv(enumerant, &info.field);
#define VANDRILE_GL_INT_IF(field, enumerant, row) \
  if (extensions && extensions->row.available) glGetIntegerv(enumerant, &info.field);
#define VANDRILE_GL_FLOAT(field, enumerant, row) \
  if (extensions && extensions->row.available) glGetFloatv(enumerant, &info.field);
#define VANDRILE_GL_INT2(field, enumerant) glGetIntegerv(enumerant, info.field.data());
  VANDRILE_GL_LIMITS(VANDRILE_GL_INT, VANDRILE_GL_INT_IF, VANDRILE_GL_FLOAT, VANDRILE_GL_INT2)
#undef VANDRILE_GL_INT
#undef VANDRILE_GL_INT_IF
#undef VANDRILE_GL_FLOAT
#undef VANDRILE_GL_INT2

  if (extensions && extensions->glGetIntegeri_v) {
    for (GLuint i = 0; i < 3; ++i) {
      extensions->glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i,
                                  &info.maxComputeWorkGroupCount[i]);
      extensions->glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i,
                                  &info.maxComputeWorkGroupSize[i]);
    }
  }
  info.maxComputeWorkGroupTotal = GLInfo::workGroupTotal(info.maxComputeWorkGroupCount);
  glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &info.maxDebugGroupStackDepth);
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &info.maxAttribStackDepth);
  return info;
}

}  // namespace gl
