// A hold is cut where its object's destruction begins: whatever runs while a
// set, value or polynomial goes (the freed notice the bridge hears, the
// objects a set owned) finds the hold reading nothing, never the object in
// part destroyed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objdb/AttributeSet.h"
#include "objdb/Holds.h"
#include "valuebase/PolyFunc.h"
#include "values/ValueContour.h"
#include "values/ValueKinds.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace holdscut_cases {

// The hold being watched and what it read when the notice heard of its object.
struct Watch {
  const objdb::Held<objdb::Holdable>* hold = nullptr;
  void* address = nullptr;
  int heard = 0;
  bool readNothing = false;
};
Watch watch;

void hear(void* address) {
  if (address != watch.address) return;
  ++watch.heard;
  watch.readNothing = watch.hold->get() == nullptr;
}

struct Kind {
  const char* name;
  // Makes the object, returns its address as the notice hears it and as a
  // holdable, and the deleter that frees it.
  std::function<objdb::Holdable*(void*& address, std::function<void()>& free)> make;
};

template <class T, class... Args>
Kind kind(const char* name, Args... args) {
  return {name, [=](void*& address, std::function<void()>& free) {
            T* made = new T(args...);
            address = made;
            free = [made] { delete made; };
            return static_cast<objdb::Holdable*>(made);
          }};
}

TEST(HoldsCut, AHolderReadsNothingOnceTheObjectBeginsToGo) {
  const std::vector<Kind> kinds = {
      kind<AttributeSet>("a set"),
      kind<PolyFunc>("a polynomial", 3),
      kind<ValueConst>("a constant", 2.5),
      kind<ValueLinear<2>>("a linear value"),
      kind<ValueTable1D>("a table"),
      kind<ValueContour2D>("a contour surface"),
      kind<ValueContour3D>("a contour stack"),
  };
  objdb::setFreedNotice(&hear);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    std::function<void()> free;
    void* address = nullptr;
    objdb::Holdable* object = k.make(address, free);
    objdb::Held<objdb::Holdable> hold(object);
    ASSERT_EQ(hold.get(), object);
    watch = {&hold, address, 0, false};
    free();
    EXPECT_EQ(watch.heard, 1);
    EXPECT_TRUE(watch.readNothing) << "the notice found the hold still naming the object";
    EXPECT_TRUE(hold.cut());
  }
  objdb::setFreedNotice(nullptr);
  watch = {};
}

// A set that owns a set whose parent it is: the owned set goes while its
// owner's destructor runs, and finds its parent gone, not half freed.
TEST(HoldsCut, ASetFreedByItsOwnerFindsTheOwnerGone) {
  static AttributeSet* parentSeen = nullptr;
  static AttributeSet* child = nullptr;
  static bool heard = false;
  heard = false;
  auto owner = std::make_unique<AttributeSet>();
  owner->addDouble("X", 1.0);
  child = new AttributeSet(owner.get());
  ASSERT_EQ(child->getParent(), owner.get());
  auto* attribute = Attr<AttributeSet*>::owning(util_String("inner"), child);
  owner->addAttribute(attribute);
  attribute->release();
  objdb::setFreedNotice([](void* address) {
    if (address != child) return;
    heard = true;
    parentSeen = child->getParent();
  });
  owner.reset();
  objdb::setFreedNotice(nullptr);
  EXPECT_TRUE(heard);
  EXPECT_EQ(parentSeen, nullptr);
}

}  // namespace holdscut_cases
