/*
 * Translates the integer codes of usages, targets and map access into GL enums by table or switch,
 * and answers from the extension table which targets can have a buffer object. The functions keep
 * no state between calls, and a code without a GL value gives kNoGLEnum.
 */
#include "gl/BufferTypes.h"

#include "gl/GLExtensions.h"

namespace gl {

std::uint32_t bufferUsageEnum(int usage) {
  // Indexed by BufferUsage, so the order must follow that enum: StaticDraw is 3 and picks the
  // fourth entry, GL_STATIC_DRAW.
  static constexpr std::uint32_t kUsages[] = {
      GL_STREAM_DRAW, GL_STREAM_READ,  GL_STREAM_COPY,  GL_STATIC_DRAW,  GL_STATIC_READ,
      GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY,
  };
  if (usage < 0 || usage >= int(sizeof kUsages / sizeof kUsages[0])) return kNoGLEnum;
  return kUsages[usage];
}

std::uint32_t bufferTargetEnum(int target) {
  // In BufferTarget order; the fixed size means an entry left out would become zero instead of
  // failing to compile.
  static constexpr std::uint32_t kTargets[kBufferTargetCount] = {
      GL_ARRAY_BUFFER,          GL_COPY_READ_BUFFER,         GL_COPY_WRITE_BUFFER,
      GL_DRAW_INDIRECT_BUFFER,  GL_DISPATCH_INDIRECT_BUFFER, GL_ELEMENT_ARRAY_BUFFER,
      GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,      GL_TEXTURE_BUFFER,
      GL_UNIFORM_BUFFER,        GL_ATOMIC_COUNTER_BUFFER,    GL_TRANSFORM_FEEDBACK_BUFFER,
      GL_SHADER_STORAGE_BUFFER,
  };
  if (target < 0 || target >= kBufferTargetCount) return kNoGLEnum;
  return kTargets[target];
}

std::uint32_t mapAccessEnum(int access) {
  switch (access) {
    case MapReadOnly:
      return GL_READ_ONLY;
    case MapWriteOnly:
      return GL_WRITE_ONLY;
    case MapReadWrite:
      return GL_READ_WRITE;
    default:
      return kNoGLEnum;
  }
}

int mapAccessFromFlags(std::uint32_t flags) {
  const bool read = (flags & GL_MAP_READ_BIT) != 0;
  const bool write = (flags & GL_MAP_WRITE_BIT) != 0;
  if (read && write) return MapReadWrite;
  if (read) return MapReadOnly;
  return MapWriteOnly;
}

bool clientModeAllowed(int target) {
  // The excluded targets are the consecutive codes 8 to 12, so this range test relies on their
  // staying adjacent in BufferTarget.
  return target < TextureTarget || target > ShaderStorageTarget;
}

bool serverModeSupported(const GLExtensions* ext, int target) {
  if (!ext || !ext->ARB_vertex_buffer_object.available) return false;
  switch (target) {
    case TextureTarget:
      return ext->ARB_texture_buffer_object.available;
    case UniformTarget:
      return ext->ARB_uniform_buffer_object.available;
    case AtomicCounterTarget:
      return ext->ARB_shader_atomic_counters.available;
    case TransformFeedbackTarget:
      return ext->EXT_transform_feedback.available;
    case ShaderStorageTarget:
      return ext->ARB_shader_storage_buffer_object.available;
    default:
      return true;
  }
}

}  // namespace gl
