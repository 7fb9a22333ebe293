// The natives of vandrile.gui.TetradDoc: jniInit binds a new empty document
// that the Java object owns, jniDelete frees it; the others act on it. A
// write that fails raises java.io.IOException naming the path and the
// system's reason; a native called on a deleted document raises
// IllegalStateException.
//
// No native hands the document's model out, so the Java object owns the
// models its document reads, with their parameter sets, and jniDelete frees
// them with the document (OwningDoc).

#include <jni.h>

#include <chrono>
#include <cstdint>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "doc/OwningDoc.h"
#include "jni/GridPeers.h"
#include "jni/LibraryNatives.h"
#include "objdb/db_Progress.h"
#include "tetrad/TetradDoc.h"

namespace {

// Passes a load's progress to a Java vandrile.gui.ProgressListener: the
// first report, then at most one every 100 ms, and the end of the data. An
// exception of the listener stops the load and reaches Java as it is.
class JavaProgress final : public db_ProgressListener {
 public:
  JavaProgress(JNIEnv* env, jobject listener) : env_(env), listener_(listener) {
    jclass type = env->FindClass("vandrile/gui/ProgressListener");
    if (type == nullptr) throw jniutil::PendingJavaException("vandrile/gui/ProgressListener");
    method_ = env->GetMethodID(type, "progress", "(JJ)V");
    env->DeleteLocalRef(type);
    if (method_ == nullptr) throw jniutil::PendingJavaException("ProgressListener.progress");
  }

  void progress(uint64_t done, uint64_t total) override {
    const auto now = std::chrono::steady_clock::now();
    if (reported_ && done != total && now - last_ < kInterval) return;
    reported_ = true;
    last_ = now;
    env_->CallVoidMethod(listener_, method_, static_cast<jlong>(done), static_cast<jlong>(total));
    if (env_->ExceptionCheck()) throw db_Stopped("the progress listener stopped the load");
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{100};
  JNIEnv* env_;
  jobject listener_;
  jmethodID method_ = nullptr;
  bool reported_ = false;
  std::chrono::steady_clock::time_point last_;
};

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
  TetradDoc* doc = new OwningDoc<TetradDoc>();
  try {
    legacypeer::adopt(env, self, doc, [](void* owned) { delete static_cast<TetradDoc*>(owned); });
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
  // The grid a load replaces takes its objects (and their cells') with it.
  legacypeer::releaseViews(env, self);
  return doc.loadFromPath(bytes.get());
}

jint readLegacyModelReporting(JNIEnv* env, jobject self, jstring path, jobject listener) {
  TetradDoc& doc = docOf(env, self);
  if (path == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "path");
  if (listener == nullptr) return readLegacyModel(env, self, path);
  legacypeer::StringChars bytes(env, path);
  JavaProgress progress(env, listener);
  struct Listening {
    TetradDoc& doc;
    ~Listening() { doc.setProgressListener(nullptr); }
  } listening{doc};
  doc.setProgressListener(&progress);
  legacypeer::releaseViews(env, self);
  const jint result = doc.loadFromPath(bytes.get());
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
  if (path == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "path");
  legacypeer::StringChars bytes(env, path);
  // A TetradFileError reaches Java through the boundary as java.io.IOException.
  (doc.*Write)(bytes.get());
}

using N = jnitable::NativesOf<"vandrile/gui/TetradDoc">;

}  // namespace

jnitable::JavaClassNatives tetradDocNatives() {
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"jniCreateMaterial", "()Lvandrile/legacy/nmt/AttributeSet;", &jniCreateMaterial>(),
      N::native<"readLegacyModel", "(Ljava/lang/String;)I", &readLegacyModel>(),
      N::native<"readLegacyModel", "(Ljava/lang/String;Lvandrile/gui/ProgressListener;)I",
                &readLegacyModelReporting>(),
      N::native<"getLegacyGrid", "()Lvandrile/legacy/grid/GridRect;", &getLegacyGrid>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"writeTetradFile", "(Ljava/lang/String;)V", &write<&TetradDoc::writeTetradFile>>(),
      N::native<"writeIntersimFile", "(Ljava/lang/String;)V",
                &write<&TetradDoc::writeIntersimFile>>(),
  };
  return N::table(natives);
}
