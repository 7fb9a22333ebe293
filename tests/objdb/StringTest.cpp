#include "StreamTestSupport.h"

#include "objdb/ObjdbCreators.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "objdb/util_String.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace streamtest
