// The natives of vandrile.legacy.eos.T2VOC: create, and the VOC's properties
// kept in the attribute set given (the module itself holds none of them): a
// getter and a setter per numeric property, declared from one list, and the
// name. Every other module native of the class is AbstractEOS's.
//
// The Java class also declares getCompWellAttr, setCompWellAttr,
// isCompWellDefined and removeCompWell, which the VM has never been able to
// bind for this class: they stay out of the table, so a call raises
// UnsatisfiedLinkError as it always did (TMVOC's table binds the first two).

#include <jni.h>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "modules/T2voc.h"

namespace t2_voc_natives {
namespace {

using paramjni::setArgument;

// The numeric properties in the order the Java class declares them.
// clang-format off
#define T2VOC_PROPERTIES(X) \
  X(ALAM) X(AMO) X(CPA) X(CPB) X(CPC) X(CPD) X(DIFV0) X(DIPOLM) X(FOX) X(HENRY) X(OCK) \
  X(OMEGA) X(PCRIT) X(RHOREF) X(SOLA) X(SOLB) X(SOLC) X(SOLD) X(TBOIL) X(TCRIT) X(TDENRF) \
  X(TDIFRF) X(TEXPO) X(VLOA) X(VLOB) X(VLOC) X(VLOD) X(VOLCRT) X(VPA) X(VPB) X(VPC) X(VPD) \
  X(ZCRIT)
// clang-format on

T2VOC& module(JNIEnv* env, jobject self) {
  return modulejni::kindOf<T2VOC>(env, self);
}

template <T2VOC::Property P, jnitable::Text Method>
jdouble getProperty(JNIEnv* env, jobject self, jobject set) {
  T2VOC& voc = module(env, self);
  return voc.getProperty(setArgument(env, set, Method.chars), P);
}

template <T2VOC::Property P, jnitable::Text Method>
void setProperty(JNIEnv* env, jobject self, jobject set, jdouble value) {
  T2VOC& voc = module(env, self);
  voc.setProperty(setArgument(env, set, Method.chars), P, value);
}

jstring getVOCName(JNIEnv* env, jobject self, jobject set) {
  T2VOC& voc = module(env, self);
  return legacypeer::newString(env,
                               voc.getVOCName(setArgument(env, set, "T2VOC.getVOCName")).c_str());
}

void setVOCName(JNIEnv* env, jobject self, jobject set, jstring name) {
  T2VOC& voc = module(env, self);
  AttributeSet* native = setArgument(env, set, "T2VOC.setVOCName");
  voc.setVOCName(native, paramjni::stringArgument(env, name, "T2VOC.setVOCName"));
}

#define SET "Lvandrile/legacy/nmt/AttributeSet;"

using N = jnitable::NativesOf<"vandrile/legacy/eos/T2VOC">;

// clang-format off
#define T2VOC_PROPERTY_NATIVES(P) \
  N::native<"get" #P, "(" SET ")D", &getProperty<T2VOC::P, "T2VOC.get" #P>>(), \
  N::native<"set" #P, "(" SET "D)V", &setProperty<T2VOC::P, "T2VOC.set" #P>>(),
// clang-format on

}  // namespace
}  // namespace t2_voc_natives

jnitable::JavaClassNatives t2vocNatives() {
  using namespace t2_voc_natives;
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &modulejni::create<T2VOC>>(),
      T2VOC_PROPERTIES(T2VOC_PROPERTY_NATIVES)
          N::native<"getVOCName", "(" SET ")Ljava/lang/String;", &getVOCName>(),
      N::native<"setVOCName", "(" SET "Ljava/lang/String;)V", &setVOCName>(),
  };
  return N::table(natives);
}
