#pragma once

// What the natives of the fluid-property module classes share. A module's
// Java object holds the module as an IEOS, the root every module shares;
// create binds a new module that the Java object owns, and AbstractEOS's
// delete frees it (only a module the object owns).

#include <jni.h>

#include <string>

#include "bridge/LegacyPeer.h"
#include "modules/IEOS.h"

namespace modulejni {

inline constexpr const char* kT2ReactClass = "vandrile/legacy/eos/react/T2React";
inline constexpr const char* kAttrVectorClass = "vandrile/legacy/eos/react/AttrVector";

inline void deleteModule(void* owned) {
  delete static_cast<IEOS*>(owned);
}

template <class M>
void create(JNIEnv* env, jobject self) {
  IEOS* module = new M();
  try {
    legacypeer::adopt(env, self, module, &deleteModule);
  } catch (...) {
    delete module;
    throw;
  }
}

// The module behind a module object; an object without one raises.
inline IEOS& moduleOf(JNIEnv* env, jobject self) {
  auto* module = static_cast<IEOS*>(legacypeer::get(env, self));
  if (module == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the module object has no native module");
  return *module;
}

// The module as the class its Java class stands for; another raises.
template <class M>
M& kindOf(JNIEnv* env, jobject self) {
  auto* module = dynamic_cast<M*>(&moduleOf(env, self));
  if (module == nullptr) {
    const std::string text = std::string("the native module is not an ") + (M::kClassKey + 6);
    legacypeer::throwJava(env, "java/lang/IllegalStateException", text.c_str());
  }
  return *module;
}

}  // namespace modulejni
