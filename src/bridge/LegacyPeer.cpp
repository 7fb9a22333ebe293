#include "bridge/LegacyPeer.h"

#include "bridge/JniUtil.h"
#include "core/util/Runtime.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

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

struct Owner {
  jweak object;
  Deleter deleter;
};

// Native address -> its owning Java object. A service of the runtime, never
// destroyed without one: delete natives may run while the VM shuts down.
struct Owners {
  std::mutex lock;
  std::unordered_map<void*, Owner> byAddress;
};

Owners& owners() {
  static constinit runtime::Service<Owners> table(runtime::Stage::Bridge);
  return table.get();
}

}  // namespace

void* get(JNIEnv* env, jobject object) {
  if (object == nullptr) return nullptr;
  jlong address = env->GetLongField(object, peerField(env, object));
  return reinterpret_cast<void*>(static_cast<intptr_t>(address));
}

void set(JNIEnv* env, jobject object, void* address) {
  env->SetLongField(object, peerField(env, object),
                    static_cast<jlong>(reinterpret_cast<intptr_t>(address)));
}

jobject create2(JNIEnv* env, void* address, jclass javaClass) {
  jmethodID constructor = env->GetMethodID(javaClass, "<init>", "()V");
  if (constructor == nullptr) pending("the Java class has no constructor without arguments");
  jobject object = env->NewObject(javaClass, constructor);
  if (object == nullptr) pending("the Java peer object could not be made");
  set(env, object, address);
  return object;
}

jobject create(JNIEnv* env, void* address, const char* className) {
  jclass javaClass = env->FindClass(className);
  if (javaClass == nullptr) pending("the Java class of a peer was not found");
  jobject object = nullptr;
  try {
    object = create2(env, address, javaClass);
  } catch (...) {
    env->DeleteLocalRef(javaClass);
    throw;
  }
  env->DeleteLocalRef(javaClass);
  return object;
}

void adopt(JNIEnv* env, jobject owner, void* address, Deleter deleter) {
  jfieldID field = peerField(env, owner);
  jweak weak = env->NewWeakGlobalRef(owner);
  if (weak == nullptr) pending("no reference to the owner of a peer");
  jweak replaced = nullptr;
  try {
    Owners& table = owners();
    std::lock_guard<std::mutex> guard(table.lock);
    auto [entry, added] = table.byAddress.try_emplace(address, Owner{weak, deleter});
    if (!added) {
      replaced = entry->second.object;
      entry->second = Owner{weak, deleter};
    }
  } catch (...) {
    env->DeleteWeakGlobalRef(weak);
    throw;
  }
  if (replaced != nullptr) env->DeleteWeakGlobalRef(replaced);
  env->SetLongField(owner, field, static_cast<jlong>(reinterpret_cast<intptr_t>(address)));
}

bool owns(JNIEnv* env, jobject object) {
  void* address = get(env, object);
  if (address == nullptr) return false;
  Owners& table = owners();
  std::lock_guard<std::mutex> guard(table.lock);
  auto entry = table.byAddress.find(address);
  return entry != table.byAddress.end() && env->IsSameObject(entry->second.object, object);
}

void deletePeer(JNIEnv* env, jobject object) {
  void* address = get(env, object);
  if (address == nullptr) return;
  Owner owner{nullptr, nullptr};
  {
    Owners& table = owners();
    std::lock_guard<std::mutex> guard(table.lock);
    auto entry = table.byAddress.find(address);
    if (entry == table.byAddress.end() || !env->IsSameObject(entry->second.object, object)) return;
    owner = entry->second;
    table.byAddress.erase(entry);
  }
  env->DeleteWeakGlobalRef(owner.object);
  set(env, object, nullptr);
  owner.deleter(address);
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
