#include "jni/JavaPaths.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace javapathstest {

TEST(JavaPaths, Utf16BecomesUtf8WithCharactersBeyondTheBasicPlaneWhole) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"/tmp/run.chem", "/tmp/run.chem"},
      {u"/tmp/caf\u00e9", "/tmp/caf\xc3\xa9"},
      {u"/tmp/\u6c34", "/tmp/\xe6\xb0\xb4"},
      // U+1F30A, a surrogate pair in Java: four bytes, not two three-byte halves.
      {u"/tmp/\U0001F30A.sol", "/tmp/\xf0\x9f\x8c\x8a.sol"},
  };
  for (const Case& c : cases) EXPECT_EQ(javapaths::pathBytes(c.text), c.bytes);
}

TEST(JavaPaths, TextNoFileCanBeNamedWithIsRefused) {
  const std::u16string refused[] = {
      std::u16string(u"/tmp/a") + char16_t(0) + u"b",
      std::u16string(u"/tmp/") + char16_t(0xD83C),         // a high half at the end
      std::u16string(u"/tmp/") + char16_t(0xDF0A) + u"x",  // a low half alone
      std::u16string(u"/tmp/") + char16_t(0xD83C) + u"x",  // a high half before a letter
  };
  for (const std::u16string& text : refused)
    EXPECT_THROW(javapaths::pathBytes(text), std::invalid_argument);
}

}  // namespace javapathstest
