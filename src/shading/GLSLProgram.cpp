/*
 * Builds a GLSL program from its shaders, numbers its texture units and block bindings, and puts
 * it in use on a surface. bind() drives the work: compile() creates the program object and
 * attaches the shaders, then link() links it, numbers the program's names before those of its
 * libraries, and looks up their locations. Uniform setters work by table index and reach GL
 * through ext_, which bind() sets and unbind() clears. The flags dirty_ and needsLink_ decide
 * which steps run again, and failedIn_ keeps a failed build from being repeated at every bind.
 */
#include "shading/GLSLProgram.h"

#include <algorithm>
#include <vector>

#include "core/text/Log.h"
#include "core/text/StringConv.h"
#include "gl/BufferTypes.h"
#include "gl/GLExtensions.h"
#include "gl/GPUBuffer.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "io/StreamSrc.h"

namespace shading {

namespace {

// These targets can be switched on with glEnable in fixed-function GL. Others, such as array
// textures, would raise GL_INVALID_ENUM, so they are bound without being enabled.
bool enablesWithGLEnable(std::uint32_t target) {
  return target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_3D ||
         target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_RECTANGLE;
}

// GL reports a missing name as an unsigned value with all bits set, while the callers here test
// for negative numbers.
int asIndex(GLuint index) {
  return index == GL_INVALID_INDEX ? -1 : int(index);
}

}  // namespace

const char* nameKindWord(NameKind kind) {
  switch (kind) {
    case NameKind::Uniform:
      return "uniform";
    case NameKind::UniformBlock:
      return "uniform block";
    case NameKind::VertexAttribute:
      return "vertex attribute";
    case NameKind::StorageBlock:
      return "storage block";
    case NameKind::FragmentOutput:
      return "fragment output";
  }
  // Reached only for a value outside the enumeration. The switch has no default, so a compiler can
  // point out a kind that was added without a word.
  return "name";
}

// ---- NameTable --------------------------------------------------------------

void NameTable::declare(std::size_t index, std::string name, NameKind kind) {
  // Grows the table up to the index, so names can be declared in any order. Entries skipped over
  // keep an empty name, which resolve() passes by.
  if (index >= entries.size()) entries.resize(index + 1);
  entries[index].name = std::move(name);
  entries[index].kind = kind;
}

void NameTable::declareSampler(std::size_t index, std::string name, int unit) {
  declare(index, std::move(name), NameKind::Uniform);
  // With the counter at 3, a unit of -1 yields 3 and moves the counter to 4. An explicit unit
  // leaves the counter alone, which is why link() also looks at the highest binding in use.
  entries[index].binding = unit == -1 ? nextTextureUnit++ : unit;
}

void NameTable::declareUniformBlock(std::size_t index, std::string name, int binding) {
  declare(index, std::move(name), NameKind::UniformBlock);
  entries[index].binding = binding == -1 ? nextUniformBlockBinding++ : binding;
}

void NameTable::declareStorageBlock(std::size_t index, std::string name, int binding) {
  declare(index, std::move(name), NameKind::StorageBlock);
  // Counted apart from the uniform blocks: GL keeps separate binding points for the two kinds, so
  // one of each may hold binding 0.
  entries[index].binding = binding == -1 ? nextStorageBlockBinding++ : binding;
}

// ---- MultiTexture -----------------------------------------------------------

bool MultiTexture::bind(gl::RenderSurface* surface) {
  // A negative limit counts as 0, since the cast to an unsigned type would otherwise turn it into
  // a huge one. An empty set of slots passes even then.
  if (!surface ||
      std::size_t(std::max(surface->glInfo().maxTextureImageUnits, 0)) < slots_.size()) {
    return false;
  }
  // Set before the loop because bindSlot() does nothing without a bound surface.
  boundSurface_ = surface;
  for (std::size_t i = 0; i < slots_.size(); ++i) bindSlot(i);
  if (const auto ext = surface->glExtensions(); ext && ext->ARB_multitexture.available) {
    ext->ARB_multitexture.glActiveTextureARB(GL_TEXTURE0);
  }
  return true;
}

// Leaves the slot's unit active. The callers switch back to unit 0 once they are done, so that
// texture calls elsewhere do not land on this unit.
void MultiTexture::bindSlot(std::size_t index) {
  const std::shared_ptr<IProgramTexture>& texture = slots_[index];
  if (!texture || !boundSurface_) return;
  const auto ext = boundSurface_->glExtensions();
  if (!ext || !ext->ARB_multitexture.available) return;
  ext->ARB_multitexture.glActiveTextureARB(GLenum(GL_TEXTURE0 + index));
  if (enablesWithGLEnable(texture->glTarget())) glEnable(texture->glTarget());
  glBindTexture(texture->glTarget(), texture->glName(boundSurface_));
}

// Before bind() the texture is only stored, and bind() sends it to GL later. While a surface is
// bound, the texture goes to its unit at once.
void MultiTexture::set(std::size_t index, const std::shared_ptr<IProgramTexture>& texture) {
  if (index >= slots_.size()) return;
  slots_[index] = texture;
  if (boundSurface_ && texture) {
    bindSlot(index);
    if (const auto ext = boundSurface_->glExtensions(); ext && ext->ARB_multitexture.available) {
      ext->ARB_multitexture.glActiveTextureARB(GL_TEXTURE0);
    }
  }
}

// Undoes bindSlot() for the filled slots but keeps the textures in them, so a later bind() can
// restore the same set. Dropping the references is left to clear().
void MultiTexture::unbind(gl::RenderSurface* surface) {
  const auto ext = surface ? surface->glExtensions() : nullptr;
  if (ext && ext->ARB_multitexture.available) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i]) continue;
      ext->ARB_multitexture.glActiveTextureARB(GLenum(GL_TEXTURE0 + i));
      glBindTexture(slots_[i]->glTarget(), 0);
      if (enablesWithGLEnable(slots_[i]->glTarget())) glDisable(slots_[i]->glTarget());
    }
    ext->ARB_multitexture.glActiveTextureARB(GL_TEXTURE0);
  }
  boundSurface_ = nullptr;
}

// Makes no GL call and loses the targets that unbind() needs, so unbind() has to come first.
void MultiTexture::clear() {
  for (auto& slot : slots_) slot.reset();
}

// ---- GLSLLibrary ------------------------------------------------------------

GLSLLibrary::GLSLLibrary(GLSLProgram& program, std::size_t nameCount, int textureCount,
                         int uniformBlockCount, int storageBlockCount)
    : program_(program),
      nameCount_(nameCount),
      textureCount_(textureCount),
      uniformBlockCount_(uniformBlockCount),
      storageBlockCount_(storageBlockCount) {}

// Takes its own copy of the program's extension table pointer, so the program must have set its
// pointer before it calls this.
void GLSLLibrary::onBind(gl::RenderSurface* surface) {
  boundSurface_ = surface;
  ext_ = program_.ext();
}

// An index beyond the table gives -1, a location for which GL silently ignores uniform calls. The
// setters below can therefore pass the result on untested.
int GLSLLibrary::location(std::size_t index) const {
  return index < names_.entries.size() ? names_.entries[index].location : -1;
}

void GLSLLibrary::bindFragDataLocation(int location, const std::string& name) {
  program_.bindFragDataLocation(location, name);
}

// The entry's binding is a unit of the whole program, not one counted from the library's first:
// link() has already moved the library's counter past the units taken before it.
void GLSLLibrary::setTexture(std::size_t index, const std::shared_ptr<IProgramTexture>& texture) {
  if (index < names_.entries.size()) program_.storeTexture(names_.entries[index].binding, texture);
}

void GLSLLibrary::setUniform1i(std::size_t index, int value) {
  if (ext_) ext_->ARB_shader_objects.glUniform1iARB(location(index), value);
}

void GLSLLibrary::setUniform1f(std::size_t index, float value) {
  if (ext_) ext_->ARB_shader_objects.glUniform1fARB(location(index), value);
}

void GLSLLibrary::setUniform2i(std::size_t index, int x, int y) {
  if (ext_) ext_->ARB_shader_objects.glUniform2iARB(location(index), x, y);
}

void GLSLLibrary::setUniform2fv(std::size_t index, int count, const float* values) {
  if (ext_) ext_->ARB_shader_objects.glUniform2fvARB(location(index), count, values);
}

void GLSLLibrary::setUniform4f(std::size_t index, float x, float y, float z, float w) {
  if (ext_) ext_->ARB_shader_objects.glUniform4fARB(location(index), x, y, z, w);
}

void GLSLLibrary::setUniformMatrix3fv(std::size_t index, int count, const float* values,
                                      bool transpose) {
  if (ext_) {
    ext_->ARB_shader_objects.glUniformMatrix3fvARB(location(index), count, transpose, values);
  }
}

// As with textures, the binding is numbered across the whole program, so the buffer is stored in
// the program's slots and not in the library.
void GLSLLibrary::setUniformBuffer(std::size_t index, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                                   std::size_t first, std::ptrdiff_t count) {
  if (index < names_.entries.size()) {
    program_.storeUniformBuffer(names_.entries[index].binding, buffer, first, count);
  }
}

// ---- GLSLProgram ------------------------------------------------------------

GLSLProgram::GLSLProgram(std::wstring name, int textureBase, std::size_t nameCount,
                         bool releaseOnUnbind)
    : name_(std::move(name)),
      programRes_(std::make_unique<GLSLProgramRes>()),
      releaseOnUnbind_(releaseOnUnbind),
      nameCount_(nameCount),
      textureBase_(textureBase) {}

GLSLProgram::~GLSLProgram() {
  // The libraries hold a reference back to this program, so they are let go while its members
  // still exist.
  libraries_.clear();
  textures_.reset();
  uniformBuffers_.clear();
  storageBuffers_.clear();
  // The program object goes first: deleting it detaches the shader objects
  // the shaders still hold.
  programRes_.reset();
  shaders_.clear();
}

bool GLSLProgram::addShader(const std::shared_ptr<GLSLShader>& shader) {
  if (!shader || std::find(shaders_.begin(), shaders_.end(), shader) != shaders_.end())
    return false;
  shaders_.push_back(shader);
  // Makes the next compile() go for a new program object, with the current list of shaders
  // attached to it.
  dirty_ = true;
  // Forgets an earlier failure, so that bind() tries the changed program again.
  failedIn_ = 0;
  return true;
}

bool GLSLProgram::removeShader(const std::shared_ptr<GLSLShader>& shader) {
  const auto found = std::find(shaders_.begin(), shaders_.end(), shader);
  if (found == shaders_.end()) return false;
  shaders_.erase(found);
  // The GL program object may still have the removed shader attached, so dropping it from the list
  // is not enough.
  dirty_ = true;
  failedIn_ = 0;
  return true;
}

void GLSLProgram::addLibrary(const std::shared_ptr<GLSLLibrary>& library) {
  if (!library || std::find(libraries_.begin(), libraries_.end(), library) != libraries_.end()) {
    return;
  }
  libraries_.push_back(library);
  // A library takes part in the numbering of units and bindings in link(), so adding one also
  // calls for a rebuild.
  dirty_ = true;
  failedIn_ = 0;
}

// The stream wins over the built-in text, which is used only when the stream is null. That text is
// not copied into an owned buffer here, so it has to outlive the shader's source.
void GLSLProgram::addShaderSource(int kind, const std::shared_ptr<IStreamSrc>& stream,
                                  const char* builtIn, std::size_t length,
                                  std::wstring shaderName) {
  std::shared_ptr<IStreamSrc> source = stream;
  if (!source) {
    // A view of the built-in text: the source does not own it.
    source = std::make_shared<ByteArrayStreamSrc>(
        reinterpret_cast<unsigned char*>(const_cast<char*>(builtIn)), length, false);
  }
  // For a program named "Light" and kind 0 this gives "Light Fragment Shader", with the second
  // part translated.
  if (shaderName.empty()) {
    shaderName = name_ + L" " + widenCLocale(translated(shaderKindName(kind)).c_str());
  }
  auto shader = std::make_shared<GLSLShader>(kind, std::move(shaderName));
  shader->setSource(source);
  addShader(shader);
}

bool GLSLProgram::build(gl::RenderSurface* surface, std::string* log) {
  // Both steps run before the results are combined. With a direct || a fresh compile would skip
  // the link, and link() may have work even when compile() had none, as after
  // bindFragDataLocation().
  const bool compiled = compile(surface, log);
  const bool linked = link(surface, log);
  return compiled || linked;
}

// Returns 1 when something was compiled or linked, 2 when the program was already up to date and 0
// on failure. Exceptions derived from std::exception end here, after the collected log and then
// the error text have been written.
int GLSLProgram::buildAndLog(gl::RenderSurface* surface) {
  std::string log;
  try {
    const bool built = build(surface, &log);
    if (!log.empty()) logMessage(LogSeverity::debug, log);
    return built ? 1 : 2;
  } catch (const std::exception& error) {
    if (!log.empty()) {
      logMessage(LogSeverity::error, log);
    } else {
      logMessage(LogSeverity::error, "Error compiling " + narrowCLocale(name_.c_str()) + ":");
    }
    logMessage(LogSeverity::error, error.what());
    return 0;
  }
}

bool GLSLProgram::compile(gl::RenderSurface* surface, std::string* log) {
  gl::SharedContext* group = surface->sharedContext();
  const auto ext = surface->glExtensions();
  std::string local;
  std::string* shaderLog = log ? &local : nullptr;
  const std::string heading = "Compiling Program: " + narrowCLocale(name_.c_str()) + "\n";
  try {
    for (const auto& shader : shaders_) {
      // A shader that was compiled again makes the program object out of date, even if the list of
      // shaders is the same.
      if (shader->compile(group, shaderLog)) dirty_ = true;
    }
  } catch (...) {
    // The compiler's messages are handed over before the exception goes on, as buildAndLog()
    // prints them along with the error.
    if (log) *log += heading + local;
    throw;
  }
  if (!ext || !ext->ARB_shader_objects.available) {
    throw ShaderError(translated("Extension GL_ARB_shader_objects is not supported."));
  }
  bool created = false;
  if (!programRes_->ensureCreated(group, dirty_, &created)) {
    throw ShaderError(translated("Could not create a GL program object."));
  }
  // The existing program object still matches its shaders. Nothing is added to the log in this
  // case, not even the heading.
  if (!created) return false;
  // A new program object has never been linked, so link() must run even if the old one was up to
  // date.
  needsLink_ = true;
  if (log) *log += heading + local;
  if (shaders_.empty()) throw ShaderError(translated("No shaders specified."));
  for (const auto& shader : shaders_) programRes_->attach(group, shader->resource().get());
  // Cleared only after all shaders are attached; an exception above leaves the flag set for the
  // next attempt.
  dirty_ = false;
  return true;
}

// Throws ShaderError when the blocks do not fit. The count is that of the program and its
// libraries together, and a count of 0 returns early, so a program without blocks does not need
// the extension.
void GLSLProgram::checkBlockLimits(gl::RenderSurface* surface, bool storage, int total) {
  if (total == 0) return;
  const gl::GLInfo& info = surface->glInfo();
  const auto ext = surface->glExtensions();
  const std::string word = translated(storage ? "shader storage blocks" : "uniform blocks");
  const bool available = ext && (storage ? ext->ARB_shader_storage_buffer_object.available
                                         : ext->ARB_uniform_buffer_object.available);
  if (!available) {
    throw ShaderError(formatString(translated("%s not supported").c_str(), word.c_str()));
  }
  const int combined =
      storage ? info.maxCombinedShaderStorageBlocks : info.maxCombinedUniformBlocks;
  if (combined < total) {
    throw ShaderError(
        formatString(translated("Not enough total %s: Required=%d, Available=%d").c_str(),
                     word.c_str(), total, combined));
  }
  // Each stage is measured against the full count, as if it used all the blocks. With 14 blocks, a
  // combined limit of 60 and a fragment limit of 12, the first test passes and a fragment shader
  // fails with Required=14, Available=12.
  for (const auto& shader : shaders_) {
    int limit = -1;
    switch (ShaderKind(shader->kind())) {
      case ShaderKind::Fragment:
        limit = storage ? info.maxFragmentShaderStorageBlocks : info.maxFragmentUniformBlocks;
        break;
      case ShaderKind::Vertex:
        limit = storage ? info.maxVertexShaderStorageBlocks : info.maxVertexUniformBlocks;
        break;
      case ShaderKind::Geometry:
        limit = storage ? info.maxGeometryShaderStorageBlocks : info.maxGeometryUniformBlocks;
        break;
      case ShaderKind::Compute:
        limit = storage ? info.maxComputeShaderStorageBlocks : info.maxComputeUniformBlocks;
        break;
      default:
        // The tessellation stages' limits are not read; the combined limit
        // holds for them.
        continue;
    }
    if (limit < total) {
      throw ShaderError(formatString(translated("Not enough %s: Required=%d, Available=%d").c_str(),
                                     word.c_str(), total, limit));
    }
  }
}

bool GLSLProgram::link(gl::RenderSurface* surface, std::string* log) {
  // needsLink_ is set by compile() for a new program object and by bindFragDataLocation() for a
  // changed output.
  if (!needsLink_) return false;
  if (log) *log += "Linking Program: " + narrowCLocale(name_.c_str()) + "\n";
  gl::SharedContext* group = surface->sharedContext();
  const auto ext = surface->glExtensions();
  if (!ext || !ext->ARB_shader_objects.available) {
    throw ShaderError(translated("Extension GL_ARB_shader_objects is not supported."));
  }
  const GLhandleARB program = programRes_->name();

  // GL applies output locations only at the next link, so they have to be set before
  // glLinkProgramARB.
  if (!fragDataLocations_.empty() && ext->EXT_gpu_shader4.available) {
    std::vector<bool> used;
    auto take = [&used](int location) {
      if (std::size_t(location) >= used.size()) used.resize(std::size_t(location) + 1, false);
      used[std::size_t(location)] = true;
    };
    // Fixed locations are all marked first, so that no automatic one can take a number that is
    // asked for later in the list.
    for (const auto& [name, location] : fragDataLocations_) {
      if (location < 0) continue;
      ext->EXT_gpu_shader4.glBindFragDataLocationEXT(program, GLuint(location), name.c_str());
      take(location);
    }
    // Each remaining name gets the lowest free location. With 0 and 2 fixed, two automatic outputs
    // receive 1 and 3, the second one lengthening the used list.
    for (const auto& [name, location] : fragDataLocations_) {
      if (location >= 0) continue;
      int free = 0;
      while (std::size_t(free) < used.size() && used[std::size_t(free)]) ++free;
      ext->EXT_gpu_shader4.glBindFragDataLocationEXT(program, GLuint(free), name.c_str());
      take(free);
    }
  }

  const auto& objects = ext->ARB_shader_objects;
  objects.glLinkProgramARB(program);
  GLint status = 0;
  objects.glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
  // needsLink_ is still set at this point, so a later build tries the link again.
  if (status == 0) throw ShaderError(getInfoLog(group, program));
  if (log) appendInfoLog(group, program, *log);
  needsLink_ = false;

  // The program's own names first: the units and bindings they take come
  // before the libraries', which would otherwise share them (and the
  // program's own blocks would have no buffer slot).
  names_ = NameTable{};
  // Sized before declareNames() runs, so the table has all its entries even if some of them are
  // never declared.
  names_.entries.resize(nameCount_);
  declareNames(names_);
  // From here on these three hold the first number free for the libraries. With textureBase_ 2, a
  // counter at 1 and one sampler fixed on unit 5, textures starts as 2 and the loop below raises
  // it to 6.
  int textures = std::max(textureBase_, names_.nextTextureUnit);
  int storageBlocks = std::max(storageBlockBase_, names_.nextStorageBlockBinding);
  int uniformBlocks = std::max(uniformBlockBase_, names_.nextUniformBlockBinding);
  for (const NameEntry& entry : names_.entries) {
    if (entry.binding < 0) continue;
    if (entry.kind == NameKind::UniformBlock)
      uniformBlocks = std::max(uniformBlocks, entry.binding + 1);
    if (entry.kind == NameKind::StorageBlock)
      storageBlocks = std::max(storageBlocks, entry.binding + 1);
    if (entry.kind == NameKind::Uniform) textures = std::max(textures, entry.binding + 1);
  }
  // Gives each library a range of its own. If 6 units are taken and two libraries ask for 3 and 2,
  // they start at 6 and 9, and textures ends at 11.
  for (const auto& library : libraries_) {
    library->names().nextTextureUnit = textures;
    library->names().nextStorageBlockBinding = storageBlocks;
    library->names().nextUniformBlockBinding = uniformBlocks;
    textures += library->textureCount();
    storageBlocks += library->storageBlockCount();
    uniformBlocks += library->uniformBlockCount();
  }
  // A set of the right size is kept together with the textures in its slots, so a relink that
  // needs the same number of units does not lose them.
  if (!textures_ || textures_->size() != std::size_t(textures)) {
    textures_ = textures > 0 ? std::make_shared<MultiTexture>(std::size_t(textures)) : nullptr;
  }
  if (textures_ && surface->glInfo().maxTextureImageUnits < textures) {
    throw ShaderError(formatString(
        translated("Not enough texture image units: Required=%d, Available=%d").c_str(), textures,
        surface->glInfo().maxTextureImageUnits));
  }
  checkBlockLimits(surface, true, storageBlocks);
  checkBlockLimits(surface, false, uniformBlocks);
  // storeUniformBuffer() refuses bindings beyond this size, so the slots have to cover the
  // libraries' blocks as well as the program's own.
  storageBuffers_.resize(std::size_t(storageBlocks));
  uniformBuffers_.resize(std::size_t(uniformBlocks));

  resolve(group, names_, log);
  // declareNames() draws automatic units and bindings from the library's counters, so it must
  // follow the loop above that sets them.
  for (const auto& library : libraries_) {
    library->names().entries.resize(library->nameCount());
    library->declareNames(library->names());
    resolve(group, library->names(), log);
  }

  // glUniform calls write to the program in use, so the sampler units can be set only while this
  // one is current.
  objects.glUseProgramObjectARB(program);
  applyBindings(group, names_);
  for (const auto& library : libraries_) applyBindings(group, library->names());
  // Linking leaves no program in use; bind() makes this one current again when it needs it.
  objects.glUseProgramObjectARB(0);
  return true;
}

// Turns names into locations or block indices, which exist only once the program is linked. A name
// that is not found gets a negative value and at most a warning, since GLSL compilers drop
// uniforms that the shaders do not use.
void GLSLProgram::resolve(gl::SharedContext* group, NameTable& table, std::string* log) {
  for (NameEntry& entry : table.entries) {
    if (entry.name.empty()) continue;
    int location = -1;
    switch (entry.kind) {
      case NameKind::Uniform:
        location = getUniformLocation(group, entry.name);
        break;
      case NameKind::UniformBlock:
        location = getUniformBlockIndex(group, entry.name);
        break;
      case NameKind::StorageBlock:
        location = getStorageBlockIndex(group, entry.name);
        break;
      case NameKind::FragmentOutput:
        location = getFragDataLocation(group, entry.name);
        break;
      default:
        location = getAttribLocation(group, entry.name);
        break;
    }
    if (location < 0 && log) {
      *log += formatString(translated("Warning: could not find %s: %s\n").c_str(),
                           nameKindWord(entry.kind), entry.name.c_str());
    }
    entry.location = location;
  }
}

// Sends the chosen numbers to the linked program. They are part of the program object's state and
// a link resets them, so this runs after each link and not at each bind.
void GLSLProgram::applyBindings(gl::SharedContext* group, const NameTable& table) {
  const auto ext = group->glExtensions();
  for (const NameEntry& entry : table.entries) {
    if (entry.location == -1 || entry.binding == -1) continue;
    switch (entry.kind) {
      case NameKind::Uniform:
        // A sampler's value is the number of its texture unit, set like any integer uniform.
        ext->ARB_shader_objects.glUniform1iARB(entry.location, entry.binding);
        break;
      case NameKind::UniformBlock:
        setUniformBlockBinding(group, entry.location, entry.binding);
        break;
      case NameKind::StorageBlock:
        setStorageBlockBinding(group, entry.location, entry.binding);
        break;
      // Vertex attributes and fragment outputs have nothing to set after the link.
      default:
        break;
    }
  }
}

int GLSLProgram::getUniformLocation(gl::SharedContext* group, const std::string& name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_shader_objects.available) return -1;
  return ext->ARB_shader_objects.glGetUniformLocationARB(programRes_->name(), name.c_str());
}

// The index serves the queries below and is not the location that glUniform calls take; the two
// numbers can differ for the same uniform.
int GLSLProgram::getUniformIndex(gl::SharedContext* group, const std::string& name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_uniform_buffer_object.available) return -1;
  const char* names[] = {name.c_str()};
  GLuint index = GL_INVALID_INDEX;
  ext->ARB_uniform_buffer_object.glGetUniformIndices(programRes_->name(), 1, names, &index);
  return asIndex(index);
}

int GLSLProgram::uniformParameter(gl::SharedContext* group, int index, std::uint32_t parameter) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_uniform_buffer_object.available || index < 0) return -1;
  const GLuint indices[] = {GLuint(index)};
  // GL writes nothing when a query fails, so the caller then sees -1.
  GLint value = -1;
  ext->ARB_uniform_buffer_object.glGetActiveUniformsiv(programRes_->name(), 1, indices, parameter,
                                                       &value);
  return value;
}

int GLSLProgram::getUniformSize(gl::SharedContext* group, int index) {
  return uniformParameter(group, index, GL_UNIFORM_SIZE);
}

int GLSLProgram::getUniformOffset(gl::SharedContext* group, int index) {
  return uniformParameter(group, index, GL_UNIFORM_OFFSET);
}

int GLSLProgram::getUniformArrayStride(gl::SharedContext* group, int index) {
  return uniformParameter(group, index, GL_UNIFORM_ARRAY_STRIDE);
}

int GLSLProgram::getUniformMatrixStride(gl::SharedContext* group, int index) {
  return uniformParameter(group, index, GL_UNIFORM_MATRIX_STRIDE);
}

bool GLSLProgram::isUniformRowMajor(gl::SharedContext* group, int index) {
  // Compared with 0 because a failed query gives -1, which would otherwise read as true.
  return uniformParameter(group, index, GL_UNIFORM_IS_ROW_MAJOR) > 0;
}

int GLSLProgram::getUniformBlockIndex(gl::SharedContext* group, const std::string& name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_uniform_buffer_object.available) return -1;
  return asIndex(
      ext->ARB_uniform_buffer_object.glGetUniformBlockIndex(programRes_->name(), name.c_str()));
}

// The size in bytes that a buffer must provide for the block, or -1 when it cannot be asked for.
int GLSLProgram::getUniformBlockDataSize(gl::SharedContext* group, int blockIndex) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_uniform_buffer_object.available || blockIndex < 0) return -1;
  GLint size = -1;
  ext->ARB_uniform_buffer_object.glGetActiveUniformBlockiv(programRes_->name(), GLuint(blockIndex),
                                                           GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  return size;
}

int GLSLProgram::getUniformBlockBinding(gl::SharedContext* group, int blockIndex) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_uniform_buffer_object.available || blockIndex < 0) return -1;
  GLint binding = -1;
  ext->ARB_uniform_buffer_object.glGetActiveUniformBlockiv(programRes_->name(), GLuint(blockIndex),
                                                           GL_UNIFORM_BLOCK_BINDING, &binding);
  return binding;
}

// Joins the block to a binding point only. The buffer is put on that same point by
// storeUniformBuffer(), in either order.
void GLSLProgram::setUniformBlockBinding(gl::SharedContext* group, int blockIndex, int binding) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_uniform_buffer_object.available || blockIndex < 0) return;
  ext->ARB_uniform_buffer_object.glUniformBlockBinding(programRes_->name(), GLuint(blockIndex),
                                                       GLuint(binding));
}

void GLSLProgram::bindFragDataLocation(int location, const std::string& name) {
  const auto found = std::find_if(fragDataLocations_.begin(), fragDataLocations_.end(),
                                  [&name](const auto& entry) { return entry.first == name; });
  if (found != fragDataLocations_.end()) {
    // An unchanged location returns before needsLink_ is set, so repeated calls do not cost a
    // link.
    if (found->second == location) return;
    found->second = location;
  } else {
    // A new name with -1 is not recorded and its location is left to the linker. A known name
    // changed to -1 stays in the list, and link() gives it the lowest free location.
    if (location == -1) return;
    fragDataLocations_.emplace_back(name, location);
  }
  // dirty_ is left alone: the same program object with its attached shaders is linked again.
  needsLink_ = true;
  failedIn_ = 0;
}

int GLSLProgram::getFragDataLocation(gl::SharedContext* group, const std::string& name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->EXT_gpu_shader4.available) return -1;
  return ext->EXT_gpu_shader4.glGetFragDataLocationEXT(programRes_->name(), name.c_str());
}

// The lookup needs the program interface query extension, while setting the binding needs the
// storage buffer one. Without the first, the index is -1 and the setter returns without a GL call.
int GLSLProgram::getStorageBlockIndex(gl::SharedContext* group, const std::string& name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_program_interface_query.available) return -1;
  return asIndex(ext->ARB_program_interface_query.glGetProgramResourceIndex(
      programRes_->name(), GL_SHADER_STORAGE_BLOCK, name.c_str()));
}

void GLSLProgram::setStorageBlockBinding(gl::SharedContext* group, int blockIndex, int binding) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_shader_storage_buffer_object.available || blockIndex < 0) return;
  ext->ARB_shader_storage_buffer_object.glShaderStorageBlockBinding(
      programRes_->name(), GLuint(blockIndex), GLuint(binding));
}

int GLSLProgram::getAttribLocation(gl::SharedContext* group, const std::string& name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_vertex_shader.available) return -1;
  return ext->ARB_vertex_shader.glGetAttribLocationARB(programRes_->name(), name.c_str());
}

// GL judges the program against its current state, such as the textures bound to the units, so the
// answer holds for the moment of the call. The log is extended only when validation fails.
bool GLSLProgram::validate(gl::RenderSurface* surface, std::string* log) {
  gl::SharedContext* group = surface->sharedContext();
  const auto ext = surface->glExtensions();
  if (!ext || !ext->ARB_shader_objects.available || !programRes_->hasName()) return false;
  ext->ARB_shader_objects.glValidateProgramARB(programRes_->name());
  GLint status = 0;
  ext->ARB_shader_objects.glGetObjectParameterivARB(programRes_->name(),
                                                    GL_OBJECT_VALIDATE_STATUS_ARB, &status);
  if (status == 0 && log) appendInfoLog(group, programRes_->name(), *log);
  return status != 0;
}

bool GLSLProgram::bind(gl::RenderSurface* surface) {
  if (!surface) return false;
  // Returns before any build, so shaders or libraries added while the program is bound here are
  // not picked up by this call; they wait for a bind after unbind().
  if (boundSurface_ == surface) return true;
  if (boundSurface_) unbind();
  // Cleared first so that the uniform setters do nothing if one of the steps below fails.
  ext_ = nullptr;
  const auto ext = surface->glExtensions();
  if (!ext || !ext->ARB_shader_objects.available) return false;
  const gl::SharedContext* group = surface->sharedContext();
  const std::uint64_t serial = group != nullptr ? group->serial() : 0;
  // After a failure in the group with serial 7, further binds in that group return at once while
  // the shaders still have the same sources. A group with serial 9 gets its own attempt.
  if (serial != 0 && failedIn_ == serial && failedSources_ == currentSources()) return false;
  if (buildAndLog(surface) == 0) {
    // A serial of 0 can never match the test above, so a failure without a group is not
    // remembered.
    failedIn_ = serial;
    failedSources_ = currentSources();
    return false;
  }
  failedIn_ = 0;
  // The units exist once the program is linked.
  if (textures_ && !textures_->bind(surface)) return false;
  ext->ARB_shader_objects.glUseProgramObjectARB(programRes_->name());
  // The holder keeps the extension table alive for the plain pointer that the setters use.
  extHolder_ = ext;
  ext_ = ext.get();
  boundSurface_ = surface;
  // Comes last, because onBind() copies the program's table pointer and library setters need the
  // program in use.
  for (const auto& library : libraries_) library->onBind(surface);
  return true;
}

// The libraries are told first, while the program is still in use and its table pointer is still
// set.
void GLSLProgram::unbind() {
  if (!boundSurface_) return;
  for (const auto& library : libraries_) library->onUnbind();
  if (ext_) ext_->ARB_shader_objects.glUseProgramObjectARB(0);
  if (releaseOnUnbind_) {
    if (textures_) {
      // Needs boundSurface_, which is cleared further down, and has to come before clear(), which
      // empties the slots it reads.
      textures_->unbind(boundSurface_);
      textures_->clear();
    }
    std::fill(uniformBuffers_.begin(), uniformBuffers_.end(), nullptr);
  }
  boundSurface_ = nullptr;
  ext_ = nullptr;
  extHolder_.reset();
}

// Lets go of textures and uniform buffers on request, for programs that keep them across unbind().
// The surface is passed in because boundSurface_ is null once the program is unbound.
void GLSLProgram::releaseBindings(gl::RenderSurface* surface) {
  if (textures_) {
    textures_->unbind(surface);
    textures_->clear();
  }
  std::fill(uniformBuffers_.begin(), uniformBuffers_.end(), nullptr);
}

std::uint64_t GLSLProgram::maxComputeWorkGroups(gl::SharedContext* group) {
  return std::uint64_t(gl::GLInfo::workGroupTotal(group->glInfo().maxComputeWorkGroupCount));
}

bool GLSLProgram::dispatchCompute(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if (!boundSurface_ || !ext_ || !ext_->ARB_compute_shader.available) return false;
  const auto& counts = boundSurface_->glInfo().maxComputeWorkGroupCount;
  // Negative limits are raised to 0 before the cast; -1 would otherwise become 4294967295 and let
  // any count through.
  if (x > std::uint32_t(std::max(counts[0], 0)) || y > std::uint32_t(std::max(counts[1], 0)) ||
      z > std::uint32_t(std::max(counts[2], 0))) {
    return false;
  }
  ext_->ARB_compute_shader.glDispatchCompute(x, y, z);
  return true;
}

bool GLSLProgram::dispatchCompute1D(std::uint64_t n) {
  if (!boundSurface_ || n > maxComputeWorkGroups(boundSurface_->sharedContext())) return false;
  // Exactly n groups: n = x · y with x within the first limit and y within
  // the second, x as large as possible; no such split (n has no fitting
  // divisor) is refused.
  const auto& counts = boundSurface_->glInfo().maxComputeWorkGroupCount;
  const std::uint64_t maxX = std::uint64_t(std::max(counts[0], 0));
  const std::uint64_t maxY = std::uint64_t(std::max(counts[1], 0));
  // With both limits at 65535 and n = 100000, the search goes down from 65535 to 50000, the first
  // divisor, and dispatches 50000 by 2 groups.
  for (std::uint64_t x = std::min(n, maxX); x > 0; --x) {
    if (n % x != 0) continue;
    // Smaller divisors only make n / x larger, so the search can stop here. For the prime 65537
    // with the same limits, x reaches 1, the quotient 65537 exceeds the limit and the call is
    // refused.
    if (n / x > maxY) return false;
    return dispatchCompute(std::uint32_t(x), std::uint32_t(n / x), 1);
  }
  // Reached when the loop never ran: n is 0, which succeeds without a dispatch, or the first limit
  // is 0, which is a refusal.
  return n == 0;
}

// The pointers serve only to be compared with those of the failed build, in the order of the
// shaders, so a replaced source shows up but the text itself is not read.
std::vector<const IStreamSrc*> GLSLProgram::currentSources() const {
  std::vector<const IStreamSrc*> sources;
  for (const auto& shader : shaders_) sources.push_back(shader->source().get());
  return sources;
}

// Counts on the elements of a uniform array having consecutive locations: with the array at 7,
// element 2 is at 9.
int GLSLProgram::entryLocation(std::size_t index, int element) const {
  if (index >= names_.entries.size()) return -1;
  const int location = names_.entries[index].location;
  // A missing uniform has to stay at -1. Adding element 3 would give 2, which may belong to
  // another uniform.
  return location == -1 ? -1 : location + element;
}

// Like the setters below, it does nothing while the program is not bound; bind() has made the
// program current, which glUniform calls rely on.
void GLSLProgram::setUniform1f(std::size_t index, float value, int element) {
  if (ext_) ext_->ARB_shader_objects.glUniform1fARB(entryLocation(index, element), value);
}

void GLSLProgram::setUniform2f(std::size_t index, float x, float y, int element) {
  if (ext_) ext_->ARB_shader_objects.glUniform2fARB(entryLocation(index, element), x, y);
}

void GLSLProgram::setUniform4fv(std::size_t index, int count, const float* values, int element) {
  if (ext_) ext_->ARB_shader_objects.glUniform4fvARB(entryLocation(index, element), count, values);
}

void GLSLProgram::setUniformMatrix4fv(std::size_t index, int count, const float* values,
                                      bool transpose, int element) {
  if (ext_) {
    ext_->ARB_shader_objects.glUniformMatrix4fvARB(entryLocation(index, element), count, transpose,
                                                   values);
  }
}

// Only the lower bound is tested here, as MultiTexture::set() ignores a unit beyond its slots.
// Before the first link there are no slots and the texture is dropped.
void GLSLProgram::storeTexture(int unit, const std::shared_ptr<IProgramTexture>& texture) {
  if (textures_ && unit >= 0) textures_->set(std::size_t(unit), texture);
}

void GLSLProgram::setTexture(std::size_t index, const std::shared_ptr<IProgramTexture>& texture) {
  if (index < names_.entries.size()) storeTexture(names_.entries[index].binding, texture);
}

void GLSLProgram::storeUniformBuffer(int binding, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                                     std::size_t first, std::ptrdiff_t count) {
  // Before the first link uniformBuffers_ has no slots, so buffers can be set only after it.
  if (binding < 0 || std::size_t(binding) >= uniformBuffers_.size()) return;
  // The stored reference keeps the buffer alive while it sits on the binding point. A null buffer
  // just gives up the earlier reference, without a bindBase() call.
  uniformBuffers_[std::size_t(binding)] = buffer;
  if (buffer) buffer->bindBase(gl::UniformTarget, std::uint32_t(binding), first, count);
}

void GLSLProgram::setUniformBuffer(std::size_t index, const std::shared_ptr<gl::IGPUBuffer>& buffer,
                                   std::size_t first, std::ptrdiff_t count) {
  if (index < names_.entries.size()) {
    storeUniformBuffer(names_.entries[index].binding, buffer, first, count);
  }
}

}  // namespace shading
