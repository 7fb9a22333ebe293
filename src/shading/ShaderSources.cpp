/*
 * Finds the text of a GLSL shader and hands it out as a stream. sourceWithHeader runs the whole
 * path: shaderText takes a file from the override folder or falls back to the embedded text,
 * substituteTokens fills in shared pieces and the caller's values, and makeTextStream wraps the
 * result behind the header. The override setting is process-wide and is read again at each file
 * lookup, so switching it affects later loads and not streams already made.
 */
#include "shading/ShaderSources.h"

#include <exception>
#include <mutex>

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "io/IFileSystem.h"
#include "io/Paths.h"
#include "io/StreamSrc.h"
#include "shading/GLObjectResources.h"
#include "shading/GLSLShader.h"

namespace shading {

namespace {

// The mutex guards both fields together, so a reader never pairs a new enabled flag with an old
// folder.
struct OverrideSetting {
  std::mutex mutex;
  bool enabled = false;
  std::string folder;
};

OverrideSetting& overrideSetting() {
  static constinit runtime::Service<OverrideSetting> setting(runtime::Stage::Gl);
  return setting.get();
}

// A plain file name: no folder part, nothing that climbs out of the folder.
bool isPlainFileName(const std::string& name) {
  // The explicit length 3 keeps the NUL character in the rejected set; without it the view would
  // end after the backslash. "../a.glsl" fails because of its slash, while "a..b" passes.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

const std::vector<ShaderSource>& shaderCatalogue() {
  static const std::vector<ShaderSource> catalogue = {
      {"ClipPlanesVS.glsl", -1, true},
      {"ClipNoneVS.glsl", -1, false},
      {"GLSL140AlphaTestDisabled.glsl", -1, false},
      {"GLSL140AlphaTestGE1.glsl", -1, false},
      {"GLSL140AlphaTestLT1.glsl", -1, false},
      {"WriteDeferredEnabledFS.glsl", int(ShaderKind::Fragment), false},
      {"WriteDeferredDisabledFS.glsl", int(ShaderKind::Fragment), false},
      {"LinearizeDepthVS.glsl", int(ShaderKind::Vertex), false},
      {"LinearizeDepthFS.glsl", int(ShaderKind::Fragment), false},
      {"GLSL140LightFS.glsl", int(ShaderKind::Fragment), true},
      {"GLSL140LightDisabledFS.glsl", int(ShaderKind::Fragment), false},
      {"GLSL140PPLProgramVS.glsl", int(ShaderKind::Vertex), true},
      {"GLSL140PPLProgramFS.glsl", int(ShaderKind::Fragment), true},
      {"ProcessMatDefaultFS.glsl", int(ShaderKind::Fragment), false},
      {"GLSL140PPLDefaultVertInfoVS.glsl", int(ShaderKind::Vertex), true},
      {"GetValueConst.glsl", int(ShaderKind::Fragment), true},
      {"GetValueSS.glsl", int(ShaderKind::Fragment), true},
      {"GetValueMS.glsl", int(ShaderKind::Fragment), true},
      {"MaterialParameters.glsl", -1, false},
  };
  return catalogue;
}

// Compares whole names in a linear scan. The result copies only the pointers and the length, and a
// miss gives null bytes, which appendShaderText takes as no built-in text.
EmbeddedText builtInShader(std::string_view fileName) {
  for (std::size_t i = 0; i < kEmbeddedTextCount; ++i) {
    if (fileName == kEmbeddedTexts[i].name) return kEmbeddedTexts[i];
  }
  return {nullptr, nullptr, 0};
}

void setShaderOverrides(bool enabled, std::string folder) {
  OverrideSetting& setting = overrideSetting();
  const std::lock_guard lock(setting.mutex);
  setting.enabled = enabled;
  setting.folder = std::move(folder);
}

std::string shaderFolder() {
  OverrideSetting& setting = overrideSetting();
  const std::lock_guard lock(setting.mutex);
  if (!setting.enabled) return {};
  std::string folder = setting.folder.empty() ? exeFolder() + "shaders" : setting.folder;
  // "/data/glsl" becomes "/data/glsl/", so openShaderFile can append a file name directly.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::shared_ptr<IStreamSrc> openShaderFile(const std::string& fileName) {
  const std::string folder = shaderFolder();
  if (folder.empty() || !isPlainFileName(fileName)) return nullptr;
  const std::string path = folder + fileName;
  const std::shared_ptr<IFileSystem> files = defaultFileSystem();
  // A missing file is an ordinary case and returns null, so the built-in text is used without the
  // warning that a failed read logs.
  if (!files->exists(path)) return nullptr;
  return std::make_shared<FileStreamSrc>(path, 1, files);
}

std::string appendShaderText(std::string text, const std::shared_ptr<IStreamSrc>& file,
                             const char* builtIn, std::size_t length) {
  if (file) {
    try {
      // The read finishes before anything is appended, so if it throws, text is unchanged and the
      // built-in text follows the same beginning.
      text += readStreamText(*file);
      return text;
    } catch (const std::exception& error) {
      logFormat(LogSeverity::warning, "Error loading shader from file: %s", error.what());
    }
  }
  if (builtIn) text.append(builtIn, length);
  return text;
}

std::shared_ptr<IStreamSrc> makeTextStream(const std::string& text) {
  return std::make_shared<VectorStreamSrc>(std::vector<char>(text.begin(), text.end()));
}

// Works in one pass from left to right and does not scan inserted values again, so a "${...}"
// inside a value stays as written. For "a ${X} b" with X = 1, open is 2 and close is 5, the token
// is "X", scanning resumes at 6 and the result is "a 1 b".
std::string substituteTokens(std::string_view text, const TokenValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    // An opening "${" with no closing brace ends the search; the append after the loop copies it
    // and the rest unchanged.
    if (close == std::string_view::npos) break;
    const std::string_view token = text.substr(open + 2, close - open - 2);
    const std::pair<std::string, std::string>* value = nullptr;
    // The loop does not stop at a match, so the last entry of a repeated name wins;
    // sourceWithHeader relies on this to let the caller override a shared piece.
    for (const auto& candidate : values) {
      if (candidate.first == token) value = &candidate;
    }
    out.append(text.substr(at, open - at));
    if (value) {
      out += value->second;
    } else {
      out.append(text.substr(open, close + 1 - open));
    }
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

namespace {

// The pieces several sources share, by name: a source's "${NAME}" becomes
// the text of NAME.glsl.
constexpr const char* kSharedPieces[] = {"MaterialParameters"};

// The file's text from the shader folder, else the built-in one.
std::string shaderText(std::string_view fileName) {
  const EmbeddedText builtIn = builtInShader(fileName);
  return appendShaderText({}, openShaderFile(std::string(fileName)), builtIn.bytes, builtIn.length);
}

}  // namespace

std::shared_ptr<IStreamSrc> sourceWithHeader(const std::string& header, std::string_view fileName,
                                             const TokenValues& values) {
  const std::string body = shaderText(fileName);
  // The caller's values come last: a token of the same name is theirs.
  TokenValues all;
  for (const char* piece : kSharedPieces) {
    // A piece is loaded only when the body names it. Tokens inside the piece's own text are not
    // replaced, since substitution makes a single pass.
    if (body.find("${" + std::string(piece) + "}") == std::string::npos) continue;
    all.emplace_back(piece, shaderText(std::string(piece) + ".glsl"));
  }
  all.insert(all.end(), values.begin(), values.end());
  // Only the body goes through substitution; the header is put in front exactly as given.
  return makeTextStream(header + substituteTokens(body, all));
}

}  // namespace shading
