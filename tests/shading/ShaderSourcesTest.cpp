// Shader sources without a context: the kind table, token substitution, the
// opt-in shader folder, and every built-in text checked by glslangValidator
// for its stage.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/GLExtensions.h"
#include "io/IFileSystem.h"
#include "io/StreamSrc.h"
#include "shading/GLObjectResources.h"
#include "shading/GLSLShader.h"
#include "shading/ShaderSources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace shadersourcestest {

using namespace shading;
namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed at the end: a fixed name
// would be shared with the same test of another build tree running at the same time.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) : path_(fs::path(dir_.str()) / name) {
    fs::create_directories(path_);
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::string path() const { return path_.string(); }

 private:
  TempDir dir_;
  fs::path path_;
};

// Switches overrides off again at the end of a test.
struct OverridesOff {
  ~OverridesOff() { setShaderOverrides(false); }
};

TEST(ShaderKindTable, TypesNamesAndExtensions) {
  struct Case {
    int kind;
    std::uint32_t type;
    std::string name;
    const char* extension;
  };
  for (const Case& c : {
           Case{0, GL_FRAGMENT_SHADER, "Fragment Shader", "GL_ARB_fragment_shader"},
           Case{1, GL_VERTEX_SHADER, "Vertex Shader", "GL_ARB_vertex_shader"},
           Case{2, GL_GEOMETRY_SHADER, "Geometry Shader", "GL_ARB_geometry_shader4"},
           Case{3, GL_TESS_EVALUATION_SHADER, "Tess Eval Shader", "GL_ARB_tessellation_shader"},
           Case{4, GL_TESS_CONTROL_SHADER, "Tess Control Shader", "GL_ARB_tessellation_shader"},
           Case{5, GL_COMPUTE_SHADER, "Compute Shader", "GL_ARB_compute_shader"},
           Case{6, GL_VERTEX_SHADER, "", nullptr},
           Case{-1, GL_VERTEX_SHADER, "", nullptr},
       }) {
    EXPECT_EQ(shaderKindToGL(c.kind), c.type) << c.kind;
    EXPECT_EQ(shaderKindName(c.kind), c.name) << c.kind;
    if (c.extension) {
      EXPECT_STREQ(shaderKindExtension(c.kind), c.extension) << c.kind;
    } else {
      EXPECT_EQ(shaderKindExtension(c.kind), nullptr) << c.kind;
    }
  }
}

// Values enter a text only through named tokens: a text full of printf
// directives passes through unchanged and cannot reach any memory.
TEST(ShaderTokens, NamedTokensOnly) {
  const TokenValues values = {{"N", "Depth"}, {"T", "float"}, {"EMPTY", ""}};
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : {
           Case{"${T} get${N}()", "float getDepth()"},
           Case{"${N}${N}", "DepthDepth"},
           Case{"a${EMPTY}b", "ab"},
           Case{"${UNKNOWN} stays", "${UNKNOWN} stays"},
           Case{"%s %n %1$ls %%", "%s %n %1$ls %%"},
           Case{"open ${N", "open ${N"},
           Case{"$N {N} $", "$N {N} $"},
           Case{"", ""},
       }) {
    EXPECT_EQ(substituteTokens(c.text, values), c.expected) << c.text;
  }
}

TEST(ShaderFolder, UsedOnlyWhenSwitchedOnAndOnlyForPlainNames) {
  const OverridesOff restore;
  const TempFolder folder("plain");
  folder.write("ClipNoneVS.glsl", "replacement");
  EXPECT_EQ(shaderFolder(), "");
  EXPECT_EQ(openShaderFile("ClipNoneVS.glsl"), nullptr);

  setShaderOverrides(true, folder.path());
  EXPECT_EQ(shaderFolder(), folder.path() + "/");
  const auto file = openShaderFile("ClipNoneVS.glsl");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readStreamText(*file), "replacement");
  for (const char* name : {"", ".", "..", "../ClipNoneVS.glsl", "sub/ClipNoneVS.glsl",
                           "/etc/passwd", "Missing.glsl"}) {
    EXPECT_EQ(openShaderFile(name), nullptr) << name;
  }

  // The default folder lies beside the library, not the process's program.
  setShaderOverrides(true);
  EXPECT_NE(shaderFolder().find("shaders/"), std::string::npos);
}

// A shared piece is written into every source that names it, from the
// shader folder when the folder has the piece; a source of the folder that
// writes the definition out itself is used as it is.
TEST(ShaderFolder, SharedPiecesAreWrittenInFromTheFolderOrTheLibrary) {
  const OverridesOff restore;
  const auto text = [](const char* name) { return readStreamText(*sourceWithHeader("", name)); };
  const EmbeddedText piece = builtInShader("MaterialParameters.glsl");
  ASSERT_NE(piece.bytes, nullptr);
  const std::string builtIn(piece.bytes, piece.length);
  const char* const users[] = {"GLSL140LightDisabledFS.glsl", "GLSL140LightFS.glsl",
                               "GLSL140PPLProgramFS.glsl", "ProcessMatDefaultFS.glsl"};
  for (const char* name : users) {
    const std::string source = text(name);
    EXPECT_NE(source.find(builtIn), std::string::npos) << name;
    EXPECT_EQ(source.find("${MaterialParameters}"), std::string::npos) << name;
  }

  const TempFolder folder("pieces");
  const std::string ownPiece = "struct MaterialParameters { vec4 diffuse; };\n";
  const std::string ownSource = "struct MaterialParameters { vec4 opacity; };\n";
  folder.write("MaterialParameters.glsl", ownPiece);
  folder.write("ProcessMatDefaultFS.glsl", ownSource);
  setShaderOverrides(true, folder.path());
  EXPECT_NE(text("GLSL140LightDisabledFS.glsl").find(ownPiece), std::string::npos);
  EXPECT_EQ(text("GLSL140LightDisabledFS.glsl").find(builtIn), std::string::npos);
  EXPECT_EQ(text("ProcessMatDefaultFS.glsl"), ownSource);
}

TEST(ShaderFolder, UnreadableFileFallsBackToTheBuiltInText) {
  const auto missing =
      std::make_shared<FileStreamSrc>("/nonexistent/vandrile.glsl", 1, defaultFileSystem());
  LogCapture capture;
  const std::string text = appendShaderText("#version 140\n", missing, "body", 4);
  const std::string printed = capture.messages();
  EXPECT_EQ(text, "#version 140\nbody");
  EXPECT_EQ(printed, "Error loading shader from file: Could not load stream.\n");

  const auto source = makeTextStream(std::string("ab\0cd", 5));
  EXPECT_EQ(readStreamText(*source), "ab");  // the text ends at a zero byte
}

// Every built-in text compiles for its stage: the vertex pieces as vertex
// shaders, the rest as fragment shaders, the clip planes with their header.
TEST(BuiltInShaders, PassTheReferenceCompiler) {
  ASSERT_EQ(std::system("command -v glslangValidator > /dev/null"), 0)
      << "glslangValidator (glslang-tools) is missing";
  const TempFolder folder("validate");
  ASSERT_FALSE(shaderCatalogue().empty());
  // The texts that follow a generated header of their program (the
  // per-pixel program's stages, the vertex-info library, the read-back
  // sources with their name tokens) are checked as assembled by
  // PerPixelTexts.PassTheReferenceCompiler; a shared piece within the
  // sources that write it in.
  const std::vector<std::string> assembled = {
      "GLSL140PPLProgramVS.glsl", "GLSL140PPLProgramFS.glsl", "GLSL140PPLDefaultVertInfoVS.glsl",
      "GetValueConst.glsl",       "GetValueSS.glsl",          "GetValueMS.glsl",
      "MaterialParameters.glsl"};
  for (const ShaderSource& source : shaderCatalogue()) {
    const EmbeddedText text = builtInShader(source.fileName);
    ASSERT_NE(text.bytes, nullptr) << source.fileName;
    const std::string name = source.fileName;
    if (std::find(assembled.begin(), assembled.end(), name) != assembled.end()) continue;
    const bool vertex = name.size() > 7 && name.compare(name.size() - 7, 7, "VS.glsl") == 0;
    const std::string header = source.header ? "#version 140\n#define NUM_CLIP_PLANES 3\n" : "";
    const std::string file = folder.path() + "/shader." + (vertex ? "vert" : "frag");
    // As programs get it: the shared pieces written in.
    std::ofstream(file, std::ios::binary) << readStreamText(*sourceWithHeader(header, name));
    const std::string command =
        "glslangValidator " + file + " > " + folder.path() + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(folder.path() + "/out.txt");
    const std::string output((std::istreambuf_iterator<char>(out)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << source.fileName << ":\n" << output;
  }
}

// The built-in texts in the library are the files of the source tree.
TEST(BuiltInShaders, EmbeddedTextsAreTheSourceFiles) {
  ASSERT_EQ(kEmbeddedTextCount, shaderCatalogue().size());
  for (std::size_t i = 0; i < kEmbeddedTextCount; ++i) {
    std::ifstream in(fs::path(VANDRILE_SHADER_SOURCE_DIR) / kEmbeddedTexts[i].name,
                     std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(kEmbeddedTexts[i].bytes, kEmbeddedTexts[i].length), file)
        << kEmbeddedTexts[i].name;
  }
}

}  // namespace shadersourcestest
