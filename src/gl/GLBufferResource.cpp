#include "gl/GLBufferResource.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/text/Log.h"
#include "gl/GLErrors.h"
#include "gl/GLExtensions.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"

namespace gl {

namespace {

std::atomic<BufferDataFaultHook> faultHook{nullptr};

// Per context (by the number the platform layer gives each context it
// makes), the buffer last bound at each target. Contexts made elsewhere
// have no table: their binds always reach GL.
struct BoundTables {
  std::mutex mutex;
  std::unordered_map<unsigned long long, std::array<const GLBufferResource*, kBufferTargetCount>>
      byContext;
};

// Never destroyed: a buffer released during the runtime's teardown still
// clears its entries.
BoundTables& boundTables() {
  static BoundTables* const tables = new BoundTables;
  return *tables;
}

// The calling thread's current context's table; null when the context is
// not one of ours. The caller holds the mutex.
std::array<const GLBufferResource*, kBufferTargetCount>* currentTable(BoundTables& tables) {
  const unsigned long long made = glx::currentBinding().made;
  if (made == 0) return nullptr;
  return &tables.byContext[made];
}

void forgetEverywhere(const GLBufferResource* buffer) {
  BoundTables& tables = boundTables();
  const std::lock_guard lock(tables.mutex);
  for (auto& [context, slots] : tables.byContext) {
    for (auto& slot : slots) {
      if (slot == buffer) slot = nullptr;
    }
  }
}

bool deleteBufferName(SharedContext* group, std::uint32_t name) {
  const auto ext = group ? group->glExtensions() : nullptr;
  if (!ext || !ext->ARB_vertex_buffer_object.available) return false;
  const GLuint id = name;
  ext->ARB_vertex_buffer_object.glDeleteBuffersARB(1, &id);
  return true;
}

}  // namespace

BufferDataFaultHook setBufferDataFaultHook(BufferDataFaultHook hook) {
  return faultHook.exchange(hook);
}

const GLBufferResource* boundBufferInCurrentContext(int target) {
  if (target < 0 || target >= kBufferTargetCount) return nullptr;
  BoundTables& tables = boundTables();
  const std::lock_guard lock(tables.mutex);
  auto* table = currentTable(tables);
  return table ? (*table)[target] : nullptr;
}

GLBufferResource::~GLBufferResource() {
  releaseFrom(owner());
  // A name deleted later by the group's thread leaves this address in the
  // tables; a new buffer made at the same address must not inherit it.
  forgetEverywhere(this);
}

const GLExtensions* GLBufferResource::ext() const {
  SharedContext* group = owner();
  if (!group) return nullptr;
  // The active surface's table outlives the call: the surface holds it.
  return group->glExtensions().get();
}

bool GLBufferResource::genName(SharedContext* group, std::uint32_t* name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_vertex_buffer_object.available) return false;
  GLuint made = 0;
  ext->ARB_vertex_buffer_object.glGenBuffersARB(1, &made);
  if (made == 0) return false;
  // A new name has no storage and is bound nowhere, whatever the name before
  // it held: a release that waited for another group's thread left that
  // record, and the old group's tables of bound buffers, as they were. Off
  // the tables first, so that no bind in the old group evicts this buffer
  // from them later, writing its record from that group's thread.
  forgetEverywhere(this);
  forgetBinding();
  size_ = 0;
  usage_ = -1;
  *name = made;
  return true;
}

bool GLBufferResource::deleteName(SharedContext* group, std::uint32_t name) {
  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_vertex_buffer_object.available) return false;
  if (boundIndex_ >= 0) ext->ARB_vertex_buffer_object.glBindBufferARB(target_, 0);
  forgetBinding();
  forgetEverywhere(this);
  const GLuint id = name;
  ext->ARB_vertex_buffer_object.glDeleteBuffersARB(1, &id);
  size_ = 0;
  usage_ = -1;
  return true;
}

GLNameDeleter GLBufferResource::laterDeleter() const {
  return &deleteBufferName;
}

void GLBufferResource::forgetBinding() {
  boundIndex_ = -1;
  target_ = kNoGLEnum;
}

BufferDataResult GLBufferResource::setData(std::size_t bytes, int usage, const void* data) {
  const GLExtensions* e = ext();
  if (!e || !e->ARB_vertex_buffer_object.available || !hasName() || boundIndex_ < 0) {
    return BufferDataResult::Failed;
  }
  if (bytes != size_ || usage != usage_) {
    const std::uint32_t glUsage = bufferUsageEnum(usage);
    drainErrors();
    e->ARB_vertex_buffer_object.glBufferDataARB(target_, GLsizeiptr(bytes), data, glUsage);
    GLenum error = glGetError();
    if (const BufferDataFaultHook hook = faultHook.load()) {
      if (const std::uint32_t injected = hook(bytes)) error = injected;
    }
    if (error == GL_OUT_OF_MEMORY) {
      size_ = 0;
      usage_ = -1;
      return BufferDataResult::OutOfMemory;
    }
    if (error != GL_NO_ERROR) {
      logFormat(LogSeverity::warning,
                "GL buffer of %zu bytes could not be stored: GL error 0x%04X.", bytes,
                unsigned(error));
      size_ = 0;
      usage_ = -1;
      return BufferDataResult::Failed;
    }
    usage_ = usage;
    size_ = bytes;
    return BufferDataResult::Stored;
  }
  if (data && bytes != 0) setSubData(data, bytes, 0);
  return BufferDataResult::Stored;
}

void GLBufferResource::setSubData(const void* data, std::size_t bytes, std::size_t offset) {
  if (bytes == 0 || boundIndex_ < 0) return;
  const GLExtensions* e = ext();
  if (!e || !e->ARB_vertex_buffer_object.available) return;
  if (e->ARB_map_buffer_range.available) {
    void* mapped =
        e->ARB_map_buffer_range.glMapBufferRange(target_, GLintptr(offset), GLsizeiptr(bytes),
                                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped) {
      std::memcpy(mapped, data, bytes);
      e->ARB_vertex_buffer_object.glUnmapBufferARB(target_);
      return;
    }
  }
  e->ARB_vertex_buffer_object.glBufferSubDataARB(target_, GLintptr(offset), GLsizeiptr(bytes),
                                                 data);
}

void GLBufferResource::bindTo(int target) {
  if (target < 0 || target >= kBufferTargetCount) return;
  const GLExtensions* e = ext();
  if (!e || !e->ARB_vertex_buffer_object.available || !hasName()) return;
  BoundTables& tables = boundTables();
  const std::lock_guard lock(tables.mutex);
  auto* table = currentTable(tables);
  if (table && (*table)[target] == this && boundIndex_ == target) return;
  if (table) {
    if (boundIndex_ >= 0 && (*table)[boundIndex_] == this) (*table)[boundIndex_] = nullptr;
    if (const GLBufferResource* evicted = (*table)[target]; evicted && evicted != this) {
      if (evicted->boundIndex_ == target) const_cast<GLBufferResource*>(evicted)->forgetBinding();
    }
    (*table)[target] = this;
  }
  boundIndex_ = target;
  target_ = bufferTargetEnum(target);
  e->ARB_vertex_buffer_object.glBindBufferARB(target_, name());
}

void GLBufferResource::unbind() {
  const GLExtensions* e = ext();
  BoundTables& tables = boundTables();
  const std::lock_guard lock(tables.mutex);
  // Where the current context has the buffer, which need not be where it
  // was bound last in another context of the group.
  int target = boundIndex_;
  if (auto* table = currentTable(tables)) {
    target = -1;
    for (int i = 0; i < kBufferTargetCount; ++i) {
      if ((*table)[i] == this) {
        (*table)[i] = nullptr;
        target = i;
      }
    }
  }
  if (target >= 0 && e && e->ARB_vertex_buffer_object.available) {
    e->ARB_vertex_buffer_object.glBindBufferARB(bufferTargetEnum(target), 0);
  }
  forgetBinding();
}

void GLBufferResource::bindRange(int target, std::uint32_t bindingPoint, std::size_t offset,
                                 std::size_t bytes) {
  const GLExtensions* e = ext();
  if (!e || !e->ARB_uniform_buffer_object.available || !hasName()) return;
  const std::uint32_t glTarget = bufferTargetEnum(target);
  if (glTarget == kNoGLEnum) return;
  const auto& ubo = e->ARB_uniform_buffer_object;
  if (offset == 0 && bytes == size_) {
    ubo.glBindBufferBase(glTarget, bindingPoint, name());
  } else {
    ubo.glBindBufferRange(glTarget, bindingPoint, name(), GLintptr(offset), GLsizeiptr(bytes));
  }
  // The indexed bind also set the general binding of the target.
  e->ARB_vertex_buffer_object.glBindBufferARB(glTarget, 0);
  BoundTables& tables = boundTables();
  const std::lock_guard lock(tables.mutex);
  if (auto* table = currentTable(tables)) {
    if (const GLBufferResource* held = (*table)[target]) {
      if (held->boundIndex_ == target) const_cast<GLBufferResource*>(held)->forgetBinding();
      (*table)[target] = nullptr;
    }
  }
  if (boundIndex_ == target) forgetBinding();
}

void GLBufferResource::unbindBase(int target, std::uint32_t bindingPoint) {
  const GLExtensions* e = ext();
  const std::uint32_t glTarget = bufferTargetEnum(target);
  if (!e || !e->ARB_uniform_buffer_object.available || glTarget == kNoGLEnum) return;
  e->ARB_uniform_buffer_object.glBindBufferBase(glTarget, bindingPoint, 0);
}

bool GLBufferResource::copyFrom(SharedContext* group, const GLBufferResource& source,
                                std::size_t readOffset, std::size_t writeOffset,
                                std::size_t bytes) {
  const auto e = group ? group->glExtensions() : nullptr;
  if (!e || !e->ARB_copy_buffer.available || !e->ARB_vertex_buffer_object.available) return false;
  if (!hasName() || !source.hasName()) return false;
  const auto& vbo = e->ARB_vertex_buffer_object;
  vbo.glBindBufferARB(GL_COPY_READ_BUFFER, source.name());
  vbo.glBindBufferARB(GL_COPY_WRITE_BUFFER, name());
  e->ARB_copy_buffer.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER,
                                         GLintptr(readOffset), GLintptr(writeOffset),
                                         GLsizeiptr(bytes));
  vbo.glBindBufferARB(GL_COPY_READ_BUFFER, 0);
  vbo.glBindBufferARB(GL_COPY_WRITE_BUFFER, 0);
  // The two copy targets no longer hold what the table says.
  BoundTables& tables = boundTables();
  const std::lock_guard lock(tables.mutex);
  if (auto* table = currentTable(tables)) {
    for (const int target : {int(CopyReadTarget), int(CopyWriteTarget)}) {
      if (const GLBufferResource* held = (*table)[target]) {
        if (held->boundIndex_ == target) const_cast<GLBufferResource*>(held)->forgetBinding();
        (*table)[target] = nullptr;
      }
    }
  }
  return true;
}

void* GLBufferResource::map(int access) {
  const GLExtensions* e = ext();
  const std::uint32_t glAccess = mapAccessEnum(access);
  if (!e || !e->ARB_vertex_buffer_object.available || boundIndex_ < 0 || glAccess == kNoGLEnum) {
    return nullptr;
  }
  return e->ARB_vertex_buffer_object.glMapBufferARB(target_, glAccess);
}

void* GLBufferResource::mapRange(std::size_t offset, std::size_t bytes, std::uint32_t flags) {
  const GLExtensions* e = ext();
  if (!e || !e->ARB_map_buffer_range.available || boundIndex_ < 0) return nullptr;
  if (bytes == 0 || offset > size_ || bytes > size_ - offset) return nullptr;
  return e->ARB_map_buffer_range.glMapBufferRange(target_, GLintptr(offset), GLsizeiptr(bytes),
                                                  flags & 0x3F);
}

void GLBufferResource::flushMappedRange(std::size_t offset, std::size_t bytes) {
  const GLExtensions* e = ext();
  if (!e || !e->ARB_map_buffer_range.available || boundIndex_ < 0) return;
  e->ARB_map_buffer_range.glFlushMappedBufferRange(target_, GLintptr(offset), GLsizeiptr(bytes));
}

bool GLBufferResource::unmap() {
  const GLExtensions* e = ext();
  if (!e || !e->ARB_vertex_buffer_object.available || boundIndex_ < 0) return false;
  return e->ARB_vertex_buffer_object.glUnmapBufferARB(target_) == GL_TRUE;
}

}  // namespace gl
