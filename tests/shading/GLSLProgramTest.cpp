// GLSL shaders and programs on real contexts: sources from the shader
// folder behind their header, failures logged once, names resolved and
// warned about, fragment output locations, and the GL objects' groups.

#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gl/GLExtensions.h"
#include "gl/GLTestSurface.h"
#include "gl/GPUBuffer.h"
#include "gl/SharedContext.h"
#include "io/StreamSrc.h"
#include "shading/GLSLProgram.h"
#include "shading/ShaderSources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace glslprogramtest {

using namespace shading;
namespace fs = std::filesystem;

const char* const kVertexMain =
    "#version 140\n"
    "in vec3 aPos;\n"
    "void clipVert(vec4 loc);\n"
    "void main() { clipVert(vec4(aPos, 1.0)); gl_Position = vec4(aPos, 1.0); }\n";
const char* const kFragmentMain =
    "#version 140\n"
    "uniform vec4 tint;\n"
    "out vec4 color;\n"
    "void main() { color = tint; }\n";

// A program whose names are given as a table.
class TableProgram : public GLSLProgram {
 public:
  struct Name {
    std::string name;
    NameKind kind;
  };
  explicit TableProgram(std::vector<Name> names)
      : GLSLProgram(L"TableProgram", 0, names.size(), true), table_(std::move(names)) {}

  void declareNames(NameTable& names) override {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      if (table_[i].kind == NameKind::UniformBlock) {
        names.declareUniformBlock(i, table_[i].name);
      } else {
        names.declare(i, table_[i].name, table_[i].kind);
      }
    }
  }

  void addText(int kind, const std::string& text) {
    texts_.push_back(text);
    addShaderSource(kind, nullptr, texts_.back().c_str(), texts_.back().size());
  }

 private:
  std::vector<Name> table_;
  // A list: the shaders keep pointers into the texts.
  std::list<std::string> texts_;
};

class GLSLProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = TestSurface::pbuffer(16, 16);
    surface->loadExtensions();
    surface->updateGLInfo();
    ASSERT_TRUE(surface->makeCurrent());
  }
  void TearDown() override { setShaderOverrides(false); }

  std::unique_ptr<TestSurface> surface;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(GLSLProgramTest, FolderSourceCompilesBehindItsHeader) {
  // A folder of the test's own: the same test of another build tree may run at the same time.
  TempDir dir;
  const fs::path folder = dir.str();
  // Uses NUM_CLIP_PLANES and GLSL 1.40 block syntax: it compiles only with
  // the generated header in front of it.
  std::ofstream(folder / "ClipPlanesVS.glsl")
      << "layout(std140) uniform ClipPlanes { vec4 clipPlanes[NUM_CLIP_PLANES]; };\n"
         "uniform float replacementMarker;\n"
         "out float gl_ClipDistance[NUM_CLIP_PLANES];\n"
         "void clipVert(vec4 loc) {\n"
         "  for (int m = 0; m < NUM_CLIP_PLANES; ++m)\n"
         "    gl_ClipDistance[m] = dot(clipPlanes[m], loc) * replacementMarker;\n"
         "}\n";
  setShaderOverrides(true, folder.string());

  TableProgram program({{"ClipPlanes", NameKind::UniformBlock},
                        {"replacementMarker", NameKind::Uniform},
                        {"tint", NameKind::Uniform},
                        {"notThere", NameKind::Uniform},
                        {"aPos", NameKind::VertexAttribute}});
  program.addText(int(ShaderKind::Vertex), kVertexMain);
  program.addText(int(ShaderKind::Fragment), kFragmentMain);
  auto clip = std::make_shared<GLSLShader>(int(ShaderKind::Vertex), L"ClipPlanesVS.glsl");
  clip->setSource(
      sourceWithHeader("#version 140\n#define NUM_CLIP_PLANES 3\n", "ClipPlanesVS.glsl"));
  ASSERT_TRUE(program.addShader(clip));
  EXPECT_FALSE(program.addShader(clip));

  LogCapture capture;
  const bool bound = program.bind(surface.get());
  const std::string log = capture.messages();
  fs::remove_all(folder);
  ASSERT_TRUE(bound) << log;
  const auto& entries = program.names().entries;
  EXPECT_GE(entries[0].location, 0);
  EXPECT_EQ(entries[0].binding, 0);
  EXPECT_GE(entries[1].location, 0);  // the folder's text was used
  EXPECT_GE(entries[2].location, 0);
  EXPECT_EQ(entries[3].location, -1);
  EXPECT_GE(entries[4].location, 0);
  EXPECT_EQ(program.getUniformBlockDataSize(surface->sharedContext(), entries[0].location), 48);
  EXPECT_EQ(program.uniformBufferSlots(), 1u);  // its own block "ClipPlanes"
  EXPECT_EQ(occurrences(log, "Warning: could not find uniform: notThere"), 1u) << log;
  EXPECT_NE(log.find("Compiling Shader: ClipPlanesVS.glsl"), std::string::npos) << log;

  // Bound already: nothing is done again.
  EXPECT_TRUE(program.bind(surface.get()));
  program.unbind();
  EXPECT_EQ(program.boundSurface(), nullptr);
}

TEST_F(GLSLProgramTest, BrokenSourceFailsBindAndLogsOnce) {
  TableProgram program({});
  program.addText(int(ShaderKind::Vertex),
                  "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n");
  program.addText(int(ShaderKind::Fragment), "#version 140\nvoid main() { this is not glsl; }\n");
  LogCapture capture;
  const bool first = program.bind(surface.get());
  const bool second = program.bind(surface.get());
  const std::string log = capture.messages();
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(occurrences(log, "syntax error"), 1u) << log;
  EXPECT_EQ(occurrences(log, "Compiling Shader: TableProgram Fragment Shader"), 1u) << log;
}

// Storage for one object at a time, handed out again once it is given
// back: groups made in it one after another get one address, as the C
// library may give a new group the storage of a dead one.
struct OneBlockStore {
  alignas(std::max_align_t) unsigned char bytes[8192];
  bool inUse = false;
};

template <class T>
struct OneBlock {
  using value_type = T;
  explicit OneBlock(OneBlockStore* s) : store(s) {}
  template <class U>
  explicit OneBlock(const OneBlock<U>& other) : store(other.store) {}
  T* allocate(std::size_t n) {
    if (store->inUse || n * sizeof(T) > sizeof(store->bytes)) throw std::bad_alloc();
    store->inUse = true;
    return reinterpret_cast<T*>(store->bytes);
  }
  void deallocate(T* /*block*/, std::size_t /*n*/) { store->inUse = false; }
  friend bool operator==(const OneBlock& a, const OneBlock& b) { return a.store == b.store; }
  OneBlockStore* store;
};

// A build that failed in a group is not tried again there, but a group made
// later in the dead group's storage is another group: the program is built
// there anew, its failure logged again.
TEST_F(GLSLProgramTest, AFailedBuildIsTriedAgainInALaterGroupAtTheSameAddress) {
  TableProgram program({});
  program.addText(int(ShaderKind::Vertex),
                  "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n");
  program.addText(int(ShaderKind::Fragment), "#version 140\nvoid main() { this is not glsl; }\n");
  OneBlockStore store;
  const auto joinGroupInStore = [&] {
    auto group = std::allocate_shared<gl::SharedContext>(OneBlock<gl::SharedContext>(&store));
    surface->joinGroup(group);
    surface->updateGLInfo();
    return static_cast<const void*>(group.get());
  };
  const void* first = joinGroupInStore();
  {
    LogCapture capture;
    EXPECT_FALSE(program.bind(surface.get()));
    EXPECT_FALSE(program.bind(surface.get()));
    const std::string log = capture.messages();
    EXPECT_EQ(occurrences(log, "syntax error"), 1u) << log;
  }
  surface->makePrivateGroup();
  ASSERT_FALSE(store.inUse) << "the first group is gone";
  ASSERT_EQ(joinGroupInStore(), first);
  {
    LogCapture capture;
    EXPECT_FALSE(program.bind(surface.get()));
    const std::string log = capture.messages();
    EXPECT_EQ(occurrences(log, "syntax error"), 1u) << log;
  }
  // The store's group goes before the store.
  surface->makePrivateGroup();
}

TEST_F(GLSLProgramTest, ProgramWithoutShadersFails) {
  TableProgram program({});
  LogCapture capture;
  EXPECT_FALSE(program.bind(surface.get()));
  const std::string log = capture.messages();
  EXPECT_NE(log.find("No shaders specified."), std::string::npos) << log;
}

TEST_F(GLSLProgramTest, FragmentOutputsKeepExplicitLocationsAndFillTheLowestFree) {
  if (!surface->glExtensions()->EXT_gpu_shader4.available) GTEST_SKIP() << "no EXT_gpu_shader4";
  TableProgram program({{"b", NameKind::FragmentOutput}});
  program.addText(int(ShaderKind::Vertex),
                  "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n");
  program.addText(int(ShaderKind::Fragment),
                  "#version 140\nout vec4 a;\nout vec4 b;\nout vec4 c;\n"
                  "void main() { a = vec4(1.0); b = vec4(0.5); c = vec4(0.25); }\n");
  program.bindFragDataLocation(1, "a");
  program.bindFragDataLocation(-1, "b");
  program.bindFragDataLocation(-1, "c");
  ASSERT_TRUE(program.bind(surface.get()));
  gl::SharedContext* group = surface->sharedContext();
  EXPECT_EQ(program.getFragDataLocation(group, "a"), 1);
  EXPECT_EQ(program.getFragDataLocation(group, "b"), 0);
  EXPECT_EQ(program.getFragDataLocation(group, "c"), 2);
  EXPECT_EQ(program.names().entries[0].location, 0);
  program.unbind();
}

TEST_F(GLSLProgramTest, ShaderObjectsBelongToOneProgramAndOneGroup) {
  auto vertex = std::make_shared<GLSLShader>(int(ShaderKind::Vertex), L"shared vertex");
  const std::string text =
      "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n";
  vertex->setSource(makeTextStream(text));
  const auto fragment = makeTextStream(kFragmentMain);
  TableProgram first({}), second({});
  for (TableProgram* program : {&first, &second}) {
    program->addShader(vertex);
    auto shader = std::make_shared<GLSLShader>(int(ShaderKind::Fragment), L"fragment");
    shader->setSource(fragment);
    program->addShader(shader);
  }
  ASSERT_TRUE(first.bind(surface.get()));
  first.unbind();
  EXPECT_EQ(vertex->resource()->container(), &first.programRes());
  EXPECT_FALSE(vertex->compile(surface->sharedContext(), nullptr));  // up to date
  ASSERT_TRUE(second.bind(surface.get()));
  second.unbind();
  EXPECT_EQ(vertex->resource()->container(), &second.programRes());
  // The first program object keeps only its own fragment shader.
  EXPECT_EQ(first.programRes().contained().size(), 1u);

  // Another group: the program and its shaders are made there anew.
  auto other = TestSurface::pbuffer(16, 16);
  other->loadExtensions();
  other->updateGLInfo();
  ASSERT_NE(other->sharedContext(), surface->sharedContext());
  ASSERT_TRUE(second.bind(other.get()));
  second.unbind();
  EXPECT_EQ(second.programRes().owner(), other->sharedContext());
  EXPECT_EQ(vertex->resource()->owner(), other->sharedContext());
  ASSERT_TRUE(second.bind(surface.get()));
  second.unbind();
  EXPECT_EQ(second.programRes().owner(), surface->sharedContext());
}

// A program built in this thread's group, then in a group whose render thread
// is another: the names of this group wait for its thread, and the program is
// linked in the other group from its shaders made there, its uniform found;
// back here, the same again.
TEST_F(GLSLProgramTest, AProgramBuiltInAnotherThreadsGroupLinksItsShadersThere) {
  TableProgram program({{"tint", NameKind::Uniform}});
  program.addText(int(ShaderKind::Vertex),
                  "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n");
  program.addText(int(ShaderKind::Fragment), kFragmentMain);
  ASSERT_TRUE(program.bind(surface.get()));
  program.unbind();
  ASSERT_GE(program.names().entries[0].location, 0);
  gl::SharedContext* const here = surface->sharedContext();
  std::thread([&] {
    auto other = TestSurface::pbuffer(16, 16);
    other->loadExtensions();
    other->updateGLInfo();
    ASSERT_TRUE(program.bind(other.get()));
    program.unbind();
    EXPECT_EQ(program.programRes().owner(), other->sharedContext());
    EXPECT_EQ(program.programRes().contained().size(), 2u);
    EXPECT_GE(program.names().entries[0].location, 0) << "the uniform in the other group";
  }).join();
  EXPECT_EQ(here->pendingReleases(), 3u) << "the program and its two shaders";
  ASSERT_TRUE(program.bind(surface.get()));
  program.unbind();
  EXPECT_EQ(program.programRes().owner(), here);
  EXPECT_EQ(program.programRes().contained().size(), 2u);
  EXPECT_GE(program.names().entries[0].location, 0) << "the uniform here again";
}

// A uniform block fed from a GPU buffer through the program's binding: the
// colour drawn is the buffer's second element.
TEST_F(GLSLProgramTest, UniformBlockReadsTheBufferRangeBoundToIt) {
  TableProgram program({{"Colors", NameKind::UniformBlock}, {"aPos", NameKind::VertexAttribute}});
  program.addText(int(ShaderKind::Vertex),
                  "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n");
  program.addText(int(ShaderKind::Fragment),
                  "#version 140\nlayout(std140) uniform Colors { vec4 color; };\n"
                  "out vec4 fragColor;\nvoid main() { fragColor = color; }\n");
  struct Color {
    float rgba[4];
  };
  auto buffer = std::make_shared<gl::GLBuffer<Color>>(gl::DynamicDraw, gl::UniformTarget);
  buffer->setSurface(surface.get());
  buffer->bind();
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  const std::size_t second = std::max<std::size_t>(1, std::size_t(alignment) / sizeof(Color));
  std::vector<Color> colors(second + 1, Color{{1, 0, 0, 1}});
  colors[second] = Color{{0, 1, 0, 1}};
  ASSERT_TRUE(buffer->allocate(colors.size(), colors.data()));
  buffer->unbind();

  ASSERT_TRUE(program.bind(surface.get()));
  // The program's own block has a slot of its own.
  ASSERT_EQ(program.uniformBufferSlots(), 1u);
  ASSERT_GE(program.names().entries[0].location, 0);
  program.setUniformBuffer(0, buffer, second, 1);
  glViewport(0, 0, 16, 16);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const auto& attribs = surface->glExtensions()->ARB_vertex_program;
  const GLuint location = GLuint(program.names().entries[1].location);
  attribs.glEnableVertexAttribArrayARB(location);
  attribs.glVertexAttribPointerARB(location, 3, GL_FLOAT, GL_FALSE, 0, quad);
  glDrawArrays(GL_QUADS, 0, 4);
  attribs.glDisableVertexAttribArrayARB(location);
  glFinish();
  EXPECT_EQ(readPixel(8, 8), 0x00FF00FFu);
  program.unbind();
}

// A library with one sampler and one block, of the given unit count.
class UnitLibrary : public GLSLLibrary {
 public:
  UnitLibrary(GLSLProgram& program, int textures) : GLSLLibrary(program, 2, textures, 1, 0) {}
  void declareNames(NameTable& names) override {
    names.declareSampler(0, "libTexture");
    names.declareUniformBlock(1, "LibBlock");
  }
};

// A program that declares a sampler and a block of its own.
class OwnNamesProgram : public TableProgram {
 public:
  OwnNamesProgram() : TableProgram({}) {}
  void declareNames(NameTable& names) override {
    names.declareSampler(0, "ownTexture");
    names.declareUniformBlock(1, "OwnBlock");
  }
};

TEST_F(GLSLProgramTest, LibraryUnitsAndBindingsFollowTheProgramsOwn) {
  struct Case {
    int libraryTextures;
    bool binds;
  };
  for (const Case c : {Case{1, true}, Case{1000, false}}) {
    OwnNamesProgram program;
    program.addText(
        int(ShaderKind::Vertex),
        "#version 140\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n");
    program.addText(int(ShaderKind::Fragment), kFragmentMain);
    auto library = std::make_shared<UnitLibrary>(program, c.libraryTextures);
    program.addLibrary(library);
    LogCapture capture;
    const bool bound = program.bind(surface.get());
    const std::string log = capture.messages();
    ASSERT_EQ(bound, c.binds) << log;
    if (!c.binds) {
      EXPECT_NE(log.find("Not enough texture image units: Required=1001, Available="),
                std::string::npos)
          << log;
      continue;
    }
    EXPECT_EQ(program.names().entries[0].binding, 0);
    EXPECT_EQ(program.names().entries[1].binding, 0);
    EXPECT_EQ(library->names().entries[0].binding, 1);
    EXPECT_EQ(library->names().entries[1].binding, 1);
    ASSERT_NE(program.textures(), nullptr);
    EXPECT_EQ(program.textures()->size(), 2u);
    EXPECT_EQ(program.uniformBufferSlots(), 2u);
    program.unbind();
  }
}

TEST_F(GLSLProgramTest, ShaderKindWithoutItsExtensionIsRefused) {
  if (surface->glExtensions()->ARB_geometry_shader4.available) {
    GTEST_SKIP() << "the driver lists GL_ARB_geometry_shader4";
  }
  GLSLShader shader(int(ShaderKind::Geometry), L"geometry");
  shader.setSource(makeTextStream("#version 150\nvoid main() {}\n"));
  try {
    shader.compile(surface->sharedContext(), nullptr);
    FAIL() << "compiled";
  } catch (const ShaderError& error) {
    EXPECT_STREQ(error.what(), "GL_ARB_geometry_shader4 is not supported.");
  }
  GLSLShader empty(int(ShaderKind::Fragment), L"empty");
  empty.setSource(makeTextStream(""));
  EXPECT_THROW(empty.compile(surface->sharedContext(), nullptr), ShaderError);
}

}  // namespace glslprogramtest
