// The documented example file: one attribute set holding the double
// attribute "PORO" = 0.25, in the binary and text forms and the older
// version-0 forms, and damaged copies of it. The set, its buffer and the
// attribute are stand-ins with the same bodies and class keys, so these tests
// pin down the framing on their own.
#include "StreamTestSupport.h"

#include "objdb/ObjdbCreators.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "objdb/util_String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace streamtest {
namespace {

// Object 3 of the example. Its body takes 24 bytes from offset 64: -1, the count 1, the name's
// body (-1 and a reference to object 2), then 0.25. The data carries no field tags, so read() has
// to take the same fields in the same order as write().
class FakeAttr : public Tracked<FakeAttr> {
 public:
  int32_t count = 1;
  util_String name;
  double value = 0;

  void write(db_ObjectStream& stream) override {
    stream.writeInt(-1);
    stream.writeInt(count);
    stream.writeBody(&name);
    stream.writeDouble(value);
  }
  void read(db_ObjectStream& stream) override {
    int32_t form = 0;
    stream.readInt(form);
    stream.readInt(count);
    stream.readBody(&name);
    stream.readDouble(value);
  }
  const char* className() const override { return "class Attr<double>"; }
};

class FakeBuf : public Tracked<FakeBuf> {
 public:
  int32_t count = 1;
  std::vector<std::pair<util_String, FakeAttr*>> entries;

  void write(db_ObjectStream& stream) override {
    stream.writeInt(0);
    stream.writeInt(count);
    stream.writeInt(static_cast<int32_t>(entries.size()));
    // A key's body sits inline, while the first reference to an object is followed at once by that
    // object's own body. In the example the key brings in the string buffer as object 2, so the
    // attribute after it becomes object 3.
    for (auto& [key, attr] : entries) {
      stream.writeBody(&key);
      stream.writeRef(attr);
    }
  }
  void read(db_ObjectStream& stream) override {
    int32_t version = 0, size = 0;
    stream.readInt(version);
    stream.readInt(count);
    stream.readInt(size);
    // The count comes straight from the file, so it is checked before it sizes the vector. The
    // huge entry count case below, 0x7fffffff, has to end in an error here and not in a giant
    // allocation.
    stream.checkCount(size);
    // Sized once before the loop, so no entry moves while the stream is filling its key and
    // attribute pointer.
    entries.resize(static_cast<size_t>(size));
    for (auto& [key, attr] : entries) {
      stream.readBody(&key);
      stream.readRefAs(attr);
    }
  }
  const char* className() const override { return "class AttributeSetBuf"; }
};

// Object 0, the root of the example. The null parent is written as reference -1, followed by a
// separate -1 for the form, so offsets 12 and 16 hold equal values with different meanings.
class FakeSet : public Tracked<FakeSet> {
 public:
  FakeSet* parent = nullptr;
  FakeBuf* buffer = nullptr;

  void write(db_ObjectStream& stream) override {
    stream.writeRef(parent);
    stream.writeInt(-1);
    stream.writeRef(buffer);
  }
  void read(db_ObjectStream& stream) override {
    stream.readRefAs(parent);
    int32_t form = 0;
    stream.readInt(form);
    stream.readRefAs(buffer);
  }
  const char* className() const override { return "class AttributeSet"; }
};

// Copies the int as the host stores it, which is little-endian on a little-endian machine: 88
// becomes 58 00 00 00.
std::string le32(int32_t v) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &v, 4);
  return bytes;
}

// A length without terminator, then the characters: "class AttributeSet" gives 18 and takes 22
// bytes in all.
std::string key(const char* text) {
  return le32(static_cast<int32_t>(std::strlen(text))) + text;
}

// The example file, byte by byte.
std::string exampleBinary() {
  // 80 bytes that start at offset 8 of the file. The first 0 refers to the set, the 1 at offset 20
  // to its buffer, the 2 at 40 to the string buffer and the 3 at 60 to the attribute. The 2 at 76
  // mentions the string buffer again, so no body follows it. The double needs the explicit length
  // 8, since its bytes begin with zeros.
  std::string data = le32(0) + le32(-1) + le32(-1) + le32(1) + le32(0) + le32(1) + le32(1) +
                     le32(-1) + le32(2) + le32(0) + le32(2) + le32(4) + "PORO" + le32(3) +
                     le32(-1) + le32(1) + le32(-1) + le32(2) +
                     std::string("\x00\x00\x00\x00\x00\x00\xD0\x3F", 8);
  // The header is -1 and the trailer offset, 8 + 80 = 88. The trailer lists four class names, then
  // from offset 183 the object count and a name index for each object.
  return le32(-1) + le32(88) + data + le32(4) + key("class AttributeSet") +
         key("class AttributeSetBuf") + key("class StringBuffer") + key("class Attr<double>") +
         le32(4) + le32(0) + le32(1) + le32(2) + le32(3);
}

const char* const kExampleTextLines[] = {"-1",
                                         "63",
                                         "       ",
                                         "0",
                                         "-1",
                                         "-1",
                                         "1",
                                         "0",
                                         "1",
                                         "1",
                                         "-1",
                                         "2",
                                         "0",
                                         "2",
                                         "4",
                                         "PORO",
                                         "3",
                                         "-1",
                                         "1",
                                         "-1",
                                         "2",
                                         "0.25",
                                         "4",
                                         "18",
                                         "class AttributeSet",
                                         "21",
                                         "class AttributeSetBuf",
                                         "18",
                                         "class StringBuffer",
                                         "18",
                                         "class Attr<double>",
                                         "4",
                                         "0",
                                         "1",
                                         "2",
                                         "3"};

std::string exampleText() {
  std::string text;
  for (const char* line : kExampleTextLines) text += std::string(line) + "\n";
  return text;
}

class WorkedExample : public ::testing::Test {
 protected:
  void SetUp() override { registerObjdbCreators(); }
  void TearDown() override {
    // Objects go first, because their util_String members may still hold the shared empty buffer
    // whose count is compared next.
    deleteLiveObjects();
    EXPECT_EQ(StringBuffer::empty()->count(), emptyCount_);
  }

  // The example graph; the attribute's name shares the entry key's buffer.
  FakeSet* makeGraph() {
    // Nothing here owns the raw pointers; the Tracked constructor enrols each object and
    // TearDown() deletes it.
    auto* attr = new FakeAttr();
    attr->name = util_String("PORO");
    attr->value = 0.25;
    auto* buf = new FakeBuf();
    // Copying the name shares its buffer instead of duplicating the text. That is why the file
    // holds "PORO" once, with a count of 2 in the string buffer's body.
    buf->entries.emplace_back(attr->name, attr);
    auto* set = new FakeSet();
    set->buffer = buf;
    return set;
  }

  template <class Stream>
  void write(const std::string& path) {
    FakeSet* set = makeGraph();
    Stream stream(path.c_str(), db_ObjectStream::Write);
    stream.writeRef(set);
    stream.close();
  }

  // Reads one reference and checks the graph it reaches.
  template <class Stream>
  void readAndCheck(const std::string& path) {
    Stream stream(path.c_str(), db_ObjectStream::Read);
    db_Persistent* root = nullptr;
    stream.readRef(root);
    EXPECT_FALSE(stream.failed());
    stream.close();
    auto* set = dynamic_cast<FakeSet*>(root);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->parent, nullptr);
    ASSERT_NE(set->buffer, nullptr);
    ASSERT_EQ(set->buffer->entries.size(), 1u);
    // Bound by reference on purpose: a copied key would be one more holder of the buffer and upset
    // the count of 2 checked below.
    auto& [entryKey, attr] = set->buffer->entries[0];
    ASSERT_NE(attr, nullptr);
    EXPECT_STREQ(entryKey.c_str(), "PORO");
    EXPECT_EQ(attr->value, 0.25);
    EXPECT_EQ(attr->count, 1);
    EXPECT_EQ(entryKey.buffer(), attr->name.buffer());
    EXPECT_EQ(attr->name.buffer()->count(), 2);
  }

  TempDir dir_;
  // The registry keeps plain pointers to these creators. Members are destroyed in reverse order,
  // so the ScopedCreator members below restore the registry while the creators still exist; keep
  // them declared in this order.
  db_Creator<FakeSet> setCreator_;
  db_Creator<FakeBuf> bufCreator_;
  db_Creator<FakeAttr> attrCreator_;
  ScopedCreator set_{"class AttributeSet", &setCreator_};
  ScopedCreator buf_{"class AttributeSetBuf", &bufCreator_};
  ScopedCreator attr_{"class Attr<double>", &attrCreator_};
  // Baseline taken while the fixture is built, before the test makes any objects.
  int64_t emptyCount_ = StringBuffer::empty()->count();
};

TEST_F(WorkedExample, BinaryFileMatchesByteForByteAndReadsBack) {
  const std::string path = dir_.file("example.bin");
  write<db_BinaryStream>(path);
  const std::string bytes = readFile(path);
  EXPECT_EQ(bytes.size(), 203u);
  EXPECT_EQ(bytes, exampleBinary());
  readAndCheck<db_BinaryStream>(path);
}

TEST_F(WorkedExample, TextFileHasTheListedLinesAndReadsBack) {
  const std::string path = dir_.file("example.txt");
  write<db_TextStream>(path);
  EXPECT_EQ(readFile(path), exampleText());
  // The trailer starts at character 63, as the header says.
  EXPECT_EQ(readFile(path).substr(63, 2), "4\n");
  readAndCheck<db_TextStream>(path);
}

TEST_F(WorkedExample, VersionZeroFilesRead) {
  const std::string binary = exampleBinary();
  // Skips the 8-byte header and stops at the trailer, leaving just the object data.
  const std::string data = binary.substr(8, 80);
  const std::string oldTrailer = le32(4) + key("class AttributeSet") +
                                 key("class AttributeSetBuf") + key("class StringBuffer") +
                                 key("class Attr<double>");
  const std::string oldBinary = dir_.file("old.bin");
  // The version-0 header is the offset alone, so the trailer starts at 4 + 80 = 84. The old
  // trailer ends after the class names, without the object table.
  writeFile(oldBinary, le32(84) + data + oldTrailer);
  readAndCheck<db_BinaryStream>(oldBinary);

  // Text: the offset at the start of the file, the data from character 10.
  std::string textData;
  for (size_t i = 3; i < 22; ++i) textData += std::string(kExampleTextLines[i]) + "\n";
  // 10 header characters plus 49 of data give 59. Padding to 9 characters and adding a line end
  // makes the header exactly 10 long, as that sum assumes.
  std::string header = std::to_string(10 + textData.size());
  header.resize(9, ' ');
  header += "\n";
  std::string text = header + textData;
  text +=
      "4\n18\nclass AttributeSet\n21\nclass AttributeSetBuf\n18\nclass StringBuffer\n"
      "18\nclass Attr<double>\n";
  const std::string oldText = dir_.file("old.txt");
  writeFile(oldText, text);
  readAndCheck<db_TextStream>(oldText);
}

// Opens the file and reads one reference; returns the error text, or "" when
// the read succeeded.
template <class Stream>
std::string readError(const std::string& path) {
  // Objects created before a failure stay in liveObjects(), so callers that loop must delete them.
  // An exception of another type escapes and fails the test.
  try {
    Stream stream(path.c_str(), db_ObjectStream::Read);
    db_Persistent* root = nullptr;
    stream.readRef(root);
    stream.close();
    return stream.failed() ? "failed" : "";
  } catch (const db_FileError& error) {
    return error.what();
  }
}

TEST_F(WorkedExample, FileTruncatedAtAnyByteFailsCleanly) {
  const std::string path = dir_.file("cut");
  for (const std::string& whole : {exampleBinary(), exampleText()}) {
    // Tells the forms apart by their first bytes: the text starts with the characters "-1", the
    // binary with the byte FF.
    const bool text = whole[0] == '-' && whole[1] == '1';
    // A text file that lacks only its last LF still holds every value.
    const size_t end = text ? whole.size() - 1 : whole.size();
    for (size_t size = 0; size < end; ++size) {
      writeFile(path, whole.substr(0, size));
      const std::string error =
          text ? readError<db_TextStream>(path) : readError<db_BinaryStream>(path);
      EXPECT_FALSE(error.empty()) << (text ? "text" : "binary") << " cut at " << size;
      deleteLiveObjects();
    }
  }
}

TEST_F(WorkedExample, DamagedFilesFailWithAClearError) {
  struct Case {
    const char* what;
    size_t at;           // where the damage starts
    std::string bytes;   // what is written there
    const char* expect;  // part of the error text
  };
  // Offsets refer to exampleBinary(). For instance, 199 is the last object's name index, where 4
  // is one past the valid 0 to 3, and 20 is the set's buffer reference, where 2 skips the still
  // unread object 1.
  const Case cases[] = {
      {"trailer name index out of range", 199, le32(4), "name index 4"},
      {"negative trailer name index", 187, le32(-2), "name index -2"},
      {"class without a creator", 183 - 18, "class Attr<doubly>", "\"class Attr<doubly>\""},
      {"trailer offset past the end", 4, le32(400), "trailer offset 400"},
      {"trailer offset inside the header", 4, le32(2), "trailer offset 2"},
      {"huge name count", 88, le32(0x7fffffff), "exceeds"},
      {"huge key length", 92, le32(0x7ffffff0), "exceeds"},
      {"huge object count", 183, le32(0x40000000), "exceeds"},
      {"unknown version", 0, le32(-7), "version 7"},
      {"reference past the table", 20, le32(9), "names object 9"},
      {"negative reference", 20, le32(-5), "names object -5"},
      {"reference to the wrong class", 76, le32(1), "(class AttributeSetBuf) stands"},
      {"reference skipping a new index", 20, le32(2), "names object 2 before object 1"},
      {"huge entry count", 32, le32(0x7fffffff), "exceeds"},
  };
  const std::string path = dir_.file("damaged.bin");
  for (const Case& c : cases) {
    std::string bytes = exampleBinary();
    // Overwrites as many bytes as it inserts, so the file stays 203 bytes long and the other
    // offsets still hold. The replacement class name therefore has 18 characters like the real
    // one.
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    writeFile(path, bytes);
    const std::string error = readError<db_BinaryStream>(path);
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    // The message must also name the file, not just the damage.
    EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
    deleteLiveObjects();
  }
}

TEST_F(WorkedExample, FileThatCannotBeOpenedFails) {
  const std::string missing = dir_.file("missing.bin");
  EXPECT_NE(readError<db_BinaryStream>(missing).find("Could not open"), std::string::npos);
  // Here the constructor itself must throw, as the parent directory does not exist.
  EXPECT_THROW(db_TextStream(dir_.file("no/such/dir.txt").c_str(), db_ObjectStream::Write),
               db_FileError);
}

}  // namespace
}  // namespace streamtest
