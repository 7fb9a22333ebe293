#include "bridge/NativeManager.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bridge/BridgeError.h"
#include "bridge/NativeHeader.h"
#include "bridge/detail/PendingBuffer.h"
#include "core/sync/CriticalSection.h"

// The registries of the command protocol. Batches of several threads run one after another under
// the interpreter lock; Java's class keys have a lock of their own, since Java registers them from
// code that a running batch may be waiting for. A command split over dispatch calls belongs to the
// thread that sends it.

namespace {

struct ParkedObject {
  std::shared_ptr<void> object;
  // The header of the object's run-time class: only its class key may connect the object.
  INativeHeader* header;
};

// The header of the key met last: batches mostly address one object after another through one
// class. Class keys are never unbound; an object key's entry goes with Delete.
struct LastKey {
  uint32_t key = 0;
  INativeHeader* header = nullptr;
};

// Guarded by `lock`, which is held for a whole batch.
struct Registries {
  CriticalSection lock;
  std::unordered_map<uint32_t, INativeHeader*> headersByObjectKey;
  std::unordered_map<const void*, ParkedObject> parkedObjects;
  LastKey lastClassKey;
  LastKey lastObjectKey;
};

Registries& registries() {
  static auto* r = new Registries;
  return *r;
}

// Guarded by `lock`, under which nothing else is called.
struct ClassKeys {
  std::mutex lock;
  std::unordered_map<uint32_t, INativeHeader*> headersByClassKey;
  std::unordered_map<INativeHeader*, uint32_t> classKeysByHeader;
};

ClassKeys& classKeys() {
  static auto* k = new ClassKeys;
  return *k;
}

// The Java side of the thread's latest batch, asked for the class keys Java has not told yet.
std::shared_ptr<INativeImpl>& currentNativeImpl() {
  thread_local std::shared_ptr<INativeImpl> impl;
  return impl;
}

// The bytes of a command that the thread's latest dispatch call left unfinished.
PendingBuffer& pendingMessage() {
  thread_local PendingBuffer pending;
  return pending;
}

INativeHeader* headerOfClassKey(Registries& r, uint32_t classKey) {
  if (r.lastClassKey.header != nullptr && r.lastClassKey.key == classKey) {
    return r.lastClassKey.header;
  }
  INativeHeader* header = nullptr;
  {
    ClassKeys& k = classKeys();
    std::lock_guard lock(k.lock);
    auto it = k.headersByClassKey.find(classKey);
    if (it != k.headersByClassKey.end()) header = it->second;
  }
  if (header == nullptr) throw bridgeError(L"Unknown class key %u", classKey);
  r.lastClassKey = {classKey, header};
  return header;
}

INativeHeader* headerOfObjectKey(Registries& r, uint32_t objectKey) {
  if (r.lastObjectKey.header != nullptr && r.lastObjectKey.key == objectKey) {
    return r.lastObjectKey.header;
  }
  auto it = r.headersByObjectKey.find(objectKey);
  if (it == r.headersByObjectKey.end()) throw bridgeError(L"Unknown object key %u", objectKey);
  r.lastObjectKey = {objectKey, it->second};
  return it->second;
}

std::string typeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

// Runs one command whose type byte has been read; the caller holds the interpreter lock.
void runCommand(Registries& r, NativeStream& stream, uint8_t type) {
  switch (static_cast<NativeCommand>(type)) {
    case NativeCommand::Create: {
      uint32_t classKey = stream.readUInt();
      uint32_t objectKey = stream.readUInt();
      INativeHeader* header = headerOfClassKey(r, classKey);
      header->create(objectKey);
      r.headersByObjectKey.try_emplace(objectKey, header);
      break;
    }
    case NativeCommand::Delete: {
      auto it = r.headersByObjectKey.find(stream.readUInt());
      if (it == r.headersByObjectKey.end()) break;
      if (r.lastObjectKey.key == it->first) r.lastObjectKey = {};
      it->second->remove(it->first);
      r.headersByObjectKey.erase(it);
      break;
    }
    case NativeCommand::Init: {
      uint32_t objectKey = stream.readUInt();
      INativeHeader* header = headerOfObjectKey(r, objectKey);
      header->invoke(header, objectKey, INativeHeader::kInitMethod, stream);
      break;
    }
    case NativeCommand::Call: {
      uint32_t classKey = stream.readUInt();
      uint32_t objectKey = stream.readUInt();
      uint32_t methodIndex = stream.readUInt();
      INativeHeader* declaring = headerOfClassKey(r, classKey);
      headerOfObjectKey(r, objectKey)->invoke(declaring, objectKey, methodIndex, stream);
      break;
    }
    case NativeCommand::CallStatic: {
      uint32_t classKey = stream.readUInt();
      uint32_t methodIndex = stream.readUInt();
      headerOfClassKey(r, classKey)->callStatic(methodIndex, stream);
      break;
    }
    case NativeCommand::ConnectPeers: {
      uint32_t classKey = stream.readUInt();
      uint32_t objectKey = stream.readUInt();
      NativeManager::connectPeers(classKey, objectKey, stream.readULong());
      break;
    }
  }
}

void runMessages(Registries& r, NativeStream& stream, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) runCommand(r, stream, stream.readByte());
}

}  // namespace

JavaKeys lookupJavaKeys(const std::shared_ptr<void>& object, const std::type_info& type) {
  INativeHeader* header = headerForType(type);
  if (header == nullptr) {
    throw bridgeError(L"Could not match native type with a Java type. Native type = %s",
                      typeName(type).c_str());
  }
  Registries& r = registries();
  std::lock_guard lock(r.lock);
  JavaKeys keys;
  keys.objectKey = header->keyOf(object);
  bool known = false;
  {
    ClassKeys& k = classKeys();
    std::lock_guard classLock(k.lock);
    auto it = k.classKeysByHeader.find(header);
    if (it != k.classKeysByHeader.end()) {
      keys.classKey = static_cast<int32_t>(it->second);
      known = true;
    }
  }
  if (!known) {
    const std::shared_ptr<INativeImpl>& impl = currentNativeImpl();
    if (impl == nullptr) {
      throw bridgeError(L"No Java environment on this thread to ask for the class key of %s",
                        header->javaClassName());
    }
    // Java registers the key through registerClassKey before it uses it in a command.
    keys.classKey = impl->classKeyOf(header);
  }
  // Without a class key Java cannot connect the object, so there is nothing to park it for.
  if (keys.objectKey == 0 && keys.classKey != -1) {
    r.parkedObjects.try_emplace(object.get(), ParkedObject{object, header});
  }
  return keys;
}

namespace NativeManager {

void dispatch(std::shared_ptr<INativeImpl> impl, const unsigned char* in, size_t inCapacity,
              unsigned char* out, size_t outCapacity, uint32_t count, bool partial,
              uint32_t continuationLength, uint32_t partialLength) {
  currentNativeImpl() = std::move(impl);
  Registries& r = registries();
  std::lock_guard lock(r.lock);
  PendingBuffer& pending = pendingMessage();
  size_t start = 0;
  unsigned char* replyStart = out;
  if (!pending.empty()) {
    if (continuationLength > inCapacity) {
      throw bridgeError(L"Continuation of %u bytes in a command buffer of %zu bytes",
                        continuationLength, inCapacity);
    }
    pending.append(in, continuationLength);
    if (count == 0 || (count == 1 && partial)) return;
    {
      // The completed command is dropped whether it runs or fails, so a later call never
      // appends to its stale bytes.
      struct ClearOnExit {
        PendingBuffer& buffer;
        ~ClearOnExit() { buffer.clear(); }
      } clearPending{pending};
      NativeStream stream(pending.data(), pending.size(), out, outCapacity);
      runCommand(r, stream, stream.readByte());
      // Replies of the commands after it follow its own.
      replyStart = stream.replyCursor();
    }
    start = continuationLength;
    --count;
  }
  if (count == 0) return;
  NativeStream stream(in + start, inCapacity - start, replyStart,
                      outCapacity - static_cast<size_t>(replyStart - out));
  runMessages(r, stream, count - 1);
  if (!partial) {
    runMessages(r, stream, 1);
    return;
  }
  // A handler may have skipped past the end of the buffer; the partial bytes start at the
  // position and must lie inside it.
  size_t at = static_cast<size_t>(stream.position());
  size_t left = inCapacity - start;
  if (at > left || partialLength > left - at) {
    throw bridgeError(L"Partial command of %u bytes beyond the end of the command buffer",
                      partialLength);
  }
  pending.append(in + start + at, partialLength);
}

CriticalSection& interpreterLock() {
  return registries().lock;
}

void connectPeers(uint32_t classKey, uint32_t objectKey, uint64_t address) {
  Registries& r = registries();
  std::lock_guard lock(r.lock);
  auto parked = r.parkedObjects.find(reinterpret_cast<const void*>(address));
  if (parked == r.parkedObjects.end()) {
    std::fprintf(stderr, "Could not connect peers: objType=%d, objKey=%d, ptr=%p\n",
                 static_cast<int>(classKey), static_cast<int>(objectKey),
                 reinterpret_cast<void*>(address));
    return;
  }
  INativeHeader* header = headerOfClassKey(r, classKey);
  // The header takes the address as one of its own native objects: any other class would
  // misread it.
  if (header != parked->second.header) {
    throw bridgeError(L"Class key %u (%s) does not name the class of the object at %p (%s)",
                      classKey, header->javaClassName(), reinterpret_cast<void*>(address),
                      parked->second.header->javaClassName());
  }
  std::shared_ptr<void> object = std::move(parked->second.object);
  r.parkedObjects.erase(parked);
  header->put(objectKey, object);
  r.headersByObjectKey.try_emplace(objectKey, header);
}

void registerClassKey(uint32_t classKey, const char* javaClassName) {
  INativeHeader* header = headerForName(javaClassName);
  if (header == nullptr) {
    throw bridgeError(L"No native class is registered for the Java class %s", javaClassName);
  }
  ClassKeys& k = classKeys();
  std::lock_guard lock(k.lock);
  k.headersByClassKey.try_emplace(classKey, header);
  k.classKeysByHeader.try_emplace(header, classKey);
}

}  // namespace NativeManager
