/*
 * Makes, links and deletes GL shader and program names through the ARB shader object calls, and
 * answers questions about shader stages from one table. Links are plain pointers held on both
 * sides: a container lists its objects and an object points to its container, so the two must
 * change together. Deletion detaches in GL first, while a release off the group's thread only
 * drops the pointers. Operations that need GL fetch the group's extension table first and report
 * false when it offers no shader objects.
 */
#include "shading/GLObjectResources.h"

#include <algorithm>

#include "gl/GLExtensions.h"
#include "gl/SharedContext.h"

namespace shading {

namespace {

struct KindRow {
  std::uint32_t glType;
  const char* name;
  const char* extension;
};

// Indexed directly by the ShaderKind value, so the rows must stay in that order: kind 2 reads the
// third row, the geometry shader.
constexpr KindRow kKinds[] = {
    {GL_FRAGMENT_SHADER, "Fragment Shader", "GL_ARB_fragment_shader"},
    {GL_VERTEX_SHADER, "Vertex Shader", "GL_ARB_vertex_shader"},
    {GL_GEOMETRY_SHADER, "Geometry Shader", "GL_ARB_geometry_shader4"},
    {GL_TESS_EVALUATION_SHADER, "Tess Eval Shader", "GL_ARB_tessellation_shader"},
    {GL_TESS_CONTROL_SHADER, "Tess Control Shader", "GL_ARB_tessellation_shader"},
    {GL_COMPUTE_SHADER, "Compute Shader", "GL_ARB_compute_shader"},
};

bool inTable(int kind) {
  return kind >= 0 && kind < int(std::size(kKinds));
}

// The caller's holder keeps the table alive for as long as the returned plain pointer is used; a
// null result covers both a missing group and a missing extension.
const gl::GLExtensions* shaderObjects(gl::SharedContext* group,
                                      std::shared_ptr<gl::GLExtensions>& holder) {
  holder = group ? group->glExtensions() : nullptr;
  if (!holder || !holder->ARB_shader_objects.available) return nullptr;
  return holder.get();
}

// Needs only the group and the name, so laterDeleter() can hand it out for a deletion that no
// longer involves the resource object.
bool deleteObjectName(gl::SharedContext* group, std::uint32_t name) {
  std::shared_ptr<gl::GLExtensions> holder;
  const gl::GLExtensions* ext = shaderObjects(group, holder);
  if (!ext) return false;
  ext->ARB_shader_objects.glDeleteObjectARB(name);
  return true;
}

}  // namespace

std::uint32_t shaderKindToGL(int kind) {
  return inTable(kind) ? kKinds[kind].glType : std::uint32_t{GL_VERTEX_SHADER};
}

const char* shaderKindName(int kind) {
  return inTable(kind) ? kKinds[kind].name : "";
}

const char* shaderKindExtension(int kind) {
  return inTable(kind) ? kKinds[kind].extension : nullptr;
}

// Has to stay in step with the extension column of kKinds, which this switch does not read.
bool shaderKindSupported(const gl::GLExtensions& ext, int kind) {
  switch (kind) {
    case int(ShaderKind::Fragment):
      return ext.ARB_fragment_shader.available;
    case int(ShaderKind::Vertex):
      return ext.ARB_vertex_shader.available;
    case int(ShaderKind::Geometry):
      return ext.ARB_geometry_shader4.available;
    case int(ShaderKind::TessEval):
    case int(ShaderKind::TessControl):
      return ext.ARB_tessellation_shader.available;
    case int(ShaderKind::Compute):
      return ext.ARB_compute_shader.available;
    default:
      return true;
  }
}

// The container's list holds plain pointers, so an object must take itself out before it is gone.
GLGenericObjectResource::~GLGenericObjectResource() {
  if (container_) container_->forget(this);
}

bool GLGenericObjectResource::deleteName(gl::SharedContext* group, std::uint32_t name) {
  std::shared_ptr<gl::GLExtensions> holder;
  if (!shaderObjects(group, holder)) return false;
  // Detaching has to happen while the name still exists. The pointer is cleared separately because
  // detach() leaves it set when it refuses.
  if (container_) container_->detach(group, this);
  container_ = nullptr;
  return deleteObjectName(group, name);
}

// On the owner's thread the links are left to deleteName(), which also detaches in GL. unlink() is
// virtual, so a container lets go of its objects too.
void GLGenericObjectResource::release(gl::SharedContext* group) {
  // Deleting a program name detaches its shaders, and a shader name still
  // attached is deleted with its last program, so the waiting names need
  // no detach of their own.
  if (group && group == owner() && hasName() && !group->onOwnerThread()) unlink();
  gl::GLResource::release(group);
}

void GLGenericObjectResource::unlink() {
  if (container_) container_->forget(this);
  container_ = nullptr;
}

gl::GLNameDeleter GLGenericObjectResource::laterDeleter() const {
  return &deleteObjectName;
}

// Without this the objects would later call forget() or detach() on a destroyed container.
GLContainerRsrc::~GLContainerRsrc() {
  for (GLGenericObjectResource* object : contained_) object->setContainer(nullptr);
}

bool GLContainerRsrc::attach(gl::SharedContext* group, GLGenericObjectResource* object) {
  if (object->container() == this) return false;
  std::shared_ptr<gl::GLExtensions> holder;
  const gl::GLExtensions* ext = shaderObjects(group, holder);
  if (!ext) return false;
  if (std::find(contained_.begin(), contained_.end(), object) != contained_.end()) return false;
  // detach() clears the object's container, so it has to run before the new one is set.
  if (GLContainerRsrc* other = object->container()) other->detach(group, object);
  object->setContainer(this);
  ext->ARB_shader_objects.glAttachObjectARB(name(), object->name());
  contained_.push_back(object);
  return true;
}

bool GLContainerRsrc::detach(gl::SharedContext* group, GLGenericObjectResource* object) {
  std::shared_ptr<gl::GLExtensions> holder;
  const gl::GLExtensions* ext = shaderObjects(group, holder);
  if (!ext) return false;
  const auto found = std::find(contained_.begin(), contained_.end(), object);
  if (found == contained_.end()) return false;
  ext->ARB_shader_objects.glDetachObjectARB(name(), object->name());
  contained_.erase(found);
  object->setContainer(nullptr);
  return true;
}

void GLContainerRsrc::forget(GLGenericObjectResource* object) {
  std::erase(contained_, object);
}

void GLContainerRsrc::unlink() {
  for (GLGenericObjectResource* object : contained_) object->setContainer(nullptr);
  contained_.clear();
  GLGenericObjectResource::unlink();
}

// Objects without a name lose only their link, as GL has nothing to detach for them. Without
// shader objects the list stays as it is and the base call returns false.
bool GLContainerRsrc::deleteName(gl::SharedContext* group, std::uint32_t name) {
  std::shared_ptr<gl::GLExtensions> holder;
  if (const gl::GLExtensions* ext = shaderObjects(group, holder)) {
    for (GLGenericObjectResource* object : contained_) {
      object->setContainer(nullptr);
      if (object->hasName()) ext->ARB_shader_objects.glDetachObjectARB(name, object->name());
    }
    contained_.clear();
  }
  return GLGenericObjectResource::deleteName(group, name);
}

GLSLShaderRes::~GLSLShaderRes() {
  // Done here and not in a base destructor, where virtual calls would no longer reach this class's
  // overrides.
  releaseFrom(owner());
}

bool GLSLShaderRes::genName(gl::SharedContext* group, std::uint32_t* name) {
  std::shared_ptr<gl::GLExtensions> holder;
  const gl::GLExtensions* ext = shaderObjects(group, holder);
  if (!ext) return false;
  const GLhandleARB made = ext->ARB_shader_objects.glCreateShaderObjectARB(shaderKindToGL(kind_));
  // GL returns 0 when it could not create the object; the caller's name is then left untouched.
  if (made == 0) return false;
  *name = made;
  return true;
}

GLSLProgramRes::~GLSLProgramRes() {
  // Runs before the container's destructor, so contained_ still lists the shaders that
  // deleteName() has to detach.
  releaseFrom(owner());
}

bool GLSLProgramRes::genName(gl::SharedContext* group, std::uint32_t* name) {
  std::shared_ptr<gl::GLExtensions> holder;
  const gl::GLExtensions* ext = shaderObjects(group, holder);
  if (!ext) return false;
  const GLhandleARB made = ext->ARB_shader_objects.glCreateProgramObjectARB();
  if (made == 0) return false;
  *name = made;
  return true;
}

}  // namespace shading
