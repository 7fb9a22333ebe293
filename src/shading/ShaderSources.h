#pragma once

// The sources of the system's GLSL shaders. Every shader has a file name and
// a built-in text compiled into the library. When shader overrides are
// switched on, a file of that name in the shader folder is used instead, so
// shaders can be changed without rebuilding; the folder then must not be
// writable by other users, since its files run on the GPU with the
// process's rights to the display. Overrides are off unless a caller
// switches them on.
//
// Some sources get a generated header (a #version line, #defines) put in
// front of the file or built-in text; values go into a text only through
// named tokens ("${NAME}"), never by using the text as a format. Pieces
// several sources share are files of their own, written in by the same
// tokens ("${MaterialParameters}" is the text of MaterialParameters.glsl).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IStreamSrc;

namespace shading {

// A text file compiled into the library.
struct EmbeddedText {
  const char* name;
  const char* bytes;
  std::size_t length;
};
extern const EmbeddedText kEmbeddedTexts[];
extern const std::size_t kEmbeddedTextCount;

// One source of the catalogue: its file name, the stage it is compiled for
// (ShaderKind; -1 when the program using it chooses, or for a shared piece)
// and whether a header goes in front of it.
struct ShaderSource {
  const char* fileName;
  int kind;
  bool header;
};
// Every source with a built-in text, in catalogue order.
const std::vector<ShaderSource>& shaderCatalogue();
// The built-in text of a file name; null bytes when there is none.
EmbeddedText builtInShader(std::string_view fileName);

// Switches the shader folder on or off. An empty folder means "shaders"
// beside the library itself.
void setShaderOverrides(bool enabled, std::string folder = {});
// The folder in force, with a trailing '/'; empty while overrides are off.
std::string shaderFolder();

// The file of the name in the shader folder, or empty: overrides off, no
// such file, or a name that is not a plain file name.
std::shared_ptr<IStreamSrc> openShaderFile(const std::string& fileName);
// The text with the file's text appended, or the built-in text when there
// is no file or it cannot be read (then one line on standard error).
std::string appendShaderText(std::string text, const std::shared_ptr<IStreamSrc>& file,
                             const char* builtIn, std::size_t length);
// A source over a copy of the text.
std::shared_ptr<IStreamSrc> makeTextStream(const std::string& text);

using TokenValues = std::vector<std::pair<std::string, std::string>>;
// Replaces each "${NAME}" whose NAME has a value; other text, unknown
// tokens included, stays as written.
std::string substituteTokens(std::string_view text, const TokenValues& values);

// The source of a shader with a header: the header, then the file's text
// or the built-in one, its tokens replaced: a shared piece's by the piece's
// file or built-in text, the others by the values.
std::shared_ptr<IStreamSrc> sourceWithHeader(const std::string& header, std::string_view fileName,
                                             const TokenValues& values = {});

}  // namespace shading
