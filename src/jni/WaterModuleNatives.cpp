// The natives of the water modules' Java classes vandrile.legacy.eos.EOS1 ..
// EOS9, one table per class made from the module's row: create binds a new
// module that the Java object owns (every other module native is
// AbstractEOS's), and the natives of the module's own field follow it: the
// brine property option (EOS7), the reference water properties by index (EOS9;
// indexes outside 0 to 6 read 0.0 and false and change nothing) and the
// reference set, which comes back as a new Java object on the set the module
// keeps, a view of the module's object.

#include <jni.h>

#include <string_view>

#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "modules/WaterModules.h"

namespace water_module_natives {
namespace {

using moduletable::OwnField;

// "vandrile/legacy/eos/<name>" for the class key "class <name>".
template <const moduletable::Row& R>
consteval auto javaClass() {
  constexpr std::string_view package = "vandrile/legacy/eos/";
  constexpr std::string_view name = std::string_view(R.classKey).substr(6);
  jnitable::Text<package.size() + name.size() + 1> out;
  size_t at = 0;
  for (char c : package) out.chars[at++] = c;
  for (char c : name) out.chars[at++] = c;
  out.chars[at] = '\0';
  return out;
}

template <class M>
jint getBrineProps(JNIEnv* env, jobject self) {
  return modulejni::kindOf<M>(env, self).getBrineProps();
}

template <class M>
void setBrineProps(JNIEnv* env, jobject self, jint option) {
  modulejni::kindOf<M>(env, self).setBrineProps(option);
}

template <class M>
jobject getRefco(JNIEnv* env, jobject self) {
  return paramjni::setResult(env, modulejni::kindOf<M>(env, self).getRefco(),
                             legacypeer::handleOf(env, self));
}

template <class M>
jdouble getWaterProperty(JNIEnv* env, jobject self, jint index) {
  return modulejni::kindOf<M>(env, self).getWaterProperty(index);
}

template <class M>
jboolean isDefinedWaterProperty(JNIEnv* env, jobject self, jint index) {
  return modulejni::kindOf<M>(env, self).isDefinedWaterProperty(index) ? JNI_TRUE : JNI_FALSE;
}

template <class M>
void removeWaterProperty(JNIEnv* env, jobject self, jint index) {
  modulejni::kindOf<M>(env, self).removeWaterProperty(index);
}

template <class M>
void setWaterProperty(JNIEnv* env, jobject self, jint index, jdouble value) {
  modulejni::kindOf<M>(env, self).setWaterProperty(index, value);
}

template <const moduletable::Row& R>
jnitable::JavaClassNatives moduleNatives() {
  using M = WaterModule<R>;
  using N = jnitable::NativesOf<javaClass<R>()>;
  if constexpr (R.field == OwnField::BrineOption) {
    static const jnitable::Native natives[] = {
        N::template native<"create", "()V", &modulejni::create<M>>(),
        N::template native<"getBrineProps", "()I", &getBrineProps<M>>(),
        N::template native<"setBrineProps", "(I)V", &setBrineProps<M>>(),
    };
    return N::table(natives);
  } else if constexpr (R.field == OwnField::ReferenceSet) {
    static const jnitable::Native natives[] = {
        N::template native<"create", "()V", &modulejni::create<M>>(),
        N::template native<"getRefco", "()Lvandrile/legacy/nmt/AttributeSet;", &getRefco<M>>(),
        N::template native<"getWaterProperty", "(I)D", &getWaterProperty<M>>(),
        N::template native<"isDefinedWaterProperty", "(I)Z", &isDefinedWaterProperty<M>>(),
        N::template native<"removeWaterProperty", "(I)V", &removeWaterProperty<M>>(),
        N::template native<"setWaterProperty", "(ID)V", &setWaterProperty<M>>(),
    };
    return N::table(natives);
  } else {
    static const jnitable::Native natives[] = {
        N::template native<"create", "()V", &modulejni::create<M>>(),
    };
    return N::table(natives);
  }
}

}  // namespace
}  // namespace water_module_natives

jnitable::JavaClassNatives eos1Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos1>();
}
jnitable::JavaClassNatives eos2Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos2>();
}
jnitable::JavaClassNatives eos3Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos3>();
}
jnitable::JavaClassNatives eos4Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos4>();
}
jnitable::JavaClassNatives eos5Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos5>();
}
jnitable::JavaClassNatives eos7Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos7>();
}
jnitable::JavaClassNatives eos7RNatives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos7R>();
}
jnitable::JavaClassNatives eos9Natives() {
  using namespace water_module_natives;
  return moduleNatives<moduletable::kEos9>();
}
