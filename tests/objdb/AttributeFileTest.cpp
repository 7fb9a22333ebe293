#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AttrTestTargets.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

class AttributeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { registerTestCreators(); }

  std::string path(const char* name) const { return dir_.file(name); }

  TempDir dir_;
};

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void putBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

template <class Stream>
void writeRoots(const std::string& path, const std::vector<db_Persistent*>& roots) {
  Stream stream(path.c_str(), 2);
  for (db_Persistent* root : roots) stream.writeRef(root);
  stream.close();
}

template <class Stream>
std::vector<db_Persistent*> readRoots(const std::string& path, size_t count) {
  Stream stream(path.c_str(), 1);
  std::vector<db_Persistent*> roots(count, nullptr);
  for (db_Persistent*& root : roots) stream.readRef(root);
  stream.close();
  return roots;
}

double doubleOf(const Attribute* attribute) {
  return static_cast<const Attr<double>*>(attribute)->value();
}

using filebytes::key;
using filebytes::le32;
using filebytes::le64;

TEST_F(AttributeFileTest, WorkedExampleBinaryBytes) {
  auto set = std::make_unique<AttributeSet>();
  set->addDouble("PORO", 0.25);
  writeRoots<db_BinaryStream>(path("example.bin"), {set.get()});

  const std::string expected =
      le32(-1) + le32(88) + le32(0) + le32(-1) + le32(-1) + le32(1) + le32(0) + le32(1) + le32(1) +
      le32(-1) + le32(2) + le32(0) + le32(2) + le32(4) + "PORO" + le32(3) + le32(-1) + le32(1) +
      le32(-1) + le32(2) + le64(0.25) + le32(4) + key("class AttributeSet") +
      key("class AttributeSetBuf") + key("class StringBuffer") + key("class Attr<double>") +
      le32(4) + le32(0) + le32(1) + le32(2) + le32(3);
  ASSERT_EQ(expected.size(), 203u);
  EXPECT_EQ(fileBytes(path("example.bin")), expected);

  set.reset();
  std::unique_ptr<AttributeSet> read(
      static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("example.bin"), 1)[0]));
  EXPECT_EQ(read->getParent(), nullptr);
  EXPECT_EQ(doubleOf(read->getAttribute("PORO")), 0.25);
  EXPECT_EQ(read->buffer().refCount(), 1);
  EXPECT_EQ(read->getAttribute("PORO")->refCount(), 1);
}

TEST_F(AttributeFileTest, WorkedExampleTextLines) {
  auto set = std::make_unique<AttributeSet>();
  set->addDouble("PORO", 0.25);
  writeRoots<db_TextStream>(path("example.txt"), {set.get()});
  EXPECT_EQ(fileBytes(path("example.txt")),
            "-1\n63\n       \n0\n-1\n-1\n1\n0\n1\n1\n-1\n2\n0\n2\n4\nPORO\n3\n-1\n1\n-1\n2\n"
            "0.25\n4\n18\nclass AttributeSet\n21\nclass AttributeSetBuf\n18\nclass "
            "StringBuffer\n18\nclass Attr<double>\n4\n0\n1\n2\n3\n");
}

// A closed graph (nothing outside it holds its buffers, attributes or strings,
// so the stored counts are exactly the holders read back): a global set, a
// material below it holding a nested set and a shared target, two cells with
// equal contents and one cell holding a NaN.
struct Graph {
  AttributeSet* global;
  AttributeSet* material;
  AttributeSet* well;
  AttributeSet* cell1;
  AttributeSet* cell2;
  AttributeSet* cell3;
  SharedTarget* target;

  static Graph make() {
    Graph g;
    g.global = new AttributeSet();
    g.global->addDouble("PORO", 0.1);
    auto* text = new Attr<util_String>("ROCK", util_String("granite"));
    g.global->addAttribute(text);
    text->release();
    g.material = new AttributeSet(g.global);
    g.well = new AttributeSet();
    g.well->addDouble("RATE", -2.5);
    g.target = new SharedTarget(42);
    g.material->beginMod();
    g.material->addDouble("PERM", 1e-13);
    auto* nx = new Attr<int>("NX", 10);
    g.material->addAttribute(nx);
    nx->release();
    auto* link = new Attr<AttributeSet*>("WELL", g.well);
    g.material->addAttribute(link);
    link->release();
    auto* func = new Attr<SharedTarget*>("FUNC", g.target);
    g.material->addAttribute(func);
    func->release();
    g.material->endMod();
    g.cell1 = new AttributeSet(g.material);
    g.cell1->addDouble("SAT", 0.3);
    g.cell2 = new AttributeSet(g.material);
    g.cell2->addDouble("SAT", 0.3);
    g.cell3 = new AttributeSet(g.material);
    g.cell3->addDouble("SAT", std::numeric_limits<double>::quiet_NaN());
    return g;
  }

  std::vector<db_Persistent*> roots() const { return {cell1, cell2, cell3}; }

  void destroy() {
    for (AttributeSet* set : {cell1, cell2, cell3, material, well, global}) delete set;
    delete target;
  }
};

template <class Stream>
void roundTrip(const std::string& file) {
  Graph source = Graph::make();
  ASSERT_EQ(&source.cell1->buffer(), &source.cell2->buffer());
  writeRoots<Stream>(file, source.roots());
  source.destroy();

  std::vector<db_Persistent*> roots = readRoots<Stream>(file, 3);
  Graph g{};
  g.cell1 = static_cast<AttributeSet*>(roots[0]);
  g.cell2 = static_cast<AttributeSet*>(roots[1]);
  g.cell3 = static_cast<AttributeSet*>(roots[2]);
  g.material = g.cell1->getParent();
  ASSERT_NE(g.material, nullptr);
  g.global = g.material->getParent();
  ASSERT_NE(g.global, nullptr);
  EXPECT_EQ(g.cell2->getParent(), g.material);
  EXPECT_EQ(g.cell3->getParent(), g.material);
  g.well = static_cast<Attr<AttributeSet*>*>(g.material->getAttribute("WELL"))->value();
  g.target = static_cast<Attr<SharedTarget*>*>(g.material->getAttribute("FUNC"))->value();
  ASSERT_NE(g.well, nullptr);
  ASSERT_NE(g.target, nullptr);

  // Sharing and the stored counts come back.
  EXPECT_EQ(&g.cell1->buffer(), &g.cell2->buffer());
  EXPECT_EQ(g.cell1->buffer().refCount(), 2);
  EXPECT_EQ(g.cell3->buffer().refCount(), 1);
  // Values and lookups through the parents.
  EXPECT_EQ(doubleOf(g.cell1->getAttribute("SAT")), 0.3);
  EXPECT_TRUE(std::isnan(doubleOf(g.cell3->getAttribute("SAT"))));
  EXPECT_EQ(doubleOf(g.cell2->getAttribute("PERM")), 1e-13);
  EXPECT_EQ(doubleOf(g.cell2->getAttribute("PORO")), 0.1);
  EXPECT_STREQ(static_cast<Attr<util_String>*>(g.cell1->getAttribute("ROCK"))->value().c_str(),
               "granite");
  EXPECT_EQ(static_cast<Attr<int>*>(g.cell1->getAttribute("NX"))->value(), 10);
  EXPECT_EQ(doubleOf(g.well->getAttribute("RATE")), -2.5);
  EXPECT_EQ(g.target->tag, 42);
  EXPECT_FALSE(g.cell1->isDefined("PERM"));

  // The read sets work as any other: a change copies, and the cells part.
  g.cell2->addDouble("SAT", 0.4);
  EXPECT_NE(&g.cell1->buffer(), &g.cell2->buffer());
  EXPECT_EQ(doubleOf(g.cell1->getAttribute("SAT")), 0.3);
  g.destroy();
}

TEST_F(AttributeFileTest, GraphRoundTripsThroughBinaryFiles) {
  roundTrip<db_BinaryStream>(path("graph.bin"));
}

TEST_F(AttributeFileTest, GraphRoundTripsThroughTextFiles) {
  roundTrip<db_TextStream>(path("graph.txt"));
}

// A set that only an attribute reaches goes to the caller with the set that
// holds the attribute, however long the file: the reader keeps the path to it
// (root, buffer, attribute) while it drops what leads to shared objects only.
TEST_F(AttributeFileTest, SetsReachedOnlyThroughAttributesOfALongFileAreHandedOver) {
  constexpr int kCells = 3000;
  std::vector<db_Persistent*> cells;
  std::vector<AttributeSet*> wells;
  for (int i = 0; i < kCells; ++i) {
    auto* well = new AttributeSet();
    well->addDouble("RATE", i);
    auto* cell = new AttributeSet();
    cell->beginMod();
    cell->addDouble("SAT", 0.5 + i);
    auto* link = new Attr<AttributeSet*>("WELL", well);
    cell->addAttribute(link);
    link->release();
    cell->endMod();
    cells.push_back(cell);
    wells.push_back(well);
  }
  const std::string file = path("cells.bin");
  writeRoots<db_BinaryStream>(file, cells);
  for (db_Persistent* cell : cells) delete cell;
  for (AttributeSet* well : wells) delete well;

  std::vector<db_Persistent*> read = readRoots<db_BinaryStream>(file, kCells);
  for (int i = 0; i < kCells; ++i) {
    auto* cell = static_cast<AttributeSet*>(read[static_cast<size_t>(i)]);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(doubleOf(cell->getAttribute("SAT")), 0.5 + i);
    AttributeSet* well = static_cast<Attr<AttributeSet*>*>(cell->getAttribute("WELL"))->value();
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(doubleOf(well->getAttribute("RATE")), i);
    delete well;
    delete cell;
  }
}

TEST_F(AttributeFileTest, ReleasingAReadBufferLeavesAnEqualSharedBufferInTheTable) {
  {
    AttributeSet set;
    set.addDouble("ONLY_HERE", 0.75);
    writeRoots<db_BinaryStream>(path("one.bin"), {&set});
  }
  auto* read = static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("one.bin"), 1)[0]);
  AttributeSet shared;
  shared.addDouble("ONLY_HERE", 0.75);
  ASSERT_NE(&shared.buffer(), &read->buffer());  // a read buffer is not in the table
  delete read;
  AttributeSet later;
  later.addDouble("ONLY_HERE", 0.75);
  EXPECT_EQ(&later.buffer(), &shared.buffer());
}

std::vector<std::string> walkNames(const AttributeSet& set) {
  std::vector<std::string> names;
  set.buffer().forEach(
      [&](const util_String& name, Attribute*) { names.emplace_back(name.c_str()); });
  return names;
}

template <class Map>
std::vector<std::string> walkNames(const Map& map) {
  std::vector<std::string> names;
  for (const auto& node : map) names.emplace_back(node.key.c_str());
  return names;
}

// A buffer read from a file keeps its entries in the block of its presized
// table, and the copies of later changes keep theirs in a block of their own.
// Such a set walks, finds, erases, grows and copies like a table of plain
// heap nodes given the same bucket count and the same steps, and gives every
// attribute back when it goes. The names are many for the table's size, so
// chains are long.
TEST_F(AttributeFileTest, AReadBufferPlacesItsEntriesLikeATableOfPlainNodes) {
  using PlainTable = util_HashMap<util_String, int>;
  for (int entries : {1, 3, 20, 45}) {
    const std::string where = std::to_string(entries) + " entries";
    std::vector<std::string> written;
    {
      AttributeSet set;
      set.beginMod();
      for (int i = 0; i < entries; ++i) set.addDouble(("K" + std::to_string(i * 7)).c_str(), i);
      set.endMod();
      written = walkNames(set);
      writeRoots<db_BinaryStream>(path("many.bin"), {&set});
    }
    std::unique_ptr<AttributeSet> read(
        static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("many.bin"), 1)[0]));
    ASSERT_NE(read, nullptr) << where;

    // The read makes its table as large as inserting the names one by one
    // would, and inserts them in file order.
    PlainTable grown(1);
    for (const std::string& name : written) grown.set(name.c_str(), 0);
    PlainTable reference(grown.bucketCount());
    for (const std::string& name : written) reference.set(name.c_str(), 0);
    ASSERT_EQ(walkNames(*read), walkNames(reference)) << where;

    Attribute* kept = read->getAttribute("K0");
    ASSERT_NE(kept, nullptr) << where;
    kept->retain();
    // Erase entries in and out of the block, then add past the room and past
    // the growth threshold; each change copies the buffer first.
    for (int i = 0; i < entries; i += 3) {
      const std::string name = "K" + std::to_string(i * 7);
      read->removeAttribute(name.c_str());
      reference.erase(reference.find(name.c_str()));
      ASSERT_EQ(walkNames(*read), walkNames(reference)) << where << ", without " << name;
      EXPECT_EQ(read->getAttribute(name.c_str()), nullptr) << where;
    }
    for (int i = 0; i < 2 * entries + 5; ++i) {
      const std::string name = "N" + std::to_string(i * 11);
      read->addDouble(name.c_str(), -i);
      reference.set(name.c_str(), 0);
      ASSERT_EQ(walkNames(*read), walkNames(reference)) << where << ", with " << name;
    }
    EXPECT_EQ(doubleOf(read->getAttribute("N11")), -1) << where;
    EXPECT_EQ(read->getAttribute("K0"), nullptr) << where;
    EXPECT_EQ(kept->refCount(), 1) << where << ": the removed entry gave its share back";
    if (entries > 1) {
      Attribute* held = read->getAttribute("K7");
      ASSERT_NE(held, nullptr) << where;
      held->retain();
      read.reset();
      EXPECT_EQ(held->refCount(), 1) << where << ": the set gave its share back";
      held->release();
    }
    kept->release();
  }
}

// A version-0 binary file: a set of the older form (entries in the set body)
// holding one attribute of the older form (a name length, no count).
std::string olderFile(double value) {
  const std::string data =
      le32(0) + le32(-1) + le32(1) + key("PORO") + le32(1) + key("PORO") + le64(value);
  return le32(static_cast<int32_t>(4 + data.size())) + data + le32(2) + key("class AttributeSet") +
         key("class Attr<double>");
}

TEST_F(AttributeFileTest, OlderSetsAreMergedAfterReading) {
  putBytes(path("old.bin"), olderFile(0.625));
  std::unique_ptr<AttributeSet> read(
      static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("old.bin"), 1)[0]));
  Attribute* poro = read->getAttribute("PORO");
  ASSERT_NE(poro, nullptr);
  EXPECT_EQ(doubleOf(poro), 0.625);
  EXPECT_EQ(poro->refCount(), 1);
  read->buffer().forEach([&](const util_String& name, Attribute* attribute) {
    EXPECT_EQ(name.c_str(), attribute->name().c_str());  // one shared string buffer
  });
  AttributeSet equal;
  equal.addDouble("PORO", 0.625);
  EXPECT_EQ(&equal.buffer(), &read->buffer());
  EXPECT_EQ(read->buffer().refCount(), 2);

  // Read while an equal buffer is shared: the read set joins it.
  std::unique_ptr<AttributeSet> again(
      static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("old.bin"), 1)[0]));
  EXPECT_EQ(&again->buffer(), &equal.buffer());
}

// Two older-form sets read by two top-level references share one attribute.
// The first set's after-read merge finds an equal shared buffer and gives its
// own up; the attribute must stay alive for the second reference.
TEST_F(AttributeFileTest, AnAttributeOfAMergedOlderSetStaysAliveForLaterReferences) {
  AttributeSet equal;
  equal.addDouble("PORO", 0.625);
  const std::string olderSet = le32(-1) + le32(1) + key("PORO") + le32(1);
  const std::string data = le32(0) + olderSet + key("PORO") + le64(0.625) + le32(2) + olderSet;
  putBytes(path("merged.bin"), le32(static_cast<int32_t>(4 + data.size())) + data + le32(3) +
                                   key("class AttributeSet") + key("class Attr<double>") +
                                   key("class AttributeSet"));
  const std::vector<db_Persistent*> roots = readRoots<db_BinaryStream>(path("merged.bin"), 2);
  std::unique_ptr<AttributeSet> first(static_cast<AttributeSet*>(roots[0]));
  std::unique_ptr<AttributeSet> second(static_cast<AttributeSet*>(roots[1]));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(&first->buffer(), &equal.buffer());
  EXPECT_EQ(&second->buffer(), &equal.buffer());
  EXPECT_EQ(doubleOf(second->getAttribute("PORO")), 0.625);
}

// A file whose parent chain loops: the sets read back, and lookups through
// the loop end after every set of it was searched.
TEST_F(AttributeFileTest, LookupsThroughAParentLoopFromAFileEnd) {
  {
    AttributeSet a;
    AttributeSet b(&a);
    AttributeSet c(&b);
    a.setParent(&c);
    a.addDouble("A", 1);
    b.addDouble("B", 2);
    c.addDouble("C", 3);
    AttributeSet self;
    self.setParent(&self);
    self.addDouble("S", 4);
    writeRoots<db_BinaryStream>(path("loop.bin"), {&a, &self});
  }
  const std::vector<db_Persistent*> roots = readRoots<db_BinaryStream>(path("loop.bin"), 2);
  auto* a = static_cast<AttributeSet*>(roots[0]);
  auto* self = static_cast<AttributeSet*>(roots[1]);
  AttributeSet* c = a->getParent();
  AttributeSet* b = c->getParent();
  ASSERT_EQ(b->getParent(), a);
  ASSERT_EQ(self->getParent(), self);
  struct Lookup {
    const AttributeSet* from;
    const char* name;
    double expected;  // NaN: not found
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (const Lookup& lookup : std::vector<Lookup>{{a, "A", 1},
                                                  {a, "B", 2},
                                                  {a, "C", 3},
                                                  {b, "C", 3},
                                                  {a, "MISSING", none},
                                                  {c, "MISSING", none},
                                                  {self, "S", 4},
                                                  {self, "MISSING", none}}) {
    SCOPED_TRACE(lookup.name);
    const Attribute* found = lookup.from->getAttribute(lookup.name);
    if (std::isnan(lookup.expected))
      EXPECT_EQ(found, nullptr);
    else
      EXPECT_EQ(found == nullptr ? none : doubleOf(found), lookup.expected);
  }
  delete a;
  delete b;
  delete c;
  delete self;
}

// A current-form binary file: header, data, and a trailer naming the classes of
// the objects in table order.
std::string currentFile(const std::string& data, const std::vector<const char*>& classes) {
  std::vector<std::string> names;
  std::string table;
  for (const char* name : classes) {
    size_t index = 0;
    while (index < names.size() && names[index] != name) ++index;
    if (index == names.size()) names.push_back(name);
    table += le32(static_cast<int32_t>(index));
  }
  std::string trailer = le32(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) trailer += key(name.c_str());
  trailer += le32(static_cast<int32_t>(classes.size())) + table;
  return le32(-1) + le32(static_cast<int32_t>(8 + data.size())) + data + trailer;
}

// A version-0 binary file: the trailer offset, data, and one class key per object.
std::string version0File(const std::string& data, const std::vector<const char*>& classes) {
  std::string trailer = le32(static_cast<int32_t>(classes.size()));
  for (const char* name : classes) trailer += key(name);
  return le32(static_cast<int32_t>(4 + data.size())) + data + trailer;
}

// A util_String body whose buffer is new at this index: form marker, inline
// reference, then the StringBuffer body (version, count, length, bytes).
std::string newName(int32_t index, int32_t count, const char* text) {
  return le32(-1) + le32(index) + le32(0) + le32(count) + key(text);
}
std::string knownName(int32_t index) {
  return le32(-1) + le32(index);
}

constexpr const char* kSet = "class AttributeSet";
constexpr const char* kBuf = "class AttributeSetBuf";
constexpr const char* kString = "class StringBuffer";
constexpr const char* kDouble = "class Attr<double>";

struct DamagedCase {
  const char* what;
  std::string bytes;
  const char* error;  // a part of the error's text
};

TEST_F(AttributeFileTest, DamagedBodiesFailWithAClearError) {
  const int32_t huge = 0x7FFFFFF0;
  const std::vector<DamagedCase> cases = {
      {"buffer entry count beyond the file",
       currentFile(le32(0) + le32(-1) + le32(-1) + le32(1) + le32(0) + le32(1) + le32(huge),
                   {kSet, kBuf}),
       "exceeds what the rest of the file can hold"},
      {"older set entry count beyond the file",
       version0File(le32(0) + le32(-1) + le32(huge), {kSet}),
       "exceeds what the rest of the file can hold"},
      {"older set name length negative",
       version0File(le32(0) + le32(-1) + le32(1) + le32(-5) + le32(0), {kSet}), "negative count"},
      {"older attribute name length beyond the file",
       version0File(le32(0) + le32(huge) + "PORO", {kDouble}),
       "exceeds what the rest of the file can hold"},
      {"set whose buffer is an attribute",
       currentFile(le32(0) + le32(-1) + le32(-1) + le32(1) + le32(-1) + le32(1) +
                       newName(2, 1, "A") + le64(0.5),
                   {kSet, kDouble, kString}),
       "class Attr<double>"},
      {"set without a buffer", currentFile(le32(0) + le32(-1) + le32(-1) + le32(-1), {kSet}),
       "has no buffer"},
      {"set whose parent is a buffer",
       currentFile(le32(0) + le32(1) + le32(-1) + le32(1) + le32(0) + le32(1) + le32(0),
                   {kSet, kBuf}),
       "class AttributeSetBuf"},
      {"buffer holding one name twice",
       currentFile(le32(0) + le32(-1) + le32(-1) + le32(1) + le32(0) + le32(1) + le32(2) +
                       newName(2, 3, "A") + le32(3) + knownName(2) + le32(3) + le32(-1) + le32(2) +
                       knownName(2) + le64(0.5),
                   {kSet, kBuf, kString, kDouble}),
       "holds the name \"A\" twice"},
      {"set attribute pointing to a buffer",
       currentFile(le32(0) + le32(-1) + le32(1) + newName(1, 1, "S") + le32(2) + le32(0) + le32(1) +
                       le32(0),
                   {"class Attr<class AttributeSet *>", kString, kBuf}),
       "class AttributeSetBuf"},
  };
  const int64_t emptyStrings = StringBuffer::empty()->count();
  const int32_t emptySets = AttributeSet().buffer().refCount();
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    putBytes(path("damaged.bin"), c.bytes);
    std::string error;
    try {
      readRoots<db_BinaryStream>(path("damaged.bin"), 1);
    } catch (const db_FileError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << "error: " << error;
    // What the read made before it failed held none of the process-wide
    // empty buffers when it went.
    EXPECT_EQ(StringBuffer::empty()->count(), emptyStrings);
    EXPECT_EQ(AttributeSet().buffer().refCount(), emptySets);
  }
}

// An empty name or text of the older form (a length of 0) reads back as
// every empty string made here is: on the process-wide empty buffer, which
// counts it as a holder when a file is written. (A read attribute starts on
// a stand-in of its reader's own, whose text is empty too.)
TEST_F(AttributeFileTest, OlderEmptyNamesAndTextsReadOntoTheEmptyBuffer) {
  struct Case {
    const char* what;
    const char* attributeClass;
    std::string body;
    bool text;
  };
  const std::vector<Case> cases = {
      {"an empty name", kDouble, le32(0) + le64(0.5), false},
      {"an empty name and text", "class Attr<class util_String>", le32(0) + le32(0), true},
      {"an empty text", "class Attr<class util_String>", key("NAME") + le32(0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = StringBuffer::empty()->count();
    putBytes(path("empty.bin"), version0File(le32(0) + c.body, {c.attributeClass}));
    auto* read = static_cast<Attribute*>(readRoots<db_BinaryStream>(path("empty.bin"), 1)[0]);
    ASSERT_NE(read, nullptr);
    int64_t holders = 0;
    if (read->name().length() == 0) {
      EXPECT_EQ(read->name().buffer(), StringBuffer::empty());
      ++holders;
    }
    if (c.text) {
      EXPECT_EQ(static_cast<Attr<util_String>*>(read)->value().buffer(), StringBuffer::empty());
      ++holders;
    }
    EXPECT_EQ(StringBuffer::empty()->count(), before + holders);
    read->release();
    EXPECT_EQ(StringBuffer::empty()->count(), before);
  }
}

TEST_F(AttributeFileTest, StoredCountsBelowTheHoldersInTheFileAreRaised) {
  // Sets A and B (B is A's parent) share buffer 2, which claims one holder;
  // its one attribute claims none.
  const std::string data = le32(0) + le32(1) + le32(-1) + le32(2) +  // A
                           le32(-1) + le32(-1) + le32(2) +           // B
                           le32(0) + le32(1) + le32(1) + newName(3, 2, "K") + le32(4) + le32(-1) +
                           le32(0) + knownName(3) + le64(0.5);
  putBytes(path("counts.bin"), currentFile(data, {kSet, kSet, kBuf, kString, kDouble}));
  auto* a = static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("counts.bin"), 1)[0]);
  AttributeSet* b = a->getParent();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(&a->buffer(), &b->buffer());
  EXPECT_EQ(a->buffer().refCount(), 2);
  EXPECT_EQ(a->getAttribute("K")->refCount(), 1);
  delete a;
  EXPECT_EQ(doubleOf(b->getAttribute("K")), 0.5);  // still held by B
  delete b;
}

// The empty string and set buffers that every new string and set starts on
// store their holders, wherever those were made or let go: a reader that
// takes a stored count as it stands would free a buffer early were the count
// below the holders in its file, and an earlier build stored these counts.
TEST_F(AttributeFileTest, TheEmptyBuffersStoreTheirHoldersOnEveryThread) {
  const int64_t stringsBefore = StringBuffer::empty()->count();
  // (The set asked holds the buffer too.)
  const int32_t setsBefore = AttributeSet().buffer().refCount();
  // Made on a thread that has ended: two sets and three empty strings.
  std::vector<std::unique_ptr<AttributeSet>> endedSets;
  std::vector<util_String> endedStrings;
  std::thread([&] {
    endedSets.emplace_back(new AttributeSet());
    endedSets.emplace_back(new AttributeSet());
    endedStrings.reserve(3);
    for (int i = 0; i < 3; ++i) endedStrings.emplace_back("");
  }).join();
  // Held by a thread that is still running: a set and two strings.
  std::barrier<> made(2);
  std::barrier<> written(2);
  std::thread running([&] {
    AttributeSet set;
    util_String a;
    util_String b("");
    made.arrive_and_wait();
    written.arrive_and_wait();
  });
  made.arrive_and_wait();
  // Here: an empty set, and a set whose one attribute and its key have the
  // empty name.
  AttributeSet empty;
  AttributeSet named;
  named.addDouble(util_String(""), 1.5);
  writeRoots<db_BinaryStream>(path("empties.bin"), {&empty, &named});
  written.arrive_and_wait();
  running.join();

  // The empty set's buffer (index 1) is the first body after the set's; the
  // empty name's buffer (index 4) follows the second set's buffer and key.
  const std::string bytes = fileBytes(path("empties.bin"));
  ASSERT_GE(bytes.size(), 80u);
  EXPECT_EQ(bytes.substr(20, 8), le32(1) + le32(0));
  EXPECT_EQ(bytes.substr(28, 4), le32(setsBefore - 1 + 2 + 1 + 1));
  EXPECT_EQ(bytes.substr(64, 12), le32(-1) + le32(4) + le32(0));
  EXPECT_EQ(bytes.substr(76, 8), le32(static_cast<int32_t>(stringsBefore + 3 + 2 + 2)) + le32(0));

  // Let go here, the holders made on the ended thread leave the counts as
  // they were.
  endedSets.clear();
  endedStrings.clear();
  EXPECT_EQ(AttributeSet().buffer().refCount(), setsBefore + 1);
  EXPECT_EQ(StringBuffer::empty()->count(), stringsBefore + 2);

  // A read gives its empty texts and its set without attributes buffers of
  // their own, with the holders the file has; the process-wide ones, which
  // its new strings and sets held until their bodies were read, have the
  // holders they had.
  std::vector<db_Persistent*> read = readRoots<db_BinaryStream>(path("empties.bin"), 2);
  std::unique_ptr<AttributeSet> emptyRead(static_cast<AttributeSet*>(read[0]));
  std::unique_ptr<AttributeSet> namedRead(static_cast<AttributeSet*>(read[1]));
  EXPECT_EQ(emptyRead->buffer().refCount(), 1);
  EXPECT_NE(&emptyRead->buffer(), &empty.buffer());
  const Attribute* attribute = namedRead->getAttribute("");
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->name().buffer()->count(), 2);
  EXPECT_EQ(AttributeSet().buffer().refCount(), setsBefore + 1);
  EXPECT_EQ(StringBuffer::empty()->count(), stringsBefore + 2);
}

// A copy made for a change keeps the attributes it did not change, so two
// buffers can hold one attribute. The second buffer's reference reaches it
// after its body was read; it comes back as one object with both holders.
TEST_F(AttributeFileTest, AnAttributeHeldByTwoBuffersComesBackOnceWithBothHolders) {
  for (bool binary : {true, false}) {
    auto* a = new AttributeSet();
    a->addDouble("PORO", 0.25);
    auto* b = new AttributeSet();
    b->addDouble("PORO", 0.25);  // equal contents: b shares a's buffer
    b->addDouble("SAT", 0.5);    // b's own copy, still holding a's PORO
    ASSERT_EQ(a->getAttribute("PORO"), b->getAttribute("PORO"));
    ASSERT_EQ(a->getAttribute("PORO")->refCount(), 2);
    const std::string file = path(binary ? "shared.bin" : "shared.txt");
    if (binary) {
      writeRoots<db_BinaryStream>(file, {a, b});
    } else {
      writeRoots<db_TextStream>(file, {a, b});
    }
    delete a;
    delete b;

    const auto roots =
        binary ? readRoots<db_BinaryStream>(file, 2) : readRoots<db_TextStream>(file, 2);
    auto* readA = static_cast<AttributeSet*>(roots[0]);
    auto* readB = static_cast<AttributeSet*>(roots[1]);
    Attribute* poro = readA->getAttribute("PORO");
    ASSERT_NE(poro, nullptr);
    EXPECT_EQ(readB->getAttribute("PORO"), poro);
    EXPECT_NE(&readA->buffer(), &readB->buffer());
    EXPECT_EQ(poro->refCount(), 2);
    EXPECT_EQ(poro->name().buffer()->count(), 3);  // its own name and both entries
    const util_String name = poro->name();
    delete readA;
    EXPECT_EQ(poro->refCount(), 1);
    // readA's key went; the attribute stays, and its name with it.
    EXPECT_EQ(name.buffer()->count(), 3);
    EXPECT_EQ(doubleOf(readB->getAttribute("PORO")), 0.25);
    delete readB;
    // The last entry and its attribute gave back their holds.
    EXPECT_EQ(name.buffer()->count(), 1);
    EXPECT_STREQ(name.c_str(), "PORO");
  }
}

// Damage that the structure checks of the stream cannot see: every way of
// renaming the classes of the worked example's objects, and every truncation.
// Each read must either succeed or raise db_FileError; the sanitizers see any
// body that trusts a wrong class or a missing value.
TEST_F(AttributeFileTest, WorkedExampleWithAnyClassesOrLengthFailsCleanly) {
  {
    AttributeSet set;
    set.addDouble("PORO", 0.25);
    writeRoots<db_BinaryStream>(path("example.bin"), {&set});
  }
  const std::string good = fileBytes(path("example.bin"));
  const size_t tableAt = good.size() - 16;
  std::vector<std::string> damaged;
  for (int combination = 0; combination < 256; ++combination) {
    std::string bytes = good;
    for (int object = 0; object < 4; ++object) {
      bytes.replace(tableAt + 4 * object, 4, le32((combination >> (2 * object)) & 3));
    }
    damaged.push_back(bytes);
  }
  for (size_t length = 0; length < good.size(); ++length) damaged.push_back(good.substr(0, length));

  int failures = 0;
  for (const std::string& bytes : damaged) {
    putBytes(path("damaged.bin"), bytes);
    try {
      delete readRoots<db_BinaryStream>(path("damaged.bin"), 1)[0];
    } catch (const db_FileError&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

// The root is an attribute that an older-form set read later holds; the set's
// merge finds an equal shared buffer and gives its own buffer up. The root
// keeps the caller's share.
TEST_F(AttributeFileTest, AMergedOlderSetLeavesTheRootAttributeItsShare) {
  AttributeSet equal;
  equal.addDouble("PORO", 0.625);
  const std::string olderSet = le32(-1) + le32(1) + key("PORO") + le32(0);
  const std::string data = le32(0) + key("PORO") + le64(0.625) + le32(1) + olderSet;
  putBytes(path("root.bin"), version0File(data, {kDouble, kSet}));
  for (int twice = 0; twice < 2; ++twice) {
    const std::vector<db_Persistent*> roots = readRoots<db_BinaryStream>(path("root.bin"), 2);
    auto* poro = static_cast<Attribute*>(roots[0]);
    std::unique_ptr<AttributeSet> set(static_cast<AttributeSet*>(roots[1]));
    EXPECT_EQ(&set->buffer(), &equal.buffer());
    EXPECT_EQ(poro->refCount(), 1);
    EXPECT_EQ(doubleOf(poro), 0.625);
    poro->release();
  }
}

// A read that fails after an older-form set joined the shared table leaves
// nothing behind: no object (the leak checker sees any) and no table entry.
// Reading the damaged file twice and then a good one shows it.
TEST_F(AttributeFileTest, AFailedReadLeavesNothingInTheSharedTable) {
  const std::string olderSet = le32(-1) + le32(1) + key("PORO") + le32(1);
  // The second top-level reference names an object past the table.
  const std::string data = le32(0) + olderSet + key("PORO") + le64(0.875) + le32(7);
  putBytes(path("damaged.bin"), version0File(data, {kSet, kDouble}));
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_THROW(readRoots<db_BinaryStream>(path("damaged.bin"), 2), db_FileError);
    AttributeSet probe;
    probe.addDouble("PORO", 0.875);
    EXPECT_EQ(probe.buffer().refCount(), 1) << "a buffer of the failed read is still shared";
  }
  putBytes(path("good.bin"), olderFile(0.875));
  std::unique_ptr<AttributeSet> good(
      static_cast<AttributeSet*>(readRoots<db_BinaryStream>(path("good.bin"), 1)[0]));
  EXPECT_EQ(doubleOf(good->getAttribute("PORO")), 0.875);
  EXPECT_EQ(good->buffer().refCount(), 1);
}

}  // namespace
