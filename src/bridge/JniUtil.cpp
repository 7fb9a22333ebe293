/*
 * Resolves Java classes and method ids through JNI, and carries error text back to Java as a
 * pending exception. A lookup that fails clears the JVM's pending exception and throws a C++
 * error, so a wrapper object exists only with its class and ids resolved. In the other direction,
 * throwJavaException passes plain ASCII text straight to JNI and sends other text through
 * toModifiedUtf8, which decodes one code point at a time and re-encodes it as UTF-16 units.
 */
#include "bridge/JniUtil.h"

#include <cstdint>

#include "bridge/BridgeError.h"

namespace jniutil {

JNIClass::JNIClass(std::shared_ptr<IJniEnvSrc> envSrc, const char* name)
    : envSrc_(std::move(envSrc)), class_(findClass(envSrc_->env(), name)) {}

JNIClass::~JNIClass() {
  // The JNIEnv is asked for at destruction, so the source must then still give one that is valid
  // on the destroying thread.
  if (class_ != nullptr) envSrc_->env()->DeleteGlobalRef(class_);
}

jclass JNIClass::findClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (local == nullptr) {
    // Our own error replaces the class loader's, so that Java sees one exception with our text.
    env->ExceptionClear();
    throw bridgeError(L"Could not find JNI class, %s.", name);
  }
  if (env->ExceptionCheck()) env->ExceptionDescribe();
  // A local reference ends with the native call and belongs to one thread; the global one outlives
  // both and must be deleted by its holder.
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (global == nullptr) {
    env->ExceptionClear();
    throw bridgeError(L"Could not create a JNI global reference for class, %s.", name);
  }
  if (env->ExceptionCheck()) env->ExceptionDescribe();
  return global;
}

jmethodID JNIClass::methodId(const char* name, const char* signature) const {
  jmethodID id = env()->GetMethodID(class_, name, signature);
  if (id == nullptr) {
    env()->ExceptionClear();
    throw bridgeError(L"Could not find JNI method, %s, with signature, %s.", name, signature);
  }
  return id;
}

namespace java::lang {

// The base class is built first, so the class reference is set by the time methodId uses it.
Throwable::Throwable(std::shared_ptr<IJniEnvSrc> envSrc, const char* name)
    : JNIClass(std::move(envSrc), name),
      getLocalizedMessage(methodId("getLocalizedMessage", "()Ljava/lang/String;")),
      toString(methodId("toString", "()Ljava/lang/String;")) {}

Exception::Exception(std::shared_ptr<IJniEnvSrc> envSrc)
    : Throwable(std::move(envSrc), "java/lang/Exception") {}

Integer::Integer(std::shared_ptr<IJniEnvSrc> envSrc)
    : JNIClass(std::move(envSrc), "java/lang/Integer"),
      init(methodId("<init>", "(I)V")),
      intValue(methodId("intValue", "()I")) {}

}  // namespace java::lang

namespace {

void appendModified(std::string& out, uint32_t unit) {
  // Zero is sent to the two-byte form, C0 80, so the output has no zero byte and c_str() shows JNI
  // the whole text.
  if (unit != 0 && unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid UTF-8.
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& codePoint) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
  if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

}  // namespace

std::string toModifiedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t codePoint = 0;
    size_t length = decodeUtf8(text, i, codePoint);
    if (length == 0) {
      codePoint = 0xFFFD;
      // Skipping a single byte lets decoding resume at the next one, so a valid character after a
      // bad byte is kept.
      length = 1;
    }
    if (codePoint >= 0x10000) {
      // U+1F600 leaves 0xF600, which gives the units D83D and DE00, written as three bytes each.
      codePoint -= 0x10000;
      appendModified(out, 0xD800 | (codePoint >> 10));
      appendModified(out, 0xDC00 | (codePoint & 0x3FF));
    } else {
      appendModified(out, codePoint);
    }
    i += length;
  }
  return out;
}

void throwJavaException(JNIEnv* env, const char* text, const char* javaClass) noexcept {
  // FindClass and ThrowNew must not be called while an exception is pending.
  if (env->ExceptionCheck()) return;
  jclass exception = env->FindClass(javaClass);
  if (exception == nullptr) return;  // FindClass left its own error pending
  bool ascii = true;
  for (const char* c = text; *c != '\0' && ascii; ++c) {
    ascii = static_cast<unsigned char>(*c) < 0x80;
  }
  if (ascii) {
    // Already modified UTF-8: nothing to convert, nothing to allocate.
    env->ThrowNew(exception, text);
  } else {
    // The conversion allocates, and an exception leaving this noexcept function would end the
    // process.
    try {
      env->ThrowNew(exception, toModifiedUtf8(text).c_str());
    } catch (...) {
      env->ThrowNew(exception, kNoMemoryForErrorText);
    }
  }
  env->DeleteLocalRef(exception);
}

}  // namespace jniutil
