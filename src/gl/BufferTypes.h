#pragma once

// The integer codes of GPU buffers: usage hints, binding targets, storage
// modes and map access, with their GL values. Counts and offsets at the
// typed buffer interfaces are in elements; the GL buffer object works in
// bytes.

#include <cstdint>

namespace gl {

class GLExtensions;

// The usage hint given to glBufferData.
enum BufferUsage : int {
  StreamDraw = 0,
  StreamRead = 1,
  StreamCopy = 2,
  StaticDraw = 3,
  StaticRead = 4,
  StaticCopy = 5,
  DynamicDraw = 6,
  DynamicRead = 7,
  DynamicCopy = 8,
};

enum BufferTarget : int {
  ArrayTarget = 0,
  CopyReadTarget = 1,
  CopyWriteTarget = 2,
  DrawIndirectTarget = 3,
  DispatchIndirectTarget = 4,
  ElementArrayTarget = 5,
  PixelPackTarget = 6,
  PixelUnpackTarget = 7,
  TextureTarget = 8,
  UniformTarget = 9,
  AtomicCounterTarget = 10,
  TransformFeedbackTarget = 11,
  ShaderStorageTarget = 12,
};
inline constexpr int kBufferTargetCount = 13;

// Where a buffer keeps its data.
enum BufferMode : int {
  NoMode = 0,      // nowhere: the context offers no storage for the target
  ServerMode = 1,  // a GL buffer object
  ClientMode = 2,  // a memory vector handed to the classic array calls
};

// 0 read only, 1 write only, 2 read and write.
enum MapAccess : int { MapReadOnly = 0, MapWriteOnly = 1, MapReadWrite = 2 };

inline constexpr std::uint32_t kNoGLEnum = 0xFFFFFFFF;

// The GL_MAP_* bits of the range maps.
inline constexpr std::uint32_t kMapReadBit = 0x0001;
inline constexpr std::uint32_t kMapWriteBit = 0x0002;
inline constexpr std::uint32_t kMapInvalidateRangeBit = 0x0004;
inline constexpr std::uint32_t kMapInvalidateBufferBit = 0x0008;

// GL value of a usage; kNoGLEnum outside the table.
std::uint32_t bufferUsageEnum(int usage);
// GL binding target of a target code; kNoGLEnum outside the table.
std::uint32_t bufferTargetEnum(int target);
// GL access of a map access; kNoGLEnum outside the table.
std::uint32_t mapAccessEnum(int access);
// The map access that GL_MAP_* flags ask for: read and write bits → 2,
// read bit → 0, anything else → 1.
int mapAccessFromFlags(std::uint32_t flags);
// Whether client memory may stand in for a buffer object of the target: not
// for texture, uniform, atomic-counter, transform-feedback and storage
// buffers, which only exist on the GPU.
bool clientModeAllowed(int target);
// Whether the table offers a buffer object for the target: buffer objects
// at all, and the target's own extension where it needs one. False for a
// null table.
bool serverModeSupported(const GLExtensions* ext, int target);

}  // namespace gl
