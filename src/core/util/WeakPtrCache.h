#pragma once

#include <memory>
#include <unordered_map>

// Values cached per key object, keyed by the key's address and held as long
// as the key object lives. Each entry keeps a weak reference to its key, the
// value, and a weak reference to a further object the entry depends on.
// With keepWhileKeyAlive false the entry also goes when that further object
// has died; values made by getOrCreate are then held weakly (the further
// object is the value itself). Not locked: one thread uses a cache.
template <class Value>
class WeakPtrCache {
 public:
  struct Entry {
    std::weak_ptr<const void> keyRef;
    std::shared_ptr<Value> value;
    std::weak_ptr<const void> valueRef;
  };

  explicit WeakPtrCache(bool keepWhileKeyAlive) : keepWhileKeyAlive(keepWhileKeyAlive) {}

  // The value cached for key, made with Value's default constructor when the
  // key has no live entry; reset drops the key's entry first.
  template <class Key>
  std::shared_ptr<Value> getOrCreate(const std::shared_ptr<Key>& key, bool reset) {
    const void* address = key.get();
    if (reset) entries.erase(address);
    auto found = entries.find(address);
    if (found != entries.end() && isLive(found->second)) {
      if (found->second.value) return found->second.value;
      return std::static_pointer_cast<Value>(
          std::const_pointer_cast<void>(found->second.valueRef.lock()));
    }
    auto value = std::make_shared<Value>();
    Entry entry{key, keepWhileKeyAlive ? value : nullptr, value};
    entries.insert_or_assign(address, std::move(entry));
    return value;
  }

  // Drops the entries whose key object has died and, unless
  // keepWhileKeyAlive, those whose further object has died.
  void purge() {
    std::erase_if(entries, [this](const auto& kv) { return !isLive(kv.second); });
  }

  void clear() { entries.clear(); }

  const bool keepWhileKeyAlive;
  std::unordered_map<const void*, Entry> entries;

 private:
  bool isLive(const Entry& e) const {
    return !e.keyRef.expired() && (keepWhileKeyAlive || !e.valueRef.expired());
  }
};
