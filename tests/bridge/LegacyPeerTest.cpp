#include <gtest/gtest.h>

#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"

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

// A handle's kind is that of the object it was made for: the handle a slot
// serves next (after a remove) has none until it is given one, and an
// element handle's kind is its entry's. (A kind is read only while its handle
// is pinned, so that no later handle of the slot can have written the word.)
TEST(LegacyPeerTest, AKindBelongsToOneHandleOfASlot) {
  handles::HandleTable& table = handles::processHandles();
  int first = 1;
  int second = 2;
  const handles::Handle a = table.add(&first, nullptr);
  legacypeer::tag(a, 7);
  EXPECT_EQ(legacypeer::kindOf(a), 7);
  table.remove(a);
  const handles::Handle b = table.add(&second, nullptr);
  ASSERT_EQ(handles::HandleTable::indexOf(a), handles::HandleTable::indexOf(b))
      << "the last slot freed serves the next add";
  EXPECT_EQ(legacypeer::kindOf(b), legacypeer::kUntyped);
  legacypeer::tag(b, 9);
  EXPECT_EQ(legacypeer::kindOf(b), 9);
  EXPECT_EQ(legacypeer::kindOf(a), legacypeer::kUntyped) << "the slot's word names b now";

  // Elements of the object behind b, resolved to the object itself.
  const handles::Resolver resolve = [](void* owner, uint32_t) noexcept { return owner; };
  const handles::Handle element = table.elementHandle(b, resolve, 5);
  ASSERT_NE(element, 0u);
  EXPECT_EQ(legacypeer::kindOf(element), legacypeer::kUntyped);
  legacypeer::tag(element, 11);
  EXPECT_EQ(legacypeer::kindOf(element), 11);
  const handles::Handle sibling = table.elementHandle(b, resolve, 6);
  ASSERT_NE(sibling, 0u);
  EXPECT_EQ(legacypeer::kindOf(sibling), 11) << "one entry, one kind for its elements";
  EXPECT_EQ(legacypeer::kindOf(b), 9);
  table.remove(b);
}

}  // namespace
