#include "objdb/detail/db_AddressIndex.h"

#include "StreamTestSupport.h"

#include "objdb/db_BinaryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace streamtest {
namespace {

using Index = db_AddressIndex<char>;

// The capacity bits of the primary array once count objects are indexed:
// the first array has 1024 slots and doubles whenever it would pass half full.
unsigned finalBits(size_t count) {
  unsigned bits = 10;
  while (2 * count > (size_t{1} << bits)) ++bits;
  return bits;
}

// Addresses in memory, stride bytes apart, whose first slot at bits lies in
// [0, band): dense regions of the heap from stretches of addresses that all
// wrap onto the same few slots, the layout that crowds the primary array.
std::vector<char*> crowdedAddresses(std::vector<char>& memory, unsigned bits, size_t band,
                                    size_t stride) {
  std::vector<char*> chosen;
  auto base = reinterpret_cast<uintptr_t>(memory.data());
  const uintptr_t first = (base + 15) & ~uintptr_t{15};
  const uintptr_t end = base + memory.size() - stride;
  for (uintptr_t at = first; at < end;) {
    char* address = memory.data() + (at - base);
    if (Index::place(address, bits) < band) {
      chosen.push_back(address);
      at += stride;
    } else {
      at += 16;
    }
  }
  return chosen;
}

// Indexes the objects in a seeded shuffled order, looking some up again as
// it goes, and checks every answer against a plain map; then looks all of
// them up once more.
void checkAgainstMap(Index& index, std::vector<char*> addresses, uint32_t seed) {
  std::mt19937 random(seed);
  std::shuffle(addresses.begin(), addresses.end(), random);
  std::vector<char*> objects;
  std::unordered_map<const char*, int32_t> twin;
  for (char* address : addresses) {
    int32_t& entry = index.entry(address, objects);
    ASSERT_EQ(entry, -1) << "a new object was found";
    entry = static_cast<int32_t>(objects.size());
    objects.push_back(address);
    twin[address] = entry;
    char* again = objects[random() % objects.size()];
    ASSERT_EQ(index.entry(again, objects), twin[again]);
  }
  std::shuffle(addresses.begin(), addresses.end(), random);
  for (char* address : addresses) ASSERT_EQ(index.entry(address, objects), twin[address]);
}

struct Layout {
  const char* name;
  size_t stride;
  // Zero: a contiguous run of objects; otherwise the width of the band of
  // slots every object's first slot lies in.
  size_t band;
  // More objects than slots around their places: some must overflow.
  bool mustOverflow;
};

TEST(AddressIndexTest, FindsEveryObjectWhateverTheLayout) {
  // Objects 8 bytes apart put two in each 16-byte granule; crowded layouts
  // hold far more objects than their band of slots and must overflow.
  const Layout layouts[] = {
      {"contiguous, 16 bytes apart", 16, 0, false}, {"contiguous, 8 bytes apart", 8, 0, true},
      {"crowded, 48 bytes apart", 48, 240, true},   {"crowded, 16 bytes apart", 16, 80, true},
      {"crowded, 8 bytes apart", 8, 40, true},
  };
  const size_t count = 5000;
  const unsigned bits = finalBits(count);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Enough stretches of addresses as long as the final array.
    std::vector<char> memory((size_t{16} << bits) * 80);
    std::vector<char*> addresses;
    if (layout.band == 0) {
      for (size_t i = 0; i < count; ++i)
        addresses.push_back(memory.data() + 16 + i * layout.stride);
    } else {
      addresses = crowdedAddresses(memory, bits, layout.band, layout.stride);
      ASSERT_GE(addresses.size(), count);
      addresses.resize(count);
    }
    Index index;
    checkAgainstMap(index, addresses, 7);
    if (layout.mustOverflow) {
      EXPECT_GT(index.overflowSize(), 0u);
    }
    index.clear();
    EXPECT_EQ(index.overflowSize(), 0u);
    checkAgainstMap(index, addresses, 8);
  }
}

TEST(AddressIndexTest, ObjectsInCrowdedAddressesReadBackAsTheSameGraph) {
  db_Creator<Node> nodeCreator;
  ScopedCreator node("class TestNode", &nodeCreator);
  const size_t count = 5000;
  std::vector<char> memory((size_t{16} << finalBits(count)) * 80);
  std::vector<char*> places = crowdedAddresses(memory, finalBits(count), 240, 48);
  ASSERT_GE(places.size(), count);
  places.resize(count);
  std::mt19937 random(3);
  std::shuffle(places.begin(), places.end(), random);
  // A ring through every node, each also naming a node drawn at random.
  std::vector<Node*> nodes;
  for (size_t i = 0; i < count; ++i) {
    nodes.push_back(new (places[i]) Node);
    nodes.back()->value = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < count; ++i) {
    nodes[i]->first = nodes[(i + 1) % count];
    nodes[i]->second = nodes[random() % count];
  }
  TempDir dir;
  const std::string path = dir.file("crowded.bin");
  {
    db_BinaryStream out(path.c_str(), db_ObjectStream::Write);
    out.writeRef(nodes[0]);
    out.close();
  }
  std::vector<int32_t> secondOf;
  for (Node* written : nodes) secondOf.push_back(written->second->value);
  for (Node* written : nodes) written->~Node();

  db_BinaryStream in(path.c_str(), db_ObjectStream::Read);
  db_Persistent* root = nullptr;
  in.readRef(root);
  in.close();
  ASSERT_NE(root, nullptr);
  std::vector<Node*> read(count, nullptr);
  Node* at = static_cast<Node*>(root);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(at->value, static_cast<int32_t>(i));
    read[i] = at;
    at = at->first;
  }
  EXPECT_EQ(at, root);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(read[i]->second, read[secondOf[i]]);
  EXPECT_EQ(liveObjects().size(), count);
  deleteLiveObjects();
}

}  // namespace
}  // namespace streamtest
