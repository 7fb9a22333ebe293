#pragma once

// The link between a Java object of the legacy model and its native object:
// the Java object's long field "d_peerObj" holds a handle of the process's
// handle table (core/sync/HandleTable.h), never an address. One native address
// has one handle while it lives, so two Java objects on one object hold equal
// numbers. A call through a handle whose object was deleted raises
// handles::StaleHandle (IllegalStateException in Java) and reads nothing.
//
// Ownership. A Java object owns its native object only when a create native
// made the object for it, or the object was handed to it as owned; both go
// through adopt(). Every other Java object on a native address (what getters
// return) is a wrapper that owns nothing. The shared delete body frees only
// what the Java object owns, so deleting a wrapper never frees an object that
// a document or set still holds, and a second delete does nothing. A wrapper
// of an object that lives inside an owned one (a grid's cell, a document's
// grid) is a view of its owner's handle: it goes stale when the owner is
// deleted or releases its views after an edit. What Java sees by the million
// (a grid's cells) holds an element handle instead, which names the owner's
// element entry and the element's number and takes no memory of its own
// (createElement).
//
// Kinds. Each handle that Java holds is kept with the kind of native object it
// names (a value, a set, a grid, a cell, ...; the natives' own numbers, see
// jni/PeerKinds.h), recorded with the handle's slot and generation (an
// element handle's: its entry's slot and epoch) when the handle is made. A
// native resolves a handle for the kind it reads (get<T>), after pinning it,
// and a live handle of another kind raises IllegalStateException, as a stale
// one does: a handle copied into an object of another class, or shifted or
// bit-flipped onto another live object's handle, is never read as the wrong
// type (and the handle's own check refuses a shifted or flipped one first,
// core/sync/HandleTable.h). The plain exports give a handle the kind of the
// Java class they are given; one of a class that reads no native object has
// no kind (kUntyped): the natives refuse it, saying so, and getPeer answers
// it.
//
// Failures of the JNI calls (a class, field or constructor that cannot be
// found, an object that cannot be made) leave the Java exception pending and
// raise jniutil::PendingJavaException, so the export's boundary returns with
// that exception instead of going on with a null class or method.

#include <jni.h>

#include <cstdint>
#include <string>

#include "core/sync/HandleTable.h"

namespace legacypeer {

// Frees a native object adopted by a Java owner.
using Deleter = void (*)(void* address);

// The kind of native object a handle names; 0 for none.
using Kind = uint8_t;
inline constexpr Kind kUntyped = 0;
// PeerKind<T>::value: the kind of a native object of type T. Declared here,
// defined by the natives (jni/PeerKinds.h): a call below on a type without a
// kind does not compile.
template <class T>
struct PeerKind;

// Records the kind of a handle just made (an element handle: of its entry).
void tag(handles::Handle handle, Kind kind);
// The kind recorded for the handle, kUntyped for none; the caller holds the
// handle pinned, or knows it live.
Kind kindOf(handles::Handle handle);
// Raises IllegalStateException (pending, then jniutil::PendingJavaException):
// the object holds the handle of an object of another kind.
[[noreturn]] void wrongKind(JNIEnv* env);

// The native object of the object's handle, pinned until the native returns
// (the JNI boundary's handles::CallScope); null for a null object or handle 0.
// A stale handle raises handles::StaleHandle, a live one of another kind
// IllegalStateException (wrongKind).
void* getAs(JNIEnv* env, jobject object, Kind kind);
// The same for a handle read already (null for 0).
void* pinAs(JNIEnv* env, handles::Handle handle, Kind kind);
template <class T>
T* get(JNIEnv* env, jobject object) {
  return static_cast<T*>(getAs(env, object, PeerKind<T>::value));
}
// As getAs, of any kind: for the plain export getPeer alone.
void* getUntyped(JNIEnv* env, jobject object);
// The handle in the object's d_peerObj; 0 for a null object.
handles::Handle handleOf(JNIEnv* env, jobject object);

// The functions that make handles take the kind of the address; their
// templates take it from the address's type. A live handle of the address is
// taken again when it has that kind (any kind for kUntyped).
//
// Stores the handle of the address (its live handle, or a new one that owns
// nothing, a view of `viewOf` when given) in the object's d_peerObj; 0 for a
// null address.
void setAs(JNIEnv* env, jobject object, void* address, Kind kind, handles::Handle viewOf = 0);
template <class T>
void set(JNIEnv* env, jobject object, T* address, handles::Handle viewOf = 0) {
  setAs(env, object, address, PeerKind<T>::value, viewOf);
}
// A new object of the class, made with its constructor without arguments,
// whose d_peerObj holds the address's handle (a local reference). It owns
// nothing. A null address gives an object whose handle is 0 (the kind does
// not matter), for a create native to bind.
jobject create2As(JNIEnv* env, void* address, jclass javaClass, Kind kind);
// As create2, the class found by its JNI name ("vandrile/legacy/nmt/AttributeSet").
jobject createAs(JNIEnv* env, void* address, const char* className, Kind kind);
// As create, the object a view of the live handle `owner`: it goes stale with
// it. An address that a Java object owns keeps that object's handle.
jobject createViewAs(JNIEnv* env, void* address, const char* className, handles::Handle owner,
                     Kind kind);
template <class T>
jobject createView(JNIEnv* env, T* address, const char* className, handles::Handle owner) {
  return createViewAs(env, address, className, owner, PeerKind<T>::value);
}
// As createView, of the class given.
jobject createView2As(JNIEnv* env, void* address, jclass javaClass, handles::Handle owner,
                      Kind kind);
template <class T>
jobject createView2(JNIEnv* env, T* address, jclass javaClass, handles::Handle owner) {
  return createView2As(env, address, javaClass, owner, PeerKind<T>::value);
}
// An object that the native object of the Java object `holder` owns or holds,
// answered as a view of `holder` (createView): it goes stale when the holder's
// object goes. A null address gives an object whose handle is 0, as create.
template <class T>
jobject viewOf(JNIEnv* env, jobject holder, T* address, const char* className) {
  return createViewAs(env, address, className, handleOf(env, holder), PeerKind<T>::value);
}
// As createView, for an element of the owner's object that `resolve` finds by
// its number: the object holds the element handle (no entry of its own),
// equal for every object made for that element until the owner goes or
// releases its views. Where the element cannot have one, the object is a view
// of `address` as createView makes it. The caller keeps the owner pinned.
jobject createElementAs(JNIEnv* env, const char* className, handles::Handle owner,
                        handles::Resolver resolve, uint32_t element, void* address, Kind kind);
template <class T>
jobject createElement(JNIEnv* env, const char* className, handles::Handle owner,
                      handles::Resolver resolve, uint32_t element, T* address) {
  return createElementAs(env, className, owner, resolve, element, address, PeerKind<T>::value);
}
// The live handle of an address that Java holds, or 0.
handles::Handle handleOfAddress(void* address);
// The live handle of an address that a Java object owns, or 0.
handles::Handle ownedHandleOf(void* address);

// Stores the address's handle in the Java object's d_peerObj and makes the
// object its owner: its delete native frees it with `deleter`. An earlier owner
// of the same address loses it. A native object the Java object owned before
// (a second create on one object) is freed once the new one is in place, and
// its views go stale: nothing else could reach it. With `viewOf`, a new handle
// is a view of that owner. On failure nothing changes, and the caller still
// owns the native object.
void adoptAs(JNIEnv* env, jobject owner, void* address, Deleter deleter, Kind kind,
             handles::Handle viewOf = 0);
// True when this Java object owns the native object in its d_peerObj.
bool owns(JNIEnv* env, jobject object);

// The body of every legacy delete native: when the object owns its native
// object, frees it (once its running calls return), makes its handle and its
// views stale and sets d_peerObj to 0; otherwise (a wrapper, no peer, a stale
// handle, or a second call) does nothing.
void deletePeer(JNIEnv* env, jobject object);
// The same for an owner that hands its object over to native code: the handle
// goes stale but the object stays, and d_peerObj is set to 0. Does nothing
// unless the object owns its native object.
void giveUp(JNIEnv* env, jobject object);
// Hands the object's native object over to native code that keeps it (a set
// that now holds a value): the Java object no longer owns it, so its delete
// frees nothing, and becomes a view of `holder`, the live handle of what keeps
// it (its former handle goes stale). Does nothing unless the object owns its
// native object.
void handOver(JNIEnv* env, jobject object, handles::Handle holder);
// Makes the views of the object's native object stale (after an edit that
// freed or moved what they show); the object keeps its handle.
void releaseViews(JNIEnv* env, jobject object);
// Makes the live handle of a native object that moved to another holder stale,
// with its views, unless a Java object owns it: what Java reached through the
// former holder must not outlive the new one. The native object stays. Also
// told of what a set frees that it owned (objdb::setFreedNotice), whose
// handles must not outlive it; the cost is that of the address's own views.
void moved(void* address);
// Frees a native object that its native holder let go of and that nothing
// holds now (a module's replaced TOUGHREACT model): its handles go stale with
// their views, as moved() makes them, and `deleter` runs once the calls that
// still run through its first live handle (or that handle's views) return, at
// once when Java holds no handle of it. Nothing happens when a Java object
// owns it (that object frees it). The handles of the object read through
// other holders go stale too, but a call running through one of those does
// not put the free off.
void freeDropped(void* address, Deleter deleter);
// Frees at once what the peers keep of handles gone stale, which they otherwise free as their
// tables grow: for a count of the memory a caller's objects hold (the tests' leak account), which
// must not include what waits for a sweep.
void sweepStale(JNIEnv* env);

// A new Java string of the bytes. Bytes in JNI's modified UTF-8 (what Java
// strings give natives) pass unchanged; any other bytes are read as UTF-8 with
// U+FFFD for what is not, since NewStringUTF must never see them.
jstring newString(JNIEnv* env, const char* bytes);

// True when the zero-terminated bytes are well-formed modified UTF-8: no
// four-byte forms, every lead byte followed by its continuation bytes.
bool isModifiedUtf8(const char* bytes);

// The modified UTF-8 bytes of a Java string, released with this object in
// every case. `string` must not be null.
class StringChars {
 public:
  StringChars(JNIEnv* env, jstring string);
  ~StringChars();
  StringChars(const StringChars&) = delete;
  StringChars& operator=(const StringChars&) = delete;

  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};

// Makes a Java exception of the class (JNI name, "java/lang/NullPointerException")
// with the text pending and raises jniutil::PendingJavaException.
[[noreturn]] void throwJava(JNIEnv* env, const char* className, const char* text);

}  // namespace legacypeer
