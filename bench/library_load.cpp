// The time System.loadLibrary("vandrile_jni") takes in a Java VM, as the application pays it: a
// Java VM made in this process loads the library through vandrile.core.NativeLibrary.load() from a
// class loader of its own, and the timing covers that one call (the dynamic loader's work and the
// library's JNI_OnLoad: its runtime, the creators, the process-wide defaults, the scene classes'
// descriptors and the registration of every Java class's natives).
//
//   BM_FirstLoad   the process's first load: the library and its dependencies are mapped and
//                  relocated. One iteration per process; run the program several times for its
//                  spread (--benchmark_filter=First).
//   BM_Reload      each later load, through a new class loader once the previous one is collected
//                  and its copy unloaded (JNI_OnUnload has ended its runtime): the VM keeps the
//                  image mapped, so this is the load routine's own work on fresh services.
//
// The program does not link the library, so that the first load maps it as the application's VM
// does; it finds the Java classes and the library in the build tree it was built in, or the
// library in the folder VANDRILE_BENCH_LIB_DIR names (to compare two builds of it with one
// program). The media library (libvandrile_media.so, the video compressors' backend) is not loaded
// by the load. To split the first load, run it again with libvandrile_jni.so mapped before the VM
// starts (LD_PRELOAD): its load then costs only its JNI_OnLoad and the VM's own work.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

JNIEnv* env = nullptr;
// Whether this process has loaded the library before.
bool loadedBefore = false;

void fail(const char* what) {
  if (env != nullptr && env->ExceptionCheck()) env->ExceptionDescribe();
  std::fprintf(stderr, "library_load: %s\n", what);
  std::exit(1);
}

void startVm() {
  if (env != nullptr) return;
  std::string classPath = std::string("-Djava.class.path=") + VANDRILE_BENCH_JAVA_JAR;
  const char* folder = std::getenv("VANDRILE_BENCH_LIB_DIR");
  std::string libraryPath =
      std::string("-Djava.library.path=") +
      (folder != nullptr && *folder != '\0' ? folder : VANDRILE_BENCH_LIB_DIR);
  JavaVMOption options[2];
  options[0].optionString = classPath.data();
  options[1].optionString = libraryPath.data();
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = 2;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    fail("no Java VM");
  }
}

// A class loader over the library's Java classes alone, not delegating them to the system class
// loader, so that each one loads its own copy of the library.
jobject freshLoader() {
  jclass fileClass = env->FindClass("java/io/File");
  jobject file =
      env->NewObject(fileClass, env->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;)V"),
                     env->NewStringUTF(VANDRILE_BENCH_JAVA_JAR));
  jobject uri =
      env->CallObjectMethod(file, env->GetMethodID(fileClass, "toURI", "()Ljava/net/URI;"));
  jclass uriClass = env->FindClass("java/net/URI");
  jobject url = env->CallObjectMethod(uri, env->GetMethodID(uriClass, "toURL", "()Ljava/net/URL;"));
  jclass urlClass = env->FindClass("java/net/URL");
  jobjectArray urls = env->NewObjectArray(1, urlClass, url);
  jclass loaderClass = env->FindClass("java/lang/ClassLoader");
  jobject platform = env->CallStaticObjectMethod(
      loaderClass,
      env->GetStaticMethodID(loaderClass, "getPlatformClassLoader", "()Ljava/lang/ClassLoader;"));
  jclass urlLoaderClass = env->FindClass("java/net/URLClassLoader");
  jobject loader = env->NewObject(
      urlLoaderClass,
      env->GetMethodID(urlLoaderClass, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V"), urls,
      platform);
  if (loader == nullptr) fail("no class loader");
  return loader;
}

// NativeLibrary.load of the loader's own copy of the class.
jmethodID loadMethod(jobject loader, jclass* owner) {
  jclass loaderClass = env->FindClass("java/lang/ClassLoader");
  jobject cls = env->CallObjectMethod(
      loader, env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;"),
      env->NewStringUTF("vandrile.core.NativeLibrary"));
  if (cls == nullptr) fail("no vandrile.core.NativeLibrary");
  *owner = static_cast<jclass>(cls);
  return env->GetStaticMethodID(*owner, "load", "()V");
}

// Whether the library's runtime exists: it does from its JNI_OnLoad to its JNI_OnUnload.
bool libraryRuntimeExists() {
  void* library = dlopen("libvandrile_jni.so", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return false;
  auto* exists = reinterpret_cast<bool (*)()>(dlsym(library, "_ZN7runtime7Runtime6existsEv"));
  const bool answer = exists != nullptr && exists();
  dlclose(library);
  return answer;
}

// Loads the library through a new class loader, timing the load alone (when a state is given),
// then lets the loader go and waits, untimed, until the VM has unloaded that copy.
void loadOnce(benchmark::State* state) {
  if (state != nullptr) state->PauseTiming();
  if (env->PushLocalFrame(64) != 0) fail("no local frame");
  jobject loader = freshLoader();
  jclass owner = nullptr;
  jmethodID load = loadMethod(loader, &owner);
  if (state != nullptr) state->ResumeTiming();
  env->CallStaticVoidMethod(owner, load);
  if (state != nullptr) state->PauseTiming();
  if (env->ExceptionCheck()) fail("the load failed");
  loadedBefore = true;
  jweak weak = env->NewWeakGlobalRef(loader);
  jclass closeable = env->FindClass("java/io/Closeable");
  env->CallVoidMethod(loader, env->GetMethodID(closeable, "close", "()V"));
  env->PopLocalFrame(nullptr);
  jclass system = env->FindClass("java/lang/System");
  jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!env->IsSameObject(weak, nullptr) || libraryRuntimeExists()) {
    if (std::chrono::steady_clock::now() > deadline) fail("the class loader was not collected");
    env->CallStaticVoidMethod(system, gc);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  env->DeleteWeakGlobalRef(weak);
  env->DeleteLocalRef(system);
  // The VM lets go of its lock on the loaded libraries right after the unload returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (state != nullptr) state->ResumeTiming();
}

void BM_FirstLoad(benchmark::State& state) {
  startVm();
  if (loadedBefore) {
    state.SkipWithError("the library was loaded before; run this case alone");
    return;
  }
  for (auto _ : state) loadOnce(&state);
}
BENCHMARK(BM_FirstLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Reload(benchmark::State& state) {
  startVm();
  if (!loadedBefore) loadOnce(nullptr);  // the first load is BM_FirstLoad's
  for (auto _ : state) loadOnce(&state);
}
BENCHMARK(BM_Reload)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
