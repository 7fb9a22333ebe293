/*
 * Exercises holds that let an attribute set name another object without owning it, and that read
 * as null once that object is freed. A hold reaches its object through a token which outlives it,
 * so the tests free a target first and then ask the hold, the token or a watch what is left. Many
 * of them refill the freed memory with new sets before looking, so that a stale address would
 * reach a live but wrong object. The rest cover attributes that own their target, the notice sent
 * on frees, cloning, moving and writing to a file.
 */
#include "objdb/Holds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AttrTestTargets.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjectFileIO.h"
#include "support/TempDir.h"

namespace {

// Names a set without owning it: whoever made the value must still free it. The release comes last
// because it gives up this function's own share of the attribute, which must not end before the
// set has taken one.
void addSet(AttributeSet& set, const char* name, AttributeSet* value) {
  auto* attribute = new Attr<AttributeSet*>(name, value);
  set.addAttribute(attribute);
  attribute->release();
}

// Hands the value over with the attribute, so it must come from new and the caller must not delete
// it; it goes when the attribute does.
void giveSet(AttributeSet& set, const char* name, AttributeSet* value) {
  auto* attribute = Attr<AttributeSet*>::owning(name, value);
  set.addAttribute(attribute);
  attribute->release();
}

// Null has three causes here: no such name, an attribute of another type (the cast of a null or a
// mismatch gives null), or a target already freed.
AttributeSet* setAt(const AttributeSet& set, const char* name) {
  auto* held = dynamic_cast<const Attr<AttributeSet*>*>(set.getAttribute(name));
  return held == nullptr ? nullptr : held->value();
}

// An absent attribute reads as 0.0, so the tests store values other than zero, such as 7.5 or
// 0.25, to tell the two apart.
double doubleAt(const AttributeSet& set, const char* name) {
  auto* held = dynamic_cast<const Attr<double>*>(set.getAttribute(name));
  return held == nullptr ? 0.0 : held->value();
}

// Sets made in the memory that freed sets left, each with its own X, as a
// later part of a program would make them.
std::vector<std::unique_ptr<AttributeSet>> reuseFreedMemory() {
  std::vector<std::unique_ptr<AttributeSet>> made;
  // X runs from 1000 to 2999, so a read through a stale address into one of these sets cannot pass
  // for 0.0 or for a value a test stored.
  for (int i = 0; i < 2000; ++i) {
    made.push_back(std::make_unique<AttributeSet>());
    made.back()->addDouble("X", 1000.0 + i);
  }
  // The caller must keep the result while it checks; dropping it would free the blocks again.
  return made;
}

TEST(HoldsTest, AHoldReadsTheObjectWhileItLivesAndNothingOnceItIsFreed) {
  auto object = std::make_unique<AttributeSet>();
  objdb::Held<AttributeSet> first(object.get());
  objdb::Held<AttributeSet> second = first;
  EXPECT_EQ(first.get(), object.get());
  EXPECT_EQ(first.token(), second.token()) << "one token per object";
  EXPECT_EQ(first.token()->count(), 3) << "the object's own count and one per holder";
  EXPECT_FALSE(first.cut());

  object.reset();
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_TRUE(first.cut());
  EXPECT_EQ(first.token()->count(), 2) << "the holders keep the token";

  // A hold that was given no object also reads null, so get() alone cannot tell it from a hold
  // whose object is gone; cut() can.
  objdb::Held<AttributeSet> none;
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_FALSE(none.cut());
}

// A watch counts each of its entries whose object is gone once, whether the
// entry was made before the cut or after it, and never an entry of another
// watch; leaving an entry answers whether its cut was counted.
TEST(HoldsTest, AWatchCountsEachOfItsEntriesOfAFreedObjectOnce) {
  objdb::CutWatch* mine = objdb::CutWatch::make();
  objdb::CutWatch* other = objdb::CutWatch::make();
  auto listed = std::make_unique<AttributeSet>();
  auto elsewhere = std::make_unique<AttributeSet>();
  auto late = std::make_unique<AttributeSet>();
  auto kept = std::make_unique<AttributeSet>();
  objdb::Held<AttributeSet> heldListed(listed.get());
  objdb::Held<AttributeSet> heldElsewhere(elsewhere.get());
  objdb::Held<AttributeSet> heldLate(late.get());
  objdb::Held<AttributeSet> heldKept(kept.get());
  // Entering twice returns one place but still makes two entries: freeing this set takes mine from
  // 0 to 2, while other, entered once here and once elsewhere, goes from 1 to 2.
  objdb::WatchEntry* twice = heldListed.token()->enter(mine);
  EXPECT_EQ(heldListed.token()->enter(mine), twice) << "one place per token and watch";
  heldListed.token()->enter(other);
  heldElsewhere.token()->enter(other);
  objdb::WatchEntry* keptEntry = heldKept.token()->enter(mine);

  elsewhere.reset();
  EXPECT_EQ(mine->cuts(), 0u) << "a free elsewhere";
  EXPECT_EQ(other->cuts(), 1u);
  listed.reset();  // cut by the set's destructor, then again by ~Holdable
  EXPECT_EQ(mine->cuts(), 2u) << "two entries, each once";
  EXPECT_EQ(other->cuts(), 2u);
  late.reset();
  // The object is already gone, so no later cut will come to count this entry; entering must raise
  // the count from 2 to 3 itself.
  objdb::WatchEntry* lateEntry = heldLate.token()->enter(mine);
  EXPECT_EQ(mine->cuts(), 3u) << "entered after the cut";
  heldListed.token()->enter(mine);
  EXPECT_EQ(mine->cuts(), 4u) << "a third entry, after the cut";

  EXPECT_TRUE(objdb::HoldToken::leave(lateEntry));
  EXPECT_TRUE(objdb::HoldToken::leave(twice));
  // This object still lives, so its entry leaves uncounted, and freeing the object afterwards must
  // leave the total at 4.
  EXPECT_FALSE(objdb::HoldToken::leave(keptEntry));
  kept.reset();
  EXPECT_EQ(mine->cuts(), 4u) << "an entry that left";

  // The tokens keep the watches: let them go before the tokens.
  mine->release();
  other->release();
}

// An entry made on one thread while its object is freed on another is
// counted exactly once, whichever comes first.
TEST(HoldsTest, AnEntryMadeWhileTheObjectIsFreedOnAnotherThreadIsCountedOnce) {
  constexpr int kRounds = 200;
  // The order in which the threads meet varies from run to run, so the race is repeated with fresh
  // watches and a fresh set each round.
  for (int round = 0; round < kRounds; ++round) {
    objdb::CutWatch* first = objdb::CutWatch::make();
    objdb::CutWatch* second = objdb::CutWatch::make();
    auto* set = new AttributeSet();
    // The hold is taken before the threads start, so the token the enterer uses stays alive even
    // when the delete comes first.
    objdb::Held<AttributeSet> held(set);
    // The first watch's place exists before; the second's is made in the race.
    held.token()->enter(first);
    std::atomic<int> ready{0};
    auto start = [&ready] {
      ready.fetch_add(1);
      // Each thread spins until both have arrived, so that the enter and the delete overlap as
      // closely as possible.
      while (ready.load() < 2) {
      }
    };
    std::thread enterer([&] {
      start();
      held.token()->enter(first);
      held.token()->enter(second);
    });
    std::thread freer([&] {
      start();
      delete set;
    });
    enterer.join();
    freer.join();
    // Read after both joins, when no thread can still change the counts: first has one entry from
    // before the race and one from within it, second just the one made in the race.
    ASSERT_EQ(first->cuts(), 2u) << "round " << round;
    ASSERT_EQ(second->cuts(), 1u) << "round " << round;
    first->release();
    second->release();
  }
}

TEST(HoldsTest, AnObjectMadeAtAFreedAddressIsNotTheOneHeld) {
  auto* first = new AttributeSet();
  const objdb::HoldToken* firstToken = nullptr;
  objdb::Held<AttributeSet> held(first);
  firstToken = held.token();
  delete first;
  // The heap hands the freed block to the next set of that size.
  std::vector<std::unique_ptr<AttributeSet>> later = reuseFreedMemory();
  // The hold keeps the first token alive, so its memory cannot be given to a new token. A set made
  // at the freed address must therefore show a different one.
  for (const auto& set : later) {
    objdb::Held<AttributeSet> other(set.get());
    EXPECT_NE(other.token(), firstToken);
  }
  EXPECT_EQ(held.get(), nullptr);
}

// Each way a set names another object, with how a freed target reads.
TEST(HoldsTest, EveryHoldOfASetIsCutWhenTheSetIsFreed) {
  // The lambdas capture nothing, so they convert to plain function pointers; hold ties the holder
  // to the target, and check runs after the target is freed and its memory refilled.
  struct Case {
    const char* name;
    void (*hold)(AttributeSet& holder, AttributeSet* target);
    void (*check)(const AttributeSet& holder);
  };
  const Case cases[] = {
      {"a parent", [](AttributeSet& h, AttributeSet* t) { h.setParent(t); },
       [](const AttributeSet& h) {
         EXPECT_EQ(h.getParent(), nullptr);
         // The target had X = 7.5 and the sets made since have 1000 or more, so 0.0 shows that the
         // lookup reached neither.
         EXPECT_EQ(doubleAt(h, "X"), 0.0);
       }},
      {"an attribute", [](AttributeSet& h, AttributeSet* t) { addSet(h, "inner", t); },
       [](const AttributeSet& h) {
         EXPECT_EQ(setAt(h, "inner"), nullptr);
         EXPECT_EQ(h.getAttribute("inner"), nullptr);
         EXPECT_FALSE(h.isDefined("inner"));
         int visited = 0;
         h.buffer().forEach([&](const util_String&, const Attribute*) { ++visited; });
         EXPECT_EQ(visited, 0) << "an absent attribute is not visited";
       }},
      {"a clone's parent",
       [](AttributeSet& h, AttributeSet* t) {
         // Both the original and its clone are gone when this lambda returns, so the holder is
         // left with the parent that the clone reported.
         AttributeSet original(t);
         std::unique_ptr<AttributeSet> copy(original.cloneAttributes());
         h.setParent(copy->getParent());
       },
       [](const AttributeSet& h) { EXPECT_EQ(h.getParent(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttributeSet holder;
    auto target = std::make_unique<AttributeSet>();
    target->addDouble("X", 7.5);
    c.hold(holder, target.get());
    target.reset();
    std::vector<std::unique_ptr<AttributeSet>> later = reuseFreedMemory();
    c.check(holder);
  }
}

TEST(HoldsTest, AnAttributeNamingAFreedSetLetsTheParentAnswer) {
  AttributeSet parent;
  parent.addDouble("PORO", 0.25);
  AttributeSet child(&parent);
  auto own = std::make_unique<AttributeSet>();
  auto* attribute = new Attr<double>("PORO", 0.5);
  child.addAttribute(attribute);
  attribute->release();
  addSet(child, "ROCK", own.get());
  // The parent's entry names the parent itself, which gives the fallback an answer that differs
  // both from the freed set and from null.
  addSet(parent, "ROCK", &parent);
  EXPECT_EQ(setAt(child, "ROCK"), own.get());
  own.reset();
  EXPECT_EQ(setAt(child, "ROCK"), &parent) << "the child's own entry is absent";
  // An entry whose value is still there keeps hiding the parent's 0.25.
  EXPECT_EQ(doubleAt(child, "PORO"), 0.5);
}

TEST(HoldsTest, HoldsOfDifferentObjectsAtOneAddressAreNotEqual) {
  auto* first = new AttributeSet();
  auto* a = new Attr<AttributeSet*>("S", first);
  // Saved before the delete, to be compared with new addresses and not followed.
  void* address = first;
  delete first;
  AttributeSet* second = nullptr;
  std::vector<std::unique_ptr<AttributeSet>> kept;
  for (int i = 0; i < 4096 && second == nullptr; ++i) {
    // Sets at other addresses are kept alive, so the heap has to offer a different block on the
    // next turn.
    kept.push_back(std::make_unique<AttributeSet>());
    if (kept.back().get() == address) second = kept.back().get();
  }
  if (second == nullptr) {
    a->release();
    GTEST_SKIP() << "the heap did not hand the address out again";
  }
  auto* b = new Attr<AttributeSet*>("S", second);
  // Both attributes have the same name and were given the same address, so comparing addresses
  // alone would call them equal; asked both ways, since either side may be the cut one.
  EXPECT_FALSE(a->equals(b));
  EXPECT_FALSE(b->equals(a));
  EXPECT_EQ(a->value(), nullptr);
  EXPECT_EQ(b->value(), second);
  a->release();
  b->release();
}

TEST(HoldsTest, AnOwningAttributeFreesItsTargetWhenReplacedRemovedOrWithItsSet) {
  struct Case {
    const char* name;
    // Takes the pointer by reference so that the last case can destroy the holder itself.
    void (*end)(std::unique_ptr<AttributeSet>& holder);
  };
  const Case cases[] = {
      {"replaced", [](std::unique_ptr<AttributeSet>& h) { h->addDouble("inner", 1.0); }},
      {"removed", [](std::unique_ptr<AttributeSet>& h) { h->removeAttribute("inner"); }},
      {"with the set", [](std::unique_ptr<AttributeSet>& h) { h.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = std::make_unique<AttributeSet>();
    auto* made = new AttributeSet();
    // The hold reports the free without touching the raw pointer, which dangles once the case has
    // ended.
    objdb::Held<AttributeSet> watch(made);
    giveSet(*holder, "inner", made);
    EXPECT_EQ(setAt(*holder, "inner"), made);
    c.end(holder);
    EXPECT_TRUE(watch.cut());
  }
}

TEST(HoldsTest, TheFreedNoticeHearsOnceOfEachObjectThatWasOwnedOrHeld) {
  // Static because the notice is a plain function pointer: its lambda can capture nothing and so
  // cannot reach a local.
  static std::vector<void*> heard;
  heard.clear();
  objdb::setFreedNotice([](void* address) { heard.push_back(address); });
  void* heldAddress = nullptr;
  {
    AttributeSet holder;
    auto* made = new AttributeSet();
    // Declared after the holder and so destroyed before it, while the notice is still installed.
    AttributeSet held;
    heldAddress = &held;
    giveSet(holder, "owned", made);
    addSet(holder, "held", &held);
    holder.removeAttribute("owned");
    EXPECT_EQ(heard, std::vector<void*>{made});
    holder.removeAttribute("held");
    EXPECT_EQ(heard.size(), 1u) << "a hold given up frees nothing";
    heard.clear();
  }
  // Taken out again so that frees in later tests do not reach this list.
  objdb::setFreedNotice(nullptr);
  // The set once held is heard as it goes; the holder, never held, is not.
  EXPECT_EQ(heard, std::vector<void*>{heldAddress});
}

// Three separate inner sets result: the source's, the clone's and the second clone's. Freeing the
// first clone must end its own and leave the last one readable with X = 3.0.
TEST(HoldsTest, CloneOwnsTheCopiesItMakesAndTheirOwnCopies) {
  auto source = std::make_unique<AttributeSet>();
  auto* inner = new AttributeSet();
  inner->addDouble("X", 3.0);
  giveSet(*source, "inner", inner);
  std::unique_ptr<AttributeSet> copy(source->cloneAttributes());
  AttributeSet* copied = setAt(*copy, "inner");
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, inner);
  objdb::Held<AttributeSet> watch(copied);
  std::unique_ptr<AttributeSet> copyOfCopy(copy->cloneAttributes());
  EXPECT_NE(setAt(*copyOfCopy, "inner"), copied) << "an owned target is copied again";
  copy.reset();
  EXPECT_TRUE(watch.cut()) << "the copy goes with the clone";
  EXPECT_EQ(doubleAt(*setAt(*copyOfCopy, "inner"), "X"), 3.0);
}

TEST(HoldsTest, MovingAnEntryKeepsWhatItOwns) {
  AttributeSet holder;
  auto* made = new AttributeSet();
  objdb::Held<AttributeSet> watch(made);
  giveSet(holder, "from", made);
  // A move that dropped the old entry as a removal does would free the target, so the watch is
  // checked both before and after the real removal.
  holder.moveAttribute("from", "to");
  EXPECT_FALSE(holder.isDefined("from"));
  EXPECT_EQ(setAt(holder, "to"), made);
  EXPECT_FALSE(watch.cut());
  holder.removeAttribute("to");
  EXPECT_TRUE(watch.cut());
}

TEST(HoldsTest, AFileWrittenAfterAFreeNamesNothingInItsPlace) {
  registerTestCreators();
  auto parent = std::make_unique<AttributeSet>();
  auto inner = std::make_unique<AttributeSet>();
  AttributeSet set(parent.get());
  addSet(set, "inner", inner.get());
  parent.reset();
  inner.reset();
  // The new sets stay alive during the write, so a stale address would put one of them in the file
  // as the parent or the inner set.
  std::vector<std::unique_ptr<AttributeSet>> later = reuseFreedMemory();
  TempDir dir;
  const std::string path = dir.file("set.db");
  writeObjectFile(path.c_str(), &set, db_FileForm::Binary);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Binary));
  auto* back = dynamic_cast<AttributeSet*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getParent(), nullptr);
  EXPECT_EQ(setAt(*back, "inner"), nullptr);
}

}  // namespace
