#include "jni/NativeTable.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jnitable {

namespace {

// The classes of the natives tables, loaded but not initialised, in the class loader that loads
// the library. FindClass would also initialise each one and its superclasses: RenderComponent's
// superclass is AWT's Component, whose initialisation starts AWT's toolkit, which took a third of
// the library's first load in a fresh VM; and a class of the application may do anything in its
// initialisation. Registering natives needs the class loaded only, and the VM initialises each
// class before its first use anyway. So the classes are found through Class.forName without
// initialisation, in the loader of the class that asked for the library: the VM records that class
// while the library's load routine runs (jdk.internal.loader.NativeLibraries.getFromClass, the one
// FindClass itself asks). Where the VM has no such record, the first class of the tables that
// FindClass finds gives the loader (initialised).
class ClassFinder {
 public:
  explicit ClassFinder(JNIEnv* env) : env_(env) {
    classClass_ = env_->FindClass("java/lang/Class");
    if (classClass_ == nullptr) {
      env_->ExceptionClear();
      return;
    }
    loaderOf_ = env_->GetMethodID(classClass_, "getClassLoader", "()Ljava/lang/ClassLoader;");
    forName_ = loaderOf_ == nullptr
                   ? nullptr
                   : env_->GetStaticMethodID(
                         classClass_, "forName",
                         "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    if (forName_ == nullptr) {
      env_->ExceptionClear();
      return;
    }
    loader_ = loaderOfLoadingClass();
  }
  ~ClassFinder() {
    if (loader_ != nullptr) env_->DeleteLocalRef(loader_);
    if (classClass_ != nullptr) env_->DeleteLocalRef(classClass_);
  }
  ClassFinder(const ClassFinder&) = delete;
  ClassFinder& operator=(const ClassFinder&) = delete;

  // A local reference to the class (its name in JNI form), or null with no Java error pending.
  jclass find(const char* javaClass) {
    if (loader_ == nullptr) return plainFind(javaClass);
    std::string dotted(javaClass);
    for (char& c : dotted) {
      if (c == '/') c = '.';
    }
    jstring name = env_->NewStringUTF(dotted.c_str());
    if (name == nullptr) {
      env_->ExceptionClear();
      return nullptr;
    }
    jobject found = env_->CallStaticObjectMethod(classClass_, forName_, name, JNI_FALSE, loader_);
    env_->DeleteLocalRef(name);
    if (env_->ExceptionCheck()) {
      env_->ExceptionClear();
      return nullptr;
    }
    return static_cast<jclass>(found);
  }

 private:
  // The loader of the class whose System.loadLibrary runs the load routine; null outside a load
  // routine, for the boot loader, or where the VM does not tell.
  jobject loaderOfLoadingClass() {
    jclass libraries = env_->FindClass("jdk/internal/loader/NativeLibraries");
    jmethodID fromClass = libraries == nullptr ? nullptr
                                               : env_->GetStaticMethodID(libraries, "getFromClass",
                                                                         "()Ljava/lang/Class;");
    jobject loading =
        fromClass == nullptr ? nullptr : env_->CallStaticObjectMethod(libraries, fromClass);
    jobject loader = nullptr;
    if (!env_->ExceptionCheck() && loading != nullptr) {
      loader = env_->CallObjectMethod(loading, loaderOf_);
    }
    if (env_->ExceptionCheck()) {
      env_->ExceptionClear();
      loader = nullptr;
    }
    if (loading != nullptr) env_->DeleteLocalRef(loading);
    if (libraries != nullptr) env_->DeleteLocalRef(libraries);
    return loader;
  }

  jclass plainFind(const char* javaClass) {
    jclass found = env_->FindClass(javaClass);
    if (found == nullptr) {
      env_->ExceptionClear();
      return nullptr;
    }
    // The others are found in the same loader, without initialisation.
    if (forName_ != nullptr) {
      loader_ = env_->CallObjectMethod(found, loaderOf_);
      if (env_->ExceptionCheck()) {
        env_->ExceptionClear();
        loader_ = nullptr;
      }
    }
    return found;
  }

  JNIEnv* env_;
  jclass classClass_ = nullptr;
  jmethodID loaderOf_ = nullptr;
  jmethodID forName_ = nullptr;
  jobject loader_ = nullptr;
};

// Binds one native; false, with the Java error cleared, when the class has no native method of
// that name and signature.
bool bind(JNIEnv* env, jclass javaClass, const Native& native) {
  JNINativeMethod method{const_cast<char*>(native.name()), const_cast<char*>(native.signature()),
                         native.function()};
  if (env->RegisterNatives(javaClass, &method, 1) == JNI_OK) return true;
  env->ExceptionClear();
  return false;
}

// The name and argument list of a native ("name(args)"), which a result type does not change.
std::string_view arguments(const char* signature) {
  std::string_view text(signature);
  return text.substr(0, text.find(')') + 1);
}

bool sameMethod(const Native& a, const Native& b) {
  return std::string_view(a.name()) == b.name() &&
         arguments(a.signature()) == arguments(b.signature()) && a.isStatic() == b.isStatic();
}

}  // namespace

void registerNatives(JNIEnv* env, std::span<const JavaClassNatives> classes) {
  ClassFinder finder(env);
  for (const JavaClassNatives& javaClass : classes) {
    jclass found = finder.find(javaClass.javaClass);
    if (found == nullptr) {
      if (javaClass.optional) continue;
      throw std::runtime_error(std::string("The Java class ") + javaClass.javaClass +
                               " of the library's natives was not found");
    }
    // The additions first: one that binds stands in for a native of the same name and
    // arguments.
    std::vector<const Native*> bound;
    for (const Native& addition : javaClass.additions) {
      if (bind(env, found, addition)) bound.push_back(&addition);
    }
    // One at a time, so that an error names the native that Java does not declare.
    for (const Native& native : javaClass.natives) {
      if (bind(env, found, native)) continue;
      bool replaced = false;
      for (const Native* addition : bound) replaced = replaced || sameMethod(*addition, native);
      if (replaced) continue;
      env->DeleteLocalRef(found);
      throw std::runtime_error(std::string("The Java class ") + javaClass.javaClass +
                               " declares no native " + native.name() + native.signature());
    }
    env->DeleteLocalRef(found);
  }
}

void registerNatives(JavaVM* vm, std::span<const JavaClassNatives> classes) {
  void* env = nullptr;
  if (vm == nullptr || vm->GetEnv(&env, JNI_VERSION_1_8) != JNI_OK) {
    throw std::runtime_error("The Java VM gave the library no JNI environment");
  }
  auto* jni = static_cast<JNIEnv*>(env);
  try {
    registerNatives(jni, classes);
  } catch (const std::exception& failure) {
    jclass error = jni->FindClass("java/lang/UnsatisfiedLinkError");
    if (error != nullptr) {
      jni->ThrowNew(error, failure.what());
      jni->DeleteLocalRef(error);
    }
    throw;
  }
}

std::vector<std::string> describeNatives(std::span<const JavaClassNatives> classes) {
  std::vector<std::string> lines;
  for (const JavaClassNatives& table : classes) {
    for (std::span<const Native> natives : {table.natives, table.additions}) {
      for (const Native& native : natives) {
        lines.push_back(std::string(table.javaClass) + " " + native.name() + " " +
                        native.signature() + (native.isStatic() ? " static" : " instance"));
      }
    }
  }
  return lines;
}

jobjectArray javaStrings(JNIEnv* env, const std::vector<std::string>& lines) {
  jclass stringClass = env->FindClass("java/lang/String");
  if (stringClass == nullptr) return nullptr;
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
  env->DeleteLocalRef(stringClass);
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    jstring line = env->NewStringUTF(lines[i].c_str());
    if (line == nullptr) return nullptr;
    env->SetObjectArrayElement(array, static_cast<jsize>(i), line);
    env->DeleteLocalRef(line);
  }
  return array;
}

}  // namespace jnitable
