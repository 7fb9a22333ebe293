#pragma once

#include <atomic>
#include <cstddef>

// The services the library keeps for the whole process (registries, the creator table, the file
// system, message sinks, caches, the X display, intern tables, ...) belong to one runtime.
//
// Each service sits in a `runtime::Service<T>` slot of its own folder and is made on first use,
// as a function-local static would be; the runtime owns what its slots made and destroys it in
// the order of the services' stages when it ends. The load routine of the Java library makes a
// `Runtime` and ends it when the Java VM unloads the library, so that a class loader loading the
// library again finds fresh services and the old ones leave nothing behind. Programs and tests
// that make no `Runtime` get their services on first use all the same; those are never
// destroyed (nothing runs at exit while other threads or libraries may still use them), unless
// a `Runtime` is made later, which takes them over.
namespace runtime {

// The order in which a runtime destroys its services: every service of a stage goes before
// those of the next one, and within a stage the later made goes first. A service may use the
// services of later stages while it is destroyed.
enum class Stage : unsigned char {
  Handles,  // the native objects Java still holds: their deleters use every service below
  Caches,   // image and resource caches, interned attribute sets, the default material
  Gl,       // GL objects of the process: the contexts' ledger, shared per-frame records
  Display,  // the X display and the GLX procedures
  XErrors,  // the X error handler, which serves until the display is closed
  Bridge,   // object registries of the command bridge and the Java classes held for it
  Objects,  // creators, the creator table, attribute set buffers, the file system and its key
  Empties,  // shared empty values the services above still hold: the empty string buffer,
            // the null geometry handle
  Threads,  // worker threads and the thread registry
  Text,     // message sinks, the error log, the translation map
};

// The runtime of the process while one exists. At most one exists at a time.
class Runtime {
 public:
  // Becomes the process's runtime. Services made earlier without a runtime become its own (a
  // library linked to this one may have used them before the load routine ran). Raises
  // std::logic_error while another Runtime exists.
  Runtime();
  // Destroys every service made since, stage by stage. No other thread may use a service then.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Whether a Runtime object exists.
  static bool exists() noexcept;
  // How many services the process holds now (made by slots and not destroyed).
  static std::size_t serviceCount() noexcept;
};

namespace detail {

using Make = void* (*)();
using Destroy = void (*)(void*) noexcept;

// Makes the slot's object under the runtime's lock unless another thread was quicker, records
// it for destruction, and answers the slot's object.
void* make(std::atomic<void*>& slot, Stage stage, Make make, Destroy destroy);

}  // namespace detail

// The slot of one service: a constant-initialised static with no destructor of its own.
template <class T>
class Service {
 public:
  explicit constexpr Service(Stage stage) noexcept : stage_(stage) {}
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // The service, made with `new T` on first use.
  T& get() {
    return get([] { return new T(); });
  }

  // The service, made by `create` (a lambda without captures answering a new T) on first use.
  template <class Create>
  T& get(Create /*create*/) {
    void* object = object_.load(std::memory_order_acquire);
    if (object == nullptr) object = detail::make(object_, stage_, &makeWith<Create>, &destroy);
    return *static_cast<T*>(object);
  }

  // The service if it exists now, else null; never makes it.
  T* find() const noexcept { return static_cast<T*>(object_.load(std::memory_order_acquire)); }

 private:
  template <class Create>
  static void* makeWith() {
    T* object = Create{}();
    return object;
  }
  static void destroy(void* object) noexcept { delete static_cast<T*>(object); }

  std::atomic<void*> object_{nullptr};
  Stage stage_;
};

}  // namespace runtime
