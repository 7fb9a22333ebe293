#pragma once

// Process-wide caches of shared resources found again by a key: images by
// their path, texture data and raster images by their texture source, material
// programs by their allocation key. A cache never owns its objects: it holds
// weak references, keyed twice (key to the objects registered under it, oldest
// first; object address to the key it was last added under), so an object can
// take itself out when it dies. Misses are filled by a loader, which builds the
// resource and registers it itself.
//
// Each operation holds the cache's lock, so objects may die (and take
// themselves out) on any thread; a loader and the reused notice run without
// it.

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "core/util/util_HashMap.h"

namespace s3d {

// Hash and equality of a cache key type; specialised per key type.
template <class Key>
struct RMReferencer;

// Path keys: h = c XOR (h rotated left by 15) over the units up to the first
// zero unit, in 64 bits; keys are equal when all their units are.
template <>
struct RMReferencer<std::string> {
  static std::uint64_t hash(const std::string& key) {
    std::uint64_t h = 0;
    for (unsigned char c : key) {
      if (c == 0) break;
      h = c ^ ((h << 15) | (h >> 49));
    }
    return h;
  }
  static bool equal(const std::string& stored, const std::string& key) { return stored == key; }
};

// Fills a miss of a ResourceManager<Key, T>.
template <class Key, class T>
class ResourceLoader {
 public:
  // Builds the resource for key; a loader that wants it cached adds it.
  virtual std::shared_ptr<T> load(const Key& key) = 0;
  // A lookup found a live object for key.
  virtual void reused(const Key& /*key*/, const std::shared_ptr<T>& /*found*/) {}

 protected:
  ~ResourceLoader() = default;
};

template <class Key, class T, class Referencer = RMReferencer<Key>>
class ResourceManager {
 public:
  using Loader = ResourceLoader<Key, T>;

  ResourceManager() = default;
  virtual ~ResourceManager() = default;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // The process-wide cache of this type: made on first use, a service of the
  // runtime (core/util/Runtime.h), never destroyed without one.
  static ResourceManager& instance() {
    static constinit runtime::Service<ResourceManager> cache(runtime::Stage::Caches);
    return cache.get();
  }

  // The oldest live object registered under key (dead references met on the
  // way are dropped); on a miss what the loader builds, or empty without one.
  std::shared_ptr<T> get(const Key& key, Loader* loader) {
    std::shared_ptr<T> found;
    {
      std::lock_guard lock(mutex_);
      if (auto pos = entries_.find(key)) {
        auto& list = pos.node->value;
        while (!list.empty() && !(found = list.front().ref.lock())) list.pop_front();
      }
    }
    if (found) {
      if (loader) loader->reused(key, found);
      return found;
    }
    return loader ? loader->load(key) : nullptr;
  }

  // Registers object under key (appended after the objects already there;
  // nothing changes when it is there already). False for an empty pointer.
  bool add(const Key& key, const std::shared_ptr<T>& object) {
    if (!object) return false;
    const void* address = object.get();
    std::lock_guard lock(mutex_);
    auto pos = entries_.find(key);
    if (pos) {
      auto& list = pos.node->value;
      for (auto it = list.begin(); it != list.end();) {
        if (it->ref.expired()) {
          it = list.erase(it);
        } else if (it->address == address) {
          return true;
        } else {
          ++it;
        }
      }
      list.push_back({object, address});
    } else {
      entries_.set(key, List{{object, address}});
    }
    keysByObject_.set(addressOf(address), key);
    return true;
  }

  // Takes the object at address out of the key it was last added under,
  // dropping dead references of that key too. False for an unknown address.
  bool remove(const void* address) {
    if (address == nullptr) return false;
    std::lock_guard lock(mutex_);
    auto byObject = keysByObject_.find(addressOf(address));
    if (!byObject) return false;
    if (auto pos = entries_.find(byObject.node->value)) {
      auto& list = pos.node->value;
      list.remove_if([address](const Entry& e) { return e.ref.expired() || e.address == address; });
      if (list.empty()) entries_.erase(pos);
    }
    keysByObject_.erase(keysByObject_.find(addressOf(address)));
    return true;
  }

  // Forgets key and every object registered under it. False when absent.
  bool removeKey(const Key& key) {
    std::lock_guard lock(mutex_);
    auto pos = entries_.find(key);
    if (!pos) return false;
    std::uint64_t dead = 0;
    for (const Entry& e : pos.node->value) {
      if (e.ref.expired()) {
        ++dead;
      } else if (auto byObject = keysByObject_.find(addressOf(e.address))) {
        keysByObject_.erase(byObject);
      }
    }
    // A dead object's address is no longer known: find its reverse entries
    // by their key.
    if (dead != 0) {
      logMessage(LogSeverity::debug, "Performing brute-force ResourceManager reverse removal.");
      std::list<std::uint64_t> stale;
      for (const auto& node : keysByObject_) {
        if (stale.size() == dead) break;
        if (Referencer::equal(node.value, key)) stale.push_back(node.key);
      }
      for (std::uint64_t address : stale) keysByObject_.erase(keysByObject_.find(address));
    }
    entries_.erase(entries_.find(key));
    return true;
  }

  // Sizes of the two maps, for tests and diagnostics; read under the lock, since objects may be
  // taking themselves out on other threads meanwhile.
  std::uint64_t keyCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  std::uint64_t keyBucketCount() const {
    std::lock_guard lock(mutex_);
    return entries_.bucketCount();
  }
  std::uint64_t objectCount() const {
    std::lock_guard lock(mutex_);
    return keysByObject_.size();
  }

 private:
  // The object's address is kept beside its weak reference, so the cache
  // never takes a strong reference while it holds its lock (the last one
  // dropped there would run the object's destructor, which takes itself out
  // of the cache, inside the lock).
  struct Entry {
    std::weak_ptr<T> ref;
    const void* address;
  };
  using List = std::list<Entry>;
  struct KeyTraits {
    static std::uint64_t hash(const Key& key) { return Referencer::hash(key); }
    static bool equal(const Key& stored, const Key& key) { return Referencer::equal(stored, key); }
  };
  static std::uint64_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

  mutable std::mutex mutex_;
  util_HashMap<Key, List, KeyTraits> entries_{103, 0.75f};
  util_HashMap<std::uint64_t, Key> keysByObject_{103, 0.75f};
};

}  // namespace s3d
