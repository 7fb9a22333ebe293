// The natives of vandrile.legacy.nmt.AttributeSet. create and cloneAttributes
// bind a set that the Java object owns; destroy frees it, and only a set the
// object owns: the objects that getAttributeSet, getParent, toMap and the
// other getters make are wrappers of sets owned elsewhere, and their destroy
// does nothing. Those wrappers are views of the set they were read from (or
// share the handle of the Java object that owns what they show): stale once
// that set goes.
//
// Reading an attribute: an absent name reads as 0, 0.0, the empty string or
// null, as the parameter stores read it; an attribute of another type than
// the method reads raises IllegalArgumentException naming both. A null name
// raises NullPointerException; a call on an object without a native set
// raises IllegalStateException.

#include <jni.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "core/text/Log.h"
#include "jni/LibraryNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/ParamNatives.h"
#include "jni/PeerKinds.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"
#include "valuebase/PolyFunc.h"
#include "valuebase/Value.h"

namespace attribute_set_natives {
namespace {

using paramstore::Kind;

constexpr const char* kPolyFuncClass = "vandrile/legacy/value/PolyFunc";

AttributeSet& setOf(JNIEnv* env, jobject self) {
  auto* set = legacypeer::get<AttributeSet>(env, self);
  if (set == nullptr) {
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the AttributeSet object has no native set");
  }
  return *set;
}

util_String nameOf(JNIEnv* env, jstring name, const char* method) {
  return paramjni::stringArgument(env, name, method);
}

// The attribute found through the set's parent chain as an Attr<T>; null when
// no set of the chain holds the name (or holds it empty). An attribute of
// another type raises.
template <class T>
const Attr<T>* lookUp(JNIEnv* env, jobject self, jstring name, const char* method) {
  AttributeSet& set = setOf(env, self);
  const util_String key = nameOf(env, name, method);
  const Attribute* found = set.getAttribute(key.c_str());
  if (found == nullptr) return nullptr;
  auto* typed = dynamic_cast<const Attr<T>*>(found);
  if (typed == nullptr) {
    const std::string text = "the attribute \"" + std::string(key.c_str()) + "\" is a " +
                             found->className() + ", not a " + Attr<T>::key();
    paramjni::throwIllegal(env, method, text.c_str());
  }
  return typed;
}

void create(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::make_unique<AttributeSet>());
}

void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

template <Kind K>
void add(JNIEnv* env, jobject self, jstring name, paramstore::TypeOf<K> value, const char* method) {
  AttributeSet& set = setOf(env, self);
  paramstore::set<K>(&set, nameOf(env, name, method).c_str(), std::move(value));
}

void addDouble(JNIEnv* env, jobject self, jstring name, jdouble value) {
  add<Kind::Double>(env, self, name, value, "AttributeSet.addAttribute");
}

void addInt(JNIEnv* env, jobject self, jstring name, jint value) {
  add<Kind::Int>(env, self, name, value, "AttributeSet.addAttribute");
}

void addString(JNIEnv* env, jobject self, jstring name, jstring value) {
  constexpr const char* kMethod = "AttributeSet.addAttribute";
  util_String text = paramjni::stringArgument(env, value, kMethod);
  add<Kind::String>(env, self, name, std::move(text), kMethod);
}

void addSet(JNIEnv* env, jobject self, jstring name, jobject value) {
  constexpr const char* kMethod = "AttributeSet.addAttribute";
  add<Kind::Set>(env, self, name, paramjni::setObjectArgument(env, value, kMethod), kMethod);
}

void beginMod(JNIEnv* env, jobject self) {
  setOf(env, self).beginMod();
}

void endMod(JNIEnv* env, jobject self) {
  setOf(env, self).endMod();
}

// The copy names the same parent, held as the set holds it: whoever frees
// the parent, both lose it.
jobject cloneAttributes(JNIEnv* env, jobject self) {
  AttributeSet& set = setOf(env, self);
  jobject object =
      legacypeer::createAs(env, nullptr, paramjni::kAttributeSetClass, legacypeer::kUntyped);
  ownedpeer::bind(env, object, std::unique_ptr<AttributeSet>(set.cloneAttributes()));
  return object;
}

jobject getAttributeSet(JNIEnv* env, jobject self, jstring name) {
  auto* found = lookUp<AttributeSet*>(env, self, name, "AttributeSet.getAttributeSet");
  if (found == nullptr || found->value() == nullptr) return nullptr;
  return paramjni::setViewOf(env, self, found->value());
}

jdouble getDouble(JNIEnv* env, jobject self, jstring name) {
  auto* found = lookUp<double>(env, self, name, "AttributeSet.getDouble");
  return found == nullptr ? 0.0 : found->value();
}

jint getInt(JNIEnv* env, jobject self, jstring name) {
  auto* found = lookUp<int>(env, self, name, "AttributeSet.getInt");
  return found == nullptr ? 0 : found->value();
}

jstring getString(JNIEnv* env, jobject self, jstring name) {
  auto* found = lookUp<util_String>(env, self, name, "AttributeSet.getString");
  return legacypeer::newString(env, found == nullptr ? "" : found->value().c_str());
}

jobject getParent(JNIEnv* env, jobject self) {
  auto* set = legacypeer::get<AttributeSet>(env, self);
  if (set == nullptr || set->getParent() == nullptr) return nullptr;
  return paramjni::setViewOf(env, self, set->getParent());
}

jboolean isDefined(JNIEnv* env, jobject self, jstring name) {
  AttributeSet& set = setOf(env, self);
  return set.isDefined(nameOf(env, name, "AttributeSet.isDefined").c_str()) ? JNI_TRUE : JNI_FALSE;
}

void removeAttribute(JNIEnv* env, jobject self, jstring name) {
  AttributeSet& set = setOf(env, self);
  set.removeAttribute(nameOf(env, name, "AttributeSet.removeAttribute").c_str());
}

// The set holds the parent without owning it: whoever frees the parent (its
// Java object, its document, the set that owns it), the set then has none.
// The parent is pinned for the call, so a delete racing it on another thread
// frees it only after the set holds it, and the set then loses it.
void setParent(JNIEnv* env, jobject self, jobject parent) {
  AttributeSet& set = setOf(env, self);
  set.setParent(paramjni::setObjectArgument(env, parent, "AttributeSet.setParent"));
}

// A local reference that goes when the scope ends.
struct LocalRef {
  JNIEnv* env;
  jobject ref;
  ~LocalRef() {
    if (ref != nullptr) env->DeleteLocalRef(ref);
  }
};

jclass findClass(JNIEnv* env, const char* name) {
  jclass found = env->FindClass(name);
  if (found == nullptr) throw jniutil::PendingJavaException("a class of toMap was not found");
  return found;
}

jmethodID findMethod(JNIEnv* env, jclass javaClass, const char* name, const char* signature) {
  jmethodID method = env->GetMethodID(javaClass, name, signature);
  if (method == nullptr) throw jniutil::PendingJavaException("a method of toMap was not found");
  return method;
}

jobject checked(jobject made) {
  if (made == nullptr) throw jniutil::PendingJavaException("toMap could not make an object");
  return made;
}

// The Java form of one attribute's value, a view of `owner` for the objects
// it holds; null for a kind without one, after the line that names its type.
jobject mapValue(JNIEnv* env, const Attribute* attribute, handles::Handle owner) {
  if (attribute == nullptr) return nullptr;
  if (auto* i = dynamic_cast<const Attr<int>*>(attribute)) {
    jclass integer = findClass(env, "java/lang/Integer");
    LocalRef keep{env, integer};
    return checked(env->NewObject(integer, findMethod(env, integer, "<init>", "(I)V"), i->value()));
  }
  if (auto* d = dynamic_cast<const Attr<double>*>(attribute)) {
    jclass real = findClass(env, "java/lang/Double");
    LocalRef keep{env, real};
    return checked(env->NewObject(real, findMethod(env, real, "<init>", "(D)V"), d->value()));
  }
  if (auto* s = dynamic_cast<const Attr<util_String>*>(attribute))
    return legacypeer::newString(env, s->value().c_str());
  if (auto* set = dynamic_cast<const Attr<AttributeSet*>*>(attribute))
    return paramjni::setResult(env, set->value(), owner);
  if (auto* value = dynamic_cast<const Attr<Value*>*>(attribute))
    return paramjni::valueResult(env, value->value(), owner);
  if (auto* poly = dynamic_cast<const Attr<PolyFunc*>*>(attribute))
    return legacypeer::createView(env, poly->value(), kPolyFuncClass, owner);
  logFormat(LogSeverity::warning, "toMap() failed for type: %s", attribute->className());
  return nullptr;
}

// A new java.util.HashMap of the set's own attributes (not its parents'), in
// the buffer's walk order: each name to its value's Java form.
jobject toMap(JNIEnv* env, jobject self) {
  AttributeSet& set = setOf(env, self);
  jclass mapClass = findClass(env, "java/util/HashMap");
  LocalRef keepClass{env, mapClass};
  jobject map = checked(env->NewObject(mapClass, findMethod(env, mapClass, "<init>", "()V")));
  jmethodID put =
      findMethod(env, mapClass, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
  const handles::Handle owner = legacypeer::handleOf(env, self);
  set.buffer().forEach([&](const util_String& name, const Attribute* attribute) {
    LocalRef key{env, legacypeer::newString(env, name.c_str())};
    LocalRef value{env, mapValue(env, attribute, owner)};
    LocalRef previous{env, env->CallObjectMethod(map, put, key.ref, value.ref)};
    if (env->ExceptionCheck()) throw jniutil::PendingJavaException("HashMap.put failed");
  });
  return map;
}

#define STR "Ljava/lang/String;"
#define SET "Lvandrile/legacy/nmt/AttributeSet;"

using N = jnitable::NativesOf<"vandrile/legacy/nmt/AttributeSet">;

}  // namespace
}  // namespace attribute_set_natives

jnitable::JavaClassNatives attributeSetNatives() {
  using namespace attribute_set_natives;
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &create>(),
      N::native<"destroy", "()V", &destroy>(),
      N::native<"addAttribute", "(" STR "D)V", &addDouble>(),
      N::native<"addAttribute", "(" STR "I)V", &addInt>(),
      N::native<"addAttribute", "(" STR STR ")V", &addString>(),
      N::native<"addAttribute", "(" STR SET ")V", &addSet>(),
      N::native<"beginMod", "()V", &beginMod>(),
      N::native<"endMod", "()V", &endMod>(),
      N::native<"cloneAttributes", "()" SET, &cloneAttributes>(),
      N::native<"getAttributeSet", "(" STR ")" SET, &getAttributeSet>(),
      N::native<"getDouble", "(" STR ")D", &getDouble>(),
      N::native<"getInt", "(" STR ")I", &getInt>(),
      N::native<"getString", "(" STR ")" STR, &getString>(),
      N::native<"getParent", "()" SET, &getParent>(),
      N::native<"isDefined", "(" STR ")Z", &isDefined>(),
      N::native<"removeAttribute", "(" STR ")V", &removeAttribute>(),
      N::native<"setParent", "(" SET ")V", &setParent>(),
      N::native<"toMap", "()Ljava/util/HashMap;", &toMap>(),
  };
  return N::table(natives);
}
