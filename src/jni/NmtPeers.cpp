/*
 * Ties Java objects to native cells through a handle kept in their long field d_peerObj, where 0
 * means no cell. newEntityObject and storeIterator put a cell in the process handle table under a
 * kind tag; livePeer and liveIterator fetch it again and check, in order, the handle, the model
 * and the model's stamp; deleteEntity and deleteIterator clear the field and free the cell. After
 * an edit an entity is looked up again, while an iterator is refused. The code after a raise
 * relies on it not returning.
 */
#include "jni/NmtPeers.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"
#include "jni/PeerKinds.h"

namespace nmtjni {

namespace {

struct KindName {
  const char* javaClass;
  const char* noun;
};

KindName nameOf(RecordKind kind) {
  switch (kind) {
    case RecordKind::Region:
      return {"quenvale/nmt/Region", "region"};
    case RecordKind::Shell:
      return {"quenvale/nmt/Shell", "shell"};
    case RecordKind::Face:
      return {"quenvale/nmt/Face", "face"};
    case RecordKind::Loop:
      return {"quenvale/nmt/Loop", "loop"};
    case RecordKind::Edge:
      return {"quenvale/nmt/Edge", "edge"};
    case RecordKind::Vertex:
      return {"quenvale/nmt/Vertex", "vertex"};
    case RecordKind::Disk:
      return {"quenvale/nmt/Disk", "disk"};
  }
  return {"", ""};
}

// Method and field ids are valid only while their class stays loaded, so they are kept beside the
// class reference. A failed id lookup leaves a Java exception pending, which the throw reports.
JavaClassRef lookUp(JNIEnv* env, const char* name) {
  JavaClassRef ref{jniutil::JNIClass::findClass(env, name), nullptr, nullptr};
  ref.constructor = env->GetMethodID(ref.javaClass, "<init>", "()V");
  if (ref.constructor == nullptr)
    throw jniutil::PendingJavaException(std::string(name) +
                                        " has no constructor without arguments");
  ref.peer = env->GetFieldID(ref.javaClass, "d_peerObj", "J");
  if (ref.peer == nullptr)
    throw jniutil::PendingJavaException(std::string(name) + " has no long field d_peerObj");
  return ref;
}

// A template so that each kind gets a static of its own; one plain function would keep the first
// class asked for and hand it out for every kind.
template <RecordKind Kind>
const JavaClassRef& cachedRef(JNIEnv* env) {
  // Made by the first call that succeeds; the global reference lives as long
  // as the process.
  static const JavaClassRef ref = lookUp(env, nameOf(Kind).javaClass);
  return ref;
}

}  // namespace

const JavaClassRef& javaClassRef(JNIEnv* env, RecordKind kind) {
  switch (kind) {
    case RecordKind::Region:
      return cachedRef<RecordKind::Region>(env);
    case RecordKind::Shell:
      return cachedRef<RecordKind::Shell>(env);
    case RecordKind::Face:
      return cachedRef<RecordKind::Face>(env);
    case RecordKind::Loop:
      return cachedRef<RecordKind::Loop>(env);
    case RecordKind::Edge:
      return cachedRef<RecordKind::Edge>(env);
    case RecordKind::Vertex:
      return cachedRef<RecordKind::Vertex>(env);
    case RecordKind::Disk:
      return cachedRef<RecordKind::Disk>(env);
  }
  raise(env, "java/lang/IllegalArgumentException", "unknown record kind");
}

const JavaClassRef& modelClassRef(JNIEnv* env) {
  static const JavaClassRef ref = lookUp(env, "quenvale/nmt/NmtModel");
  return ref;
}

void raise(JNIEnv* env, const char* javaClass, const char* text) {
  legacypeer::throwJava(env, javaClass, text);
}

namespace {

// Each iterator class is a kind of its own: kNmtIterator plus its place here.
constexpr const char* kIteratorClasses[] = {
    "quenvale/nmt/RegionIterator", "quenvale/nmt/ShellIterator", "quenvale/nmt/FaceIterator",
    "quenvale/nmt/LoopIterator",   "quenvale/nmt/EdgeIterator",  "quenvale/nmt/VertexIterator",
    "quenvale/nmt/DiskIterator",
};

handles::Handle handleIn(JNIEnv* env, jobject object, jfieldID field) {
  if (object == nullptr) raise(env, "java/lang/NullPointerException", "a null quenvale.nmt object");
  return static_cast<handles::Handle>(env->GetLongField(object, field));
}

void setHandle(JNIEnv* env, jobject object, jfieldID field, handles::Handle handle) {
  env->SetLongField(object, field, static_cast<jlong>(handle));
}

// A new handle of a cell, a view of its model's handle when Java holds the
// model; on failure the cell is freed.
template <class Cell>
handles::Handle addCell(std::unique_ptr<Cell> cell, const nmt::ModelWatch& watch,
                        legacypeer::Kind kind) {
  const handles::Handle model = legacypeer::handleOfAddress(watch.model());
  handles::HandleTable& table = handles::processHandles();
  // The deleter gets back a void* made from a Cell*, so it has to cast to that same type. For
  // iterators Cell is the base IteratorPeer, whose destructor must be virtual for the delete to
  // free the derived cell.
  const handles::Handle handle = table.add(
      cell.get(), [](void* owned) { delete static_cast<Cell*>(owned); }, model);
  // Released only after add has returned: if add throws, the unique_ptr still frees the cell, and
  // from here on the table's deleter does. Removing the handle in the catch below therefore frees
  // it too.
  cell.release();
  try {
    legacypeer::tag(handle, kind);
  } catch (...) {
    table.remove(handle);
    throw;
  }
  return handle;
}

legacypeer::Kind entityKind(RecordKind kind) {
  return static_cast<legacypeer::Kind>(peerkinds::kNmtRecord + static_cast<int>(kind));
}

// Raises when the handle is live and of another kind: the cell of another
// object, copied in, which the caller must not remove. A stale one passes.
void requireKindToRemove(JNIEnv* env, handles::Handle handle, legacypeer::Kind kind) {
  handles::HandleTable& table = handles::processHandles();
  if (handle == 0 || !table.live(handle)) return;
  bool fits = false;
  try {
    // The handle can go stale between the live check and the pin; no foreign cell is then left to
    // protect, so it passes like any stale one.
    const handles::Pin pin = table.pin(handle);
    fits = legacypeer::kindOf(handle) == kind;
  } catch (const handles::StaleHandle&) {
    fits = true;
  }
  if (!fits) legacypeer::wrongKind(env);
}

// Clears the object's handle and removes it: a stale one does nothing; a live
// one of another kind raises and stays.
void removeHandle(JNIEnv* env, jobject object, jfieldID field, legacypeer::Kind kind) {
  const handles::Handle handle = handleIn(env, object, field);
  if (handle == 0) return;
  // Checked before the field is cleared, so a refused object keeps its handle. The field is zeroed
  // before the removal, and a second delete then stops at the test for 0 above.
  requireKindToRemove(env, handle, kind);
  setHandle(env, object, field, 0);
  handles::processHandles().remove(handle);
}

}  // namespace

void* peerOf(JNIEnv* env, jobject object, jfieldID field, legacypeer::Kind kind) {
  return legacypeer::pinAs(env, handleIn(env, object, field), kind);
}

nmt::Model& modelOf(JNIEnv* env, jobject model) {
  auto* native = static_cast<nmt::Model*>(
      peerOf(env, model, modelClassRef(env).peer, legacypeer::PeerKind<nmt::Model>::value));
  if (native == nullptr) raise(env, "java/lang/IllegalStateException", "the model was deleted");
  return *native;
}

jobject newEntityObject(JNIEnv* env, const std::shared_ptr<nmt::ModelWatch>& watch, void* record,
                        int32_t id, RecordKind kind) {
  if (record == nullptr) return nullptr;
  const JavaClassRef& ref = javaClassRef(env, kind);
  jobject object = env->NewObject(ref.javaClass, ref.constructor);
  if (object == nullptr)
    throw jniutil::PendingJavaException("a quenvale.nmt object could not be made");
  // The cell shares the watch, not the model, so it can still ask whether the model exists after
  // that is gone. Taking the current stamp spares livePeer a lookup until the model changes.
  auto cell = std::make_unique<EntityPeer>(EntityPeer{watch, record, id, kind, watch->stamp()});
  setHandle(env, object, ref.peer, addCell(std::move(cell), *watch, entityKind(kind)));
  return object;
}

EntityPeer& livePeer(JNIEnv* env, jobject object, RecordKind kind) {
  const KindName name = nameOf(kind);
  auto* cell =
      static_cast<EntityPeer*>(peerOf(env, object, javaClassRef(env, kind).peer, entityKind(kind)));
  if (cell == nullptr) {
    raise(env, "java/lang/IllegalStateException",
          (std::string("the object names no ") + name.noun + " (deleted)").c_str());
  }
  nmt::ModelWatch& watch = *cell->watch;
  if (watch.model() == nullptr) {
    raise(env, "java/lang/IllegalStateException",
          (std::string("the model of this ") + name.noun + " was deleted").c_str());
  }
  // Equal stamps mean no edit since the last check and skip the lookup. A cell stamp of 5 against
  // a watch stamp of 7 asks holds once; if the record is still there, the cell takes the 7 and the
  // next call passes directly.
  if (cell->stamp != watch.stamp()) {
    // The record may be gone, so it is not read here: kind and id come from the caller and the
    // cell. They go along with the address because a new record can sit where an old one was.
    if (!watch.holds(cell->record, kind, cell->id)) {
      raise(env, "java/lang/IllegalStateException",
            (std::string("the ") + name.noun + " " + std::to_string(cell->id) +
             " was removed from its model")
                .c_str());
    }
    cell->stamp = watch.stamp();
  }
  return *cell;
}

// Frees the cell only. It keeps the record as a bare pointer, so the entity itself stays in its
// model.
void deleteEntity(JNIEnv* env, jobject object, RecordKind kind) {
  removeHandle(env, object, javaClassRef(env, kind).peer, entityKind(kind));
}

void storeIterator(JNIEnv* env, jobject object, const IteratorClass& type,
                   std::unique_ptr<IteratorPeer> iterator) {
  const handles::Handle old = handleIn(env, object, type.field);
  requireKindToRemove(env, old, type.kind);
  const nmt::ModelWatch& watch = *iterator->watch;
  // The new cell is stored before the old one is removed, so if addCell throws, the object keeps
  // its old handle.
  setHandle(env, object, type.field, addCell(std::move(iterator), watch, type.kind));
  if (old != 0) handles::processHandles().remove(old);
}

IteratorPeer& liveIterator(JNIEnv* env, jobject object, const IteratorClass& type) {
  auto* cell = static_cast<IteratorPeer*>(peerOf(env, object, type.field, type.kind));
  if (cell == nullptr)
    raise(env, "java/lang/IllegalStateException", "the iterator has no native iterator");
  if (cell->watch->model() == nullptr)
    raise(env, "java/lang/IllegalStateException", "the model of this iterator was deleted");
  // Stricter than livePeer: a cursor may stand on something the edit removed, so the stamp is not
  // brought up to date and the iterator has to be made anew.
  if (cell->stamp != cell->watch->stamp()) {
    raise(env, "java/lang/IllegalStateException",
          "the model was edited after the iterator was made");
  }
  return *cell;
}

void deleteIterator(JNIEnv* env, jobject object, const IteratorClass& type) {
  removeHandle(env, object, type.field, type.kind);
}

IteratorClass iteratorField(JNIEnv* env, const char* javaClass) {
  jclass found = env->FindClass(javaClass);
  if (found == nullptr) throw jniutil::PendingJavaException("an iterator class was not found");
  jfieldID field = env->GetFieldID(found, "d_peerObj", "J");
  env->DeleteLocalRef(found);
  if (field == nullptr) throw jniutil::PendingJavaException("an iterator has no field d_peerObj");
  for (size_t i = 0; i < std::size(kIteratorClasses); ++i) {
    // The place in the list gives the kind, so FaceIterator, at index 2, gets kNmtIterator + 2;
    // reordering the list changes the kinds.
    if (std::strcmp(kIteratorClasses[i], javaClass) == 0)
      return {field, static_cast<legacypeer::Kind>(peerkinds::kNmtIterator + i)};
  }
  raise(env, "java/lang/IllegalStateException", "not an iterator class of the topology model");
}

void noCurrent(JNIEnv* env) {
  raise(env, "java/util/NoSuchElementException", "the iterator has no current item");
}

jdoubleArray newDoubleArray(JNIEnv* env, const double* values, jsize count) {
  jdoubleArray array = env->NewDoubleArray(count);
  if (array == nullptr) throw jniutil::PendingJavaException("no room for a double array");
  // An empty vector may have a null data pointer, so nothing is copied for a count of 0; the
  // caller then gets an empty array, not null.
  if (count > 0) env->SetDoubleArrayRegion(array, 0, count, values);
  return array;
}

jintArray newIntArray(JNIEnv* env, const jint* values, jsize count) {
  jintArray array = env->NewIntArray(count);
  if (array == nullptr) throw jniutil::PendingJavaException("no room for an int array");
  if (count > 0) env->SetIntArrayRegion(array, 0, count, values);
  return array;
}

void fillDoubles(JNIEnv* env, jdoubleArray out, const double* values, jsize count) {
  if (out == nullptr) raise(env, "java/lang/NullPointerException", "a null output array");
  // Checked before the write, so a short array is left as it was; a longer one keeps its elements
  // past count.
  if (env->GetArrayLength(out) < count) {
    raise(env, "java/lang/IllegalArgumentException",
          ("the output array needs " + std::to_string(count) + " elements").c_str());
  }
  env->SetDoubleArrayRegion(out, 0, count, values);
}

jintArray idsOf(JNIEnv* env, const nmt::TopObj& entity) {
  std::vector<jint> ids(entity.ids.begin(), entity.ids.end());
  return newIntArray(env, ids.data(), static_cast<jsize>(ids.size()));
}

// Hands the entity a copy of the Java array's values. An empty array is accepted and passes a
// count of 0, while null raises.
void setIdsOf(JNIEnv* env, nmt::TopObj& entity, jintArray ids) {
  if (ids == nullptr) raise(env, "java/lang/NullPointerException", "a null id array");
  const jsize n = env->GetArrayLength(ids);
  std::vector<jint> values(static_cast<size_t>(n));
  if (n > 0) env->GetIntArrayRegion(ids, 0, n, values.data());
  static_assert(sizeof(jint) == sizeof(int));
  entity.setIds(RefArray<int>::copyOf(values.data(), static_cast<std::uint64_t>(n)));
}

}  // namespace nmtjni
