// The list of sets a TOUGHREACT model holds without owning them: a set freed
// by its owner leaves the list, and size(), operator[], at(), begin() and
// end() agree on what is left, whichever of them is called first.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "objdb/AttributeSet.h"
#include "react/T2React.h"

namespace {

// The sets the list holds, by letter; each slot owns its set until freed.
struct Letters {
  std::array<std::unique_ptr<AttributeSet>, 4> sets;
  Letters() {
    for (auto& set : sets) set = std::make_unique<AttributeSet>();
  }
  AttributeSet* operator[](char letter) const {
    return sets[static_cast<size_t>(letter - 'a')].get();
  }
  void free(char letter) { sets[static_cast<size_t>(letter - 'a')].reset(); }
  // The letters of the sets, '?' for one that is none of them.
  std::string name(AttributeSet* set) const {
    for (size_t i = 0; i < sets.size(); ++i)
      if (sets[i] != nullptr && sets[i].get() == set)
        return std::string(1, static_cast<char>('a' + i));
    return "?";
  }
};

std::string walked(const Letters& letters, const AttrList& list) {
  std::string out;
  for (AttributeSet* set : list) out += letters.name(set);
  return out;
}

std::string indexed(const Letters& letters, const AttrList& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += letters.name(list[i]);
  return out;
}

// After sets are freed, every way of reading the list answers the sets that
// are left, in their order: a walk, an index loop, at(), front and back, and
// an end taken before its begin.
TEST(AttrListTest, FreedSetsLeaveTheListAndEveryReadAgrees) {
  struct Case {
    const char* listed;  // the letters put in the list, in order
    const char* freed;   // the letters freed afterwards
    const char* left;
  };
  const Case cases[] = {
      {"abcd", "", "abcd"}, {"abcd", "a", "bcd"},  {"abcd", "b", "acd"},
      {"abcd", "d", "abc"}, {"abcd", "bc", "ad"},  {"abcd", "abcd", ""},
      {"abab", "a", "bb"},  {"abcab", "b", "aca"}, {"dcba", "ad", "cb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listed) + " less " + c.freed);
    Letters letters;
    AttrList list;
    for (const char* l = c.listed; *l != '\0'; ++l) list.push_back(letters[*l]);
    for (const char* l = c.freed; *l != '\0'; ++l) letters.free(*l);
    const std::string left = c.left;

    // The end first: it must be the end of the list as the begin sees it.
    const AttrList::const_iterator end = list.end();
    const AttrList::const_iterator begin = list.begin();
    EXPECT_EQ(static_cast<size_t>(std::distance(begin, end)), left.size());
    EXPECT_EQ(walked(letters, list), left);
    EXPECT_EQ(indexed(letters, list), left);
    EXPECT_EQ(list.size(), left.size());
    EXPECT_EQ(list.empty(), left.empty());
    EXPECT_EQ(list.at(left.size()), nullptr);
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(letters.name(list.at(i)), left.substr(i, 1));
    if (!left.empty()) {
      EXPECT_EQ(letters.name(list.front()), left.substr(0, 1));
      EXPECT_EQ(letters.name(list.back()), left.substr(left.size() - 1));
    }
  }
}

// Indices name the sets that are left: an index read before a free names
// the next set after it, erase takes the set now at the index, and a set
// made at a freed set's address is not in the list.
TEST(AttrListTest, IndicesAfterASetIsFreedNameTheSetsLeft) {
  Letters letters;
  AttrList list;
  for (char l : std::string("abcd")) list.push_back(letters[l]);
  ASSERT_EQ(letters.name(list[1]), "b");
  letters.free('b');
  EXPECT_EQ(letters.name(list[1]), "c");
  EXPECT_EQ(list.size(), 3u);

  // A new set, perhaps at b's address, is not b.
  auto newcomer = std::make_unique<AttributeSet>();
  EXPECT_EQ(list.size(), 3u);
  for (AttributeSet* set : list) EXPECT_NE(letters.name(set), "?");

  EXPECT_TRUE(list.erase(1));  // c
  EXPECT_EQ(walked(letters, list), "ad");
  EXPECT_FALSE(list.erase(2));
  letters.free('a');
  EXPECT_FALSE(list.erase(1));
  EXPECT_EQ(walked(letters, list), "d");
  EXPECT_TRUE(list.erase(0));
  EXPECT_TRUE(list.empty());

  // A list built after frees, and its copy, hold only what lives.
  list.push_back(letters['c']);
  list.push_back(newcomer.get());
  list.push_back(letters['d']);
  AttrList copy = list;
  newcomer.reset();
  EXPECT_EQ(walked(letters, copy), "cd");
  EXPECT_EQ(indexed(letters, list), "cd");
}

// A set freed while a walk is under way is skipped, and a walk that reads
// its own list after the list dropped entries never reads past the list.
TEST(AttrListTest, WalksSkipSetsFreedOnTheWayAndStayInsideTheList) {
  struct Case {
    char at;  // the set whose visit frees another
    char freed;
    bool reread;  // the visit reads the list's size too (so the list drops the entry)
    const char* seen;
  };
  const Case cases[] = {
      {'a', 'c', false, "abd"}, {'a', 'c', true, "abd"}, {'b', 'd', false, "abc"},
      {'b', 'd', true, "abc"},  {'c', 'd', true, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.at) + " frees " + c.freed + (c.reread ? " and reads" : ""));
    Letters letters;
    AttrList list;
    for (char l : std::string("abcd")) list.push_back(letters[l]);
    std::string seen;
    for (AttributeSet* set : list) {
      const std::string name = letters.name(set);
      seen += name;
      if (name[0] == c.at) {
        letters.free(c.freed);
        if (c.reread) {
          EXPECT_EQ(list.size(), 3u);
        }
      }
    }
    EXPECT_EQ(seen, c.seen);
  }
}

// Each list drops the sets that went of those it holds, and a free of a set
// it does not hold (another list's, one it held before it was emptied)
// leaves it as it was: whatever way the list came to be.
TEST(AttrListTest, AListDropsItsOwnFreedSetsAndNoOthers) {
  struct Case {
    const char* name;
    // Makes the list read from "ab" (whose list holds a and b) and c, d.
    AttrList (*make)(AttrList& ab, const Letters& letters);
    char freed;
    const char* left;
  };
  const auto copied = [](AttrList& ab, const Letters&) { return AttrList(ab); };
  const auto moved = [](AttrList& ab, const Letters&) { return std::move(ab); };
  const auto assigned = [](AttrList& ab, const Letters&) {
    AttrList list;
    list = ab;
    return list;
  };
  const auto refilled = [](AttrList& ab, const Letters& letters) {
    AttrList list = ab;
    list.clear();
    list.push_back(letters['c']);
    list.push_back(letters['d']);
    return list;
  };
  const Case cases[] = {
      {"a copy, a listed set freed", copied, 'a', "b"},
      {"a copy, another set freed", copied, 'c', "ab"},
      {"a moved list, a listed set freed", moved, 'b', "a"},
      {"an assigned copy, a listed set freed", assigned, 'b', "a"},
      {"a list emptied and refilled, a set it held before freed", refilled, 'a', "cd"},
      {"a list emptied and refilled, a set it holds freed", refilled, 'd', "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Letters letters;
    AttrList ab;
    ab.push_back(letters['a']);
    ab.push_back(letters['b']);
    AttrList list = c.make(ab, letters);
    ASSERT_EQ(list.size(), 2u);
    letters.free(c.freed);
    EXPECT_EQ(walked(letters, list), c.left);
    EXPECT_EQ(indexed(letters, list), c.left);
  }
}

// Sets freed on another thread while the list's own thread reads it: the
// size never grows, a walk sees no more sets than the size before it, and
// once every set is freed the list is empty.
TEST(AttrListTest, SetsFreedOnAnotherThreadLeaveTheListAsItIsRead) {
  constexpr int kSets = 2000;
  std::vector<AttributeSet*> sets;
  AttrList list;
  for (int i = 0; i < kSets; ++i) {
    sets.push_back(new AttributeSet());
    list.push_back(sets.back());
    if (i % 3 == 0) list.push_back(sets.back());  // some sets twice
  }
  std::atomic<int> ready{0};
  auto start = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
  };
  std::thread freer([&] {
    start();
    for (AttributeSet* set : sets) delete set;
  });
  start();
  size_t last = list.size();
  while (last != 0) {
    const size_t before = list.size();
    ASSERT_LE(before, last);
    size_t walked = 0;
    for (AttributeSet* set : list) walked += set != nullptr ? 1 : 0;
    ASSERT_LE(walked, before);
    if (before > 0) list.at(before - 1);
    last = list.size();
  }
  freer.join();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.begin(), list.end());
}

// A set the list owns (o) goes with the entry that removes it, and the list
// counts its other entry gone; an entry replaced by another set leaves the
// count of the set it named; clear frees what the list owns, and a copy made
// before only held it. The address checker sees a set freed twice, the leak
// checker one never freed.
TEST(AttrListTest, OwnedSetsGoWithTheirEntryAndTheCountFollowsReplacedEntries) {
  struct Case {
    const char* name;
    // Acts on the list "oaob" (o owned, listed twice) and answers the list
    // to read afterwards.
    const AttrList& (*act)(AttrList& list, AttrList& copy, Letters& letters);
    const char* left;
  };
  const Case cases[] = {
      {"the owned set's first entry erased",
       [](AttrList& list, AttrList&, Letters&) -> const AttrList& {
         list.erase(0);
         return list;
       },
       "ab"},
      {"the owned set's second entry erased",
       [](AttrList& list, AttrList&, Letters&) -> const AttrList& {
         list.erase(2);
         return list;
       },
       "ab"},
      {"a held entry replaced, the set it named freed",
       [](AttrList& list, AttrList&, Letters& letters) -> const AttrList& {
         list.replaceHeldAt(1, letters['c']);
         letters.free('a');
         return list;
       },
       "ocob"},
      {"a held entry replaced, the set put there freed",
       [](AttrList& list, AttrList&, Letters& letters) -> const AttrList& {
         list.replaceHeldAt(1, letters['c']);
         letters.free('c');
         return list;
       },
       "oob"},
      {"the list cleared, its copy read",
       [](AttrList& list, AttrList& copy, Letters&) -> const AttrList& {
         list.clear();
         return copy;
       },
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Letters letters;
    auto made = std::make_unique<AttributeSet>();
    AttributeSet* owned = made.get();
    AttrList list;
    list.adopt(std::move(made));
    list.push_back(letters['a']);
    list.push_back(owned);
    list.push_back(letters['b']);
    ASSERT_TRUE(list.owns(owned));
    AttrList copy = list;
    EXPECT_FALSE(copy.owns(owned));
    const AttrList& read = c.act(list, copy, letters);
    std::string names;
    for (AttributeSet* set : read) names += set == owned ? "o" : letters.name(set);
    EXPECT_EQ(names, c.left);
    EXPECT_EQ(read.size(), std::string(c.left).size());
  }
}

}  // namespace
