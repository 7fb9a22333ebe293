// The natives of vandrile.gui.TetradDoc: jniInit binds a new empty document
// that the Java object owns, jniDelete frees it; the others act on it. A
// write that fails raises java.io.IOException naming the path and the
// system's reason; a native called on a deleted document raises
// IllegalStateException.

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "tetrad/TetradDoc.h"

namespace {

TetradDoc& docOf(JNIEnv* env, jobject self) {
  auto* doc = static_cast<TetradDoc*>(legacypeer::get(env, self));
  if (doc == nullptr) {
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the TETRAD document has been deleted");
  }
  return *doc;
}

void jniInit(JNIEnv* env, jobject self) {
  // A document the object held before goes; one it only referred to stays.
  legacypeer::deletePeer(env, self);
  auto* doc = new TetradDoc();
  try {
    legacypeer::adopt(env, self, doc, [](void* owned) { delete static_cast<VandrileDoc*>(owned); });
  } catch (...) {
    delete doc;
    throw;
  }
}

jobject jniCreateMaterial(JNIEnv* env, jobject self) {
  AttributeSet* material = docOf(env, self).createMaterial();
  return legacypeer::create(env, material, "vandrile/legacy/nmt/AttributeSet");
}

jint readLegacyModel(JNIEnv* env, jobject self, jstring path) {
  TetradDoc& doc = docOf(env, self);
  if (path == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "path");
  legacypeer::StringChars bytes(env, path);
  return doc.loadFromPath(bytes.get());
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

template <void (TetradDoc::*Write)(const std::string&) const>
void write(JNIEnv* env, jobject self, jstring path) {
  const TetradDoc& doc = docOf(env, self);
  if (path == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "path");
  legacypeer::StringChars bytes(env, path);
  try {
    (doc.*Write)(bytes.get());
  } catch (const tetrad::TetradFileError& error) {
    legacypeer::throwJava(env, "java/io/IOException", error.what());
  }
}

using N = jnitable::NativesOf<"vandrile/gui/TetradDoc">;

}  // namespace

jnitable::JavaClassNatives tetradDocNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"jniCreateMaterial", "()Lvandrile/legacy/nmt/AttributeSet;", &jniCreateMaterial>(),
      N::native<"readLegacyModel", "(Ljava/lang/String;)I", &readLegacyModel>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"writeTetradFile", "(Ljava/lang/String;)V", &write<&TetradDoc::writeTetradFile>>(),
      N::native<"writeIntersimFile", "(Ljava/lang/String;)V",
                &write<&TetradDoc::writeIntersimFile>>(),
  };
  return N::table(natives);
}
