/*
 * Checks attributes as reference-counted pairs of name and value: equality, hashing, class keys,
 * creation through the registry, cloning and release. Where a test uses Held, it hands over a
 * fresh attribute, and Held's destructor gives back the one reference that attribute starts with,
 * even when an ASSERT leaves the test early. A pointer attribute either just holds its target or
 * owns it, and the clone test tells the two apart by comparing addresses.
 */
#include "objdb/Attribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AttrTestTargets.h"
#include "objdb/AttributeSet.h"

namespace {

// Holds one reference to an attribute for the length of a test.
struct Held {
  // Takes over the caller's reference without a retain, so pass a new attribute or a clone, not
  // one that something else will release.
  explicit Held(Attribute* attribute) : attribute(attribute) {}
  // A copy would release the same reference a second time.
  Held(const Held&) = delete;
  ~Held() { attribute->release(); }
  Attribute* operator->() const { return attribute; }
  Attribute* attribute;
};

SharedTarget sharedA{1}, sharedB{2};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sides are factories, so the table holds no attributes; each pass of the loop makes its own
// pair and releases it.
struct EqualityCase {
  const char* what;
  std::function<Attribute*()> left, right;
  bool equal;
};

TEST(AttributeTest, EqualityAndHashFollowTypeNameAndValue) {
  // Two rows need more than a comparison of bits. Both NaN sides carry the same bits yet must
  // differ, and int 0 and double 0.0 are both all zero bits, so under one name their hashes agree
  // and only the type separates them.
  const std::vector<EqualityCase> cases = {
      {"same double", [] { return new Attr<double>("K", 0.5); },
       [] { return new Attr<double>("K", 0.5); }, true},
      {"other double", [] { return new Attr<double>("K", 0.5); },
       [] { return new Attr<double>("K", 0.25); }, false},
      {"NaN equals nothing", [] { return new Attr<double>("K", kNaN); },
       [] { return new Attr<double>("K", kNaN); }, false},
      {"other name", [] { return new Attr<double>("K", 0.5); },
       [] { return new Attr<double>("L", 0.5); }, false},
      {"int against double", [] { return new Attr<int>("K", 0); },
       [] { return new Attr<double>("K", 0.0); }, false},
      {"same int", [] { return new Attr<int>("K", 7); }, [] { return new Attr<int>("K", 7); },
       true},
      {"same text", [] { return new Attr<util_String>("K", util_String("abc")); },
       [] { return new Attr<util_String>("K", util_String("abc")); }, true},
      {"other text", [] { return new Attr<util_String>("K", util_String("abc")); },
       [] { return new Attr<util_String>("K", util_String("abd")); }, false},
      {"same pointer", [] { return new Attr<SharedTarget*>("K", &sharedA); },
       [] { return new Attr<SharedTarget*>("K", &sharedA); }, true},
      {"other pointer", [] { return new Attr<SharedTarget*>("K", &sharedA); },
       [] { return new Attr<SharedTarget*>("K", &sharedB); }, false},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.what);
    Held a(c.left()), b(c.right());
    EXPECT_EQ(a->equals(b.attribute), c.equal);
    // Asked from both sides, since equality must be symmetric.
    EXPECT_EQ(b->equals(a.attribute), c.equal);
    // Unequal attributes may share a hash, so only equal pairs are held to matching ones.
    if (c.equal) {
      EXPECT_EQ(a->hash(), b->hash());
    }
  }
}

TEST(AttributeTest, HashIsNameHashXorValueBits) {
  util_String name("PERM");
  Held minusOne(new Attr<int>(name, -1));
  // The int is widened with its sign: -1 becomes 64 one bits, not just the low 32.
  EXPECT_EQ(minusOne->hash(), name.hash() ^ ~uint64_t{0});
  Held quarter(new Attr<double>(name, 0.25));
  // These are the IEEE 754 bits of 0.25: sign 0, exponent field 1021 (0x3FD), fraction 0.
  EXPECT_EQ(quarter->hash(), name.hash() ^ 0x3FD0000000000000ull);
  Held text(new Attr<util_String>(name, util_String("abc")));
  // With the codes 97, 98 and 99 for the letters, 97 * 128 * 128 + 98 * 128 + 99 = 1601891.
  EXPECT_EQ(text->hash(), name.hash() ^ 1601891u);
}

// Creators are looked up by exact text, so the inner "class " and the space before the star are
// part of each key.
TEST(AttributeTest, ClassKeysAreExact) {
  EXPECT_STREQ(Attr<int>::key(), "class Attr<int>");
  EXPECT_STREQ(Attr<double>::key(), "class Attr<double>");
  EXPECT_STREQ(Attr<util_String>::key(), "class Attr<class util_String>");
  EXPECT_STREQ(Attr<AttributeSet*>::key(), "class Attr<class AttributeSet *>");
  EXPECT_STREQ(Attr<SharedTarget*>::key(), "class Attr<class SharedTarget *>");
  Held a(new Attr<AttributeSet*>("S", nullptr));
  EXPECT_STREQ(a->className(), "class Attr<class AttributeSet *>");
}

TEST(AttributeTest, CreatorsAreRegisteredUnderTheirKeys) {
  registerTestCreators();
  for (const char* key : {"class Attr<int>", "class Attr<double>", "class Attr<class util_String>",
                          "class Attr<class AttributeSet *>", "class Attr<class SharedTarget *>",
                          "class AttributeSetBuf", "class AttributeSet"}) {
    SCOPED_TRACE(key);
    db_CreatorBase* creator = CreatorRegistry::lookup(key);
    ASSERT_NE(creator, nullptr);
    // The pointer deletes the object directly instead of releasing it, as nothing else holds it
    // yet.
    std::unique_ptr<db_Persistent> made(creator->create());
    EXPECT_STREQ(made->className(), key);
  }
  auto* made = static_cast<Attr<util_String>*>(
      CreatorRegistry::lookup("class Attr<class util_String>")->create());
  // A created attribute starts at one reference, so the single release below ends it.
  EXPECT_EQ(made->refCount(), 1);
  EXPECT_STREQ(made->name().c_str(), "");
  EXPECT_STREQ(made->value().c_str(), "");
  made->release();
}

TEST(AttributeTest, CloneSharesNameAndCopiesValueAsItsKindSays) {
  Held text(new Attr<util_String>("NAME", util_String("value")));
  Held textCopy(text->clone());
  EXPECT_EQ(textCopy->refCount(), 1);
  EXPECT_TRUE(textCopy->equals(text.attribute));
  // On char pointers EXPECT_EQ compares addresses, not text, which is what proves the sharing.
  EXPECT_EQ(textCopy->name().c_str(), text->name().c_str());  // one shared buffer

  Held shared(new Attr<SharedTarget*>("F", &sharedA));
  Held sharedCopy(shared->clone());
  EXPECT_EQ(static_cast<Attr<SharedTarget*>*>(sharedCopy.attribute)->value(), &sharedA);

  // A hold is cloned as a hold, even of a kind that copies.
  CopiedTarget target(5);
  // The plain constructor only holds its target. This one lives on the stack, declared before the
  // attributes so that it outlives them.
  Held held(new Attr<CopiedTarget*>("V", &target));
  Held heldCopy(held->clone());
  EXPECT_EQ(static_cast<Attr<CopiedTarget*>*>(heldCopy.attribute)->value(), &target);
  EXPECT_FALSE(static_cast<Attr<CopiedTarget*>*>(heldCopy.attribute)->owns());
  EXPECT_TRUE(heldCopy->equals(held.attribute));

  // An owned target is copied, and the copy is the clone's own: it goes
  // with the clone's last release.
  Held copied(Attr<CopiedTarget*>::owning("V", new CopiedTarget(6)));
  Held copiedCopy(copied->clone());
  const auto* copyAttr = static_cast<Attr<CopiedTarget*>*>(copiedCopy.attribute);
  ASSERT_NE(copyAttr->value(), static_cast<Attr<CopiedTarget*>*>(copied.attribute)->value());
  EXPECT_EQ(copyAttr->value()->tag, 6);
  EXPECT_TRUE(copyAttr->owns());
  // Both targets have tag 6, yet the attributes differ: equality looks at the pointer, not at what
  // it points to.
  EXPECT_FALSE(copiedCopy->equals(copied.attribute));

  // With no target there is nothing to copy, and the clone holds null too.
  Held null(new Attr<CopiedTarget*>("V", nullptr));
  Held nullCopy(null->clone());
  EXPECT_EQ(static_cast<Attr<CopiedTarget*>*>(nullCopy.attribute)->value(), nullptr);
}

TEST(AttributeTest, LastReleaseLeavesThePointedObjectAlive) {
  auto target = std::make_unique<SharedTarget>(9);
  auto* attribute = new Attr<SharedTarget*>("F", target.get());
  // The count goes 1, 2, 1 and then 0 at the second release.
  attribute->retain();
  EXPECT_EQ(attribute->refCount(), 2);
  attribute->release();
  attribute->release();  // destroyed here; the sanitizers see any slip
  // Had the attribute deleted its target, this would read freed memory and the unique_ptr would
  // delete it again.
  EXPECT_EQ(target->tag, 9);
}

}  // namespace
