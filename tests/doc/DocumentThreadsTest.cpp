// Two documents on two threads at once: each thread makes its own documents
// and their materials, child sets, clones and edits, and frees them, or reads
// files of sets. The sets
// of the two threads hold equal contents on purpose, so that they meet in the
// process-wide table of shared buffers, share its buffers and attributes and
// the empty buffers of sets and strings. The tsan preset runs this test under
// the thread sanitizer.

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DocTestSupport.h"
#include "objdb/db_BinaryStream.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace documentthreads_cases {

using doctest::TestDoc;

// Rounds per thread; each round makes, fills, merges, clones, reads and frees
// sets, more than 10^5 set operations a thread in all.
constexpr int kRounds = 12000;
// A new document every so many rounds.
constexpr int kRoundsPerDocument = 40;
// The checks of a round.
constexpr int64_t kChecks = 8;

double doubleOf(const AttributeSet& set, const char* name) {
  auto* attribute = dynamic_cast<const Attr<double>*>(set.getAttribute(name));
  return attribute == nullptr ? -1.0 : attribute->value();
}

std::string textOf(const AttributeSet& set, const char* name) {
  auto* attribute = dynamic_cast<const Attr<util_String>*>(set.getAttribute(name));
  return attribute == nullptr ? "<none>" : attribute->value().c_str();
}

void addText(AttributeSet& set, const char* name, const util_String& text) {
  auto* attribute = new Attr<util_String>(util_String(name), text);
  set.addAttribute(attribute);
  attribute->release();
}

// The first fault a thread met, with its round; empty when none.
struct Outcome {
  std::string fault;
  int64_t checks = 0;
};

void expect(Outcome& outcome, int round, bool good, const std::string& what) {
  ++outcome.checks;
  if (!good && outcome.fault.empty())
    outcome.fault = "round " + std::to_string(round) + ": " + what;
}

// One round: a material of the document, a child set under it and a clone of
// the child, with contents that the other thread's sets share in most rounds.
void round(TestDoc& doc, int round, int thread, Outcome& outcome) {
  const double x = static_cast<double>(round % 13);
  const util_String text(("s" + std::to_string(round % 7)).c_str());
  AttributeSet* material = doc.createMaterial();
  material->addDouble("X", x);
  addText(*material, "S", text);

  auto child = std::make_unique<AttributeSet>(material);
  child->beginMod();
  child->addDouble("Y", x + 1);
  child->addDouble("Z", round % 5 == 0 ? static_cast<double>(thread) : 0.0);
  child->endMod();
  expect(outcome, round, doubleOf(*child, "X") == x, "the child reads its parent's X");

  std::unique_ptr<AttributeSet> clone(child->cloneAttributes());
  clone->addDouble("X", x + 2);
  addText(*clone, "S", text);
  expect(outcome, round, doubleOf(*clone, "X") == x + 2, "the clone reads its own X");
  expect(outcome, round, textOf(*clone, "S") == text.c_str(), "the clone reads its own S");
  expect(outcome, round, doubleOf(*clone, "Y") == x + 1, "the clone has the child's Y");
  expect(outcome, round, clone->getParent() == material, "the clone keeps the parent");

  clone->removeAttribute("X");
  expect(outcome, round, doubleOf(*clone, "X") == x, "a removed X reads the parent's");
  expect(outcome, round, doubleOf(*child, "Y") == x + 1, "the child keeps its Y");
  expect(outcome, round, textOf(*material, "S") == text.c_str(), "the material keeps its S");
}

void run(int thread, std::barrier<>& start, Outcome& outcome) {
  start.arrive_and_wait();
  auto doc = std::make_unique<TestDoc>();
  for (int i = 0; i < kRounds && outcome.fault.empty(); ++i) {
    if (i % kRoundsPerDocument == 0) doc = std::make_unique<TestDoc>();
    round(*doc, i, thread, outcome);
  }
}

TEST(DocumentThreads, SetsOfTwoThreadsSharingBuffersKeepTheirOwnValues) {
  doctest::registerAll();
  // The empty buffers every new set and string shares: the threads' holds of
  // them are counted in full and all given back.
  const int32_t emptySets = AttributeSet().buffer().refCount() - 1;
  const int64_t emptyStrings = StringBuffer::empty()->count();

  std::barrier<> start(2);
  std::array<Outcome, 2> outcomes;
  std::thread other(run, 1, std::ref(start), std::ref(outcomes[1]));
  run(0, start, outcomes[0]);
  other.join();

  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.checks, kChecks * kRounds);
  }
  EXPECT_EQ(AttributeSet().buffer().refCount() - 1, emptySets);
  EXPECT_EQ(StringBuffer::empty()->count(), emptyStrings);
}

// Each thread edits a set that usually holds its buffer alone, so the edit
// changes it in place, while the other thread enters and leaves equal contents
// in the table: a buffer one thread takes out to change is one the other may
// be about to share.
void editAlone(int thread, std::barrier<>& start, Outcome& outcome) {
  AttributeSet set;
  set.addDouble("A", 1.0);
  start.arrive_and_wait();
  for (int i = 0; i < kRounds && outcome.fault.empty(); ++i) {
    const double b = static_cast<double>((i + thread) % 3);
    set.addDouble("B", b);
    expect(outcome, i, doubleOf(set, "B") == b, "the set reads its own B");
    set.removeAttribute("B");
    expect(outcome, i, doubleOf(set, "B") == -1.0, "a removed B is gone");
    expect(outcome, i, doubleOf(set, "A") == 1.0, "the set keeps its A");
  }
}

TEST(DocumentThreads, SetsChangedInPlaceWhileTheOtherThreadSharesEqualContents) {
  std::barrier<> start(2);
  std::array<Outcome, 2> outcomes;
  std::thread other(editAlone, 1, std::ref(start), std::ref(outcomes[1]));
  editAlone(0, start, outcomes[0]);
  other.join();

  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.checks, 3 * kRounds);
  }
  // Nothing of the threads' sets is left in the table.
  AttributeSet set;
  set.addDouble("A", 1.0);
  EXPECT_EQ(set.buffer().refCount(), 1);
}

// Each thread moves entries of its own sets to new keys, as a module's
// upgrade of older keys does, while the other thread's sets hold equal
// contents: the two share buffers and the very attributes moved, which a
// move must leave as they are (the new entry is made beside them).
void moveKeys(int thread, const AttributeSet& held, std::barrier<>& start, Outcome& outcome) {
  start.arrive_and_wait();
  for (int i = 0; i < kRounds && outcome.fault.empty(); ++i) {
    AttributeSet set;
    set.beginMod();
    set.addDouble("A", static_cast<double>(i % 3));
    auto* attribute = new Attr<AttributeSet*>(util_String("OLD"), const_cast<AttributeSet*>(&held));
    set.addAttribute(attribute);
    attribute->release();
    set.endMod();
    set.moveAttribute("OLD", "NEW");
    auto* moved = dynamic_cast<const Attr<AttributeSet*>*>(set.getAttribute("NEW"));
    expect(outcome, i, moved != nullptr && moved->value() == &held && !moved->owns(),
           "the moved entry holds the same set");
    expect(outcome, i, !set.isDefined("OLD"), "the old key is gone");
    expect(outcome, i, doubleOf(set, "A") == static_cast<double>(i % 3),
           "thread " + std::to_string(thread) + ": the set keeps its A");
  }
}

TEST(DocumentThreads, KeysMovedInSetsWhoseBuffersTheOtherThreadShares) {
  AttributeSet held;
  held.addDouble("X", 1.0);
  std::barrier<> start(2);
  std::array<Outcome, 2> outcomes;
  std::thread other(moveKeys, 1, std::cref(held), std::ref(start), std::ref(outcomes[1]));
  moveKeys(0, held, start, outcomes[0]);
  other.join();

  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.checks, 3 * kRounds);
  }
}

// A version-0 binary file of two sets of the older form (entries in the set
// body) sharing one attribute: the first set's after-read hook enters its
// buffer in the shared table, where the other thread may find it and copy it,
// before the second reference notes its holder of the same attribute.
std::string olderPair(double value) {
  using filebytes::key;
  using filebytes::le32;
  using filebytes::le64;
  const std::string olderSet = le32(-1) + le32(1) + key("PORO") + le32(1);
  const std::string data = le32(0) + olderSet + key("PORO") + le64(value) + le32(2) + olderSet;
  return le32(static_cast<int32_t>(4 + data.size())) + data + le32(3) + key("class AttributeSet") +
         key("class Attr<double>") + key("class AttributeSet");
}

// Sets of the current form under one parent, with contents the other
// thread's sets share: the reader of their file enters nothing in the table.
constexpr int kFileSets = 40;
constexpr int kFileRounds = 1500;

std::unique_ptr<AttributeSet> currentFileSets(std::vector<AttributeSet*>& sets) {
  auto parent = std::make_unique<AttributeSet>();
  parent->addDouble("PORO", 0.625);
  for (int i = 0; i < kFileSets; ++i) {
    auto* set = new AttributeSet(parent.get());
    set->beginMod();
    set->addDouble("X", i);  // no two sets alike: each keeps a buffer of its own
    set->addDouble("PORO", 0.625);
    addText(*set, "S", util_String(("s" + std::to_string(i % 3)).c_str()));
    set->endMod();
    sets.push_back(set);
  }
  return parent;
}

// One thread's rounds: read both files, check the sets read, clone and edit
// them (which enters buffers holding what was read in the shared table) and
// free everything.
void readFiles(const std::string& older, const std::string& current, std::barrier<>& start,
               Outcome& outcome) {
  start.arrive_and_wait();
  for (int i = 0; i < kFileRounds && outcome.fault.empty(); ++i) {
    std::vector<std::unique_ptr<AttributeSet>> read;
    {
      db_BinaryStream stream(older.c_str(), 1);
      for (int k = 0; k < 2; ++k) {
        db_Persistent* root = nullptr;
        stream.readRef(root);
        read.emplace_back(static_cast<AttributeSet*>(root));
      }
      stream.close();
    }
    {
      db_BinaryStream stream(current.c_str(), 1);
      for (int k = 0; k < kFileSets; ++k) {
        db_Persistent* root = nullptr;
        stream.readRef(root);
        read.emplace_back(static_cast<AttributeSet*>(root));
      }
      stream.close();
    }
    std::unique_ptr<AttributeSet> parent(read.back()->getParent());
    expect(outcome, i, read[0]->getAttribute("PORO") == read[1]->getAttribute("PORO"),
           "the older sets share their attribute");
    for (size_t k = 2; k < read.size(); ++k) {
      const auto at = static_cast<int>(k - 2);
      expect(outcome, i, read[k]->buffer().refCount() == 1, "a read set holds its buffer alone");
      expect(outcome, i, doubleOf(*read[k], "X") == at, "a read set has its X");
      expect(outcome, i, textOf(*read[k], "S") == "s" + std::to_string(at % 3),
             "a read set has its S");
    }
    for (auto& set : read) {
      std::unique_ptr<AttributeSet> clone(set->cloneAttributes());
      clone->addDouble("Y", 1.0);
      expect(outcome, i, doubleOf(*clone, "PORO") == 0.625, "a clone of a read set has its PORO");
    }
    // The current sets' own attributes: each held by its read buffer alone.
    for (size_t k = 2; k < read.size(); ++k) {
      expect(outcome, i, read[k]->buffer().find("X")->refCount() == 1,
             "a read attribute has one holder once the clones are gone");
    }
  }
}

TEST(DocumentThreads, FilesOfSetsReadOnTwoThreadsWhileTheOtherSharesTheirContents) {
  doctest::registerAll();
  TempDir dir;
  const std::string older = dir.file("older.bin");
  const std::string current = dir.file("current.bin");
  std::ofstream(older, std::ios::binary | std::ios::trunc) << olderPair(0.625);
  {
    std::vector<AttributeSet*> sets;
    std::unique_ptr<AttributeSet> parent = currentFileSets(sets);
    db_BinaryStream stream(current.c_str(), 2);
    for (AttributeSet* set : sets) stream.writeRef(set);
    stream.close();
    for (AttributeSet* set : sets) delete set;
  }
  const int32_t emptySets = AttributeSet().buffer().refCount() - 1;
  const int64_t emptyStrings = StringBuffer::empty()->count();

  std::barrier<> start(2);
  std::array<Outcome, 2> outcomes;
  std::thread other(readFiles, std::cref(older), std::cref(current), std::ref(start),
                    std::ref(outcomes[1]));
  readFiles(older, current, start, outcomes[0]);
  other.join();

  for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(AttributeSet().buffer().refCount() - 1, emptySets);
  EXPECT_EQ(StringBuffer::empty()->count(), emptyStrings);
}

}  // namespace documentthreads_cases
