/*
 * Checks the conversion of UTF-8 text to the modified UTF-8 that JNI's NewStringUTF takes, one
 * table row per kind of input.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/JniUtil.h"

namespace {

TEST(JniUtilTest, TextsReachJavaInModifiedUtf8) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, since a C string would end at the embedded NUL.
    std::string text;
    std::string expected;
  } cases[] = {
      {"ascii", "plain", "plain"},
      {"two bytes", "\xC3\xA9", "\xC3\xA9"},
      {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"supplementary as a surrogate pair", "\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},
      {"embedded NUL", std::string("a\0b", 3),
       "a\xC0\x80"
       "b"},
      {"stray byte",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence", "\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // Each undecodable byte becomes its own EF BF BD, so the truncated E2 82 yields two.
  for (const Case& c : cases) EXPECT_EQ(jniutil::toModifiedUtf8(c.text), c.expected) << c.name;
}

}  // namespace
