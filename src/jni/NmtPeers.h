#pragma once

// What the natives of the Java package quenvale.nmt share: the peers of the
// model, of its entities and of the iterators over them.
//
// Every Java object of the package holds a handle of the process's handle
// table (core/sync/HandleTable.h) in its d_peerObj: a handle whose object is
// gone raises IllegalStateException and nothing is read.
//
// - NmtModel: its handle names the Model, owned by the Java object that
//   jniInit made it for (a legacy peer: its jniDelete frees only what it
//   owns).
// - Region, Shell, Face, Loop, Edge, Vertex, Disk: a handle of a cell of their
//   own that names the record, its identifier and the watch of its model (see
//   nmt/ModelWatch.h), with the watch's stamp at which the record was last
//   known alive. The handle is a view of the model's handle, so deleting the
//   model makes it stale (and frees the cell). A call checks, when the stamp
//   has moved, that the record is still one of the model's live records; a
//   killed record raises IllegalStateException too. Each object made for a
//   record has a cell of its own, freed by its jniDelete (a second delete, or
//   one after the model went, does nothing).
// - The iterators: a cell with the iterator and the watch, made by jniInit,
//   freed by jniDelete, a view of the model's handle like the entities. An
//   iterator is good only until its model is edited: a call after an edit or
//   after the model was deleted raises IllegalStateException.
//
// A null argument or a missing peer raises NullPointerException or
// IllegalStateException; an output array too short raises
// IllegalArgumentException.

#include <jni.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "bridge/LegacyPeer.h"
#include "nmt/Model.h"
#include "nmt/ModelWatch.h"
#include "nmt/TopId.h"
#include "nmt/Topology.h"

namespace nmtjni {

using nmt::RecordKind;

// A Java class of the package with its constructor and peer field, looked
// up once.
struct JavaClassRef {
  jclass javaClass;
  jmethodID constructor;
  jfieldID peer;
};
const JavaClassRef& javaClassRef(JNIEnv* env, RecordKind kind);
const JavaClassRef& modelClassRef(JNIEnv* env);

// Raises a Java exception of the class (JNI name) with the text.
[[noreturn]] void raise(JNIEnv* env, const char* javaClass, const char* text);

// The native object of the handle in an object's d_peerObj (the object of a
// known class), pinned for the rest of the native call; null for handle 0. A
// handle of another kind than `kind` (bridge/LegacyPeer.h) raises
// IllegalStateException.
void* peerOf(JNIEnv* env, jobject object, jfieldID field, legacypeer::Kind kind);

// The model -------------------------------------------------------------------

// The Model of an NmtModel object; raises for a null object or one whose
// model was deleted.
nmt::Model& modelOf(JNIEnv* env, jobject model);

// Entities --------------------------------------------------------------------

struct EntityPeer {
  std::shared_ptr<nmt::ModelWatch> watch;
  void* record;
  int32_t id;
  RecordKind kind;
  uint64_t stamp;
};

template <class T>
struct KindOf;
template <>
struct KindOf<nmt::TopRegion> : std::integral_constant<RecordKind, RecordKind::Region> {};
template <>
struct KindOf<nmt::Shell> : std::integral_constant<RecordKind, RecordKind::Shell> {};
template <>
struct KindOf<nmt::TopFace> : std::integral_constant<RecordKind, RecordKind::Face> {};
template <>
struct KindOf<nmt::Loop> : std::integral_constant<RecordKind, RecordKind::Loop> {};
template <>
struct KindOf<nmt::TopEdge> : std::integral_constant<RecordKind, RecordKind::Edge> {};
template <>
struct KindOf<nmt::TopVertex> : std::integral_constant<RecordKind, RecordKind::Vertex> {};
template <>
struct KindOf<nmt::Disk> : std::integral_constant<RecordKind, RecordKind::Disk> {};

// A new Java object of the record's class with a new cell; null for a null
// record.
jobject newEntityObject(JNIEnv* env, const std::shared_ptr<nmt::ModelWatch>& watch, void* record,
                        int32_t id, RecordKind kind);

template <class T>
jobject newEntity(JNIEnv* env, const std::shared_ptr<nmt::ModelWatch>& watch, T* record) {
  return newEntityObject(env, watch, record, record == nullptr ? 0 : record->id, KindOf<T>::value);
}

// The cell of an entity object whose record is alive (see above).
EntityPeer& livePeer(JNIEnv* env, jobject object, RecordKind kind);

template <class T>
T& entityOf(JNIEnv* env, jobject object) {
  return *static_cast<T*>(livePeer(env, object, KindOf<T>::value).record);
}

// jniDelete of every entity class: frees the cell, clears the peer.
void deleteEntity(JNIEnv* env, jobject object, RecordKind kind);

// Iterators -------------------------------------------------------------------

struct IteratorPeer {
  std::shared_ptr<nmt::ModelWatch> watch;
  uint64_t stamp;
  // What the cell holds (IteratorCell<I>): the address of kIteratorType<I>.
  const void* type = nullptr;
  virtual ~IteratorPeer() = default;
};

// An iterator class: its peer field and its kind (each iterator class is a
// kind of its own).
struct IteratorClass {
  jfieldID field;
  legacypeer::Kind kind;
};

// Stores a new iterator cell as the object's peer (the class's field).
void storeIterator(JNIEnv* env, jobject object, const IteratorClass& field,
                   std::unique_ptr<IteratorPeer> iterator);
// The iterator cell of the object, its model alive and unedited since jniInit.
IteratorPeer& liveIterator(JNIEnv* env, jobject object, const IteratorClass& field);
// Frees the cell and clears the peer.
void deleteIterator(JNIEnv* env, jobject object, const IteratorClass& field);

// The peer field and kind of an iterator class (looked up once).
IteratorClass iteratorField(JNIEnv* env, const char* javaClass);

// The cell of one iterator: the iterator of type I (a cursor, or one of the
// iterator objects of nmt/TopIterators.h).
template <class I>
inline constexpr char kIteratorType = 0;

template <class I>
struct IteratorCell : IteratorPeer {
  explicit IteratorCell(const std::shared_ptr<nmt::ModelWatch>& w, I walk) : iter(std::move(walk)) {
    watch = w;
    stamp = w->stamp();
    type = &kIteratorType<I>;
  }
  I iter;
};

// The live iterator cell of the object as an iterator of type I: the handle
// of another iterator class's cell raises IllegalStateException.
template <class I>
IteratorCell<I>& iteratorCellOf(JNIEnv* env, jobject object, const IteratorClass& field) {
  IteratorPeer& peer = liveIterator(env, object, field);
  if (peer.type != &kIteratorType<I>) legacypeer::wrongKind(env);
  return static_cast<IteratorCell<I>&>(peer);
}

template <class I>
I& iteratorOf(JNIEnv* env, jobject object, const IteratorClass& field) {
  return iteratorCellOf<I>(env, object, field).iter;
}

// Raises NoSuchElementException: getCurrent past the last item.
[[noreturn]] void noCurrent(JNIEnv* env);

// The natives that the iterator classes over one list cursor share (the
// regions of a model, the shells of a region, the loops of a face use): all
// but jniInit, which says what is walked. Class names the Java class.
template <class Cursor, const char* Class>
struct CursorIteratorNatives {
  static const IteratorClass& field(JNIEnv* env) {
    static const IteratorClass peer = iteratorField(env, Class);
    return peer;
  }
  static jboolean more(JNIEnv* env, jobject self) {
    return iteratorOf<Cursor>(env, self, field(env)).more() ? JNI_TRUE : JNI_FALSE;
  }
  static void next(JNIEnv* env, jobject self) {
    Cursor& c = iteratorOf<Cursor>(env, self, field(env));
    if (c.more()) c.next();
  }
  static void reset(JNIEnv* env, jobject self) {
    iteratorOf<Cursor>(env, self, field(env)).reset();
  }
  static jobject current(JNIEnv* env, jobject self) {
    IteratorCell<Cursor>& peer = iteratorCellOf<Cursor>(env, self, field(env));
    Cursor& c = peer.iter;
    if (!c.more()) noCurrent(env);
    return newEntity(env, peer.watch, c.item());
  }
  static void jniDelete(JNIEnv* env, jobject self) { deleteIterator(env, self, field(env)); }
};

// The same natives for the iterator classes over an owned iterator object
// (edges, faces or vertices of a disk, loop, shell or model), whose jniInit
// overloads choose the walk and hand it to store.
template <class Imp, const char* Class>
struct WalkIteratorNatives {
  using Walk = std::unique_ptr<Imp>;
  static const IteratorClass& field(JNIEnv* env) {
    static const IteratorClass peer = iteratorField(env, Class);
    return peer;
  }
  static void store(JNIEnv* env, jobject self, const std::shared_ptr<nmt::ModelWatch>& watch,
                    Walk walk) {
    storeIterator(env, self, field(env),
                  std::make_unique<IteratorCell<Walk>>(watch, std::move(walk)));
  }
  // The walk standing on an item; raises NoSuchElementException past the last.
  static Imp& atItem(JNIEnv* env, jobject self) {
    Imp& walk = *iteratorOf<Walk>(env, self, field(env));
    if (walk.isValid() == 0) noCurrent(env);
    return walk;
  }
  static jboolean more(JNIEnv* env, jobject self) {
    return iteratorOf<Walk>(env, self, field(env))->isValid() == 1 ? JNI_TRUE : JNI_FALSE;
  }
  static void next(JNIEnv* env, jobject self) {
    Imp& walk = *iteratorOf<Walk>(env, self, field(env));
    if (walk.isValid() != 0) walk.next();
  }
  static void reset(JNIEnv* env, jobject self) { iteratorOf<Walk>(env, self, field(env))->reset(); }
  static jobject current(JNIEnv* env, jobject self) {
    IteratorCell<Walk>& peer = iteratorCellOf<Walk>(env, self, field(env));
    Imp& walk = *peer.iter;
    if (walk.isValid() == 0) noCurrent(env);
    return newEntity(env, peer.watch, walk.current().get());
  }
  static void jniDelete(JNIEnv* env, jobject self) { deleteIterator(env, self, field(env)); }
};

// Arrays ----------------------------------------------------------------------

jdoubleArray newDoubleArray(JNIEnv* env, const double* values, jsize count);
jintArray newIntArray(JNIEnv* env, const jint* values, jsize count);
// Writes count values into a caller's array of at least that length.
void fillDoubles(JNIEnv* env, jdoubleArray out, const double* values, jsize count);

// Common natives of Region, Face, Edge and Vertex.
template <class T>
jint idOf(JNIEnv* env, jobject self) {
  return entityOf<T>(env, self).id;
}
jintArray idsOf(JNIEnv* env, const nmt::TopObj& entity);
void setIdsOf(JNIEnv* env, nmt::TopObj& entity, jintArray ids);

}  // namespace nmtjni
