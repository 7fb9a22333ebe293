/*
 * Checks the path from a class key to a living object: the registry finds a creator by key, the
 * creator makes the object, and the object file reader relies on both to rebuild a graph. The file
 * tests write a small graph, read it back in binary and text form, and then make the read fail. A
 * failed read must surface as db_FileError and leave none of its objects alive, which
 * liveObjects() shows at the end.
 */
#include "StreamTestSupport.h"

#include "objdb/CreatorRegistry.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/util_String.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace streamtest {
namespace {

TEST(CreatorRegistry, FindsCreatorsByExactKeyAndTheLastRegistrationWins) {
  // The registry keeps pointers to creators, so they are declared before the ScopedCreator and
  // destroyed after it.
  db_Creator<Node> first, second;
  ScopedCreator scoped("class Thing *", &first);
  CreatorRegistry::add("class Thing *", &second);
  EXPECT_EQ(CreatorRegistry::find("class Thing *"), &second);
  // One missing or extra space makes another key. For an unknown key lookup returns null, where
  // find throws.
  EXPECT_EQ(CreatorRegistry::lookup("class Thing*"), nullptr);
  EXPECT_EQ(CreatorRegistry::lookup("class Thing * "), nullptr);
  db_Persistent* made = CreatorRegistry::create("class Thing *");
  EXPECT_NE(dynamic_cast<Node*>(made), nullptr);
  delete made;
}

TEST(CreatorRegistry, StringBufferCreatorMakesAFreshEmptyBuffer) {
  registerObjdbCreators();
  registerObjdbCreators();  // harmless twice
  db_Persistent* made = CreatorRegistry::create("class StringBuffer");
  auto* buffer = dynamic_cast<StringBuffer*>(made);
  ASSERT_NE(buffer, nullptr);
  // It must not be the shared empty buffer: the caller gets an object of its own, with a count of
  // 1 that the release below uses up.
  EXPECT_NE(buffer, StringBuffer::empty());
  EXPECT_EQ(buffer->count(), 1);
  EXPECT_EQ(buffer->length(), 0);
  EXPECT_STREQ(buffer->text(), "");
  EXPECT_EQ(buffer->cachedHash(), StringBuffer::kNoHash);
  buffer->release();
}

TEST(CreatorRegistry, AMissingKeyRaisesAnErrorNamingTheKey) {
  for (const char* key : {"class NoSuchClass *", "class NoSuchClass", ""}) {
    try {
      CreatorRegistry::find(key);
      // FAIL returns from the test rather than throwing, so the catch below cannot swallow it.
      FAIL() << "find of a missing key returned";
    } catch (const std::invalid_argument& error) {
      // The std::string on the right makes this a comparison of text, not of addresses.
      EXPECT_EQ(error.what(), std::string("Could not find creator for ") + key);
    }
    EXPECT_THROW(CreatorRegistry::create(key), std::invalid_argument) << key;
  }
}

// Reads one int more than it writes, like an older record read by a newer
// reader: the last body runs past the end of the data.
class ShortNode : public Tracked<ShortNode> {
 public:
  int32_t value = 0;
  void write(db_ObjectStream&) override {}
  void read(db_ObjectStream& stream) override { stream.readInt(value); }
  const char* className() const override { return "class TestShortNode"; }
};

TEST(ObjectFileIO, WholeFileReadReportsDataThatEndsEarly) {
  TempDir dir;
  db_Creator<Node> nodeCreator;
  db_Creator<ShortNode> shortCreator;
  ScopedCreator node("class TestNode", &nodeCreator);
  ScopedCreator shortNode("class TestShortNode", &shortCreator);
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    const std::string path = dir.file("whole");
    Node root;
    root.value = 5;
    // The root refers to itself, so the copy must refer to the copy, and one delete frees the
    // whole graph.
    root.first = &root;
    writeObjectFile(path.c_str(), &root, form);
    auto* read = dynamic_cast<Node*>(readObjectFile(path.c_str(), form));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->value, 5);
    EXPECT_EQ(read->first, read);
    delete read;

    ShortNode shortRoot;
    // Replaces the good file at the same path. The body is empty, so the int that read asks for
    // lies past the end of the data.
    writeObjectFile(path.c_str(), &shortRoot, form);
    try {
      readObjectFile(path.c_str(), form);
      FAIL() << "a read past the end of the data was reported as success";
    } catch (const db_FileError& error) {
      EXPECT_NE(std::string(error.what()).find("ends before"), std::string::npos);
    }
    // The directory "none" does not exist, so the file cannot be opened for writing.
    EXPECT_THROW(writeObjectFile(dir.file("none/x").c_str(), &root, form), db_FileError);
  }
  // The roots above ended with each pass, so anything listed here was left behind by a read.
  EXPECT_TRUE(liveObjects().empty());
}

// A class whose objects cannot be made while `refuse` is set, as when the identifiers of its kind
// are used up.
class RefusingNode : public Tracked<RefusingNode> {
 public:
  static inline bool refuse = false;
  RefusingNode() {
    // Thrown from the constructor, so no object results and C++ destroys the Tracked base already
    // built.
    if (refuse) throw std::overflow_error("identifiers used up");
  }
  void write(db_ObjectStream&) override {}
  void read(db_ObjectStream&) override {}
  const char* className() const override { return "class TestRefusingNode"; }
};

TEST(ObjectFileIO, ACreatorThatCannotMakeItsObjectFailsTheReadAsAFileError) {
  TempDir dir;
  db_Creator<RefusingNode> creator;
  ScopedCreator scoped("class TestRefusingNode", &creator);
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    const std::string path = dir.file("refusing");
    {
      RefusingNode root;
      writeObjectFile(path.c_str(), &root, form);
    }
    // Set only after the root is written, because the root's own constructor would throw as well.
    RefusingNode::refuse = true;
    try {
      readObjectFile(path.c_str(), form);
      FAIL() << "a read whose object could not be made was reported as success";
    } catch (const db_FileError& error) {
      // The file error must carry the text of the exception that caused it.
      EXPECT_NE(std::string(error.what()).find("identifiers used up"), std::string::npos)
          << error.what();
    }
    // Cleared so that the next form can construct its root.
    RefusingNode::refuse = false;
  }
  EXPECT_TRUE(liveObjects().empty());
}

}  // namespace
}  // namespace streamtest
