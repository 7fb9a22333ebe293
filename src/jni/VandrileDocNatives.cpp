// The natives of vandrile.gui.VandrileDoc, the base class of the document
// objects: the document's contents as objects (its model's global set, grid,
// model and materials) and the object-file and memory-map natives, which do
// not use the receiver.
//
// The objects the getters answer are views of the document's handle: they go
// stale when the document is deleted, and the grid, global-set and model
// views also when removeLegacyCxxData frees what they show. A material
// iterator belongs to its Java object (jniDelete frees it) and goes with the
// document otherwise.
//
// readNativeObject answers a ResMod that owns the model read (with its sets
// and the sets and values they hold); a file whose
// root is not a model answers null and its objects are freed. A file that
// cannot be read or written raises java.io.IOException. mapNativeBuffer maps
// a whole file: a read-only buffer (mode 1), a writable one whose writes reach
// the file (mode 2), or a writable private copy (any other mode); it answers
// null, with a message on standard error, when the file cannot be mapped.
// unmapBuffer unmaps only the buffers mapNativeBuffer answered, and empties
// the buffer first (capacity 0), so that Java never reaches unmapped memory
// through it; a slice or duplicate of it must not be used after.

#include <jni.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "core/os/FileMapping.h"
#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "doc/VandrileDoc.h"
#include "jni/DocPeers.h"
#include "jni/GridPeers.h"
#include "jni/JavaPaths.h"
#include "jni/JavaProgress.h"
#include "jni/LibraryNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "objdb/db_BinaryStream.h"
#include "resmodel/ResModel.h"

namespace docjni {

VandrileDoc& docOf(JNIEnv* env, jobject self) {
  auto* doc = legacypeer::get<VandrileDoc>(env, self);
  if (doc == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException", "the document has been deleted");
  return *doc;
}

void wrongDocument(JNIEnv* env, const char* wanted) {
  const std::string text =
      std::string("the object holds a document of another class, not ") + wanted;
  legacypeer::throwJava(env, "java/lang/IllegalStateException", text.c_str());
}

ResModel& modelOf(JNIEnv* env, jobject self) {
  auto* model = legacypeer::get<ResModel>(env, self);
  if (model == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the ResMod object has no native model");
  return *model;
}

void deleteModel(void* owned) {
  deleteModelWithSets(static_cast<ResModel*>(owned));
}

}  // namespace docjni

namespace vandrile_doc_natives {
namespace {

using docjni::docOf;

constexpr const char* kAttributeSetClass = "vandrile/legacy/nmt/AttributeSet";
constexpr const char* kMaterialIteratorClass = "vandrile/legacy/core/MaterialIterator";

VandrileDoc& docWithModel(JNIEnv* env, jobject self) {
  VandrileDoc& doc = docOf(env, self);
  if (doc.model() == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException", "the document has no model");
  return doc;
}

// The model's global set; an object whose peer is 0 while the model holds
// none.
jobject getLegacyAttrs(JNIEnv* env, jobject self) {
  VandrileDoc& doc = docWithModel(env, self);
  return legacypeer::viewOf(env, self, doc.getModelAttributes(), kAttributeSetClass);
}

// The grid as an object of its own class (GridShiftZ or GridRect); null
// without a grid.
jobject getLegacyGrid(JNIEnv* env, jobject self) {
  return gridjni::gridObject(env, docOf(env, self).grid(), legacypeer::handleOf(env, self));
}

// The grid as a GridShiftZ whatever its own class, for a Java class that declares the grid so;
// null without a grid. The shifted-Z natives refuse a grid of another kind.
jobject getLegacyShiftedGrid(JNIEnv* env, jobject self) {
  grid_GridRect* grid = docOf(env, self).grid();
  if (grid == nullptr) return nullptr;
  return legacypeer::viewOf(env, self, grid, "vandrile/legacy/grid/GridShiftZ");
}

jobject getLegacyMaterialIterator(JNIEnv* env, jobject self) {
  VandrileDoc& doc = docOf(env, self);
  jclass type = env->FindClass(kMaterialIteratorClass);
  if (type == nullptr) throw jniutil::PendingJavaException(kMaterialIteratorClass);
  jmethodID constructor = env->GetMethodID(type, "<init>", "()V");
  jobject object = constructor == nullptr ? nullptr : env->NewObject(type, constructor);
  env->DeleteLocalRef(type);
  if (object == nullptr) throw jniutil::PendingJavaException("a MaterialIterator object");
  ownedpeer::bind(
      env, object, new MaterialIterator(&doc),
      [](void* owned) { delete static_cast<MaterialIterator*>(owned); },
      legacypeer::handleOf(env, self));
  return object;
}

// A view of the document's model; its peer is 0 without a model.
jobject getLegacyModel(JNIEnv* env, jobject self) {
  VandrileDoc& doc = docOf(env, self);
  return legacypeer::viewOf(env, self, doc.model(), docjni::kResModClass);
}

void removeLegacyCxxData(JNIEnv* env, jobject self) {
  VandrileDoc& doc = docOf(env, self);
  // The grid, the sets and their views go; material iterators are views too.
  legacypeer::releaseViews(env, self);
  doc.removeLegacyCxxData();
}

// Object files -----------------------------------------------------------

struct Listening {
  db_ObjectStream& stream;
  ~Listening() { stream.setProgressListener(nullptr); }
};

jobject readNative(JNIEnv* env, jstring path, jobject listener) {
  const std::string file = javapaths::pathBytes(env, path);
  db_Persistent* root = nullptr;
  {
    db_BinaryStream stream(file.c_str(), db_ObjectStream::Read);
    std::unique_ptr<javaprogress::JavaProgress> progress;
    if (listener != nullptr) progress = std::make_unique<javaprogress::JavaProgress>(env, listener);
    Listening listening{stream};
    stream.setProgressListener(progress.get());
    stream.readRef(root);
    stream.close();
  }
  ResModel* model = VandrileDoc::takeReadRoot(root);
  if (model == nullptr) return nullptr;
  jclass type = env->FindClass(docjni::kResModClass);
  jmethodID constructor = type == nullptr ? nullptr : env->GetMethodID(type, "<init>", "()V");
  jobject object = constructor == nullptr ? nullptr : env->NewObject(type, constructor);
  if (type != nullptr) env->DeleteLocalRef(type);
  if (object == nullptr) {
    docjni::deleteModel(model);
    throw jniutil::PendingJavaException("a ResMod object");
  }
  ownedpeer::bind(env, object, model, &docjni::deleteModel);
  return object;
}

jobject readNativeObject(JNIEnv* env, jobject, jstring path) {
  return readNative(env, path, nullptr);
}

jobject readNativeObjectReporting(JNIEnv* env, jobject, jstring path, jobject listener) {
  return readNative(env, path, listener);
}

void writeNative(JNIEnv* env, jstring path, jobject model, jobject listener) {
  if (model == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "model");
  ResModel& resModel = docjni::modelOf(env, model);
  const std::string file = javapaths::pathBytes(env, path);
  db_BinaryStream stream(file.c_str(), db_ObjectStream::Write);
  std::unique_ptr<javaprogress::JavaProgress> progress;
  if (listener != nullptr) progress = std::make_unique<javaprogress::JavaProgress>(env, listener);
  Listening listening{stream};
  stream.setProgressListener(progress.get());
  stream.writeRef(&resModel);
  stream.close();
}

void writeNativeObject(JNIEnv* env, jobject, jstring path, jobject model) {
  writeNative(env, path, model, nullptr);
}

void writeNativeObjectReporting(JNIEnv* env, jobject, jstring path, jobject model,
                                jobject listener) {
  writeNative(env, path, model, listener);
}

// Memory maps -------------------------------------------------------------

// The views mapNativeBuffer made, by address, each with the buffer it
// answered (weakly held).
struct MappedViews {
  std::mutex lock;
  struct View {
    MappedFile mapping;
    jweak buffer;
  };
  std::unordered_map<void*, View> views;
};

MappedViews& mappedViews() {
  static constinit runtime::Service<MappedViews> views(runtime::Stage::Caches);
  return views.get();
}

const char* stepText(FileMapStep step) {
  switch (step) {
    case FileMapStep::Open:
      return "open failed";
    case FileMapStep::Status:
      return "stat failed";
    default:
      return "mmap failed";
  }
}

jobject mapNativeBuffer(JNIEnv* env, jobject, jstring path, jint mode) {
  const std::string file = javapaths::pathBytes(env, path);
  const FileMapMode how = mode == 1   ? FileMapMode::ReadOnly
                          : mode == 2 ? FileMapMode::ReadWrite
                                      : FileMapMode::CopyOnWrite;
  FileMapStep step = FileMapStep::Open;
  OsResult<MappedFile> mapped = mapFile(file, how, &step);
  if (!mapped) {
    logFormat(LogSeverity::warning, "%s (%s):\n%s", stepText(step), file.c_str(),
              mapped.errorText().c_str());
    return nullptr;
  }
  const MappedFile view = mapped.value();
  struct Unmap {
    const MappedFile* view;
    ~Unmap() {
      if (view != nullptr) unmapFile(*view);
    }
  } unmapOnFailure{&view};
  // Java's direct buffers hold at most 2^31 - 1 bytes.
  if (view.size > 0x7fffffff) {
    logFormat(LogSeverity::warning, "mmap failed (%s):\nthe file is larger than a buffer holds",
              file.c_str());
    return nullptr;
  }
  jobject buffer = env->NewDirectByteBuffer(view.address, static_cast<jlong>(view.size));
  if (buffer == nullptr) throw jniutil::PendingJavaException("NewDirectByteBuffer");
  if (how == FileMapMode::ReadOnly) {
    // A write through a writable buffer over a read-only view would crash the
    // VM: Java gets the read-only form, whose writes raise.
    jclass type = env->GetObjectClass(buffer);
    jmethodID readOnly = env->GetMethodID(type, "asReadOnlyBuffer", "()Ljava/nio/ByteBuffer;");
    env->DeleteLocalRef(type);
    jobject wrapped = readOnly == nullptr ? nullptr : env->CallObjectMethod(buffer, readOnly);
    env->DeleteLocalRef(buffer);
    if (wrapped == nullptr || env->ExceptionCheck())
      throw jniutil::PendingJavaException("ByteBuffer.asReadOnlyBuffer");
    buffer = wrapped;
  }
  jweak weak = env->NewWeakGlobalRef(buffer);
  if (weak == nullptr) throw jniutil::PendingJavaException("a reference to the mapped buffer");
  MappedViews& views = mappedViews();
  {
    std::lock_guard<std::mutex> guard(views.lock);
    views.views[view.address] = MappedViews::View{view, weak};
  }
  unmapOnFailure.view = nullptr;
  return buffer;
}

// Empties a buffer: capacity, limit and position 0, no address.
bool emptyBuffer(JNIEnv* env, jobject buffer) {
  jclass type = env->FindClass("java/nio/Buffer");
  if (type == nullptr) return false;
  jfieldID address = env->GetFieldID(type, "address", "J");
  jfieldID capacity = address == nullptr ? nullptr : env->GetFieldID(type, "capacity", "I");
  jfieldID limit = capacity == nullptr ? nullptr : env->GetFieldID(type, "limit", "I");
  jfieldID position = limit == nullptr ? nullptr : env->GetFieldID(type, "position", "I");
  jfieldID mark = position == nullptr ? nullptr : env->GetFieldID(type, "mark", "I");
  env->DeleteLocalRef(type);
  if (mark == nullptr) {
    env->ExceptionClear();
    return false;
  }
  env->SetIntField(buffer, mark, -1);
  env->SetIntField(buffer, position, 0);
  env->SetIntField(buffer, limit, 0);
  env->SetIntField(buffer, capacity, 0);
  env->SetLongField(buffer, address, 0);
  return true;
}

jboolean unmapBuffer(JNIEnv* env, jobject, jobject buffer) {
  if (buffer == nullptr) return JNI_FALSE;
  void* address = env->GetDirectBufferAddress(buffer);
  if (address == nullptr) return JNI_FALSE;
  MappedViews& views = mappedViews();
  MappedViews::View view;
  {
    std::lock_guard<std::mutex> guard(views.lock);
    auto found = views.views.find(address);
    // Only the buffer mapNativeBuffer answered: another buffer at the same
    // address (a duplicate, or memory of someone else) is left alone.
    if (found == views.views.end() || !env->IsSameObject(found->second.buffer, buffer))
      return JNI_FALSE;
    if (!emptyBuffer(env, buffer)) return JNI_FALSE;
    view = found->second;
    views.views.erase(found);
  }
  env->DeleteWeakGlobalRef(view.buffer);
  return unmapFile(view.mapping) ? JNI_TRUE : JNI_FALSE;
}

#define PATH "Ljava/lang/String;"
#define RESMOD "Lvandrile/core/ResMod;"
#define LISTENER "Lvandrile/gui/ProgressListener;"

using N = jnitable::NativesOf<"vandrile/gui/VandrileDoc">;

}  // namespace
}  // namespace vandrile_doc_natives

jnitable::JavaClassNatives vandrileDocNatives() {
  using namespace vandrile_doc_natives;
  static const jnitable::Native natives[] = {
      N::native<"getLegacyAttrs", "()Lvandrile/legacy/nmt/AttributeSet;", &getLegacyAttrs>(),
      N::native<"getLegacyGrid", "()Lvandrile/legacy/grid/GridShiftZ;", &getLegacyShiftedGrid>(),
      N::native<"getLegacyMaterialIterator", "()Lvandrile/legacy/core/MaterialIterator;",
                &getLegacyMaterialIterator>(),
      N::native<"getLegacyModel", "()" RESMOD, &getLegacyModel>(),
      N::native<"removeLegacyCxxData", "()V", &removeLegacyCxxData>(),
      N::native<"readNativeObject", "(" PATH ")" RESMOD, &readNativeObject>(),
      N::native<"writeNativeObject", "(" PATH RESMOD ")V", &writeNativeObject>(),
      N::native<"mapNativeBuffer", "(" PATH "I)Ljava/nio/ByteBuffer;", &mapNativeBuffer>(),
      N::native<"unmapBuffer", "(Ljava/nio/ByteBuffer;)Z", &unmapBuffer>(),
  };
  // The grid as an object of its own class in place of a GridShiftZ, and object-file loads and
  // saves that report their progress.
  static const jnitable::Native additions[] = {
      N::native<"getLegacyGrid", "()Lvandrile/legacy/grid/GridRect;", &getLegacyGrid>(),
      N::native<"readNativeObject", "(" PATH LISTENER ")" RESMOD, &readNativeObjectReporting>(),
      N::native<"writeNativeObject", "(" PATH RESMOD LISTENER ")V", &writeNativeObjectReporting>(),
  };
  return N::table(natives, additions);
}
