// The natives of vandrile.legacy.eos.HYDRATE: create binds a new module that
// the Java object owns (every other module native is AbstractEOS's), its
// parameters by number in the set given, and its diffusion option. A number
// without a parameter raises IndexOutOfBoundsException; an absent parameter
// reads as 0, 0.0, the empty string or null. A polynomial is held by the set,
// never owned: the Java object that made it still frees it, and one read from
// a set is that object's, or else a view of the set.

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "jni/PeerKinds.h"
#include "modules/Hydrate.h"
#include "valuebase/PolyFunc.h"

namespace hydrate_natives {
namespace {

using paramjni::setArgument;

HYDRATE& module(JNIEnv* env, jobject self) {
  return modulejni::kindOf<HYDRATE>(env, self);
}

jdouble getDoubleParam(JNIEnv* env, jobject self, jobject set, jint n) {
  HYDRATE& h = module(env, self);
  return h.getDoubleParam(setArgument(env, set, "HYDRATE.getDoubleParam"), n);
}

jint getIntParam(JNIEnv* env, jobject self, jobject set, jint n) {
  HYDRATE& h = module(env, self);
  return h.getIntParam(setArgument(env, set, "HYDRATE.getIntParam"), n);
}

jobject getPolyFuncParam(JNIEnv* env, jobject self, jobject set, jint n) {
  HYDRATE& h = module(env, self);
  PolyFunc* poly = h.getPolyFuncParam(setArgument(env, set, "HYDRATE.getPolyFuncParam"), n);
  return poly == nullptr ? nullptr
                         : legacypeer::viewOf(env, set, poly, "vandrile/legacy/value/PolyFunc");
}

jstring getStringParam(JNIEnv* env, jobject self, jobject set, jint n) {
  HYDRATE& h = module(env, self);
  return legacypeer::newString(
      env, h.getStringParam(setArgument(env, set, "HYDRATE.getStringParam"), n).c_str());
}

void setDoubleParam(JNIEnv* env, jobject self, jobject set, jint n, jdouble value) {
  HYDRATE& h = module(env, self);
  h.setDoubleParam(setArgument(env, set, "HYDRATE.setDoubleParam"), n, value);
}

void setIntParam(JNIEnv* env, jobject self, jobject set, jint n, jint value) {
  HYDRATE& h = module(env, self);
  h.setIntParam(setArgument(env, set, "HYDRATE.setIntParam"), n, value);
}

void setPolyFuncParam(JNIEnv* env, jobject self, jobject set, jint n, jobject poly) {
  HYDRATE& h = module(env, self);
  AttributeSet* native = setArgument(env, set, "HYDRATE.setPolyFuncParam");
  h.setPolyFuncParam(native, n, legacypeer::get<PolyFunc>(env, poly));
}

void setStringParam(JNIEnv* env, jobject self, jobject set, jint n, jstring value) {
  HYDRATE& h = module(env, self);
  AttributeSet* native = setArgument(env, set, "HYDRATE.setStringParam");
  h.setStringParam(native, n, paramjni::stringArgument(env, value, "HYDRATE.setStringParam"));
}

jint getDiffOpt(JNIEnv* env, jobject self) {
  return module(env, self).getDiffOpt();
}

void setDiffOpt(JNIEnv* env, jobject self, jint option) {
  module(env, self).setDiffOpt(option);
}

#define SET "Lvandrile/legacy/nmt/AttributeSet;"
#define POLY "Lvandrile/legacy/value/PolyFunc;"

using N = jnitable::NativesOf<"vandrile/legacy/eos/HYDRATE">;

}  // namespace
}  // namespace hydrate_natives

jnitable::JavaClassNatives hydrateNatives() {
  using namespace hydrate_natives;
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<HYDRATE>>(),
      N::native<"getDoubleParam", "(" SET "I)D", &getDoubleParam>(),
      N::native<"getIntParam", "(" SET "I)I", &getIntParam>(),
      N::native<"getPolyFuncParam", "(" SET "I)" POLY, &getPolyFuncParam>(),
      N::native<"getStringParam", "(" SET "I)Ljava/lang/String;", &getStringParam>(),
      N::native<"setDoubleParam", "(" SET "ID)V", &setDoubleParam>(),
      N::native<"setIntParam", "(" SET "II)V", &setIntParam>(),
      N::native<"setPolyFuncParam", "(" SET "I" POLY ")V", &setPolyFuncParam>(),
      N::native<"setStringParam", "(" SET "ILjava/lang/String;)V", &setStringParam>(),
      N::native<"getDiffOpt", "()I", &getDiffOpt>(),
      N::native<"setDiffOpt", "(I)V", &setDiffOpt>(),
  };
  return N::table(natives);
}
