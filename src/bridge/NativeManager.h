#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/INativeImpl.h"
#include "bridge/NativeStream.h"
#include "core/sync/CriticalSection.h"

// Type bytes of the commands of a dispatch batch. Any other value is a command without payload
// that does nothing.
enum class NativeCommand : uint8_t {
  Create = 0,       // uint32 class key, uint32 object key
  Delete = 1,       // uint32 object key
  Init = 2,         // uint32 object key, then the init handler's arguments
  Call = 3,         // uint32 declaring class key, uint32 object key, uint32 method index, arguments
  CallStatic = 4,   // uint32 class key, uint32 static method index, arguments
  ConnectPeers = 5  // uint32 class key, uint32 object key, uint64 native address
};

namespace NativeManager {

// The continuation length of a call that continues no command: Java's CommandBuffer passes it (as
// -1), so that a command a plain dispatch of the thread left pending never runs as one of its own.
// While the thread has a command pending, such a call is refused with PendingCommandError before
// any of its commands runs, and the pending command stays for the call that completes it.
inline constexpr uint32_t kNoContinuation = 0xFFFFFFFF;

// Runs `count` commands of `in` (a command continued from the previous call counts). The first
// `continuationLength` bytes of `in` complete the command left pending by the previous call of the
// same thread; when `partial`, the last command ends beyond `in`, which holds `partialLength` bytes
// of it, kept until a later call of the same thread completes it. Replies are written from the
// start of `out`, one after another. A failing command raises its error at once; the rest of the
// batch is not run. A command whose payload runs past the end of `in` (or of the completed pending
// command), or a count of more commands than `in` holds, fails with the bridge's error. `in` is
// read up to `inCapacity`, which Java gives as its buffer's capacity: Java's CommandBuffer hands
// over a view of exactly the bytes it wrote, so that a command cut short fails instead of reading
// on into bytes an earlier batch left.
//
// Batches of several threads may be dispatched at once: each runs whole under the interpreter
// lock, so they run one after another. No Java code runs while the lock is held: the class keys
// that Java has not told yet are asked of `impl` after the batch, with the lock let go, and the
// ObjectRef replies that need them are finished then (a class Java gives no key shrinks its
// record to the -1 of a null reference, and the replies after it move up).
//
// A call whose `continuationLength` is kNoContinuation continues no command: while the thread has
// one pending, it is refused (PendingCommandError, naming the pending command) and changes nothing.
//
// `commandsRun`, when given, is set on return, raised or not, to the number of commands that ran
// to their end (a completed continuation among them, a partial last command not): after a failing
// command, those before it, so that Java knows which of its commands (deletes among them) took
// effect and which must be sent again. A failure after every command ran (the work queued for
// Java, the replies of unkeyed classes) leaves it at `count`, less a partial last command.
void dispatch(std::shared_ptr<INativeImpl> impl, const unsigned char* in, size_t inCapacity,
              unsigned char* out, size_t outCapacity, uint32_t count, bool partial,
              uint32_t continuationLength, uint32_t partialLength, uint32_t* commandsRun = nullptr);

// The command that the calling thread's latest dispatch call left pending, as the error that
// refuses a call continuing no command names it: its kind, the keys and method its bytes so far
// hold, and their count ("a call (class key 2, object key 7, method 0), 13 of its bytes"); empty
// when none is.
std::string pendingCommand();

// Once this many deletes (65,536 unless set; tests set it low) have let objects go since the last
// trim, the dispatch call that ran the last of them trims the C library's heap when it has run,
// with the interpreter lock let go: the memory that a burst of deletes frees between blocks still
// in use goes back to the system instead of staying with the process. Returns the count it
// replaces.
uint32_t setDeletesPerTrim(uint32_t deletes);

// The lock of the interpreter's shared state: the registries of objects, the reference managers
// and the objects waiting for a key. `dispatch` holds it for a whole batch; natives that reach
// registered objects outside a batch hold it as well. It may be taken again by its holder.
//
// Lock order: the lock is the last one taken. While it is held no Java code runs and no Java
// monitor or other lock of the application (the AWT tree lock, a surface lock) is taken, so a
// thread that holds any of those may always dispatch. Threads that a handler waits for must not
// take it. A handler that must call Java queues that call with afterBatch.
CriticalSection& interpreterLock();

// Queues work that must call Java (a font the Java side renders, a listener of the application)
// from a handler of the running batch: it runs on the dispatching thread once the batch has run,
// with the interpreter lock let go, in the order queued, and is given the Java environment of the
// dispatch (null when the dispatch has none). It runs also when a later command of the batch
// fails, since the changes it reports were made; the batch's error is raised after it. An error
// of the work itself is raised after the rest of the queue has run (the first one only). Outside
// a batch it is an error.
void afterBatch(std::function<void(INativeImpl*)> work);

// Makes an object that Java received with object key 0 reachable by the key Java gave it.
void connectPeers(uint32_t classKey, uint32_t objectKey, uint64_t address);

// Binds a class key chosen by Java to the header registered under a Java class name. It takes only
// a lock of its own, never the interpreter lock: Java registers keys from code that a batch of
// another thread may be waiting for.
void registerClassKey(uint32_t classKey, const char* javaClassName);

}  // namespace NativeManager
