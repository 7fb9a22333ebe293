/*
 * Keeps a buffer's elements either in a GL buffer object or in the typed class's vector, and
 * routes the byte-level operations by mode_. A bind with a surface runs onBind for that surface's
 * context group, which picks the mode, creates or drops storage and clears contentsValid_ when the
 * elements are gone; bind then reports that flag and sets it. Allocation, writes and maps use the
 * mode left by the last bind, so setting a surface and binding come first when server storage is
 * wanted.
 */
#include "gl/GPUBuffer.h"

#include <cstring>

#include "core/text/Log.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

namespace gl {

namespace {

// a × b, false when it does not fit.
bool multiply(std::size_t a, std::size_t b, std::size_t* product) {
  // Dividing keeps the test itself from wrapping; a zero b always fits and must not reach the
  // division.
  if (b != 0 && a > SIZE_MAX / b) return false;
  *product = a * b;
  return true;
}

// Whether count elements from first lie inside n.
bool inside(std::size_t first, std::size_t count, std::size_t n) {
  // Subtracts because first + count could wrap: first 8, count 5, n 10 compares 5 with 2 and gives
  // false.
  return first <= n && count <= n - first;
}

}  // namespace

// noStorageMode() reads target_, so target_ must stay declared before mode_.
GLBufferCore::GLBufferCore(int usage, int target, std::size_t elementSize)
    : Resource(true),
      usage_(usage),
      target_(target),
      elementSize_(elementSize),
      mode_(noStorageMode()) {}

GLBufferCore::~GLBufferCore() = default;

bool GLBufferCore::isUsable(SharedContext* group) const {
  return supportsMode(group, ServerMode) || supportsMode(nullptr, ClientMode);
}

bool GLBufferCore::supportsMode(SharedContext* group, int mode) const {
  if (mode == ServerMode) {
    if (!group) return false;
    return serverModeSupported(group->glExtensions().get(), target_);
  }
  if (mode == ClientMode) return clientModeAllowed(target_);
  return true;
}

void GLBufferCore::setPreferredMode(int mode) {
  if (mode == preferred_) return;
  preferred_ = mode;
  releaseCore();
}

bool GLBufferCore::useSurface(RenderSurface* surface) {
  setSurfaceCore(surface);
  return syncCore();
}

bool GLBufferCore::bindBase(int target, std::uint32_t bindingPoint, std::size_t first,
                            std::ptrdiff_t count) {
  // Runs the mode choice for the group without touching the general
  // binding of the target.
  if (surface_) IBindable::bind(surface_);
  if (mode_ != ServerMode) return false;
  // With 16-byte elements and a 160-byte buffer, first 4 gives offset 64 and count -1 the
  // remaining 96 bytes; count 7 needs 112 and is refused.
  std::size_t offset = 0;
  if (!multiply(first, elementSize_, &offset) || offset > buffer_.size()) return false;
  std::size_t bytes = buffer_.size() - offset;
  if (count >= 0) {
    if (!multiply(std::size_t(count), elementSize_, &bytes) || bytes > buffer_.size() - offset) {
      return false;
    }
  }
  buffer_.bindRange(target, bindingPoint, offset, bytes);
  return true;
}

void GLBufferCore::unbindBase(int target, std::uint32_t bindingPoint) {
  if (mode_ == ServerMode) buffer_.unbindBase(target, bindingPoint);
}

bool GLBufferCore::bind(RenderSurface* surface) {
  // Storage the group made anew (its old storage went with the contexts
  // that held it) holds nothing yet.
  if (surface) IBindable::bind(surface);
  // Read only after IBindable::bind, whose onBind clears the flag for new storage. It is set again
  // below, so a loss is reported by one bind only.
  const bool wasValid = contentsValid_;
  if (mode_ == ServerMode) buffer_.bindTo(target_);
  contentsValid_ = true;
  return wasValid;
}

// Takes the preferred mode if supported, else client, else server. A server preference in a group
// without buffer objects for the target therefore ends in client mode where the target allows it.
void GLBufferCore::onBind(SharedContext* group) {
  int wanted = NoMode;
  if (preferred_ == ClientMode && supportsMode(nullptr, ClientMode)) {
    wanted = ClientMode;
  } else if (preferred_ == ServerMode && supportsMode(group, ServerMode)) {
    wanted = ServerMode;
  } else if (supportsMode(nullptr, ClientMode)) {
    wanted = ClientMode;
  } else if (supportsMode(group, ServerMode)) {
    wanted = ServerMode;
  }

  if (mode_ == ServerMode) {
    if (wanted == ServerMode) {
      bool created = false;
      // A failed creation counts as lost contents, just like a new buffer object.
      if (!buffer_.ensureCreated(group, false, &created) || created) contentsValid_ = false;
      return;
    }
    unbind(group);
    mode_ = wanted;
    return;
  }
  if (mode_ == ClientMode) {
    if (wanted == ClientMode) return;
    // unbind empties the vector and resets mode_, so the new mode is assigned after it.
    unbind(group);
    if (wanted == ServerMode) buffer_.ensureCreated(group, true);
    mode_ = wanted;
    return;
  }
  if (wanted == NoMode) return;
  contentsValid_ = false;
  if (wanted == ServerMode) buffer_.ensureCreated(group, true);
  mode_ = wanted;
}

// The storage is freed according to mode_, which is therefore reset only afterwards.
void GLBufferCore::unbind(SharedContext* group) {
  if (mode_ == ServerMode) {
    buffer_.releaseFrom(group);
  } else if (mode_ == ClientMode) {
    resizeClientCount(0);
  }
  contentsValid_ = false;
  storageUsage_ = -1;
  mode_ = noStorageMode();
  IBindable::unbind(group);
}

bool GLBufferCore::syncCore() {
  const bool valid = bindCore();
  unbindCore();
  return valid;
}

void GLBufferCore::releaseCore() {
  // A buffer given a surface but not bound to it yet keeps its storage in
  // that surface's group.
  RenderSurface* surface = boundSurface() ? boundSurface() : surface_;
  if (surface) unbind(surface->sharedContext());
}

// False without a surface or an owner. A buffer object already bound at its target skips the mode
// choice and answers true; client mode goes through bind each time.
bool GLBufferCore::bindCore() {
  if (!surface_ || !owner()) return false;
  if (mode_ == ServerMode && buffer_.isBoundAt(target_) &&
      boundBufferInCurrentContext(target_) == &buffer_) {
    return true;
  }
  return bind(surface_);
}

bool GLBufferCore::unbindCore() {
  if (mode_ == ServerMode) buffer_.unbind();
  return true;
}

std::size_t GLBufferCore::countCore() const {
  if (mode_ == ServerMode) return buffer_.size() / elementSize_;
  if (mode_ == ClientMode) return clientCount();
  return 0;
}

const void* GLBufferCore::elementAddressCore(std::size_t baseBytes, std::size_t index) const {
  if (mode_ == ServerMode) {
    // The pointer is really a byte offset: with 12-byte elements, baseBytes 4 and index 10 give
    // 124.
    return reinterpret_cast<const void*>(baseBytes + index * elementSize_);
  }
  if (mode_ == ClientMode && clientCount() != 0) {
    return static_cast<const char*>(clientBytes()) + baseBytes + index * elementSize_;
  }
  return nullptr;
}

bool GLBufferCore::allocateCore(std::size_t count, const void* data) {
  return allocateIn(mode_, count, data, true);
}

bool GLBufferCore::allocateIn(int mode, std::size_t count, const void* data, bool fallback) {
  std::size_t bytes = 0;
  if (!multiply(count, elementSize_, &bytes)) return false;
  if (mode == ServerMode) {
    const BufferDataResult result = buffer_.setData(bytes, usage_, data);
    if (result == BufferDataResult::Stored) {
      storageUsage_ = usage_;
      return true;
    }
    // The failed buffer object is bound in the current context, and stays so
    // when its name is deleted elsewhere or later (a release waits for the
    // group's render thread): client arrays given while a buffer object is
    // bound are read as offsets into it, and nothing would be drawn.
    buffer_.unbind();
    releaseCore();
    // Releasing leaves mode_ at ClientMode only where the target allows it; otherwise, or with no
    // surface to release in, the failure stands.
    if (result != BufferDataResult::OutOfMemory || !fallback || mode_ != ClientMode) return false;
    logFormat(LogSeverity::warning,
              "Could not allocate GL buffer for %zu bytes in server mode; using client mode "
              "instead.",
              bytes);
    // The changed preference keeps later binds from going back to server storage. The bind sets
    // contentsValid_ again after the release cleared it, so the next bind does not report the new
    // elements as lost. The retry passes fallback false and cannot come back here.
    setPreferredMode(ClientMode);
    if (surface_) bind(surface_);
    return allocateIn(mode_, count, data, false);
  }
  if (mode == ClientMode) {
    resizeClientCount(count);
    if (data) writeCore(data, count, 0);
  }
  storageUsage_ = usage_;
  return true;
}

bool GLBufferCore::writeCore(const void* data, std::size_t count, std::size_t first) {
  if (count == 0 || mode_ == NoMode) return true;
  // Past this test the byte products below cannot overflow, since the range lies within existing
  // storage.
  if (!inside(first, count, countCore())) return false;
  if (mode_ == ServerMode) {
    buffer_.setSubData(data, count * elementSize_, first * elementSize_);
    return true;
  }
  char* target = static_cast<char*>(clientBytes()) + first * elementSize_;
  // The caller may pass the vector's own memory, so the ranges can coincide or overlap.
  if (target != data) std::memmove(target, data, count * elementSize_);
  return true;
}

void* GLBufferCore::mapCore(int access) {
  if (mode_ == ServerMode) return buffer_.map(access);
  if (mode_ == ClientMode && clientCount() != 0) return clientBytes();
  return nullptr;
}

// Server mode hands the range to the buffer object. Client mode checks it in bytes: ten 4-byte
// elements make 40, so from offset 32 a request for 8 bytes succeeds and one for 12 gives null.
void* GLBufferCore::mapBytesCore(std::size_t offset, std::size_t bytes, std::uint32_t flags) {
  if (mode_ == ServerMode) return buffer_.mapRange(offset, bytes, flags);
  void* mapped = mapCore(mapAccessFromFlags(flags));
  if (!mapped || !inside(offset, bytes, clientCount() * elementSize_)) return nullptr;
  return static_cast<char*>(mapped) + offset;
}

void GLBufferCore::flushCore(std::size_t first, std::size_t count) {
  // A client map is the vector itself, so there is nothing to flush.
  if (mode_ == ServerMode) buffer_.flushMappedRange(first * elementSize_, count * elementSize_);
}

bool GLBufferCore::unmapCore() {
  return mode_ == ServerMode ? buffer_.unmap() : true;
}

void GLBufferCore::setSurfaceCore(RenderSurface* surface) {
  // The same surface may draw in another group by now: its group released
  // the buffer when the surface's context went.
  if (surface == surface_ && (!surface || owner() == surface->sharedContext())) return;
  // A null surface only clears surface_; storage and owner stay as they are.
  surface_ = surface;
  if (surface) Resource::ensureCreated(surface->sharedContext(), false);
}

bool GLBufferCore::copyFromCore(GLBufferCore* typedSource, IBufferBase& source,
                                std::size_t sourceFirst, std::size_t first, std::size_t count) {
  if (count == 0) return true;
  RenderSurface* surface = surface_ ? surface_ : (typedSource ? typedSource->surface_ : nullptr);
  if (typedSource && surface) {
    // The counts of the typed source and of this buffer are known: a range
    // outside either is refused before anything is read or written.
    if (!inside(sourceFirst, count, typedSource->countCore()) ||
        !inside(first, count, countCore())) {
      return false;
    }
    // A copy between buffer objects is tried first; if it fails, or either side is in client
    // memory, the elements go through a mapping.
    if (mode_ == ServerMode && typedSource->mode_ == ServerMode &&
        buffer_.copyFrom(surface->sharedContext(), typedSource->buffer_, sourceFirst * elementSize_,
                         first * elementSize_, count * elementSize_)) {
      return true;
    }
    typedSource->bind(surface);
    const void* mapped = mapSource(source, sourceFirst, count);
    // Both buffers may use the same target, so the source is unbound before this one is bound. A
    // GL mapping outlives the unbinding, but glUnmapBuffer acts on the bound buffer, hence the
    // second bind of the source.
    typedSource->unbindCore();
    if (!mapped) return false;
    bind(surface);
    const bool written = writeCore(mapped, count, first);
    unbindCore();
    typedSource->bind(surface);
    typedSource->unmapCore();
    typedSource->unbindCore();
    return written;
  }
  bool result = false;
  // Without a typed source or any surface, the source is reached through the IBuffer interface
  // alone.
  bindSource(source);
  if (const void* mapped = mapSource(source, sourceFirst, count)) {
    bindCore();
    result = writeCore(mapped, count, first);
    // bindCore may have replaced the source at a shared target, so it is bound again for the
    // unmap.
    bindSource(source);
    unmapSource(source);
    unbindCore();
  }
  source.unbind();
  return result;
}

}  // namespace gl
