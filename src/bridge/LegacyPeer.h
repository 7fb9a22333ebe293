#pragma once

// The link between a Java object of the legacy model and its native object:
// the Java object's long field "d_peerObj" holds the native address.
//
// Ownership. A Java object owns its native object only when a create native
// made the object for it, or the object was handed to it as owned; both go
// through adopt(). Every other Java object on a native address (what getters
// return) is a wrapper that owns nothing. The shared delete body frees only
// what the Java object owns, so deleting a wrapper never frees an object that
// a document or set still holds, and a second delete does nothing.
//
// Failures of the JNI calls (a class, field or constructor that cannot be
// found, an object that cannot be made) leave the Java exception pending and
// raise jniutil::PendingJavaException, so the export's boundary returns with
// that exception instead of going on with a null class or method.

#include <jni.h>

#include <string>

namespace legacypeer {

// Frees a native object adopted by a Java owner.
using Deleter = void (*)(void* address);

// The address in the object's d_peerObj; null for a null object.
void* get(JNIEnv* env, jobject object);
// Stores the address in the object's d_peerObj.
void set(JNIEnv* env, jobject object, void* address);
// A new object of the class, made with its constructor without arguments,
// whose d_peerObj holds the address (a local reference). It owns nothing.
jobject create2(JNIEnv* env, void* address, jclass javaClass);
// As create2, the class found by its JNI name ("vandrile/legacy/nmt/AttributeSet").
jobject create(JNIEnv* env, void* address, const char* className);

// Stores the address in the Java object's d_peerObj and makes the object its
// owner: its delete native frees it with `deleter`. An earlier owner of the
// same address loses it. On failure nothing changes, and the caller still
// owns the native object.
void adopt(JNIEnv* env, jobject owner, void* address, Deleter deleter);
// True when this Java object owns the native object in its d_peerObj.
bool owns(JNIEnv* env, jobject object);

// The body of every legacy delete native: when the object owns its native
// object, frees it and sets d_peerObj to 0; otherwise (a wrapper, no peer, or
// a second call) does nothing.
void deletePeer(JNIEnv* env, jobject object);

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
