#pragma once

// The one Java VM of a benchmark program that calls the library from Java: started on the
// benchmark thread over the library's Java classes and the program's own (the class path and
// library folder bench/CMakeLists.txt gives as VANDRILE_BENCH_CLASS_PATH and
// VANDRILE_BENCH_LIBRARY_DIR), and never destroyed (a process starts one VM).

#include <jni.h>

#include <string>

namespace benchjvm {

struct Vm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  // The program's class, a global reference.
  jclass bench = nullptr;
  // Why the VM cannot be used; empty when it can.
  std::string error;
};

// Records why the VM cannot be used and describes a pending Java exception.
inline void fail(Vm& vm, const char* what) {
  vm.error = what;
  if (vm.env != nullptr && vm.env->ExceptionCheck()) vm.env->ExceptionDescribe();
}

// Starts the VM and finds the class benchClass on its class path.
inline Vm start(const char* benchClass) {
  Vm v;
#if defined(VANDRILE_BENCH_CLASS_PATH) && defined(VANDRILE_BENCH_LIBRARY_DIR)
  std::string classPath = std::string("-Djava.class.path=") + VANDRILE_BENCH_CLASS_PATH;
  std::string libraryPath = std::string("-Djava.library.path=") + VANDRILE_BENCH_LIBRARY_DIR;
  JavaVMOption options[2] = {{classPath.data(), nullptr}, {libraryPath.data(), nullptr}};
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = 2;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  void* env = nullptr;
  if (JNI_CreateJavaVM(&v.vm, &env, &args) != JNI_OK) {
    fail(v, "JNI_CreateJavaVM failed");
    return v;
  }
  v.env = static_cast<JNIEnv*>(env);
  jclass local = v.env->FindClass(benchClass);
  if (local == nullptr) {
    fail(v, (std::string("no class ") + benchClass + " on the class path").c_str());
    return v;
  }
  v.bench = static_cast<jclass>(v.env->NewGlobalRef(local));
#else
  (void)benchClass;
  v.error = "built without the Java classes (VANDRILE_BUILD_JAVA off)";
#endif
  return v;
}

}  // namespace benchjvm
