// The natives of vandrile.legacy.eos.react.AttrVector: a list of attribute
// sets of a TOUGHREACT model, which the Java object refers to without owning
// it or its sets; a set it answers is a view of the list's object. A set
// freed by its owner is no longer in the list. A set added is only held; one
// the list owns (the model's read made it) goes when remove drops its entry,
// and what Java read of it goes stale. A null set raises
// NullPointerException, an index outside the list IndexOutOfBoundsException.

#include <jni.h>

#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/ParamNatives.h"
#include "jni/PeerKinds.h"
#include "react/T2React.h"

namespace attr_vector_natives {
namespace {

AttrList& listOf(JNIEnv* env, jobject self) {
  auto* list = legacypeer::get<AttrList>(env, self);
  if (list == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the AttrVector object has no native list");
  return *list;
}

[[noreturn]] void outside(JNIEnv* env, const AttrList& list, jint index, const char* method) {
  const std::string text = std::string(method) + ": index " + std::to_string(index) +
                           " is outside the list of " + std::to_string(list.size());
  legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
}

void addSet(JNIEnv* env, jobject self, jobject set) {
  AttrList& list = listOf(env, self);
  list.push_back(paramjni::setArgument(env, set, "AttrVector.add"));
}

// One read of the list each, checked and answered together: a walk by index
// costs O(1) a set and allocates nothing.
jobject getAt(JNIEnv* env, jobject self, jint index) {
  AttrList& list = listOf(env, self);
  AttributeSet* set = index < 0 ? nullptr : list.at(static_cast<size_t>(index));
  if (set == nullptr) outside(env, list, index, "AttrVector.get");
  return paramjni::setResult(env, set, legacypeer::handleOf(env, self));
}

void removeAt(JNIEnv* env, jobject self, jint index) {
  AttrList& list = listOf(env, self);
  if (index < 0 || !list.erase(static_cast<size_t>(index)))
    outside(env, list, index, "AttrVector.remove");
}

jint sizeOf(JNIEnv* env, jobject self) {
  return static_cast<jint>(listOf(env, self).size());
}

using N = jnitable::NativesOf<"vandrile/legacy/eos/react/AttrVector">;

}  // namespace
}  // namespace attr_vector_natives

jnitable::JavaClassNatives attrVectorNatives() {
  using namespace attr_vector_natives;
  static const jnitable::Native natives[] = {
      N::native<"add", "(Lvandrile/legacy/nmt/AttributeSet;)V", &addSet>(),
      N::native<"get", "(I)Lvandrile/legacy/nmt/AttributeSet;", &getAt>(),
      N::native<"remove", "(I)V", &removeAt>(),
      N::native<"size", "()I", &sizeOf>(),
  };
  return N::table(natives);
}
