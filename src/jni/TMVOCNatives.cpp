// The natives of vandrile.legacy.eos.TMVOC: create, the VOC list and NCG
// selection, the module's flags, and the values it keeps in the attribute set
// given (logical variables by name, mole fractions, diffusion factors, the
// SELEC integers and AMRES, VOC names and the 32 properties of each VOC), with
// the generic module natives that the class declares again under its own
// name (the same handlers as AbstractEOS's).
//
// A value handed to setP ... setSn (or setLogicalVar) is kept by the set: the
// Java object that owned it no longer does, so deleting it afterwards frees
// nothing the set still holds. A position outside the VOC list raises
// IndexOutOfBoundsException; a null set NullPointerException.
//
// The class also declares getDiffuseFactor, setDiffuseFactor, getStateVar,
// isStateVarDefined, removeStateVar and setStateVar, which the VM has never
// been able to bind for this class: they stay out of the table, so a call
// raises UnsatisfiedLinkError as it always did.

#include <jni.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "modules/Tmvoc.h"

namespace tmvoc_natives {
namespace {

using paramjni::setArgument;

TMVOC& module(JNIEnv* env, jobject self) {
  return modulejni::kindOf<TMVOC>(env, self);
}

// A TMVOC operation on the set argument and the other Java arguments.
template <auto Member, jnitable::Text Method, class R, class... A>
R onSet(JNIEnv* env, jobject self, jobject set, A... args) {
  TMVOC& voc = module(env, self);
  AttributeSet* native = setArgument(env, set, Method.chars);
  return (voc.*Member)(native, args...);
}

// A TMVOC operation on the module's own data.
template <auto Member, class R, class... A>
R onModule(JNIEnv* env, jobject self, A... args) {
  return (module(env, self).*Member)(args...);
}

jint getNumVOCs(JNIEnv* env, jobject self, jobject set) {
  TMVOC& voc = module(env, self);
  setArgument(env, set, "TMVOC.getNumVOCs");
  return voc.getNumVOCs();
}

jstring getVOCName(JNIEnv* env, jobject self, jobject set, jint id) {
  TMVOC& voc = module(env, self);
  AttributeSet* native = setArgument(env, set, "TMVOC.getVOCName");
  return legacypeer::newString(env, voc.getVOCName(native, id).c_str());
}

void setVOCName(JNIEnv* env, jobject self, jobject set, jint id, jstring name) {
  TMVOC& voc = module(env, self);
  AttributeSet* native = setArgument(env, set, "TMVOC.setVOCName");
  voc.setVOCName(native, id, paramjni::stringArgument(env, name, "TMVOC.setVOCName"));
}

// The SELEC integer k (1 to 3).
template <int K, jnitable::Text Method>
jint getIE(JNIEnv* env, jobject self, jobject set) {
  TMVOC& voc = module(env, self);
  return voc.getIE(setArgument(env, set, Method.chars), K);
}

template <int K, jnitable::Text Method>
void setIE(JNIEnv* env, jobject self, jobject set, jint value) {
  TMVOC& voc = module(env, self);
  voc.setIE(setArgument(env, set, Method.chars), K, value);
}

template <int K, jnitable::Text Method>
jboolean isDefinedIE(JNIEnv* env, jobject self, jobject set) {
  TMVOC& voc = module(env, self);
  return voc.isDefinedIE(setArgument(env, set, Method.chars), K) ? JNI_TRUE : JNI_FALSE;
}

// The index of a VOC property in the module's table, found once.
template <jnitable::Text Name>
int propertyIndex() {
  static const int index = [] {
    for (int p = 0; p < TMVOC::kNumProperties; ++p) {
      if (std::strcmp(TMVOC::kProperties[p], Name.chars) == 0) return p;
    }
    throw std::logic_error(std::string("TMVOC has no VOC property ") + Name.chars);
  }();
  return index;
}

template <jnitable::Text Name, jnitable::Text Method>
jdouble getProperty(JNIEnv* env, jobject self, jobject set, jint id) {
  TMVOC& voc = module(env, self);
  return voc.getProperty(setArgument(env, set, Method.chars), propertyIndex<Name>(), id);
}

template <jnitable::Text Name, jnitable::Text Method>
void setProperty(JNIEnv* env, jobject self, jobject set, jint id, jdouble value) {
  TMVOC& voc = module(env, self);
  voc.setProperty(setArgument(env, set, Method.chars), propertyIndex<Name>(), id, value);
}

// Logical variables by name: I is 1 (P) to 5 (SN).
template <int I, jnitable::Text Method>
jobject getLogical(JNIEnv* env, jobject self, jobject set) {
  TMVOC& voc = module(env, self);
  Value* value = voc.getLogicalVar(setArgument(env, set, Method.chars), I);
  return paramjni::valueViewOf(env, set, value);
}

template <int I, jnitable::Text Method>
void setLogical(JNIEnv* env, jobject self, jobject set, jobject value) {
  TMVOC& voc = module(env, self);
  AttributeSet* native = setArgument(env, set, Method.chars);
  Value* held = paramjni::valueArgument(env, value, Method.chars);
  modulejni::keepLogicalVar(env, voc, native, I, held, value, set);
}

template <int I, jnitable::Text Method>
jboolean isDefinedLogical(JNIEnv* env, jobject self, jobject set) {
  TMVOC& voc = module(env, self);
  return voc.isLogicalVarDefined(setArgument(env, set, Method.chars), I) ? JNI_TRUE : JNI_FALSE;
}

template <int I, jnitable::Text Method>
void removeLogical(JNIEnv* env, jobject self, jobject set) {
  TMVOC& voc = module(env, self);
  voc.removeLogicalVar(setArgument(env, set, Method.chars), I);
}

#define SET "Lvandrile/legacy/nmt/AttributeSet;"
#define OBJ "Ljava/lang/Object;"
#define STR "Ljava/lang/String;"

using N = jnitable::NativesOf<"vandrile/legacy/eos/TMVOC">;
namespace g = modulejni::generic;

// clang-format off
// The 32 VOC properties in the order the Java class declares them.
#define TMVOC_PROPERTIES(X) \
  X(ALAM) X(AMO) X(CPA) X(CPB) X(CPC) X(CPD) X(DIFV0) X(DIPOLM) X(FOX) X(OCK) X(OMEGA) \
  X(PCRIT) X(RHOREF) X(SOLA) X(SOLB) X(SOLC) X(SOLD) X(TBOIL) X(TCRIT) X(TDENRF) X(TDIFRF) \
  X(TEXPO) X(VLOA) X(VLOB) X(VLOC) X(VLOD) X(VOLCRT) X(VPA) X(VPB) X(VPC) X(VPD) X(ZCRIT)
#define TMVOC_PROPERTY_NATIVES(P) \
  N::native<"get" #P, "(" SET "I)D", &getProperty<#P, "TMVOC.get" #P>>(), \
  N::native<"set" #P, "(" SET "ID)V", &setProperty<#P, "TMVOC.set" #P>>(),
// The logical variables by name: (name, index).
#define TMVOC_LOGICAL_NATIVES(V, I) \
  N::native<"get" #V, "(" SET ")" OBJ, &getLogical<I, "TMVOC.get" #V>>(), \
  N::native<"set" #V, "(" SET OBJ ")V", &setLogical<I, "TMVOC.set" #V>>(), \
  N::native<"remove" #V, "(" SET ")V", &removeLogical<I, "TMVOC.remove" #V>>(),
#define ON_SET(name, signature, R, ...) \
  N::native<#name, signature, &onSet<&TMVOC::name, "TMVOC." #name, R __VA_OPT__(, ) __VA_ARGS__>>()
#define GENERIC(name, signature) N::native<#name, signature, &g::name>()
// clang-format on

}  // namespace
}  // namespace tmvoc_natives

jnitable::JavaClassNatives tmvocNatives() {
  using namespace tmvoc_natives;
  static const jnitable::Native natives[] = {
      // Creation, the VOC list, the NCG selection and the module's flags.
      N::native<"create", "()V", &modulejni::create<TMVOC>>(),
      ON_SET(addVOC, "(" SET ")I", jint),
      ON_SET(removeVOC, "(" SET "I)V", void, jint),
      N::native<"getNumVOCs", "(" SET ")I", &getNumVOCs>(),
      N::native<"getNumActiveVOC", "()I", &onModule<&TMVOC::getNumActiveVOC, jint>>(),
      ON_SET(getActiveID, "(" SET "I)I", jint, jint),
      N::native<"getVOCCompNum", "(I)I", &onModule<&TMVOC::getVOCCompNum, jint, jint>>(),
      ON_SET(getNCGActive, "(" SET "I)Z", jboolean, jint),
      ON_SET(setNCGActive, "(" SET "IZ)V", void, jint, jboolean),
      N::native<"getNumNCGs", "()I", &onModule<&TMVOC::getNumNCGs, jint>>(),
      N::native<"getIsothermal", "()Z", &onModule<&TMVOC::getIsothermal, jboolean>>(),
      N::native<"setIsothermal", "(Z)V", &onModule<&TMVOC::setIsothermal, void, jboolean>>(),
      N::native<"setMolDiffusion", "(Z)V", &onModule<&TMVOC::setMolDiffusion, void, jboolean>>(),
      // Values kept in the set.
      N::native<"getVOCName", "(" SET "I)" STR, &getVOCName>(),
      N::native<"setVOCName", "(" SET "I" STR ")V", &setVOCName>(),
      ON_SET(getVOCMolFrac, "(" SET "I)D", jdouble, jint),
      ON_SET(isDefinedVOCMolFrac, "(" SET "I)Z", jboolean, jint),
      ON_SET(removeVOCMolFrac, "(" SET "I)V", void, jint),
      ON_SET(setVOCMolFrac, "(" SET "ID)V", void, jint, jdouble),
      ON_SET(getNCGMolFrac, "(" SET "I)D", jdouble, jint),
      ON_SET(isDefinedNCGMolFrac, "(" SET "I)Z", jboolean, jint),
      ON_SET(removeNCGMolFrac, "(" SET "I)V", void, jint),
      ON_SET(setNCGMolFrac, "(" SET "ID)V", void, jint, jdouble),
      ON_SET(getDiffuseFactorSTD, "(" SET "II)D", jdouble, jint, jint),
      ON_SET(getDiffuseFactorNCG, "(" SET "II)D", jdouble, jint, jint),
      ON_SET(getDiffuseFactorVOC, "(" SET "II)D", jdouble, jint, jint),
      ON_SET(setDiffuseFactorSTD, "(" SET "IID)V", void, jint, jint, jdouble),
      ON_SET(setDiffuseFactorNCG, "(" SET "IID)V", void, jint, jint, jdouble),
      ON_SET(setDiffuseFactorVOC, "(" SET "IID)V", void, jint, jint, jdouble),
      N::native<"getIE1", "(" SET ")I", &getIE<1, "TMVOC.getIE1">>(),
      N::native<"getIE2", "(" SET ")I", &getIE<2, "TMVOC.getIE2">>(),
      N::native<"getIE3", "(" SET ")I", &getIE<3, "TMVOC.getIE3">>(),
      N::native<"setIE1", "(" SET "I)V", &setIE<1, "TMVOC.setIE1">>(),
      N::native<"setIE2", "(" SET "I)V", &setIE<2, "TMVOC.setIE2">>(),
      N::native<"setIE3", "(" SET "I)V", &setIE<3, "TMVOC.setIE3">>(),
      N::native<"isDefinedIE1", "(" SET ")Z", &isDefinedIE<1, "TMVOC.isDefinedIE1">>(),
      N::native<"isDefinedIE2", "(" SET ")Z", &isDefinedIE<2, "TMVOC.isDefinedIE2">>(),
      N::native<"isDefinedIE3", "(" SET ")Z", &isDefinedIE<3, "TMVOC.isDefinedIE3">>(),
      ON_SET(isDefinedAMRES, "(" SET ")Z", jboolean),
      ON_SET(getAMRES, "(" SET ")D", jdouble),
      ON_SET(setAMRES, "(" SET "D)V", void, jdouble),
      TMVOC_PROPERTIES(TMVOC_PROPERTY_NATIVES)
      // Logical variables by name; SN has no isDefined of its own.
      TMVOC_LOGICAL_NATIVES(P, 1) TMVOC_LOGICAL_NATIVES(T, 2) TMVOC_LOGICAL_NATIVES(Sg, 3)
          TMVOC_LOGICAL_NATIVES(Sw, 4) TMVOC_LOGICAL_NATIVES(Sn, 5)
              N::native<"isDefinedP", "(" SET ")Z", &isDefinedLogical<1, "TMVOC.isDefinedP">>(),
      N::native<"isDefinedT", "(" SET ")Z", &isDefinedLogical<2, "TMVOC.isDefinedT">>(),
      N::native<"isDefinedSg", "(" SET ")Z", &isDefinedLogical<3, "TMVOC.isDefinedSg">>(),
      N::native<"isDefinedSw", "(" SET ")Z", &isDefinedLogical<4, "TMVOC.isDefinedSw">>(),
      // The component-source and component-well sets, and the generic module
      // natives the class declares again.
      GENERIC(getCompBCAttr, "(" SET "I)" SET),
      GENERIC(getCompWellAttr, "(" SET "I)" SET),
      GENERIC(setCompWellAttr, "(" SET "I" SET ")V"),
      N::native<"delete", "()V", &g::destroy>(),
      GENERIC(getComponentName, "(I)" STR),
      GENERIC(getLogicalVar, "(" SET "I)" OBJ),
      GENERIC(getLogicalVarName, "(I)" STR),
      GENERIC(getMolDiffusion, "()Z"),
      GENERIC(getNB, "()I"),
      GENERIC(getNEQ, "()I"),
      GENERIC(getNK, "()I"),
      GENERIC(getNPH, "()I"),
      GENERIC(getNumComponents, "()I"),
      GENERIC(getNumLogicalVars, "()I"),
      GENERIC(getNumStateVars, "()I"),
      GENERIC(getVarFormat, "(" SET ")I"),
      GENERIC(initAllVars, "(" SET ")V"),
      GENERIC(isCompBCDefined, "(" SET "I)Z"),
      GENERIC(isCompWellDefined, "(" SET "I)Z"),
      GENERIC(isLogicalVarDefined, "(" SET "I)Z"),
      GENERIC(removeCompBC, "(" SET "I)V"),
      GENERIC(removeCompWell, "(" SET "I)V"),
      GENERIC(removeLogicalVar, "(" SET "I)V"),
      GENERIC(setCompBCAttr, "(" SET "I" SET ")V"),
      GENERIC(setLogicalVar, "(" SET "I" OBJ ")V"),
      GENERIC(setState, "(" SET "[D)Z"),
      GENERIC(setVarFormat, "(" SET "I)V"),
  };
  return N::table(natives);
}
