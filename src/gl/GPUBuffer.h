#pragma once

// Typed GPU buffers that work on any driver: the data lives in a GL buffer
// object when the context group offers one for the buffer's target (server
// mode), else in a memory vector handed to the classic GL array calls
// (client mode). The mode is chosen per context group at every bind with a
// surface. When a server allocation runs out of GPU memory the buffer says
// so on standard error and keeps its data in client memory instead, where
// the target allows it.
//
// Counts, indices and first elements are in elements; byte offsets and
// sizes are elements times the element size. Users hold buffers by
// std::shared_ptr; a bind answers whether the contents survived since the
// last one, and a user writes the data again when it did not.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "gl/BufferTypes.h"
#include "gl/GLBufferResource.h"
#include "gl/IBindable.h"
#include "gl/Resource.h"

namespace gl {

class RenderSurface;

class IBufferBase {
 public:
  virtual ~IBufferBase() = default;
  // Binds and unbinds: makes sure the storage exists in the group of the
  // buffer's surface; answers whether the contents survived.
  virtual bool sync() = 0;
  // Drops the storage in the group of the surface the buffer is bound to.
  virtual void release() = 0;
  virtual std::size_t count() const = 0;
  // The address the GL array calls take for element `index`, `baseBytes`
  // further on: an offset into the bound buffer object in server mode, a
  // memory address in client mode; null without storage.
  virtual const void* elementAddress(std::size_t baseBytes, std::size_t index) const = 0;
  virtual bool unbind() = 0;
};

template <class T>
class IBuffer : public IBufferBase {
 public:
  virtual bool copyFrom(IBuffer<T>& source, std::size_t sourceFirst, std::size_t first,
                        std::size_t count) = 0;
  virtual bool bind() = 0;
  virtual bool allocate(std::size_t count, const T* data) = 0;
  // Sets every listed element to value; false (nothing written) when an
  // index is not below count().
  virtual bool fill(const std::size_t* firstIndex, const std::size_t* lastIndex,
                    const T& value) = 0;
  virtual bool set(std::size_t index, const T& value) = 0;
  // False (nothing written) unless the elements lie inside count().
  virtual bool write(const T* data, std::size_t count, std::size_t first) = 0;
  virtual void* map(int access) = 0;
  virtual void* mapRange(std::size_t first, std::size_t count, std::uint32_t flags) = 0;
  virtual void* mapBytes(std::size_t offset, std::size_t bytes, std::uint32_t flags) = 0;
  virtual void flushRange(std::size_t first, std::size_t count) = 0;
  virtual bool unmap() = 0;
  virtual void setSurface(RenderSurface* surface) = 0;
  virtual RenderSurface* surface() const = 0;
  virtual T* clientData() = 0;
  virtual const T* clientData() const = 0;
  virtual std::size_t clientSize() const = 0;
  virtual void resizeClient(std::size_t count) = 0;
};

class IGPUBuffer {
 public:
  virtual ~IGPUBuffer() = default;
  // Server storage in the group, or client storage anywhere.
  virtual bool isUsable(SharedContext* group) const = 0;
  // Server: the group offers buffer objects for the target. Client: the
  // target allows it (the group is not asked). Any other mode: true.
  virtual bool supportsMode(SharedContext* group, int mode) const = 0;
  // A change drops the storage, so that the next bind chooses again.
  virtual void setPreferredMode(int mode) = 0;
  virtual int preferredMode() const = 0;
  virtual int mode() const = 0;
  virtual bool useSurface(RenderSurface* surface) = 0;
  // Binds count elements from first (count -1: to the end) to the indexed
  // binding point; false unless in server mode.
  virtual bool bindBase(int target, std::uint32_t bindingPoint, std::size_t first,
                        std::ptrdiff_t count) = 0;
  virtual void unbindBase(int target, std::uint32_t bindingPoint) = 0;
};

// The untyped part of every GLBuffer: the mode choice, the GL buffer and
// the byte-level operations. The element vector lives in GLBuffer<T>.
class GLBufferCore : public IGPUBuffer, public IBindable, public Resource {
 public:
  GLBufferCore(int usage, int target, std::size_t elementSize);
  ~GLBufferCore() override;

  bool isUsable(SharedContext* group) const override;
  bool supportsMode(SharedContext* group, int mode) const override;
  void setPreferredMode(int mode) override;
  int preferredMode() const override { return preferred_; }
  int mode() const override { return mode_; }
  bool useSurface(RenderSurface* surface) override;
  bool bindBase(int target, std::uint32_t bindingPoint, std::size_t first,
                std::ptrdiff_t count) override;
  void unbindBase(int target, std::uint32_t bindingPoint) override;

  // IBindable: binds to the surface (choosing the mode in its group), then
  // binds the GL buffer in server mode; answers whether the contents were
  // valid before, and marks them valid.
  bool bind(RenderSurface* surface) override;
  void onBind(SharedContext* group) override;
  // Drops the storage of the group.
  void unbind(SharedContext* group) override;

  int usage() const { return usage_; }
  int target() const { return target_; }
  int storageUsage() const { return storageUsage_; }
  bool contentsValid() const { return contentsValid_; }
  const GLBufferResource& glBuffer() const { return buffer_; }

 protected:
  bool syncCore();
  void releaseCore();
  bool bindCore();
  bool unbindCore();
  std::size_t countCore() const;
  const void* elementAddressCore(std::size_t baseBytes, std::size_t index) const;
  bool allocateCore(std::size_t count, const void* data);
  bool writeCore(const void* data, std::size_t count, std::size_t first);
  void* mapCore(int access);
  void* mapBytesCore(std::size_t offset, std::size_t bytes, std::uint32_t flags);
  void flushCore(std::size_t first, std::size_t count);
  bool unmapCore();
  void setSurfaceCore(RenderSurface* surface);
  bool copyFromCore(GLBufferCore* typedSource, IBufferBase& source, std::size_t sourceFirst,
                    std::size_t first, std::size_t count);
  RenderSurface* surface_ = nullptr;

  // The element vector of the typed buffer, in elements.
  virtual std::size_t clientCount() const = 0;
  virtual void* clientBytes() = 0;
  virtual const void* clientBytes() const = 0;
  virtual void resizeClientCount(std::size_t count) = 0;
  // The typed operations a copy from another kind of source needs.
  virtual bool bindSource(IBufferBase& source) = 0;
  virtual void* mapSource(IBufferBase& source, std::size_t first, std::size_t count) = 0;
  virtual void unmapSource(IBufferBase& source) = 0;

 private:
  int noStorageMode() const { return clientModeAllowed(target_) ? ClientMode : NoMode; }
  bool allocateIn(int mode, std::size_t count, const void* data, bool fallback);

  int usage_;
  int target_;
  std::size_t elementSize_;
  int storageUsage_ = -1;
  int preferred_ = ServerMode;
  int mode_;
  bool contentsValid_ = false;
  GLBufferResource buffer_;
};

template <class T>
class GLBuffer : public IBuffer<T>, public GLBufferCore {
  static_assert(std::is_trivially_copyable_v<T>, "buffer elements are copied as bytes");

 public:
  GLBuffer(int usage, int target) : GLBufferCore(usage, target, sizeof(T)) {}
  ~GLBuffer() override {
    // The storage goes before the vector the core may still point into.
    Resource::detach(owner());
  }

  using GLBufferCore::bind;
  using GLBufferCore::unbind;

  bool sync() override { return syncCore(); }
  void release() override { releaseCore(); }
  std::size_t count() const override { return countCore(); }
  const void* elementAddress(std::size_t baseBytes, std::size_t index) const override {
    return elementAddressCore(baseBytes, index);
  }
  bool copyFrom(IBuffer<T>& source, std::size_t sourceFirst, std::size_t first,
                std::size_t count) override {
    return copyFromCore(dynamic_cast<GLBuffer<T>*>(&source), source, sourceFirst, first, count);
  }
  bool bind() override { return bindCore(); }
  bool unbind() override { return unbindCore(); }
  bool allocate(std::size_t count, const T* data) override { return allocateCore(count, data); }
  bool fill(const std::size_t* firstIndex, const std::size_t* lastIndex, const T& value) override {
    const std::size_t n = count();
    for (const std::size_t* i = firstIndex; i != lastIndex; ++i) {
      if (*i >= n) return false;
    }
    for (const std::size_t* i = firstIndex; i != lastIndex; ++i) writeCore(&value, 1, *i);
    return true;
  }
  bool set(std::size_t index, const T& value) override { return writeCore(&value, 1, index); }
  bool write(const T* data, std::size_t count, std::size_t first) override {
    return writeCore(data, count, first);
  }
  void* map(int access) override { return mapCore(access); }
  void* mapRange(std::size_t first, std::size_t count, std::uint32_t flags) override {
    if (count > SIZE_MAX / sizeof(T) || first > SIZE_MAX / sizeof(T)) return nullptr;
    return mapBytesCore(first * sizeof(T), count * sizeof(T), flags);
  }
  void* mapBytes(std::size_t offset, std::size_t bytes, std::uint32_t flags) override {
    return mapBytesCore(offset, bytes, flags);
  }
  void flushRange(std::size_t first, std::size_t count) override { flushCore(first, count); }
  bool unmap() override { return unmapCore(); }
  void setSurface(RenderSurface* surface) override { setSurfaceCore(surface); }
  RenderSurface* surface() const override { return surface_; }
  T* clientData() override { return client_.data(); }
  const T* clientData() const override { return client_.data(); }
  std::size_t clientSize() const override { return client_.size(); }
  void resizeClient(std::size_t count) override { client_.resize(count); }

 protected:
  std::size_t clientCount() const override { return client_.size(); }
  void* clientBytes() override { return client_.data(); }
  const void* clientBytes() const override { return client_.data(); }
  void resizeClientCount(std::size_t count) override {
    client_.resize(count);
    if (count == 0) client_.shrink_to_fit();
  }
  bool bindSource(IBufferBase& source) override { return static_cast<IBuffer<T>&>(source).bind(); }
  void* mapSource(IBufferBase& source, std::size_t first, std::size_t count) override {
    return static_cast<IBuffer<T>&>(source).mapRange(first, count, kMapReadBit);
  }
  void unmapSource(IBufferBase& source) override { static_cast<IBuffer<T>&>(source).unmap(); }

 private:
  std::vector<T> client_;
};

// Holds one buffer and unbinds it when reset or left, so that an exception
// between a bind and its unbind still unbinds.
class ResetBufferBinding {
 public:
  explicit ResetBufferBinding(IBufferBase* buffer = nullptr) : buffer_(buffer) {}
  ~ResetBufferBinding() { reset(); }
  ResetBufferBinding(const ResetBufferBinding&) = delete;
  ResetBufferBinding& operator=(const ResetBufferBinding&) = delete;

  void reset(IBufferBase* buffer = nullptr) {
    if (buffer_) buffer_->unbind();
    buffer_ = buffer;
  }

 private:
  IBufferBase* buffer_;
};

}  // namespace gl
