#include "bridge/NativeRegistry.h"

#include <typeindex>
#include <unordered_map>
#include <vector>

// Headers are registered while the library loads and never removed; the maps are never destroyed.
namespace {

std::unordered_map<std::string, INativeHeader*>& headersByName() {
  static auto* map = new std::unordered_map<std::string, INativeHeader*>;
  return *map;
}

std::unordered_map<std::type_index, INativeHeader*>& headersByType() {
  static auto* map = new std::unordered_map<std::type_index, INativeHeader*>;
  return *map;
}

// Handlers run on the thread that dispatches, one batch at a time, like every registry here.
struct HandlerDepth {
  int depth = 0;
  std::vector<std::shared_ptr<void>> removed;
};

HandlerDepth& handlerDepth() {
  static auto* d = new HandlerDepth;
  return *d;
}

}  // namespace

void registerNativeHeader(INativeHeader* header, const std::string& javaClassName) {
  headersByName().try_emplace(javaClassName, header);
}

void registerNativeType(INativeHeader* header, const std::type_info& type) {
  headersByType().try_emplace(std::type_index(type), header);
}

INativeHeader* headerForType(const std::type_info& type) {
  auto& map = headersByType();
  auto it = map.find(std::type_index(type));
  return it == map.end() ? nullptr : it->second;
}

INativeHeader* headerForName(const std::string& javaClassName) {
  auto& map = headersByName();
  auto it = map.find(javaClassName);
  return it == map.end() ? nullptr : it->second;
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
