#include "jni/NativeTable.h"

#include <stdexcept>
#include <string>

namespace jnitable {

namespace {

// The classes of the natives tables, loaded but not initialised. FindClass would also initialise
// each one and its superclasses: RenderComponent's superclass is AWT's Component, whose
// initialisation starts AWT's toolkit, which took a third of the library's first load in a fresh
// VM. Registering natives needs the class loaded only, and the VM initialises each class before
// its first use anyway. The first class is found with FindClass (initialised: the library's
// tables start with the class that loads it, in its initialisation already); the others through
// Class.forName without initialisation, in the class loader FindClass used for the first.
class ClassFinder {
 public:
  explicit ClassFinder(JNIEnv* env) : env_(env) {}
  ~ClassFinder() {
    if (loader_ != nullptr) env_->DeleteLocalRef(loader_);
    if (classClass_ != nullptr) env_->DeleteLocalRef(classClass_);
  }
  ClassFinder(const ClassFinder&) = delete;
  ClassFinder& operator=(const ClassFinder&) = delete;

  // A local reference to the class (its name in JNI form), or null with no Java error pending.
  jclass find(const char* javaClass) {
    if (!started_) return first(javaClass);
    if (forName_ == nullptr) return plainFind(javaClass);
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
  jclass plainFind(const char* javaClass) {
    jclass found = env_->FindClass(javaClass);
    if (found == nullptr) env_->ExceptionClear();
    return found;
  }

  jclass first(const char* javaClass) {
    jclass found = plainFind(javaClass);
    if (found == nullptr) return nullptr;
    started_ = true;
    classClass_ = env_->FindClass("java/lang/Class");
    jmethodID loaderOf = classClass_ == nullptr ? nullptr
                                                : env_->GetMethodID(classClass_, "getClassLoader",
                                                                    "()Ljava/lang/ClassLoader;");
    if (loaderOf != nullptr) {
      loader_ = env_->CallObjectMethod(found, loaderOf);
      if (!env_->ExceptionCheck()) {
        forName_ = env_->GetStaticMethodID(
            classClass_, "forName",
            "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
      }
    }
    // Without Class.forName the others are found as the first was.
    if (env_->ExceptionCheck()) {
      env_->ExceptionClear();
      forName_ = nullptr;
    }
    return found;
  }

  JNIEnv* env_;
  bool started_ = false;
  jclass classClass_ = nullptr;
  jobject loader_ = nullptr;
  jmethodID forName_ = nullptr;
};

}  // namespace

void registerNatives(JNIEnv* env, std::span<const JavaClassNatives> classes) {
  ClassFinder finder(env);
  for (const JavaClassNatives& javaClass : classes) {
    jclass found = finder.find(javaClass.javaClass);
    if (found == nullptr) {
      throw std::runtime_error(std::string("The Java class ") + javaClass.javaClass +
                               " of the library's natives was not found");
    }
    // One at a time, so that an error names the native that Java does not declare.
    for (const Native& native : javaClass.natives) {
      JNINativeMethod method{const_cast<char*>(native.name()),
                             const_cast<char*>(native.signature()), native.function()};
      if (env->RegisterNatives(found, &method, 1) != JNI_OK) {
        env->ExceptionClear();
        env->DeleteLocalRef(found);
        throw std::runtime_error(std::string("The Java class ") + javaClass.javaClass +
                                 " declares no native " + native.name() + native.signature());
      }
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
    for (const Native& native : table.natives) {
      lines.push_back(std::string(table.javaClass) + " " + native.name() + " " +
                      native.signature() + (native.isStatic() ? " static" : " instance"));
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
