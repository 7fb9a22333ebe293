// The natives of quenvale.util.Win32Native: the desktop services the Java application asks the
// system for. On X11 any client may raise its windows, so permission to take the foreground is
// granted as given; an AWT component's window handle is its X window; the proxy is the user's
// manual one from the environment.

#include <jni.h>

#include <optional>
#include <string>

#include "core/os/ProxySettings.h"
#include "gl/platform/AwtDrawingSurface.h"
#include "jni/LibraryNatives.h"
#include "scenebind/WireText.h"

namespace win32_native_natives {
namespace {

// Nothing to allow: the answer is success.
jint allowForegroundWindow(JNIEnv*, jclass, jint /*processId*/) {
  return 1;
}

// The component's X window; 0 when it has none. The calling thread's processor affinity is
// left as it is.
jlong componentWindow(JNIEnv* env, jclass, jobject component) {
  if (component == nullptr) return 0;
  return static_cast<jlong>(gl::glx::awtComponentWindow(env, component));
}

// A new Win32Native$ProxyConfig as its constructor makes it, with "type" 1 and "proxy" the
// proxy list when the user has a manual proxy. The proxy may carry a password: it goes to Java
// and nowhere else. A missing class, constructor or field leaves Java's error pending.
jobject proxyConfig(JNIEnv* env, jclass) {
  jclass type = env->FindClass("quenvale/util/Win32Native$ProxyConfig");
  if (type == nullptr) return nullptr;
  jmethodID constructor = env->GetMethodID(type, "<init>", "()V");
  if (constructor == nullptr) return nullptr;
  jobject config = env->NewObject(type, constructor);
  if (config == nullptr) return nullptr;
  std::optional<std::string> proxy = environmentProxy();
  if (!proxy) return config;
  jfieldID typeField = env->GetFieldID(type, "type", "I");
  if (typeField == nullptr) return nullptr;
  jfieldID proxyField = env->GetFieldID(type, "proxy", "Ljava/lang/String;");
  if (proxyField == nullptr) return nullptr;
  std::u16string text = scenebind::utf16Of(*proxy);
  jstring value =
      env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
  if (value == nullptr) return nullptr;
  env->SetIntField(config, typeField, 1);
  env->SetObjectField(config, proxyField, value);
  env->DeleteLocalRef(value);
  return config;
}

using N = jnitable::NativesOf<"quenvale/util/Win32Native">;

}  // namespace
}  // namespace win32_native_natives

jnitable::JavaClassNatives win32NativeNatives() {
  using namespace win32_native_natives;
  static const jnitable::Native natives[] = {
      N::native<"allowSetForegroundWindow", "(I)I", &allowForegroundWindow>(),
      N::native<"getHwnd", "(Ljava/awt/Component;)J", &componentWindow>(),
      N::native<"jniGetProxyConfig", "()Lquenvale/util/Win32Native$ProxyConfig;", &proxyConfig>(),
  };
  return N::table(natives);
}
