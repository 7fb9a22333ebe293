// The natives of vandrile.gui.TetradDoc: jniInit binds a new empty document
// that the Java object owns, jniDelete frees it; the others act on it. A
// write that fails raises java.io.IOException naming the path and the
// system's reason; a native called on a deleted document raises
// IllegalStateException.
//
// The Java object owns the models its document reads, with their parameter
// sets: a load frees the one it replaced, jniDelete the rest (OwningDoc); the base
// class's getLegacyModel hands the model out only as a view. The materials
// jniCreateMaterial makes are the document's: views of it, stale once a second
// jniInit, a load or jniDelete frees them.

#include <jni.h>

#include <memory>
#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "doc/OwningDoc.h"
#include "jni/DocPeers.h"
#include "jni/GridPeers.h"
#include "jni/JavaPaths.h"
#include "jni/JavaProgress.h"
#include "jni/LibraryNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "tetrad/TetradDoc.h"

namespace tetrad_doc_natives {
namespace {

using javaprogress::JavaProgress;

// The peer of every document object is its VandrileDoc (the natives of the
// base class VandrileDoc take it as one).
TetradDoc& docOf(JNIEnv* env, jobject self) {
  auto* doc = dynamic_cast<TetradDoc*>(&docjni::docOf(env, self));
  if (doc == nullptr) docjni::wrongDocument(env, "a TETRAD document");
  return *doc;
}

// A document the object owned before goes; one it only referred to stays.
void jniInit(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::unique_ptr<VandrileDoc>(new OwningDoc<TetradDoc>()));
}

jobject jniCreateMaterial(JNIEnv* env, jobject self) {
  AttributeSet* material = docOf(env, self).createMaterial();
  return legacypeer::viewOf(env, self, material, "vandrile/legacy/nmt/AttributeSet");
}

jint readLegacyModel(JNIEnv* env, jobject self, jstring path) {
  TetradDoc& doc = docOf(env, self);
  const std::string bytes = javapaths::pathBytes(env, path);
  // The grid a load replaces takes its objects (and their cells') with it.
  legacypeer::releaseViews(env, self);
  return doc.loadFromPath(bytes.c_str());
}

jint readLegacyModelReporting(JNIEnv* env, jobject self, jstring path, jobject listener) {
  TetradDoc& doc = docOf(env, self);
  if (listener == nullptr) return readLegacyModel(env, self, path);
  const std::string bytes = javapaths::pathBytes(env, path);
  JavaProgress progress(env, listener);
  struct Listening {
    TetradDoc& doc;
    ~Listening() { doc.setProgressListener(nullptr); }
  } listening{doc};
  doc.setProgressListener(&progress);
  legacypeer::releaseViews(env, self);
  const jint result = doc.loadFromPath(bytes.c_str());
  if (env->ExceptionCheck()) throw jniutil::PendingJavaException("the progress listener raised");
  return result;
}

// The grid as an object of its own class (GridShiftZ or GridRect), so that
// the shifted-Z natives never act on another kind of grid; null without one.
jobject getLegacyGrid(JNIEnv* env, jobject self) {
  return gridjni::gridObject(env, docOf(env, self).grid(), legacypeer::handleOf(env, self));
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

template <void (TetradDoc::*Write)(const std::string&) const>
void write(JNIEnv* env, jobject self, jstring path) {
  const TetradDoc& doc = docOf(env, self);
  // A TetradFileError reaches Java through the boundary as java.io.IOException.
  (doc.*Write)(javapaths::pathBytes(env, path));
}

using N = jnitable::NativesOf<"vandrile/gui/TetradDoc">;

}  // namespace
}  // namespace tetrad_doc_natives

jnitable::JavaClassNatives tetradDocNatives() {
  using namespace tetrad_doc_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"jniCreateMaterial", "()Lvandrile/legacy/nmt/AttributeSet;", &jniCreateMaterial>(),
      N::native<"readLegacyModel", "(Ljava/lang/String;)I", &readLegacyModel>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"writeTetradFile", "(Ljava/lang/String;)V", &write<&TetradDoc::writeTetradFile>>(),
      N::native<"writeIntersimFile", "(Ljava/lang/String;)V",
                &write<&TetradDoc::writeIntersimFile>>(),
  };
  // A load that reports its progress, and the grid as an object of its own class.
  static const jnitable::Native additions[] = {
      N::native<"readLegacyModel", "(Ljava/lang/String;Lvandrile/gui/ProgressListener;)I",
                &readLegacyModelReporting>(),
      N::native<"getLegacyGrid", "()Lvandrile/legacy/grid/GridRect;", &getLegacyGrid>(),
  };
  return N::table(natives, additions);
}
