#include <gtest/gtest.h>

#include "bridge/LegacyPeer.h"

namespace {

// Strings stored by native code (read from files, say) may hold bytes that
// NewStringUTF must not see; those written by Java pass unchanged.
TEST(LegacyPeerTest, OnlyModifiedUtf8PassesToJavaUnchanged) {
  struct Case {
    const char* name;
    const char* bytes;
    bool passes;
  } cases[] = {
      {"ascii", "plain", true},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", true},
      {"encoded NUL", "a\xC0\x80z", true},
      {"surrogate pair as two three-byte forms", "\xED\xA0\xB4\xED\xB4\x9E", true},
      {"four-byte form", "\xF0\x9D\x84\x9E", false},
      {"stray continuation", "a\x80", false},
      {"truncated three-byte form", "\xE2\x82", false},
      {"invalid lead", "\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(legacypeer::isModifiedUtf8(c.bytes), c.passes) << c.name;
}

}  // namespace
