#pragma once

// File paths from Java. A Java string is UTF-16; the file system takes bytes,
// UTF-8 on this platform. JNI's own bytes of a string are modified UTF-8,
// which writes a character outside the Basic Multilingual Plane as two
// three-byte halves and NUL as two bytes: a path of such bytes names another
// file than the one Java means. These helpers read the UTF-16 text and give
// proper UTF-8.

#include <jni.h>

#include <string>
#include <string_view>

namespace javapaths {

// The UTF-8 bytes of UTF-16 text. An unpaired surrogate or a NUL (which no
// path may hold) raises std::invalid_argument.
std::string pathBytes(std::u16string_view text);
// The same for a Java string; a null string raises NullPointerException.
std::string pathBytes(JNIEnv* env, jstring path);

}  // namespace javapaths
