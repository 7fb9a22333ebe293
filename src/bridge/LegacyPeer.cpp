#include "bridge/LegacyPeer.h"

#include "bridge/JniUtil.h"
#include "core/util/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace legacypeer {

namespace {

[[noreturn]] void pending(const char* what) {
  throw jniutil::PendingJavaException(what);
}

jfieldID peerField(JNIEnv* env, jobject object) {
  jclass javaClass = env->GetObjectClass(object);
  jfieldID field = javaClass == nullptr ? nullptr : env->GetFieldID(javaClass, "d_peerObj", "J");
  if (javaClass != nullptr) env->DeleteLocalRef(javaClass);
  if (field == nullptr) pending("the Java object has no long field d_peerObj");
  return field;
}

handles::HandleTable& table() {
  return handles::processHandles();
}

// The kind of each handle, by its slot: the slot's generation (an element
// handle's entry: its epoch, with bit 31 set, which no generation has) and
// the kind, in one word. A handle whose word carries another stamp has no
// kind. The words of a slot are written when a handle of it is made, before
// Java can hold it, and read only while the handle is pinned, so the slot
// cannot serve another handle meanwhile. A service of the runtime, as the
// handle table is: a new runtime starts with no kinds.
struct Kinds {
  static constexpr uint32_t kChunkBits = handles::HandleTable::kChunkBits;
  static constexpr uint32_t kChunkSlots = handles::HandleTable::kChunkSlots;
  static constexpr uint32_t kMaxChunks = handles::HandleTable::kMaxChunks;

  std::mutex grow;
  std::atomic<std::atomic<uint64_t>*> chunks[kMaxChunks] = {};

  Kinds() = default;
  Kinds(const Kinds&) = delete;
  Kinds& operator=(const Kinds&) = delete;
  ~Kinds() {
    for (auto& chunk : chunks) delete[] chunk.load(std::memory_order_relaxed);
  }

  // The slot's word, or null when its chunk was never made (and `make` is
  // false) or the index is no slot's.
  std::atomic<uint64_t>* word(uint32_t index, bool make) {
    const uint32_t chunk = (index - 1) >> kChunkBits;
    if (index == 0 || chunk >= kMaxChunks) return nullptr;
    std::atomic<uint64_t>* words = chunks[chunk].load(std::memory_order_acquire);
    if (words == nullptr && make) {
      std::lock_guard<std::mutex> guard(grow);
      words = chunks[chunk].load(std::memory_order_relaxed);
      if (words == nullptr) {
        words = new std::atomic<uint64_t>[kChunkSlots]();
        chunks[chunk].store(words, std::memory_order_release);
      }
    }
    return words == nullptr ? nullptr : words + ((index - 1) & (kChunkSlots - 1));
  }
};

Kinds& kinds() {
  static constinit runtime::Service<Kinds> service(runtime::Stage::Bridge);
  return service.get();
}

// The slot of a handle and the stamp that names this use of it.
uint32_t slotOfHandle(handles::Handle handle, uint64_t& stamp) {
  using handles::HandleTable;
  if (HandleTable::isElement(handle)) {
    stamp = (uint64_t{1} << 31) | HandleTable::epochOf(handle);
    return HandleTable::entryIndexOf(handle);
  }
  stamp = HandleTable::generationOf(handle);
  return HandleTable::indexOf(handle);
}

// What the peers know of a native address that Java holds: its handle, the
// Java object that owns it (a weak reference; null for wrappers and views)
// and the owner it is a view of.
struct Known {
  handles::Handle handle = 0;
  jweak owner = nullptr;
  handles::Handle viewOf = 0;
};

// A view of an address made for one owner.
struct ViewKey {
  void* address;
  handles::Handle owner;
  bool operator==(const ViewKey&) const = default;
};

struct ViewKeyHash {
  size_t operator()(const ViewKey& key) const {
    return std::hash<void*>()(key.address) ^ (std::hash<handles::Handle>()(key.owner) * 31);
  }
};

// Native address -> what is known of it, and the views of each address by
// owner: an object many holders hold (a material the sets of a million cells
// name) gets one view per holder, which every later read through that holder
// takes again. A service of the runtime, never destroyed without one: delete
// natives may run while the VM shuts down. Only the making, adopting and
// deleting of peers look them up, never a call through a handle. Entries whose
// handle went stale with an owner are swept as the maps grow.
struct Addresses {
  std::mutex lock;
  std::unordered_map<void*, Known> known;
  std::unordered_map<ViewKey, handles::Handle, ViewKeyHash> views;
  // The owners of each address's views, so that the views of one address are
  // found without a walk over all of them (moved).
  std::unordered_multimap<void*, handles::Handle> viewOwners;
  size_t sweepAt = 1024;
  size_t sweepViewsAt = 1024;

  void sweep(JNIEnv* env) {
    if (views.size() >= sweepViewsAt) {
      std::erase_if(views, [](const auto& entry) { return !table().live(entry.second); });
      viewOwners.clear();
      for (const auto& entry : views) viewOwners.emplace(entry.first.address, entry.first.owner);
      sweepViewsAt = std::max<size_t>(1024, 2 * views.size());
    }
    if (known.size() < sweepAt) return;
    std::erase_if(known, [&](const auto& entry) {
      if (table().live(entry.second.handle)) return false;
      if (entry.second.owner != nullptr) env->DeleteWeakGlobalRef(entry.second.owner);
      return true;
    });
    sweepAt = std::max<size_t>(1024, 2 * known.size());
  }
};

Addresses& addresses();

}  // namespace

void sweepStale(JNIEnv* env) {
  Addresses& a = addresses();
  std::lock_guard<std::mutex> guard(a.lock);
  a.sweepAt = 0;
  a.sweepViewsAt = 0;
  a.sweep(env);
}

namespace {

Addresses& addresses() {
  static constinit runtime::Service<Addresses> table(runtime::Stage::Bridge);
  return table.get();
}

// Whether a handle known live may be answered for the kind asked.
bool fits(handles::Handle handle, Kind kind) {
  return kind == kUntyped || kindOf(handle) == kind;
}

// The live handle of the address, or a new one that owns nothing (a view of
// `viewOf` when given). A live handle is kept unless a view is asked for and
// it is an unowned handle of no owner or another one; a live view made for
// that owner before is taken again. Either only when it has the kind asked: an
// address that holds an object of another kind at its start gets a handle of
// its own, which leaves what is known of the address alone when a Java object
// owns it.
handles::Handle intern(JNIEnv* env, void* address, handles::Handle viewOf, Kind kind) {
  if (address == nullptr) return 0;
  Addresses& a = addresses();
  std::lock_guard<std::mutex> guard(a.lock);
  a.sweep(env);
  auto [entry, added] = a.known.try_emplace(address);
  Known& known = entry->second;
  const bool live = !added && table().live(known.handle);
  if (live && fits(known.handle, kind) &&
      (viewOf == 0 || known.viewOf == viewOf || known.owner != nullptr)) {
    return known.handle;
  }
  if (viewOf != 0) {
    auto view = a.views.find(ViewKey{address, viewOf});
    if (view != a.views.end() && table().live(view->second) && fits(view->second, kind))
      return view->second;
  }
  const bool record = !(live && known.owner != nullptr);
  handles::Handle handle = 0;
  try {
    handle = table().add(address, nullptr, viewOf);
    tag(handle, kind);
    if (record && viewOf != 0 && a.views.insert_or_assign(ViewKey{address, viewOf}, handle).second)
      a.viewOwners.emplace(address, viewOf);
  } catch (...) {
    if (handle != 0) table().remove(handle);
    if (added) a.known.erase(entry);
    throw;
  }
  if (!record) return handle;
  if (known.owner != nullptr) env->DeleteWeakGlobalRef(known.owner);
  known = Known{handle, nullptr, viewOf};
  return handle;
}

void setHandle(JNIEnv* env, jobject object, jfieldID field, handles::Handle handle) {
  env->SetLongField(object, field, static_cast<jlong>(handle));
}

// The entry of the native object that `object` owns under `handle`, or end()
// when it owns none there (a wrapper, a view, a stale handle, 0). Under a.lock.
std::unordered_map<void*, Known>::iterator ownedEntry(Addresses& a, JNIEnv* env, jobject object,
                                                      handles::Handle handle) {
  void* address = handle == 0 ? nullptr : table().peek(handle);
  auto entry = address == nullptr ? a.known.end() : a.known.find(address);
  if (entry == a.known.end() || entry->second.handle != handle || entry->second.owner == nullptr ||
      !env->IsSameObject(entry->second.owner, object)) {
    return a.known.end();
  }
  return entry;
}

// Takes the object's ownership entry away: its handle, or 0 when the object
// does not own a live native object. With `keep`, the object is not freed.
handles::Handle disown(JNIEnv* env, jobject object, bool keep) {
  const handles::Handle handle = handleOf(env, object);
  if (handle == 0) return 0;
  jweak owner = nullptr;
  {
    Addresses& a = addresses();
    std::lock_guard<std::mutex> guard(a.lock);
    auto entry = ownedEntry(a, env, object, handle);
    if (entry == a.known.end()) return 0;
    owner = entry->second.owner;
    a.known.erase(entry);
    if (keep) table().setDeleter(handle, nullptr);
  }
  env->DeleteWeakGlobalRef(owner);
  setHandle(env, object, peerField(env, object), 0);
  return handle;
}

}  // namespace

handles::Handle handleOf(JNIEnv* env, jobject object) {
  if (object == nullptr) return 0;
  return static_cast<handles::Handle>(env->GetLongField(object, peerField(env, object)));
}

void tag(handles::Handle handle, Kind kind) {
  uint64_t stamp = 0;
  std::atomic<uint64_t>* word = kinds().word(slotOfHandle(handle, stamp), true);
  if (word == nullptr) return;
  const uint64_t value = (stamp << 8) | kind;
  // An element entry's word is written once for all its element handles.
  if (word->load(std::memory_order_relaxed) != value) word->store(value, std::memory_order_release);
}

Kind kindOf(handles::Handle handle) {
  uint64_t stamp = 0;
  const std::atomic<uint64_t>* word = kinds().word(slotOfHandle(handle, stamp), false);
  if (word == nullptr) return kUntyped;
  const uint64_t value = word->load(std::memory_order_acquire);
  return (value >> 8) == stamp ? static_cast<Kind>(value & 0xFF) : kUntyped;
}

void wrongKind(JNIEnv* env) {
  throwJava(env, "java/lang/IllegalStateException",
            "the object holds the handle of a native object of another class");
}

void* pinAs(JNIEnv* env, handles::Handle handle, Kind kind) {
  void* address = table().pinForCall(handle);
  // Pinned: the slot serves no other handle until the call returns.
  if (address == nullptr) return nullptr;
  const Kind found = kindOf(handle);
  if (found == kind) return address;
  if (found == kUntyped) {
    throwJava(env, "java/lang/IllegalStateException",
              "the object holds a handle of no native class: setPeer or createPeer made it for "
              "an object of a class whose natives read no native object");
  }
  wrongKind(env);
}

void* getAs(JNIEnv* env, jobject object, Kind kind) {
  return pinAs(env, handleOf(env, object), kind);
}

void* getUntyped(JNIEnv* env, jobject object) {
  return table().pinForCall(handleOf(env, object));
}

void setAs(JNIEnv* env, jobject object, void* address, Kind kind, handles::Handle viewOf) {
  jfieldID field = peerField(env, object);
  setHandle(env, object, field, intern(env, address, viewOf, kind));
}

handles::Handle handleOfAddress(void* address) {
  Addresses& a = addresses();
  std::lock_guard<std::mutex> guard(a.lock);
  auto entry = a.known.find(address);
  if (entry == a.known.end() || !table().live(entry->second.handle)) return 0;
  return entry->second.handle;
}

handles::Handle ownedHandleOf(void* address) {
  Addresses& a = addresses();
  std::lock_guard<std::mutex> guard(a.lock);
  auto entry = a.known.find(address);
  if (entry == a.known.end() || entry->second.owner == nullptr ||
      !table().live(entry->second.handle)) {
    return 0;
  }
  return entry->second.handle;
}

namespace {

// A new object of the class whose d_peerObj holds handleOf() (asked once the
// object is made).
template <class HandleOf>
jobject newPeerObject(JNIEnv* env, jclass javaClass, HandleOf handleOf) {
  jmethodID constructor = env->GetMethodID(javaClass, "<init>", "()V");
  if (constructor == nullptr) pending("the Java class has no constructor without arguments");
  jfieldID field = env->GetFieldID(javaClass, "d_peerObj", "J");
  if (field == nullptr) pending("the Java object has no long field d_peerObj");
  jobject object = env->NewObject(javaClass, constructor);
  if (object == nullptr) pending("the Java peer object could not be made");
  setHandle(env, object, field, handleOf());
  return object;
}

template <class HandleOf>
jobject newPeerObject(JNIEnv* env, const char* className, HandleOf handleOf) {
  jclass javaClass = env->FindClass(className);
  if (javaClass == nullptr) pending("the Java class of a peer was not found");
  jobject object = nullptr;
  try {
    object = newPeerObject(env, javaClass, handleOf);
  } catch (...) {
    env->DeleteLocalRef(javaClass);
    throw;
  }
  env->DeleteLocalRef(javaClass);
  return object;
}

// The element handle, or the address's handle as a view of the owner.
handles::Handle elementOrView(JNIEnv* env, handles::Handle owner, handles::Resolver resolve,
                              uint32_t element, void* address, Kind kind) {
  const handles::Handle handle = table().elementHandle(owner, resolve, element);
  if (handle == 0) return intern(env, address, owner, kind);
  tag(handle, kind);
  return handle;
}

}  // namespace

jobject create2As(JNIEnv* env, void* address, jclass javaClass, Kind kind) {
  return newPeerObject(env, javaClass, [&] { return intern(env, address, 0, kind); });
}

jobject createAs(JNIEnv* env, void* address, const char* className, Kind kind) {
  return newPeerObject(env, className, [&] { return intern(env, address, 0, kind); });
}

jobject createViewAs(JNIEnv* env, void* address, const char* className, handles::Handle owner,
                     Kind kind) {
  return newPeerObject(env, className, [&] { return intern(env, address, owner, kind); });
}

jobject createView2As(JNIEnv* env, void* address, jclass javaClass, handles::Handle owner,
                      Kind kind) {
  return newPeerObject(env, javaClass, [&] { return intern(env, address, owner, kind); });
}

jobject createElementAs(JNIEnv* env, const char* className, handles::Handle owner,
                        handles::Resolver resolve, uint32_t element, void* address, Kind kind) {
  return newPeerObject(env, className,
                       [&] { return elementOrView(env, owner, resolve, element, address, kind); });
}

void adoptAs(JNIEnv* env, jobject owner, void* address, Deleter deleter, Kind kind,
             handles::Handle viewOf) {
  jfieldID field = peerField(env, owner);
  const auto held = static_cast<handles::Handle>(env->GetLongField(owner, field));
  jweak weak = env->NewWeakGlobalRef(owner);
  if (weak == nullptr) pending("no reference to the owner of a peer");
  jweak replaced = nullptr;
  // What the owner owned before: no Java object could reach it once the owner
  // holds the new handle, so it goes, but only after the new one is in place.
  jweak heldOwner = nullptr;
  handles::Handle given = 0;
  handles::Handle handle = 0;
  try {
    Addresses& a = addresses();
    std::lock_guard<std::mutex> guard(a.lock);
    a.sweep(env);
    auto [entry, added] = a.known.try_emplace(address);
    Known& known = entry->second;
    if (!added && table().live(known.handle)) {
      table().setDeleter(known.handle, deleter);
      // The owner knows what it made: the handle reads as that from now on.
      tag(known.handle, kind);
    } else {
      try {
        known.handle = table().add(address, deleter, viewOf);
        tag(known.handle, kind);
      } catch (...) {
        if (known.handle != 0 && table().live(known.handle)) {
          table().setDeleter(known.handle, nullptr);
          table().remove(known.handle);
        }
        if (added) a.known.erase(entry);
        throw;
      }
      known.viewOf = viewOf;
    }
    replaced = known.owner;
    known.owner = weak;
    handle = known.handle;
    if (held != handle) {
      auto previous = ownedEntry(a, env, owner, held);
      if (previous != a.known.end()) {
        heldOwner = previous->second.owner;
        given = held;
        a.known.erase(previous);
      }
    }
  } catch (...) {
    env->DeleteWeakGlobalRef(weak);
    throw;
  }
  if (replaced != nullptr) env->DeleteWeakGlobalRef(replaced);
  if (heldOwner != nullptr) env->DeleteWeakGlobalRef(heldOwner);
  setHandle(env, owner, field, handle);
  // Freed now, or by the last call that still runs on it; its views go stale.
  if (given != 0) table().remove(given);
}

bool owns(JNIEnv* env, jobject object) {
  const handles::Handle handle = handleOf(env, object);
  if (handle == 0) return false;
  Addresses& a = addresses();
  std::lock_guard<std::mutex> guard(a.lock);
  return ownedEntry(a, env, object, handle) != a.known.end();
}

void deletePeer(JNIEnv* env, jobject object) {
  const handles::Handle handle = disown(env, object, false);
  // Freed now, or by the last call that still runs on it.
  if (handle != 0) table().remove(handle);
}

void giveUp(JNIEnv* env, jobject object) {
  const handles::Handle handle = disown(env, object, true);
  if (handle != 0) table().remove(handle);
}

void handOver(JNIEnv* env, jobject object, handles::Handle holder) {
  const handles::Handle handle = handleOf(env, object);
  void* address = handle == 0 ? nullptr : table().peek(handle);
  if (address == nullptr) return;
  const Kind kind = kindOf(handle);
  if (disown(env, object, true) == 0) return;
  table().remove(handle);
  setAs(env, object, address, kind, holder);
}

void releaseViews(JNIEnv* env, jobject object) {
  table().removeViews(handleOf(env, object));
}

namespace {

// Takes what is known of the address away: its handle and its views, each
// once, into `stale`. False, taking nothing, when a Java object owns it.
bool takeHandles(void* address, std::vector<handles::Handle>& stale) {
  Addresses& a = addresses();
  std::lock_guard<std::mutex> guard(a.lock);
  auto entry = a.known.find(address);
  if (entry != a.known.end()) {
    if (entry->second.owner != nullptr) return false;
    stale.push_back(entry->second.handle);
    a.known.erase(entry);
  }
  // The address's own views only: a set frees what it owns by the million
  // (a value per cell and import) while Java holds views of many others.
  auto [first, last] = a.viewOwners.equal_range(address);
  for (auto at = first; at != last; ++at) {
    auto view = a.views.find(ViewKey{address, at->second});
    if (view == a.views.end()) continue;
    if (std::find(stale.begin(), stale.end(), view->second) == stale.end())
      stale.push_back(view->second);
    a.views.erase(view);
  }
  a.viewOwners.erase(first, last);
  return true;
}

}  // namespace

void moved(void* address) {
  std::vector<handles::Handle> stale;
  takeHandles(address, stale);
  // They own nothing: only the handles and their views go.
  for (handles::Handle handle : stale) table().remove(handle);
}

void freeDropped(void* address, Deleter deleter) {
  std::vector<handles::Handle> stale;
  if (!takeHandles(address, stale)) return;
  // The first handle still live carries the free: its running calls, and
  // those of its views, put it off.
  handles::Handle carrier = 0;
  for (handles::Handle handle : stale) {
    try {
      table().setDeleter(handle, deleter);
      carrier = handle;
      break;
    } catch (const handles::StaleHandle&) {
    }
  }
  for (handles::Handle handle : stale) {
    if (handle != carrier) table().remove(handle);
  }
  if (carrier == 0) {
    deleter(address);
  } else {
    table().remove(carrier);
  }
}

bool isModifiedUtf8(const char* bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  while (*p != 0) {
    unsigned char lead = *p++;
    int continuations = 0;
    if (lead < 0x80) {
      continuations = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      continuations = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      continuations = 2;
    } else {
      return false;
    }
    for (int i = 0; i < continuations; ++i) {
      if ((*p & 0xC0) != 0x80) return false;
      ++p;
    }
  }
  return true;
}

jstring newString(JNIEnv* env, const char* bytes) {
  jstring text = isModifiedUtf8(bytes) ? env->NewStringUTF(bytes)
                                       : env->NewStringUTF(jniutil::toModifiedUtf8(bytes).c_str());
  if (text == nullptr) pending("a Java string could not be made");
  return text;
}

StringChars::StringChars(JNIEnv* env, jstring string)
    : env_(env), string_(string), chars_(env->GetStringUTFChars(string, nullptr)) {
  if (chars_ == nullptr) pending("the characters of a Java string could not be had");
}

StringChars::~StringChars() {
  env_->ReleaseStringUTFChars(string_, chars_);
}

void throwJava(JNIEnv* env, const char* className, const char* text) {
  if (!env->ExceptionCheck()) {
    jclass javaClass = env->FindClass(className);
    if (javaClass != nullptr) {
      env->ThrowNew(javaClass, text);
      env->DeleteLocalRef(javaClass);
    }
  }
  pending(text);
}

}  // namespace legacypeer
