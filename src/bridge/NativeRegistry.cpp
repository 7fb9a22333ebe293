#include "bridge/NativeRegistry.h"

#include <map>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/util/Runtime.h"

// Headers are registered when they are first built and stay until the runtime ends; the maps are
// a service of the runtime, like the headers they list, and are made before the first header, so
// they outlive every header. A header may first be built by a handler while another thread looks
// one up, so the maps have a lock of their own.
namespace {

struct Headers {
  std::mutex lock;
  std::unordered_map<std::string, INativeHeader*> byName;
  std::unordered_map<std::type_index, INativeHeader*> byType;
};

Headers& headers() {
  static constinit runtime::Service<Headers> h(runtime::Stage::Bridge);
  return h.get();
}

// Handlers run under the interpreter lock (NativeManager::interpreterLock), which guards this too.
struct HandlerDepth {
  int depth = 0;
  std::vector<std::shared_ptr<void>> removed;
};

HandlerDepth& handlerDepth() {
  static constinit runtime::Service<HandlerDepth> d(runtime::Stage::Bridge);
  return d.get();
}

}  // namespace

void registerNativeHeader(INativeHeader* header, const std::string& javaClassName) {
  Headers& h = headers();
  std::lock_guard lock(h.lock);
  h.byName.try_emplace(javaClassName, header);
}

void registerNativeType(INativeHeader* header, const std::type_info& type) {
  Headers& h = headers();
  std::lock_guard lock(h.lock);
  h.byType.try_emplace(std::type_index(type), header);
}

INativeHeader* headerForType(const std::type_info& type) {
  Headers& h = headers();
  std::lock_guard lock(h.lock);
  auto it = h.byType.find(std::type_index(type));
  return it == h.byType.end() ? nullptr : it->second;
}

INativeHeader* headerForName(const std::string& javaClassName) {
  Headers& h = headers();
  std::lock_guard lock(h.lock);
  auto it = h.byName.find(javaClassName);
  return it == h.byName.end() ? nullptr : it->second;
}

std::vector<INativeHeader*> registeredHeaders() {
  Headers& h = headers();
  std::lock_guard lock(h.lock);
  std::map<std::string, INativeHeader*> sorted(h.byName.begin(), h.byName.end());
  std::vector<INativeHeader*> all;
  all.reserve(sorted.size());
  for (const auto& entry : sorted) all.push_back(entry.second);
  return all;
}

HandlerScope::HandlerScope() {
  ++handlerDepth().depth;
}

HandlerScope::~HandlerScope() {
  HandlerDepth& d = handlerDepth();
  if (--d.depth == 0 && !d.removed.empty()) {
    std::vector<std::shared_ptr<void>> removed;
    removed.swap(d.removed);
  }
}

void releaseAfterHandlers(std::shared_ptr<void> object) {
  HandlerDepth& d = handlerDepth();
  if (d.depth > 0 && object != nullptr) d.removed.push_back(std::move(object));
}
