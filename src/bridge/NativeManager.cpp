#include "bridge/NativeManager.h"

#include <cxxabi.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/BridgeError.h"
#include "bridge/NativeHeader.h"
#include "bridge/detail/PendingBuffer.h"
#include "core/os/HeapTrim.h"
#include "core/sync/CriticalSection.h"
#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "io/ReadStream.h"

// The registries of the command protocol. Batches of several threads run one after another under
// the interpreter lock; Java's class keys have a lock of their own, since Java registers them from
// code that a running batch may be waiting for. A command split over dispatch calls belongs to the
// thread that sends it.
//
// No Java code runs while the interpreter lock is held: a class key Java has not told yet is asked
// for after the batch, with the lock let go, and the replies that need it are finished then. So a
// Java thread that holds a monitor of its own (NativeManager's class, which sRegisterClass
// synchronises on, or the AWT tree lock) and dispatches can never wait for a batch that waits for
// that monitor.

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

// The objects handed to Java without a key, waiting for ConnectPeers. They are native objects
// Java holds, so they go with the reference managers' maps when the runtime ends, before the
// services their destructors use.
struct ParkedObjects {
  std::unordered_map<const void*, ParkedObject> byAddress;
};

// The deletes after which the batch that ends them trims the C library's heap. The objects of the
// scene classes are mostly small blocks of the C library's heap, made by the threads that dispatch;
// a burst of deletes (the owners Java collected at one old-generation collection, say) frees them
// between blocks still in use, where the C library keeps the free memory for the process's life.
// A trim costs a walk of the heap's free blocks and a fault for each page given back that is
// touched again, so it comes only after many deletes.
constexpr uint32_t kDeletesPerTrim = 65536;

// Guarded by `lock`, which is held for a whole batch, but for the counts of deletes.
struct Registries {
  CriticalSection lock;
  std::unordered_map<uint32_t, INativeHeader*> headersByObjectKey;
  LastKey lastClassKey;
  LastKey lastObjectKey;
  // The objects that deletes let go since the C library's heap was last trimmed, and how many
  // make a trim.
  std::atomic<uint32_t> deletesSinceTrim{0};
  std::atomic<uint32_t> deletesPerTrim{kDeletesPerTrim};

  std::unordered_map<const void*, ParkedObject>& parkedObjects() {
    static constinit runtime::Service<ParkedObjects> parked(runtime::Stage::Handles);
    return parked.get().byAddress;
  }
};

Registries& registries() {
  static constinit runtime::Service<Registries> r(runtime::Stage::Bridge);
  return r.get();
}

// Guarded by `lock`, under which nothing else is called.
struct ClassKeys {
  std::mutex lock;
  std::unordered_map<uint32_t, INativeHeader*> headersByClassKey;
  std::unordered_map<INativeHeader*, uint32_t> classKeysByHeader;
};

ClassKeys& classKeys() {
  static constinit runtime::Service<ClassKeys> k(runtime::Stage::Bridge);
  return k.get();
}

// An ObjectRef record of the running batch whose class key Java has not told yet: the record was
// written whole, with -1 in place of the key.
struct UnkeyedRecord {
  unsigned char* at;
  INativeHeader* header;
  // The object's address when it was parked: an object whose class has no key is let go.
  const void* parked;
};

// The work queued by afterBatch in the batch that the thread runs; null outside a batch.
std::vector<std::function<void(INativeImpl*)>>*& queuedJavaWork() {
  thread_local std::vector<std::function<void(INativeImpl*)>>* queue = nullptr;
  return queue;
}

// The unkeyed records of the batch that the thread runs; null outside a batch.
std::vector<UnkeyedRecord>*& unkeyedRecords() {
  thread_local std::vector<UnkeyedRecord>* records = nullptr;
  return records;
}

// The bytes of a command that the thread's latest dispatch call left unfinished.
PendingBuffer& pendingMessage() {
  thread_local PendingBuffer pending;
  return pending;
}

// What a pending command is, for the error that refuses a call continuing no command: the kind of
// each command type and the 32-bit fields that follow its type byte, in order.
struct CommandFields {
  const char* kind;
  std::array<const char*, 3> fields;
};
constexpr std::array<CommandFields, 6> kCommandFields{{
    {"a create", {"class key", "object key", nullptr}},
    {"a delete", {"object key", nullptr, nullptr}},
    {"an init", {"object key", nullptr, nullptr}},
    {"a call", {"class key", "object key", "method"}},
    {"a static call", {"class key", "method", nullptr}},
    {"a connect", {"class key", "object key", nullptr}},
}};

// The kind of a pending command, the fields its bytes so far hold, and their count.
std::string describePending(const PendingBuffer& pending) {
  if (pending.empty()) return {};
  const unsigned char* bytes = pending.data();
  const uint8_t type = bytes[0];
  if (type >= kCommandFields.size()) {
    return formatString("a command of type %u, %zu of its bytes", static_cast<unsigned>(type),
                        pending.size());
  }
  const CommandFields& command = kCommandFields[type];
  std::string fields;
  size_t at = 1;
  for (const char* field : command.fields) {
    if (field == nullptr || pending.size() - at < sizeof(uint32_t)) break;
    uint32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof value);
    at += sizeof value;
    fields += formatString("%s%s %u", fields.empty() ? "" : ", ", field, value);
  }
  std::string text = command.kind;
  if (!fields.empty()) text += " (" + fields + ")";
  return text + formatString(", %zu of its bytes", pending.size());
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
  if (it == r.headersByObjectKey.end()) throw staleObjectError(L"Unknown object key %u", objectKey);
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
      r.deletesSinceTrim.fetch_add(1, std::memory_order_relaxed);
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

// Runs the next command of the stream. A command whose payload runs past the end of the command
// bytes fails with the bridge's error: the bytes beyond the batch are not its payload.
void runNextCommand(Registries& r, NativeStream& stream) {
  const int64_t start = stream.position();
  if (stream.atEnd()) {
    throw bridgeError(L"The command buffer ends at byte %lld, where the batch has more commands",
                      static_cast<long long>(start));
  }
  const uint8_t type = stream.readByte();
  try {
    runCommand(r, stream, type);
  } catch (int code) {
    if (code != kShortRead) throw;
    throw bridgeError(
        L"The command of type %u at byte %lld runs past the end of the command buffer (%lld bytes)",
        static_cast<unsigned>(type), static_cast<long long>(start),
        static_cast<long long>(stream.size()));
  }
}

// Runs `count` commands of the stream, counting in `ran` each that runs to its end.
void runMessages(Registries& r, NativeStream& stream, uint32_t count, uint32_t& ran) {
  for (uint32_t i = 0; i < count; ++i) {
    runNextCommand(r, stream);
    ++ran;
  }
}

}  // namespace

JavaKeys lookupJavaKeys(const std::shared_ptr<void>& object, const std::type_info& type,
                        unsigned char* record) {
  INativeHeader* header = headerForType(type);
  if (header == nullptr) {
    throw bridgeError(L"Could not match native type with a Java type. Native type = %s",
                      typeName(type).c_str());
  }
  Registries& r = registries();
  std::lock_guard lock(r.lock);
  JavaKeys keys;
  keys.objectKey = header->keyOf(object);
  {
    ClassKeys& k = classKeys();
    std::lock_guard classLock(k.lock);
    auto it = k.classKeysByHeader.find(header);
    if (it != k.classKeysByHeader.end()) keys.classKey = static_cast<int32_t>(it->second);
  }
  if (keys.classKey == -1) {
    std::vector<UnkeyedRecord>* unkeyed = unkeyedRecords();
    if (unkeyed == nullptr) {
      throw bridgeError(L"No Java environment on this thread to ask for the class key of %s",
                        header->javaClassName());
    }
    keys.classKeyPending = true;
    unkeyed->push_back({record, header, keys.objectKey == 0 ? object.get() : nullptr});
  }
  if (keys.objectKey == 0)
    r.parkedObjects().try_emplace(object.get(), ParkedObject{object, header});
  return keys;
}

namespace {

// Collects the unkeyed records of one batch on the calling thread, and gives the collection of
// an enclosing batch back when it ends.
class UnkeyedScope {
 public:
  UnkeyedScope() : outer_(unkeyedRecords()) { unkeyedRecords() = &records_; }
  ~UnkeyedScope() { unkeyedRecords() = outer_; }
  UnkeyedScope(const UnkeyedScope&) = delete;
  UnkeyedScope& operator=(const UnkeyedScope&) = delete;

  std::vector<UnkeyedRecord>& records() { return records_; }

 private:
  std::vector<UnkeyedRecord>* outer_;
  std::vector<UnkeyedRecord> records_;
};

// Collects the work of one batch that must call Java, and runs it once the batch has let the
// interpreter lock go.
class JavaWorkScope {
 public:
  JavaWorkScope() : outer_(queuedJavaWork()) { queuedJavaWork() = &queue_; }
  ~JavaWorkScope() { queuedJavaWork() = outer_; }
  JavaWorkScope(const JavaWorkScope&) = delete;
  JavaWorkScope& operator=(const JavaWorkScope&) = delete;

  // Runs every queued piece, in order, outside the batch (work queued meanwhile belongs to the
  // enclosing batch, if any); raises the first error after the rest has run.
  void run(INativeImpl* java) {
    queuedJavaWork() = outer_;
    std::vector<std::function<void(INativeImpl*)>> queue;
    queue.swap(queue_);
    std::exception_ptr first;
    for (auto& work : queue) {
      try {
        work(java);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }

 private:
  std::vector<std::function<void(INativeImpl*)>>* outer_;
  std::vector<std::function<void(INativeImpl*)>> queue_;
};

// Finishes the unkeyed records of a batch that has run, with the interpreter lock let go: Java is
// asked once per class. A record of a class that Java gives no key shrinks to its -1, the replies
// after it move up, and its parked object is let go, since Java cannot connect it.
void finishUnkeyedRecords(INativeImpl& java, std::vector<UnkeyedRecord>& records,
                          unsigned char* replyEnd) {
  std::vector<std::pair<INativeHeader*, int32_t>> asked;
  for (const UnkeyedRecord& record : records) {
    bool known = false;
    for (const auto& entry : asked) known = known || entry.first == record.header;
    if (!known) asked.emplace_back(record.header, java.classKeyOf(record.header));
  }
  constexpr size_t kRecordSize = 16;
  constexpr size_t kNullRecordSize = 4;
  unsigned char* write = records.front().at;
  const unsigned char* read = records.front().at;
  std::vector<const void*> unparked;
  for (size_t i = 0; i < records.size(); ++i) {
    const UnkeyedRecord& record = records[i];
    // The replies between the previous record and this one.
    std::memmove(write, read, static_cast<size_t>(record.at - read));
    write += record.at - read;
    int32_t classKey = -1;
    for (const auto& entry : asked) {
      if (entry.first == record.header) classKey = entry.second;
    }
    if (classKey == -1) {
      std::memcpy(write, &classKey, kNullRecordSize);
      write += kNullRecordSize;
      if (record.parked != nullptr) unparked.push_back(record.parked);
    } else {
      std::memmove(write, record.at, kRecordSize);
      std::memcpy(write, &classKey, sizeof classKey);
      write += kRecordSize;
    }
    read = record.at + kRecordSize;
  }
  std::memmove(write, read, static_cast<size_t>(replyEnd - read));
  if (!unparked.empty()) {
    Registries& r = registries();
    std::lock_guard lock(r.lock);
    for (const void* address : unparked) r.parkedObjects().erase(address);
  }
}

// Trims the C library's heap once deletesPerTrim deletes have run since the last trim; called with
// the interpreter lock let go, so that no batch waits for the trim.
void trimAfterManyDeletes() noexcept {
  Registries& r = registries();
  std::atomic<uint32_t>& deletes = r.deletesSinceTrim;
  const uint32_t perTrim = r.deletesPerTrim.load(std::memory_order_relaxed);
  uint32_t count = deletes.load(std::memory_order_relaxed);
  while (count >= perTrim) {
    if (deletes.compare_exchange_weak(count, 0, std::memory_order_relaxed)) {
      trimCHeap();
      return;
    }
  }
}

// Runs the commands of one dispatch call under the interpreter lock, counting in `ran` those that
// run to their end; returns the end of the replies.
unsigned char* runBatch(const unsigned char* in, size_t inCapacity, unsigned char* out,
                        size_t outCapacity, uint32_t count, bool partial,
                        uint32_t continuationLength, uint32_t partialLength, uint32_t& ran) {
  Registries& r = registries();
  std::lock_guard lock(r.lock);
  PendingBuffer& pending = pendingMessage();
  size_t start = 0;
  unsigned char* replyStart = out;
  if (!pending.empty()) {
    if (continuationLength == NativeManager::kNoContinuation) {
      throw PendingCommandError(formatString(
          translatedFormat(L"This thread's previous dispatch left %s pending: a batch that "
                           L"continues no command is refused until a dispatch completes it")
              .c_str(),
          describePending(pending).c_str()));
    }
    if (continuationLength > inCapacity) {
      throw bridgeError(L"Continuation of %u bytes in a command buffer of %zu bytes",
                        continuationLength, inCapacity);
    }
    pending.append(in, continuationLength);
    if (count == 0 || (count == 1 && partial)) return out;
    {
      // The completed command is dropped whether it runs or fails, so a later call never
      // appends to its stale bytes.
      struct ClearOnExit {
        PendingBuffer& buffer;
        ~ClearOnExit() { buffer.clear(); }
      } clearPending{pending};
      NativeStream stream(pending.data(), pending.size(), out, outCapacity);
      runNextCommand(r, stream);
      ++ran;
      // Replies of the commands after it follow its own.
      replyStart = stream.replyCursor();
    }
    start = continuationLength;
    --count;
  }
  if (count == 0) return replyStart;
  NativeStream stream(in + start, inCapacity - start, replyStart,
                      outCapacity - static_cast<size_t>(replyStart - out));
  runMessages(r, stream, count - 1, ran);
  if (!partial) {
    runMessages(r, stream, 1, ran);
    return stream.replyCursor();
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
  return stream.replyCursor();
}

}  // namespace

namespace NativeManager {

void dispatch(std::shared_ptr<INativeImpl> impl, const unsigned char* in, size_t inCapacity,
              unsigned char* out, size_t outCapacity, uint32_t count, bool partial,
              uint32_t continuationLength, uint32_t partialLength, uint32_t* commandsRun) {
  uint32_t ran = 0;
  // Told on every way out, the failures after the commands (Java's work, the unkeyed records)
  // included.
  struct TellRan {
    const uint32_t& ran;
    uint32_t* to;
    ~TellRan() {
      if (to != nullptr) *to = ran;
    }
  } tellRan{ran, commandsRun};
  // On every way out as well: a failing batch may have run deletes before its failure.
  struct TrimAfterDeletes {
    ~TrimAfterDeletes() { trimAfterManyDeletes(); }
  } trimAfterDeletes;
  UnkeyedScope unkeyed;
  JavaWorkScope javaWork;
  unsigned char* replyEnd = nullptr;
  try {
    replyEnd = runBatch(in, inCapacity, out, outCapacity, count, partial, continuationLength,
                        partialLength, ran);
  } catch (...) {
    // The lock is let go; what the commands before the failure queued still reaches Java.
    javaWork.run(impl.get());
    throw;
  }
  javaWork.run(impl.get());
  if (unkeyed.records().empty()) return;
  if (impl == nullptr) {
    throw bridgeError(L"No Java environment on this thread to ask for the class key of %s",
                      unkeyed.records().front().header->javaClassName());
  }
  finishUnkeyedRecords(*impl, unkeyed.records(), replyEnd);
}

std::string pendingCommand() {
  return describePending(pendingMessage());
}

void afterBatch(std::function<void(INativeImpl*)> work) {
  auto* queue = queuedJavaWork();
  if (queue == nullptr) throw bridgeError(L"Work for Java queued outside a dispatch batch");
  queue->push_back(std::move(work));
}

CriticalSection& interpreterLock() {
  return registries().lock;
}

void connectPeers(uint32_t classKey, uint32_t objectKey, uint64_t address) {
  Registries& r = registries();
  std::lock_guard lock(r.lock);
  auto parked = r.parkedObjects().find(reinterpret_cast<const void*>(address));
  if (parked == r.parkedObjects().end()) {
    logFormat(LogSeverity::warning, "Could not connect peers: objType=%d, objKey=%d, ptr=%p",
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
  r.parkedObjects().erase(parked);
  header->put(objectKey, object);
  r.headersByObjectKey.try_emplace(objectKey, header);
}

uint32_t setDeletesPerTrim(uint32_t deletes) {
  return registries().deletesPerTrim.exchange(deletes, std::memory_order_relaxed);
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
