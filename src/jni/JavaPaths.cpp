/*
 * Turns Java text into file-system bytes: the JNI overload copies out the UTF-16 units and hands
 * them to the other, which checks and encodes them.
 */
#include "jni/JavaPaths.h"

#include <stdexcept>
#include <vector>

#include "bridge/LegacyPeer.h"
#include "core/text/StringConv.h"

namespace javapaths {

std::string pathBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == 0) throw std::invalid_argument("a path holds the character NUL");
    if (c >= 0xD800 && c <= 0xDFFF) {
      const bool high = c <= 0xDBFF;
      // The bounds test comes before text[i + 1] is read, so a high half at the end raises.
      if (!high || i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        throw std::invalid_argument("a path holds an unpaired UTF-16 surrogate");
      // D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex); ++i consumes the low half, which would
      // otherwise raise as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string pathBytes(JNIEnv* env, jstring path) {
  if (path == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "path");
  const jsize length = env->GetStringLength(path);
  std::vector<jchar> chars(static_cast<size_t>(length));
  // A copy, so nothing needs releasing when pathBytes throws.
  env->GetStringRegion(path, 0, length, chars.data());
  return pathBytes(
      std::u16string_view(reinterpret_cast<const char16_t*>(chars.data()), chars.size()));
}

}  // namespace javapaths
