#pragma once

// One GL buffer object of a context group: its name, the size and usage of
// its storage and the target it was bound to last, with the GL calls that
// fill, bind, map, copy and delete it. Every data call acts on that target,
// so the buffer is bound first.
//
// GL bindings belong to a context, not to the group: which buffer is bound
// at each target is remembered per context (the one current when binding),
// so that a bind skips its GL call only when the current context is known
// to have this buffer there already.

#include <cstddef>
#include <cstdint>

#include "gl/BufferTypes.h"
#include "gl/Resource.h"

namespace gl {

class GLExtensions;

// What a buffer data call came to.
enum class BufferDataResult {
  Stored,
  OutOfMemory,  // GL_OUT_OF_MEMORY: the caller may fall back to client memory
  Failed,       // any other GL error, or no buffer object support
};

// Called after each glBufferData with the byte count; a non-zero answer is
// taken as the GL error of that call instead of what GL reported. For tests
// of the out-of-memory paths. Answers the previous hook.
using BufferDataFaultHook = std::uint32_t (*)(std::size_t bytes);
BufferDataFaultHook setBufferDataFaultHook(BufferDataFaultHook hook);

class GLBufferResource : public GLResource {
 public:
  GLBufferResource() : GLResource(true) {}
  ~GLBufferResource() override;

  // (Re)creates the storage when the size or usage differ, else overwrites
  // it (when data is given) through an invalidating write map, or
  // glBufferSubData without one.
  BufferDataResult setData(std::size_t bytes, int usage, const void* data);
  // Writes bytes at a byte offset; nothing for 0 bytes.
  void setSubData(const void* data, std::size_t bytes, std::size_t offset);
  // Binds the buffer to the target, skipping the GL call when the current
  // context has it bound there already.
  void bindTo(int target);
  void unbind();
  bool isBoundAt(int target) const { return boundIndex_ == target; }
  // Binds a byte range to an indexed binding point (the whole buffer with
  // glBindBufferBase); afterwards the general binding of the target is 0.
  void bindRange(int target, std::uint32_t bindingPoint, std::size_t offset, std::size_t bytes);
  void unbindBase(int target, std::uint32_t bindingPoint);
  // A GPU-side copy; false without GL_ARB_copy_buffer in the group.
  bool copyFrom(SharedContext* group, const GLBufferResource& source, std::size_t readOffset,
                std::size_t writeOffset, std::size_t bytes);
  void* map(int access);
  // Null without GL_ARB_map_buffer_range; only the low six flag bits go to
  // GL.
  void* mapRange(std::size_t offset, std::size_t bytes, std::uint32_t flags);
  void flushMappedRange(std::size_t offset, std::size_t bytes);
  bool unmap();

  int boundIndex() const { return boundIndex_; }
  int usage() const { return usage_; }
  std::uint32_t target() const { return target_; }
  std::size_t size() const { return size_; }

 protected:
  // False without buffer objects in the group or when GL makes no name.
  bool genName(SharedContext* group, std::uint32_t* name) override;
  bool deleteName(SharedContext* group, std::uint32_t name) override;
  GLNameDeleter laterDeleter() const override;

 private:
  const GLExtensions* ext() const;
  void forgetBinding();

  int boundIndex_ = -1;
  int usage_ = -1;
  std::uint32_t target_ = kNoGLEnum;
  std::size_t size_ = 0;
};

// The buffer the current context has bound at the target through bindTo,
// as far as this layer knows; null when none or unknown.
const GLBufferResource* boundBufferInCurrentContext(int target);

}  // namespace gl
