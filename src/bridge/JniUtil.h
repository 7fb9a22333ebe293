#pragma once

#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jniutil {

// Where a JNI helper takes the JNIEnv it uses.
class IJniEnvSrc {
 public:
  virtual ~IJniEnvSrc() = default;
  virtual JNIEnv* env() const = 0;
};

class JniEnvSrc : public IJniEnvSrc {
 public:
  explicit JniEnvSrc(JNIEnv* env) : env_(env) {}
  JNIEnv* env() const override { return env_; }

 private:
  JNIEnv* env_;
};

// Raised where a Java exception is pending and is to reach Java as it is: the error boundary
// leaves the pending exception in place instead of throwing one of its own.
class PendingJavaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Java class held by a global reference, with the method ids its derived classes look up.
class JNIClass {
 public:
  // `name` in JNI form, with slashes between the package parts.
  JNIClass(std::shared_ptr<IJniEnvSrc> envSrc, const char* name);
  JNIClass(const JNIClass&) = delete;
  JNIClass& operator=(const JNIClass&) = delete;
  virtual ~JNIClass();

  jclass get() const { return class_; }

  // A global reference to the named class; raises an error when there is none.
  static jclass findClass(JNIEnv* env, const char* name);

 protected:
  // The id of an instance method; raises an error when the class has none.
  jmethodID methodId(const char* name, const char* signature) const;
  JNIEnv* env() const { return envSrc_->env(); }

 private:
  std::shared_ptr<IJniEnvSrc> envSrc_;
  jclass class_ = nullptr;
};

namespace java::lang {

class Throwable : public JNIClass {
 public:
  Throwable(std::shared_ptr<IJniEnvSrc> envSrc, const char* name);
  jmethodID getLocalizedMessage;
  jmethodID toString;
};

class Exception : public Throwable {
 public:
  explicit Exception(std::shared_ptr<IJniEnvSrc> envSrc);
};

class Integer : public JNIClass {
 public:
  explicit Integer(std::shared_ptr<IJniEnvSrc> envSrc);
  jmethodID init;
  jmethodID intValue;
};

}  // namespace java::lang

// The text in JNI's modified UTF-8 (surrogate pairs and an encoded NUL), read as UTF-8; bytes
// that are not UTF-8 become U+FFFD. JNI's string functions accept nothing else.
std::string toModifiedUtf8(std::string_view text);

// Makes an exception of the Java class (JNI name, "java/io/IOException") with the text pending,
// unless a Java exception is pending already. Never throws: when memory runs out while the text is
// converted, the exception carries kNoMemoryForErrorText instead.
void throwJavaException(JNIEnv* env, const char* text,
                        const char* javaClass = "java/lang/Exception") noexcept;

inline constexpr const char* kNoMemoryForErrorText = "Out of memory while reporting an error";

}  // namespace jniutil
