// The plain exports every legacy native of the application's other libraries
// may call: getPeer, setPeer, createPeer and createPeer2. A JNI failure inside
// them returns null with the Java exception pending.
//
// The addresses these take come from the other libraries, which own what they
// name and decide when it goes; this library cannot tell which object of
// theirs an address lives in, so setPeer and createPeer bind a plain handle, a
// view of nothing. It goes stale only when a Java object of this library owns
// the address and deletes it; an object the caller frees otherwise must not be
// used through the Java object afterwards. Addresses of this library's own
// objects reach Java through its natives, as views of their owners. The
// caller names the Java class, and so what the address holds: a handle made
// for an object of one of the library's peer classes (or a subclass of one)
// has the kind of the native type that class's natives read
// (jni/PeerKinds.h), so those natives take it; the caller answers for the
// address holding an object of that type. A live handle of the address of
// that kind is taken again. An object of any other class gets a handle of no
// kind, which every native refuses saying so; getPeer answers a handle of any
// kind.

#include <jni.h>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "jni/PeerKinds.h"

namespace {

using legacypeer::Kind;

// The peer classes whose natives read one native type, by the kind of that
// type; their subclasses (GridShiftZ, CellXYZ, the documents' and modules'
// classes) read the same.
struct PeerClass {
  const char* name;
  Kind kind;
};

constexpr PeerClass kPeerClasses[] = {
    {"vandrile/legacy/value/ValueConst", peerkinds::kValue},
    {"vandrile/legacy/value/ValueLinear2D", peerkinds::kValue},
    {"vandrile/legacy/value/ValueLinear3D", peerkinds::kValue},
    {"vandrile/legacy/value/ValueTable1D", peerkinds::kValue},
    {"vandrile/legacy/value/ValueContour2D", peerkinds::kValue},
    {"vandrile/legacy/value/ValueContour3D", peerkinds::kValue},
    {"vandrile/legacy/value/PolyFunc", peerkinds::kPolyFunc},
    {"vandrile/legacy/nmt/AttributeSet", peerkinds::kAttributeSet},
    {"vandrile/legacy/eos/react/AttrVector", peerkinds::kAttrList},
    {"vandrile/legacy/eos/react/T2React", peerkinds::kT2React},
    {"vandrile/legacy/eos/AbstractEOS", peerkinds::kModule},
    {"vandrile/legacy/grid/GridRect", peerkinds::kGrid},
    {"vandrile/legacy/grid/Cell", peerkinds::kCell},
    {"vandrile/legacy/grid/ExtraCell", peerkinds::kCell},
    {"vandrile/legacy/grid/ConnectionEx", peerkinds::kConnection},
    {"vandrile/gui/VandrileDoc", peerkinds::kDocument},
    {"vandrile/core/ResMod", peerkinds::kResModel},
    {"quenvale/nmt/NmtModel", peerkinds::kNmtModel},
};

// The kind of the native type that objects of the class read, or kUntyped
// for a class that is none of the peer classes nor derived from one (the
// walks and topology records, whose native objects only the library makes,
// are among those). A peer class the class loader cannot find is skipped.
Kind kindOfClass(JNIEnv* env, jclass javaClass) {
  for (const PeerClass& peer : kPeerClasses) {
    jclass known = env->FindClass(peer.name);
    if (known == nullptr) {
      env->ExceptionClear();
      continue;
    }
    const bool derived = env->IsAssignableFrom(javaClass, known) == JNI_TRUE;
    env->DeleteLocalRef(known);
    if (derived) return peer.kind;
  }
  return legacypeer::kUntyped;
}

}  // namespace

extern "C" JNIEXPORT void* JNICALL getPeer(JNIEnv* env, jobject object) {
  return jniBoundary(env, __func__, [&] { return legacypeer::getUntyped(env, object); });
}

extern "C" JNIEXPORT void JNICALL setPeer(JNIEnv* env, jobject object, void* address) {
  jniBoundary(env, __func__, [&] {
    if (object == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException", "setPeer: the object is null");
    }
    jclass javaClass = env->GetObjectClass(object);
    const Kind kind = kindOfClass(env, javaClass);
    env->DeleteLocalRef(javaClass);
    legacypeer::setAs(env, object, address, kind);
  });
}

extern "C" JNIEXPORT jobject JNICALL createPeer2(JNIEnv* env, void* address, jclass javaClass) {
  return jniBoundary(env, __func__, [&] {
    if (javaClass == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException",
                            "createPeer2: the class is null");
    }
    return legacypeer::create2As(env, address, javaClass, kindOfClass(env, javaClass));
  });
}

extern "C" JNIEXPORT jobject JNICALL createPeer(JNIEnv* env, void* address, const char* className) {
  return jniBoundary(env, __func__, [&] {
    if (className == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException",
                            "createPeer: the class name is null");
    }
    jclass javaClass = env->FindClass(className);
    if (javaClass == nullptr) throw jniutil::PendingJavaException("createPeer: no such class");
    jobject made = nullptr;
    try {
      made = legacypeer::create2As(env, address, javaClass, kindOfClass(env, javaClass));
    } catch (...) {
      env->DeleteLocalRef(javaClass);
      throw;
    }
    env->DeleteLocalRef(javaClass);
    return made;
  });
}
