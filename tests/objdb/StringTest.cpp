#include "StreamTestSupport.h"

#include "objdb/ObjdbCreators.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "objdb/util_String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace streamtest {
namespace {

TEST(UtilString, EmptyStringsShareTheOneEmptyBuffer) {
  StringBuffer* empty = StringBuffer::empty();
  const int64_t before = empty->count();
  {
    util_String a;
    util_String b("");
    EXPECT_EQ(a.buffer(), empty);
    EXPECT_EQ(b.buffer(), empty);
    EXPECT_EQ(empty->count(), before + 2);
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(a.hash(), 0u);
    EXPECT_TRUE(a == b);
  }
  EXPECT_EQ(empty->count(), before);
}

TEST(UtilString, HashIsComputedOncePerBufferAndShared) {
  struct Case {
    const char* text;
    uint64_t hash;
  };
  const Case cases[] = {{"a", 97}, {"abc", 1601891}, {"\xE9", ~uint64_t{0xFF} | 0xE9}};
  for (const Case& c : cases) {
    util_String s(c.text);
    util_String copy(s);
    EXPECT_EQ(s.buffer()->cachedHash(), StringBuffer::kNoHash);
    EXPECT_EQ(s.hash(), c.hash) << c.text;
    EXPECT_EQ(copy.buffer()->cachedHash(), c.hash);
  }
}

TEST(UtilString, CopiesShareAndAssignmentMovesHolders) {
  util_String a("alpha");
  util_String b("alpha");
  EXPECT_NE(a.buffer(), b.buffer());
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());

  StringBuffer* alpha = a.buffer();
  util_String c(a);
  EXPECT_EQ(alpha->count(), 2);
  c = a;  // already shared: nothing changes
  EXPECT_EQ(alpha->count(), 2);
  c = b;
  EXPECT_EQ(alpha->count(), 1);
  EXPECT_EQ(b.buffer()->count(), 2);

  // assign keeps the buffer for the same text and leaves other holders alone.
  util_String d(a);
  a.assign("alpha");
  EXPECT_EQ(a.buffer(), alpha);
  EXPECT_EQ(alpha->count(), 2);
  a.assign("beta");
  EXPECT_STREQ(a.c_str(), "beta");
  EXPECT_EQ(a.length(), 4);
  EXPECT_STREQ(d.c_str(), "alpha");
  EXPECT_EQ(alpha->count(), 1);
}

// Holds strings as bodies in place, like every model class.
class Holder : public Tracked<Holder> {
 public:
  std::vector<util_String> names;
  void write(db_ObjectStream& stream) override {
    stream.writeInt(static_cast<int32_t>(names.size()));
    for (util_String& name : names) stream.writeBody(&name);
  }
  void read(db_ObjectStream& stream) override {
    int32_t count = 0;
    stream.readInt(count);
    stream.checkCount(count);
    names.resize(static_cast<size_t>(count));
    for (util_String& name : names) stream.readBody(&name);
  }
  const char* className() const override { return "class TestStringHolder"; }
};

class StringStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { registerObjdbCreators(); }
  void TearDown() override { deleteLiveObjects(); }

  template <class Stream>
  Holder* roundTrip(Holder* holder) {
    {
      Stream out(path_.c_str(), db_ObjectStream::Write);
      out.writeRef(holder);
    }
    delete holder;
    Stream in(path_.c_str(), db_ObjectStream::Read);
    db_Persistent* read = nullptr;
    in.readRef(read);
    EXPECT_FALSE(in.failed());
    return static_cast<Holder*>(read);
  }

  TempDir dir_;
  std::string path_ = dir_.file("strings");
  db_Creator<Holder> creator_;
  ScopedCreator scoped_{"class TestStringHolder", &creator_};
};

// A buffer read back has one share per holder in the file, whatever count the
// writer's process stored (it counted holders the file does not hold).
TEST_F(StringStreamTest, CountsComeBackAsTheHoldersRead) {
  for (bool text : {false, true}) {
    auto* holder = new Holder();
    util_String shared("shared");
    util_String other("other");
    util_String extra(shared);
    holder->names = {shared, other, shared};  // shared has 4 holders, other 2
    Holder* read = text ? roundTrip<db_TextStream>(holder) : roundTrip<db_BinaryStream>(holder);
    ASSERT_EQ(read->names.size(), 3u);
    EXPECT_STREQ(read->names[0].c_str(), "shared");
    EXPECT_STREQ(read->names[1].c_str(), "other");
    EXPECT_EQ(read->names[0].buffer(), read->names[2].buffer());
    StringBuffer* sharedBuffer = read->names[0].buffer();
    StringBuffer* otherBuffer = read->names[1].buffer();
    EXPECT_EQ(sharedBuffer->count(), 2);
    EXPECT_EQ(otherBuffer->count(), 1);
    EXPECT_EQ(sharedBuffer->cachedHash(), StringBuffer::kNoHash);
    delete read;
  }
}

// Short texts are kept in the buffer itself, longer ones apart: texts on
// both sides of that limit (and one that changes sides on assign) come back
// whole from both forms.
TEST_F(StringStreamTest, TextsOfEveryLengthRoundTrip) {
  const std::vector<std::string> texts = {"",
                                          "a",
                                          std::string(15, 'x'),
                                          std::string(16, 'y'),
                                          std::string(17, 'z'),
                                          std::string(1000, 'w')};
  for (bool text : {false, true}) {
    auto* holder = new Holder();
    for (const std::string& t : texts) holder->names.emplace_back(t.c_str());
    util_String changed(std::string(40, 'c').c_str());
    changed.assign("short");
    holder->names.push_back(changed);
    Holder* read = text ? roundTrip<db_TextStream>(holder) : roundTrip<db_BinaryStream>(holder);
    ASSERT_EQ(read->names.size(), texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(read->names[i].c_str(), texts[i]);
      EXPECT_EQ(read->names[i].length(), static_cast<int64_t>(texts[i].size()));
    }
    EXPECT_STREQ(read->names.back().c_str(), "short");
    delete read;
  }
}

TEST_F(StringStreamTest, AStoredCountBelowItsHoldersIsRaisedToThem) {
  auto* holder = new Holder();
  util_String name("n");
  holder->names = {name, name, name};
  {
    db_BinaryStream out(path_.c_str(), db_ObjectStream::Write);
    out.writeRef(holder);
  }
  delete holder;
  // Header, reference 0, the holder's count 3, the first string's form and
  // buffer index, the buffer's version: then its count, which says 4.
  std::string bytes = readFile(path_);
  ASSERT_EQ(bytes.substr(28, 4), std::string("\x04\0\0\0", 4));
  bytes.replace(28, 4, std::string("\x01\0\0\0", 4));
  writeFile(path_, bytes);

  db_BinaryStream in(path_.c_str(), db_ObjectStream::Read);
  db_Persistent* read = nullptr;
  in.readRef(read);
  in.close();
  auto* back = static_cast<Holder*>(read);
  ASSERT_EQ(back->names.size(), 3u);
  EXPECT_EQ(back->names[0].buffer()->count(), 3);
  // Deleting the holder frees the buffer once, after its last holder.
}

TEST_F(StringStreamTest, OlderStringFormIsRead) {
  // Older files hold a string as its length and bytes.
  const std::string data = "0\n3\n4\nPORO\n0\n\n1\nx\n";
  const std::string key = "class TestStringHolder";
  const std::string trailer = "1\n" + std::to_string(key.size()) + "\n" + key + "\n1\n0\n";
  std::string placeholder = std::to_string(14 + data.size()) + "\n";
  placeholder.resize(10, ' ');
  const std::string path = dir_.file("old.txt");
  writeFile(path, "-1\n" + placeholder + "\n" + data + trailer);

  db_TextStream in(path.c_str(), db_ObjectStream::Read);
  db_Persistent* read = nullptr;
  in.readRef(read);
  auto* holder = static_cast<Holder*>(read);
  ASSERT_EQ(holder->names.size(), 3u);
  EXPECT_STREQ(holder->names[0].c_str(), "PORO");
  EXPECT_EQ(holder->names[0].buffer()->count(), 1);
  // Length 0 read into an empty string keeps the shared empty buffer.
  EXPECT_EQ(holder->names[1].buffer(), StringBuffer::empty());
  EXPECT_STREQ(holder->names[2].c_str(), "x");
  EXPECT_FALSE(in.failed());
}

// The helpers of this file's reference test, apart from the same names in
// other test files of a batch.
namespace string_test {

// A counted object whose body is one int: what a damaged file may name where
// a string's buffer stands.
class SharedInt : public Tracked<SharedInt> {
 public:
  int64_t count = 1;
  int32_t value = 0;
  void write(db_ObjectStream& stream) override { stream.writeInt(value); }
  void read(db_ObjectStream& stream) override { stream.readInt(value); }
  const char* className() const override { return "class TestSharedInt"; }
  bool isShared() const override { return true; }
  bool isLeaf() const override { return true; }
  int64_t shareCount() const override { return count; }
  void setShareCount(int64_t shares) override { count = shares; }
  void releaseShare() override {
    if (--count == 0) delete this;
  }
};

// Refers to a counted int, whose share it holds, and to the next holder,
// which the test frees itself; then holds strings.
class ChainHolder : public Tracked<ChainHolder> {
 public:
  ~ChainHolder() override {
    if (shared) shared->releaseShare();
  }
  SharedInt* shared = nullptr;
  ChainHolder* next = nullptr;
  std::vector<util_String> names;
  void write(db_ObjectStream&) override {}
  void read(db_ObjectStream& stream) override {
    stream.readRefAs(shared);
    if (shared) stream.noteHolder(shared);
    stream.readRefAs(next);
    int32_t count = 0;
    stream.readInt(count);
    stream.checkCount(count);
    names.resize(static_cast<size_t>(count));
    for (util_String& name : names) stream.readBody(&name);
  }
  const char* className() const override { return "class TestChainHolder"; }
};

std::string le32(int32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

}  // namespace string_test

// A string's reference must reach a string buffer, however the object it
// names was met before: in these files holder 0 refers to the counted int
// (1) and to holder 2, and has the string "a" whose buffer (3) follows in
// place; the int's body is read next, then holder 2's, which refers to the
// int again and whose second string names the object the case gives. By
// then the int is a counted object whose body was read, as a buffer read
// before is.
TEST_F(StringStreamTest, AStringsReferenceReachesABufferWhateverWasReadBefore) {
  using string_test::ChainHolder;
  using string_test::le32;
  using string_test::SharedInt;
  db_Creator<SharedInt> sharedCreator;
  ScopedCreator sharedKey{"class TestSharedInt", &sharedCreator};
  db_Creator<ChainHolder> chainCreator;
  ScopedCreator chainKey{"class TestChainHolder", &chainCreator};
  auto key = [](const std::string& text) { return le32(static_cast<int32_t>(text.size())) + text; };
  auto fileNaming = [&](int32_t last) {
    const std::string data = le32(0) +                                                 // root
                             le32(1) + le32(2) + le32(1) +                             // holder 0
                             le32(-1) + le32(3) + le32(0) + le32(1) + le32(1) + "a" +  // "a"
                             le32(7) +                                                 // the int
                             le32(1) + le32(-1) + le32(2) +                            // holder 2
                             le32(-1) + le32(3) + le32(-1) + le32(last);
    const std::string trailer = le32(3) + key("class TestChainHolder") +
                                key("class TestSharedInt") + key("class StringBuffer") + le32(4) +
                                le32(0) + le32(1) + le32(0) + le32(2);
    return le32(-1) + le32(static_cast<int32_t>(8 + data.size())) + data + trailer;
  };
  struct Case {
    int32_t last;
    const char* error;  // empty: the read succeeds
    const char* text;   // then the second string of holder 2
  };
  const Case cases[] = {
      {3, "", "a"},
      {-1, "", ""},
      {1, "object 1 (class TestSharedInt) stands where another class is expected", ""},
      {0, "object 0 (class TestChainHolder) stands where another class is expected", ""},
      {2, "object 2 (class TestChainHolder) stands where another class is expected", ""},
      {4, "but the file holds 4 objects", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    writeFile(path_, fileNaming(c.last));
    std::string error;
    ChainHolder* root = nullptr;
    try {
      db_BinaryStream in(path_.c_str(), db_ObjectStream::Read);
      db_Persistent* read = nullptr;
      in.readRef(read);
      in.close();
      root = static_cast<ChainHolder*>(read);
    } catch (const db_FileError& e) {
      error = e.what();
    }
    if (*c.error != '\0') {
      EXPECT_NE(error.find(c.error), std::string::npos) << "error: " << error;
      EXPECT_EQ(root, nullptr);
      EXPECT_TRUE(liveObjects().empty());
      continue;
    }
    ASSERT_NE(root, nullptr) << error;
    ASSERT_NE(root->next, nullptr);
    ChainHolder* second = root->next;
    EXPECT_EQ(root->shared, second->shared);
    EXPECT_EQ(root->shared->count, 2);
    ASSERT_EQ(second->names.size(), 2u);
    EXPECT_STREQ(second->names[0].c_str(), "a");
    EXPECT_STREQ(second->names[1].c_str(), c.text);
    StringBuffer* a = root->names[0].buffer();
    EXPECT_EQ(second->names[0].buffer(), a);
    EXPECT_EQ(a->count(), c.last == 3 ? 3 : 2);
    delete second;
    delete root;
    EXPECT_TRUE(liveObjects().empty());
  }
}

}  // namespace
}  // namespace streamtest
