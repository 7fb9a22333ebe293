#pragma once

// GLSL programs: shaders and library pieces compiled and linked lazily the
// first time the program is bound in a context group, the names their
// parts declare resolved after each link, texture units and block bindings
// assigned, and typed uniform setters while bound. The GL objects are
// shared resources of the group, so every surface of the group uses the
// same GL program; a program bound in another group is built there anew.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shading/GLObjectResources.h"
#include "shading/GLSLShader.h"

class IStreamSrc;

namespace gl {
class GLExtensions;
class IGPUBuffer;
class RenderSurface;
class SharedContext;
}  // namespace gl

namespace shading {

class GLSLProgram;

enum class NameKind : int {
  Uniform = 0,
  UniformBlock = 1,
  VertexAttribute = 2,
  StorageBlock = 3,
  FragmentOutput = 4,
};

// The word of a kind in warnings ("uniform", "uniform block", ...).
const char* nameKindWord(NameKind kind);

struct NameEntry {
  // Empty: a free entry.
  std::string name;
  NameKind kind = NameKind::Uniform;
  // -1: not found in the linked program.
  int location = -1;
  // The texture unit of a sampler, the binding of a block; -1: none.
  int binding = -1;
};

// The names a program or library declares, by index, with the counters
// from which declared samplers and blocks take their units and bindings.
struct NameTable {
  std::vector<NameEntry> entries;
  int nextTextureUnit = 0;
  int nextUniformBlockBinding = 0;
  int nextStorageBlockBinding = 0;

  void declare(std::size_t index, std::string name, NameKind kind);
  // unit -1: the next free unit.
  void declareSampler(std::size_t index, std::string name, int unit = -1);
  // binding -1: the next free binding.
  void declareUniformBlock(std::size_t index, std::string name, int binding = -1);
  void declareStorageBlock(std::size_t index, std::string name, int binding = -1);
};

// A texture as a program binds it: a GL target and the name of the texture
// object in the surface's group. Textures of the image layer are handed to
// programs through this.
class IProgramTexture {
 public:
  virtual ~IProgramTexture() = default;
  virtual std::uint32_t glTarget() const = 0;
  // The texture's name in the surface's context, made there when needed; 0
  // when it cannot be had.
  virtual std::uint32_t glName(gl::RenderSurface* surface) = 0;
};

// The texture units of a program and its libraries; slot i is unit i.
class MultiTexture {
 public:
  explicit MultiTexture(std::size_t count) : slots_(count) {}

  std::size_t size() const { return slots_.size(); }
  // False when the surface has fewer texture image units than slots.
  bool bind(gl::RenderSurface* surface);
  // Binds the texture at once on its unit when bound.
  void set(std::size_t index, const std::shared_ptr<IProgramTexture>& texture);
  void unbind(gl::RenderSurface* surface);
  void clear();
  const std::shared_ptr<IProgramTexture>& at(std::size_t index) const { return slots_[index]; }

 private:
  void bindSlot(std::size_t index);

  std::vector<std::shared_ptr<IProgramTexture>> slots_;
  gl::RenderSurface* boundSurface_ = nullptr;
};

// A named piece of shader code with its own names, added to one program.
class GLSLLibrary {
 public:
  GLSLLibrary(GLSLProgram& program, std::size_t nameCount, int textureCount, int uniformBlockCount,
              int storageBlockCount);
  virtual ~GLSLLibrary() = default;
  GLSLLibrary(const GLSLLibrary&) = delete;
  GLSLLibrary& operator=(const GLSLLibrary&) = delete;

  virtual std::size_t nameCount() const { return nameCount_; }
  virtual int textureCount() const { return textureCount_; }
  virtual int storageBlockCount() const { return storageBlockCount_; }
  virtual int uniformBlockCount() const { return uniformBlockCount_; }
  virtual void declareNames(NameTable& names) = 0;
  virtual void onBind(gl::RenderSurface* surface);
  virtual void onUnbind() {}

  NameTable& names() { return names_; }
  GLSLProgram& program() { return program_; }

  // By index of the library's own table, while the program is bound.
  void bindFragDataLocation(int location, const std::string& name);
  void setTexture(std::size_t index, const std::shared_ptr<IProgramTexture>& texture);
  void setUniform1i(std::size_t index, int value);
  void setUniform1f(std::size_t index, float value);
  void setUniform2i(std::size_t index, int x, int y);
  void setUniform2fv(std::size_t index, int count, const float* values);
  void setUniform4f(std::size_t index, float x, float y, float z, float w);
  void setUniformMatrix3fv(std::size_t index, int count, const float* values, bool transpose);
  void setUniformBuffer(std::size_t index, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                        std::size_t first, std::ptrdiff_t count);

 protected:
  int location(std::size_t index) const;

  gl::RenderSurface* boundSurface_ = nullptr;
  const gl::GLExtensions* ext_ = nullptr;

 private:
  GLSLProgram& program_;
  NameTable names_;
  std::size_t nameCount_;
  int textureCount_;
  int uniformBlockCount_;
  int storageBlockCount_;
};

class GLSLProgram {
 public:
  GLSLProgram(std::wstring name, int textureBase, std::size_t nameCount, bool releaseOnUnbind);
  virtual ~GLSLProgram();
  GLSLProgram(const GLSLProgram&) = delete;
  GLSLProgram& operator=(const GLSLProgram&) = delete;

  // False when the same shader object is in the program already.
  virtual bool addShader(const std::shared_ptr<GLSLShader>& shader);
  virtual bool removeShader(const std::shared_ptr<GLSLShader>& shader);
  virtual void addLibrary(const std::shared_ptr<GLSLLibrary>& library);
  // Fills the program's own table after each link.
  virtual void declareNames(NameTable& names) = 0;
  // Compile, then link; true when either did work. Throws ShaderError.
  virtual bool build(gl::RenderSurface* surface, std::string* log);
  // 1 built now, 2 up to date, 0 failed (logged).
  virtual int buildAndLog(gl::RenderSurface* surface);

  virtual int getUniformLocation(gl::SharedContext* group, const std::string& name);
  virtual int getUniformIndex(gl::SharedContext* group, const std::string& name);
  virtual int getUniformSize(gl::SharedContext* group, int index);
  virtual int getUniformBlockIndex(gl::SharedContext* group, const std::string& name);
  virtual int getUniformBlockDataSize(gl::SharedContext* group, int blockIndex);
  virtual int getUniformBlockBinding(gl::SharedContext* group, int blockIndex);
  virtual void setUniformBlockBinding(gl::SharedContext* group, int blockIndex, int binding);
  virtual int getUniformOffset(gl::SharedContext* group, int index);
  virtual int getUniformArrayStride(gl::SharedContext* group, int index);
  // Fixes the output location of a fragment output at the next link; -1
  // gives it the lowest free location then.
  virtual void bindFragDataLocation(int location, const std::string& name);
  virtual int getFragDataLocation(gl::SharedContext* group, const std::string& name);
  virtual int getStorageBlockIndex(gl::SharedContext* group, const std::string& name);
  virtual void setStorageBlockBinding(gl::SharedContext* group, int blockIndex, int binding);
  virtual bool isUniformRowMajor(gl::SharedContext* group, int index);
  virtual int getUniformMatrixStride(gl::SharedContext* group, int index);
  virtual int getAttribLocation(gl::SharedContext* group, const std::string& name);
  // Validates the bound program; appends its info log when it is not valid.
  virtual bool validate(gl::RenderSurface* surface, std::string* log);
  // Builds when needed and makes the program current; false when it cannot
  // be built (the failure is logged) or shader objects are missing.
  virtual bool bind(gl::RenderSurface* surface);
  virtual void unbind();
  virtual std::uint64_t maxComputeWorkGroups(gl::SharedContext* group);
  virtual bool dispatchCompute(std::uint32_t x, std::uint32_t y, std::uint32_t z);
  virtual bool dispatchCompute1D(std::uint64_t n);
  virtual bool compile(gl::RenderSurface* surface, std::string* log);
  virtual bool link(gl::RenderSurface* surface, std::string* log);

  // One shader: from the stream when given, else from the built-in text
  // (not copied: it must outlive the program). An empty shader name gives
  // "<program name> <kind name>".
  void addShaderSource(int kind, const std::shared_ptr<IStreamSrc>& stream, const char* builtIn,
                       std::size_t length, std::wstring shaderName = {});
  // Unbinds and empties the texture slots and the uniform buffer slots.
  void releaseBindings(gl::RenderSurface* surface);
  bool releaseOnUnbind() const { return releaseOnUnbind_; }
  void setReleaseOnUnbind(bool release) { releaseOnUnbind_ = release; }

  // By index of the program's own table, while bound.
  void setUniform1f(std::size_t index, float value, int element = 0);
  void setUniform2f(std::size_t index, float x, float y, int element = 0);
  void setUniform4fv(std::size_t index, int count, const float* values, int element = 0);
  void setUniformMatrix4fv(std::size_t index, int count, const float* values, bool transpose,
                           int element = 0);
  void setTexture(std::size_t index, const std::shared_ptr<IProgramTexture>& texture);
  void setUniformBuffer(std::size_t index, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                        std::size_t first, std::ptrdiff_t count);

  const std::wstring& name() const { return name_; }
  gl::RenderSurface* boundSurface() const { return boundSurface_; }
  const GLSLProgramRes& programRes() const { return *programRes_; }
  const NameTable& names() const { return names_; }
  const std::vector<std::shared_ptr<GLSLShader>>& shaders() const { return shaders_; }
  const std::shared_ptr<MultiTexture>& textures() const { return textures_; }
  std::size_t uniformBufferSlots() const { return uniformBuffers_.size(); }
  std::size_t storageBufferSlots() const { return storageBuffers_.size(); }
  const gl::GLExtensions* ext() const { return ext_; }

 private:
  friend class GLSLLibrary;

  void resolve(gl::SharedContext* group, NameTable& table, std::string* log);
  void applyBindings(gl::SharedContext* group, const NameTable& table);
  void checkBlockLimits(gl::RenderSurface* surface, bool storage, int total);
  int uniformParameter(gl::SharedContext* group, int index, std::uint32_t parameter);
  int entryLocation(std::size_t index, int element) const;
  void storeUniformBuffer(int binding, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                          std::size_t first, std::ptrdiff_t count);
  void storeTexture(int unit, const std::shared_ptr<IProgramTexture>& texture);
  std::vector<const IStreamSrc*> currentSources() const;

  gl::RenderSurface* boundSurface_ = nullptr;
  std::wstring name_;
  std::unique_ptr<GLSLProgramRes> programRes_;
  std::vector<std::shared_ptr<GLSLShader>> shaders_;
  bool dirty_ = true;
  bool needsLink_ = true;
  std::shared_ptr<MultiTexture> textures_;
  std::vector<std::shared_ptr<gl::IGPUBuffer>> storageBuffers_;
  std::vector<std::shared_ptr<gl::IGPUBuffer>> uniformBuffers_;
  bool releaseOnUnbind_;
  NameTable names_;
  // Name to location; ordered by insertion for the lowest-free assignment.
  std::vector<std::pair<std::string, int>> fragDataLocations_;
  std::size_t nameCount_;
  int textureBase_;
  int storageBlockBase_ = 0;
  int uniformBlockBase_ = 0;
  std::vector<std::shared_ptr<GLSLLibrary>> libraries_;
  // The serial of the group a build failed in (0: none), with the sources
  // it had: a program that cannot be built there is not built (and logged)
  // again on every bind until one of its parts changes. A serial, not the
  // group's address, which a later group may get.
  std::uint64_t failedIn_ = 0;
  std::vector<const IStreamSrc*> failedSources_;
  const gl::GLExtensions* ext_ = nullptr;
  // Keeps the bound surface's table alive while ext_ points into it.
  std::shared_ptr<gl::GLExtensions> extHolder_;
};

}  // namespace shading
