#include "objdb/AttributeSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "AttrTestTargets.h"

namespace {

void addInt(AttributeSet& set, const char* name, int value) {
  auto* attribute = new Attr<int>(name, value);
  set.addAttribute(attribute);
  attribute->release();
}

double attributeDouble(const Attribute* attribute) {
  return static_cast<const Attr<double>*>(attribute)->value();
}

TEST(AttributeSetTest, NewSetsShareTheEmptyBuffer) {
  AttributeSet a, b(&a);
  EXPECT_EQ(&a.buffer(), &b.buffer());
  EXPECT_EQ(a.buffer().size(), 0u);
  EXPECT_FALSE(a.isDefined("PORO"));
  EXPECT_EQ(a.getAttribute("PORO"), nullptr);
}

TEST(AttributeSetTest, EqualContentsShareOneBufferUntilOneSetChanges) {
  AttributeSet a, b;
  a.addDouble("PORO", 0.25);
  addInt(a, "NX", 10);
  addInt(b, "NX", 10);
  b.addDouble("PORO", 0.25);
  ASSERT_EQ(&a.buffer(), &b.buffer());
  EXPECT_EQ(a.buffer().refCount(), 2);

  b.addDouble("PORO", 0.5);
  EXPECT_NE(&a.buffer(), &b.buffer());
  EXPECT_EQ(attributeDouble(a.getAttribute("PORO")), 0.25);
  EXPECT_EQ(attributeDouble(b.getAttribute("PORO")), 0.5);
  EXPECT_EQ(a.buffer().refCount(), 1);

  b.addDouble("PORO", 0.25);  // equal again: shared again
  EXPECT_EQ(&a.buffer(), &b.buffer());
}

TEST(AttributeSetTest, NestedModificationsCopyOnceAndMergeAtTheOutermostEnd) {
  AttributeSet reference, set;
  reference.addDouble("PORO", 0.25);
  reference.addDouble("PERM", 1.0);

  set.beginMod();
  set.beginMod();
  const AttributeSetBuf* privateBuffer = &set.buffer();
  set.addDouble("PORO", 0.25);
  set.addDouble("PERM", 1.0);
  set.endMod();
  // Still open: the buffer is the same private one, not the equal shared one.
  EXPECT_EQ(&set.buffer(), privateBuffer);
  EXPECT_EQ(set.buffer().nesting(), 1);
  EXPECT_NE(&set.buffer(), &reference.buffer());
  set.endMod();
  EXPECT_EQ(&set.buffer(), &reference.buffer());
  EXPECT_EQ(set.buffer().nesting(), 0);
}

// A set that alone holds its buffer changes it in place: the buffer leaves
// the shared table while it changes and comes back under its new contents.
TEST(AttributeSetTest, ASetAloneOnItsBufferReentersTheTableUnderItsNewContents) {
  AttributeSet a;
  a.addDouble("PORO", 0.25);
  ASSERT_EQ(a.buffer().refCount(), 1);
  a.beginMod();
  a.addDouble("PERM", 1.0);
  AttributeSet open;
  open.addDouble("PORO", 0.25);
  open.addDouble("PERM", 1.0);
  EXPECT_NE(&open.buffer(), &a.buffer()) << "a buffer being changed is not shared";
  a.endMod();

  AttributeSet before, after;
  before.addDouble("PORO", 0.25);
  after.addDouble("PORO", 0.25);
  after.addDouble("PERM", 1.0);
  EXPECT_NE(&before.buffer(), &a.buffer()) << "found under its old contents";
  EXPECT_EQ(&after.buffer(), &a.buffer());
  EXPECT_EQ(&open.buffer(), &a.buffer());
  EXPECT_EQ(a.buffer().refCount(), 3);
  EXPECT_EQ(before.buffer().size(), 1u);

  a.removeAttribute("PERM");  // shared: copied, the others keep theirs
  EXPECT_EQ(&a.buffer(), &before.buffer());
  EXPECT_EQ(attributeDouble(after.getAttribute("PERM")), 1.0);
}

TEST(AttributeSetTest, EndModWithoutBeginModLeavesASharedBufferClosed) {
  AttributeSet a, b;
  a.addDouble("PORO", 0.25);
  b.addDouble("PORO", 0.25);
  b.endMod();
  ASSERT_EQ(&a.buffer(), &b.buffer());
  EXPECT_EQ(b.buffer().nesting(), 0);
  b.addDouble("PORO", 0.5);  // still copied on write
  EXPECT_EQ(attributeDouble(a.getAttribute("PORO")), 0.25);
}

TEST(AttributeSetTest, LookupsFallBackThroughTheParentChain) {
  AttributeSet global, material(&global), cell(&material);
  global.addDouble("PORO", 0.1);
  global.addDouble("PERM", 1.0);
  material.addDouble("PORO", 0.2);

  EXPECT_EQ(attributeDouble(cell.getAttribute("PORO")), 0.2);
  EXPECT_EQ(attributeDouble(cell.getAttribute("PERM")), 1.0);
  EXPECT_FALSE(cell.isDefined("PORO"));
  EXPECT_TRUE(material.isDefined("PORO"));
  EXPECT_EQ(cell.getAttribute("ABSENT"), nullptr);

  cell.setParent(nullptr);
  EXPECT_EQ(cell.getParent(), nullptr);
  EXPECT_EQ(cell.getAttribute("PERM"), nullptr);
}

TEST(AttributeSetTest, ReplacingAndRemovingReleaseTheOldAttribute) {
  AttributeSet set;
  auto* first = new Attr<double>("PORO", 0.25);
  set.addAttribute(first);
  EXPECT_EQ(first->refCount(), 2);  // the maker's and the buffer's
  set.addDouble("PORO", 0.5);
  EXPECT_EQ(first->refCount(), 1);
  first->release();

  auto* second = set.getAttribute("PORO");
  second->retain();
  set.removeAttribute("PORO");
  EXPECT_EQ(second->refCount(), 1);
  EXPECT_FALSE(set.isDefined("PORO"));
  second->release();

  // Re-adding the attribute that is already there keeps it alive.
  set.addDouble("PERM", 2.0);
  Attribute* perm = set.getAttribute("PERM");
  set.addAttribute(perm);
  EXPECT_EQ(attributeDouble(set.getAttribute("PERM")), 2.0);
}

// A buffer that goes gives back the holds of its keys and of the names of the
// attributes that go with it, whichever holder of the attribute is last.
TEST(AttributeSetTest, AFreedBufferGivesBackTheHoldsOfItsKeysAndNames) {
  for (const bool attributeKept : {false, true}) {
    SCOPED_TRACE(attributeKept ? "the attribute is held elsewhere" : "the attribute goes");
    const util_String name("PORO");
    auto set = std::make_unique<AttributeSet>();
    set->addDouble(name, 0.25);
    AttributeSet other;  // the same name on another buffer, holding one more
    other.addDouble(name, 0.5);
    Attribute* attribute = set->getAttribute("PORO");
    if (attributeKept) attribute->retain();
    // The string here, and each set's key and attribute name.
    EXPECT_EQ(name.buffer()->count(), 5);
    set.reset();
    if (attributeKept) {
      EXPECT_EQ(name.buffer()->count(), 4);
      EXPECT_STREQ(attribute->name().c_str(), "PORO");
      EXPECT_EQ(attributeDouble(attribute), 0.25);
      attribute->release();
    }
    EXPECT_EQ(name.buffer()->count(), 3);
    EXPECT_EQ(attributeDouble(other.getAttribute("PORO")), 0.5);
  }
}

TEST(AttributeSetTest, RemovingAnAbsentNameKeepsTheSharedBuffer) {
  AttributeSet a, b;
  a.addDouble("PORO", 0.25);
  b.addDouble("PORO", 0.25);
  const AttributeSetBuf* shared = &a.buffer();
  a.removeAttribute("ABSENT");
  EXPECT_EQ(&a.buffer(), shared);
  EXPECT_EQ(&b.buffer(), shared);
  EXPECT_EQ(attributeDouble(a.getAttribute("PORO")), 0.25);
}

TEST(AttributeSetTest, NaNValuesAreNeverShared) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AttributeSet a, b;
  auto* attribute = new Attr<double>("PORO", nan);
  a.addAttribute(attribute);
  b.addAttribute(attribute);  // even the very same attribute object
  attribute->release();
  EXPECT_NE(&a.buffer(), &b.buffer());

  // Changing a set with a NaN keeps it working: the old private buffer goes.
  a.addDouble("PERM", 1.0);
  a.removeAttribute("PORO");
  AttributeSet c;
  c.addDouble("PERM", 1.0);
  EXPECT_EQ(&a.buffer(), &c.buffer());
}

TEST(AttributeSetTest, CloneAttributesCopiesOwnedSetsAndHoldsHeldOnes) {
  AttributeSet global, innerParent;
  auto* inner = new AttributeSet(&innerParent);
  inner->addDouble("RATE", 3.0);
  AttributeSet source(&global);
  source.addDouble("PORO", 0.25);
  auto* link = Attr<AttributeSet*>::owning(util_String("WELL"), inner);
  source.addAttribute(link);
  link->release();
  AttributeSet material;
  auto* hold = new Attr<AttributeSet*>("MAT", &material);
  source.addAttribute(hold);
  hold->release();
  SharedTarget function(4);
  auto* shared = new Attr<SharedTarget*>("FUNC", &function);
  source.addAttribute(shared);
  shared->release();

  std::unique_ptr<AttributeSet> copy(source.cloneAttributes());
  EXPECT_EQ(copy->getParent(), &global);
  EXPECT_EQ(attributeDouble(copy->getAttribute("PORO")), 0.25);
  EXPECT_NE(copy->getAttribute("PORO"), source.getAttribute("PORO"));  // a clone, not shared
  EXPECT_EQ(static_cast<Attr<SharedTarget*>*>(copy->getAttribute("FUNC"))->value(), &function);

  // The owned set is copied, the copy's own: it goes with the copy.
  const auto* innerLink = static_cast<Attr<AttributeSet*>*>(copy->getAttribute("WELL"));
  const AttributeSet* innerCopy = innerLink->value();
  ASSERT_NE(innerCopy, inner);
  EXPECT_TRUE(innerLink->owns());
  EXPECT_EQ(innerCopy->getParent(), &innerParent);
  EXPECT_EQ(attributeDouble(innerCopy->getAttribute("RATE")), 3.0);
  EXPECT_EQ(&innerCopy->buffer(), &inner->buffer());  // equal contents, shared
  EXPECT_NE(&copy->buffer(), &source.buffer());       // the set pointer differs
  // The held set is held by the copy as well.
  const auto* held = static_cast<Attr<AttributeSet*>*>(copy->getAttribute("MAT"));
  EXPECT_EQ(held->value(), &material);
  EXPECT_FALSE(held->owns());
}

// Holds are not followed: a set that holds itself, and a ring of sets, clone
// in one step (no recursion), and the clones hold the same sets.
TEST(AttributeSetTest, ClonesOfSetsHoldingThemselvesOrARingStayHolds) {
  auto hold = [](AttributeSet& holder, const char* name, AttributeSet* target) {
    auto* attribute = new Attr<AttributeSet*>(name, target);
    holder.addAttribute(attribute);
    attribute->release();
  };
  auto target = [](const AttributeSet& set, const char* name) {
    return static_cast<const Attr<AttributeSet*>*>(set.getAttribute(name))->value();
  };
  AttributeSet self;
  hold(self, "a", &self);
  std::unique_ptr<AttributeSet> selfCopy(self.cloneAttributes());
  EXPECT_EQ(target(*selfCopy, "a"), &self);

  AttributeSet first, second;
  hold(first, "next", &second);
  hold(second, "next", &first);
  std::unique_ptr<AttributeSet> firstCopy(first.cloneAttributes());
  std::unique_ptr<AttributeSet> copyOfCopy(firstCopy->cloneAttributes());
  EXPECT_EQ(target(*firstCopy, "next"), &second);
  EXPECT_EQ(target(*copyOfCopy, "next"), &second);
  EXPECT_EQ(target(second, "next"), &first);
  // An owned set that holds its owner: the copy owns a copy that holds the
  // original owner, never a copy of it.
  AttributeSet owner;
  auto* made = new AttributeSet();
  hold(*made, "back", &owner);
  auto* give = Attr<AttributeSet*>::owning(util_String("made"), made);
  owner.addAttribute(give);
  give->release();
  std::unique_ptr<AttributeSet> ownerCopy(owner.cloneAttributes());
  AttributeSet* madeCopy = target(*ownerCopy, "made");
  ASSERT_NE(madeCopy, made);
  EXPECT_EQ(target(*madeCopy, "back"), &owner);
}

}  // namespace
