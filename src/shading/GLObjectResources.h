#pragma once

// The GL shader and program objects as shared resources of a context group:
// each creates, attaches, detaches and deletes its GL name in the group's
// context. A program object (a container) holds the shader objects attached
// to it; a shader object belongs to at most one program object at a time.

#include <cstdint>
#include <vector>

#include "gl/Resource.h"

namespace gl {
class GLExtensions;
}  // namespace gl

namespace shading {

// The shader stages.
enum class ShaderKind : int {
  Fragment = 0,
  Vertex = 1,
  Geometry = 2,
  TessEval = 3,
  TessControl = 4,
  Compute = 5,
};

// The GL shader type of a kind; a kind outside the table is a vertex shader.
std::uint32_t shaderKindToGL(int kind);
// The display name of a kind ("Fragment Shader", ...), untranslated; empty
// outside the table.
const char* shaderKindName(int kind);
// The name of the extension a kind needs; null outside the table.
const char* shaderKindExtension(int kind);
// Whether the table offers the kind's extension (true outside the table).
bool shaderKindSupported(const gl::GLExtensions& ext, int kind);

class GLContainerRsrc;

class GLGenericObjectResource : public gl::GLResource {
 public:
  GLGenericObjectResource() : gl::GLResource(true) {}
  ~GLGenericObjectResource() override;

  void setContainer(GLContainerRsrc* container) { container_ = container; }
  GLContainerRsrc* container() const { return container_; }

  // Off the group's thread the name waits for that thread, which deletes it
  // without the links between containers and objects: they go now, so that
  // the container and its objects made in another group are attached there.
  void release(gl::SharedContext* group) override;

 protected:
  // Forgets the links of this object (and of a container, its objects'),
  // without a GL call.
  virtual void unlink();
  // Detaches the object from its container, then deletes it; false without
  // shader objects in the group.
  bool deleteName(gl::SharedContext* group, std::uint32_t name) override;
  gl::GLNameDeleter laterDeleter() const override;

 private:
  GLContainerRsrc* container_ = nullptr;
};

class GLContainerRsrc : public GLGenericObjectResource {
 public:
  ~GLContainerRsrc() override;

  // Attaches the object (taking it from another container first); false
  // when it is attached here already or shader objects are missing.
  bool attach(gl::SharedContext* group, GLGenericObjectResource* object);
  bool detach(gl::SharedContext* group, GLGenericObjectResource* object);
  const std::vector<GLGenericObjectResource*>& contained() const { return contained_; }
  // Forgets an object that goes away without a GL call (its name is gone
  // with its group, or released elsewhere).
  void forget(GLGenericObjectResource* object);

 protected:
  bool deleteName(gl::SharedContext* group, std::uint32_t name) override;
  void unlink() override;

 private:
  std::vector<GLGenericObjectResource*> contained_;
};

class GLSLShaderRes final : public GLGenericObjectResource {
 public:
  explicit GLSLShaderRes(int kind) : kind_(kind) {}
  ~GLSLShaderRes() override;
  int kind() const { return kind_; }

 protected:
  bool genName(gl::SharedContext* group, std::uint32_t* name) override;

 private:
  int kind_;
};

class GLSLProgramRes final : public GLContainerRsrc {
 public:
  ~GLSLProgramRes() override;

 protected:
  bool genName(gl::SharedContext* group, std::uint32_t* name) override;
};

}  // namespace shading
