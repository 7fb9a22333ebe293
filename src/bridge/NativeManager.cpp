#include "bridge/NativeManager.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bridge/BridgeError.h"
#include "bridge/NativeHeader.h"
#include "bridge/PendingBuffer.h"
#include "core/sync/CriticalSection.h"
#include "core/sync/Thread.h"

// The registries of the command protocol. They are not locked: Java runs one batch at a time.
// Only the map of Java environments by thread is shared between threads.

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

struct Registries {
  std::unordered_map<uint32_t, INativeHeader*> headersByClassKey;
  std::unordered_map<INativeHeader*, uint32_t> classKeysByHeader;
  std::unordered_map<uint32_t, INativeHeader*> headersByObjectKey;
  std::unordered_map<const void*, ParkedObject> parkedObjects;
  PendingBuffer pendingMessage;
  LastKey lastClassKey;
  LastKey lastObjectKey;
};

Registries& registries() {
  static auto* r = new Registries;
  return *r;
}

struct ThreadImpls {
  CriticalSection lock{2000};
  std::unordered_map<uint32_t, std::shared_ptr<INativeImpl>> byThread;
};

ThreadImpls& threadImpls() {
  static auto* t = new ThreadImpls;
  return *t;
}

// A thread's id never changes; asking the system for it on every batch would cost a system call.
uint32_t thisThreadId() {
  thread_local uint32_t id = currentThreadId();
  return id;
}

std::shared_ptr<INativeImpl> currentNativeImpl() {
  ThreadImpls& impls = threadImpls();
  std::unique_lock lock(impls.lock);
  auto it = impls.byThread.find(thisThreadId());
  return it == impls.byThread.end() ? nullptr : it->second;
}

INativeHeader* headerOfClassKey(Registries& r, uint32_t classKey) {
  if (r.lastClassKey.header != nullptr && r.lastClassKey.key == classKey) {
    return r.lastClassKey.header;
  }
  auto it = r.headersByClassKey.find(classKey);
  if (it == r.headersByClassKey.end()) throw bridgeError(L"Unknown class key %u", classKey);
  r.lastClassKey = {classKey, it->second};
  return it->second;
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

void runMessages(NativeStream& stream, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) NativeManager::runNativeCommand(stream, stream.readByte());
}

}  // namespace

JavaKeys lookupJavaKeys(const std::shared_ptr<void>& object, const std::type_info& type) {
  INativeHeader* header = headerForType(type);
  if (header == nullptr) {
    throw bridgeError(L"Could not match native type with a Java type. Native type = %s",
                      typeName(type).c_str());
  }
  JavaKeys keys;
  keys.objectKey = header->keyOf(object);
  Registries& r = registries();
  auto known = r.classKeysByHeader.find(header);
  if (known != r.classKeysByHeader.end()) {
    keys.classKey = static_cast<int32_t>(known->second);
  } else {
    std::shared_ptr<INativeImpl> impl = currentNativeImpl();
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
  {
    ThreadImpls& impls = threadImpls();
    std::unique_lock lock(impls.lock);
    impls.byThread[thisThreadId()] = std::move(impl);
  }
  PendingBuffer& pending = registries().pendingMessage;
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
      runNativeCommand(stream, stream.readByte());
      // Replies of the commands after it follow its own.
      replyStart = stream.replyCursor();
    }
    start = continuationLength;
    --count;
  }
  if (count == 0) return;
  NativeStream stream(in + start, inCapacity - start, replyStart,
                      outCapacity - static_cast<size_t>(replyStart - out));
  runMessages(stream, count - 1);
  if (!partial) {
    runMessages(stream, 1);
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

void runNativeCommand(NativeStream& stream, uint8_t type) {
  Registries& r = registries();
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
      connectPeers(classKey, objectKey, stream.readULong());
      break;
    }
  }
}

void connectPeers(uint32_t classKey, uint32_t objectKey, uint64_t address) {
  Registries& r = registries();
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
  Registries& r = registries();
  r.headersByClassKey.try_emplace(classKey, header);
  r.classKeysByHeader.try_emplace(header, classKey);
}

}  // namespace NativeManager
