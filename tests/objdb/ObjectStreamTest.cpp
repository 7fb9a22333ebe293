#include "StreamTestSupport.h"

#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace streamtest {
namespace {

// Records the order in which after-read hooks run.
std::vector<std::pair<int32_t, int>>& hookLog() {
  static std::vector<std::pair<int32_t, int>> log;
  return log;
}

// Queues a hook for itself with its value; a node with value 100 queues one
// more hook (for its first reference) from inside its own hook.
class HookNode : public Tracked<HookNode> {
 public:
  int32_t value = 0;
  HookNode* next = nullptr;

  void write(db_ObjectStream& stream) override {
    stream.writeInt(value);
    stream.writeRef(next);
  }
  void read(db_ObjectStream& stream) override {
    stream.readInt(value);
    stream.readRefAs(next);
    stream.addAfterRead(this, value);
  }
  const char* className() const override { return "class TestHookNode"; }
  void afterRead(int argument) override {
    hookLog().emplace_back(value, argument);
    if (value == 100 && next && !queuedMore_) {
      queuedMore_ = true;
      stream_->addAfterRead(next, -1);
    }
  }
  db_ObjectStream* stream_ = nullptr;

 private:
  bool queuedMore_ = false;
};

// Writes its referent inline (the form util_String uses for its buffer).
class InlineHolder : public Tracked<InlineHolder> {
 public:
  Node* target = nullptr;
  void write(db_ObjectStream& stream) override { stream.writeRefInline(target); }
  void read(db_ObjectStream& stream) override { stream.readRefInlineAs(target); }
  const char* className() const override { return "class TestInlineHolder"; }
};

// Keeps the referent of an older record form only as long as the stream.
class OwnerNode : public Tracked<OwnerNode> {
 public:
  Node* legacy = nullptr;
  void write(db_ObjectStream& stream) override { stream.writeRef(legacy); }
  void read(db_ObjectStream& stream) override { EXPECT_NE(stream.readOwnedRef(), nullptr); }
  const char* className() const override { return "class TestOwnerNode"; }
};

// A counted object: one share per holder.
class CountedLeaf : public Tracked<CountedLeaf> {
 public:
  int64_t count = 1;
  void write(db_ObjectStream&) override {}
  void read(db_ObjectStream&) override {}
  const char* className() const override { return "class TestCountedLeaf"; }
  bool isShared() const override { return true; }
  int64_t shareCount() const override { return count; }
  void setShareCount(int64_t shares) override { count = shares; }
  void releaseShare() override {
    if (--count == 0) delete this;
  }
};

// Holds two counted leaves and notes its holds only once both references are
// read (and, when stored so, lets go of the first without releasing it), so
// the stream has to find the first leaf by its pointer.
class PairHolder : public Tracked<PairHolder> {
 public:
  CountedLeaf* first = nullptr;
  CountedLeaf* second = nullptr;
  int32_t forgetFirst = 0;
  void write(db_ObjectStream& stream) override {
    stream.writeRef(first);
    stream.writeRef(second);
    stream.writeInt(forgetFirst);
  }
  void read(db_ObjectStream& stream) override {
    stream.readRefAs(first);
    stream.readRefAs(second);
    stream.readInt(forgetFirst);
    stream.noteHolder(first);
    stream.noteHolder(second);
    if (forgetFirst) stream.forgetHolder(first);
  }
  const char* className() const override { return "class TestPairHolder"; }
};

// A counted object that refers to a plain node without owning it: the node is
// the caller's exactly while something still holds the box.
class CountedBox : public Tracked<CountedBox> {
 public:
  int64_t count = 1;
  Node* inner = nullptr;
  void write(db_ObjectStream& stream) override { stream.writeRef(inner); }
  void read(db_ObjectStream& stream) override { stream.readRefAs(inner); }
  const char* className() const override { return "class TestCountedBox"; }
  bool isShared() const override { return true; }
  int64_t shareCount() const override { return count; }
  void setShareCount(int64_t shares) override { count = shares; }
  void releaseShare() override {
    if (--count == 0) delete this;
  }
};

// Holds a box, or notes the hold and lets go of it again (as a reader of an
// older record drops a part it does not keep).
class BoxHolder : public Tracked<BoxHolder> {
 public:
  CountedBox* box = nullptr;
  int32_t letGo = 0;
  void write(db_ObjectStream& stream) override {
    stream.writeRef(box);
    stream.writeInt(letGo);
  }
  void read(db_ObjectStream& stream) override {
    stream.readRefAs(box);
    stream.readInt(letGo);
    stream.noteHolder(box);
    if (letGo) stream.forgetHolder(box);
  }
  const char* className() const override { return "class TestBoxHolder"; }
};

enum class Form { Binary, Text };

std::unique_ptr<db_ObjectStream> openStream(Form form, const std::string& path, int mode) {
  if (form == Form::Binary) return std::make_unique<db_BinaryStream>(path.c_str(), mode);
  return std::make_unique<db_TextStream>(path.c_str(), mode);
}

class ObjectStreamTest : public ::testing::TestWithParam<Form> {
 protected:
  void TearDown() override {
    deleteLiveObjects();
    hookLog().clear();
  }
  std::unique_ptr<db_ObjectStream> writer() {
    return openStream(GetParam(), path_, db_ObjectStream::Write);
  }
  std::unique_ptr<db_ObjectStream> reader() {
    return openStream(GetParam(), path_, db_ObjectStream::Read);
  }
  // Writes the roots at the top level and reads as many references back.
  std::vector<db_Persistent*> roundTrip(const std::vector<db_Persistent*>& roots) {
    auto out = writer();
    for (db_Persistent* root : roots) out->writeRef(root);
    out->close();
    deleteLiveObjects();
    auto in = reader();
    std::vector<db_Persistent*> read(roots.size());
    for (db_Persistent*& root : read) in->readRef(root);
    EXPECT_FALSE(in->failed());
    in->close();
    return read;
  }

  TempDir dir_;
  std::string path_ = dir_.file("graph");
  db_Creator<Node> nodeCreator_;
  db_Creator<HookNode> hookCreator_;
  db_Creator<InlineHolder> inlineCreator_;
  db_Creator<OwnerNode> ownerCreator_;
  db_Creator<CountedLeaf> leafCreator_;
  db_Creator<PairHolder> pairCreator_;
  db_Creator<CountedBox> boxCreator_;
  db_Creator<BoxHolder> boxHolderCreator_;
  ScopedCreator node_{"class TestNode", &nodeCreator_};
  ScopedCreator hook_{"class TestHookNode", &hookCreator_};
  ScopedCreator inline_{"class TestInlineHolder", &inlineCreator_};
  ScopedCreator owner_{"class TestOwnerNode", &ownerCreator_};
  ScopedCreator leaf_{"class TestCountedLeaf", &leafCreator_};
  ScopedCreator pair_{"class TestPairHolder", &pairCreator_};
  ScopedCreator box_{"class TestCountedBox", &boxCreator_};
  ScopedCreator boxHolder_{"class TestBoxHolder", &boxHolderCreator_};
};

TEST_P(ObjectStreamTest, SharedReferencesAndCyclesRoundTrip) {
  auto* a = new Node();
  auto* b = new Node();
  auto* c = new Node();
  a->value = 1;
  b->value = 2;
  c->value = 3;
  a->number = 0.1;
  b->number = -1.0 / 3.0;
  c->number = std::numeric_limits<double>::denorm_min();
  a->first = b;  // a -> b -> a: a cycle
  b->first = a;
  a->second = c;  // c reached twice
  b->second = c;
  c->first = c;  // and from itself

  auto roots = roundTrip({a, nullptr, c});
  ASSERT_EQ(liveObjects().size(), 3u);
  auto* ra = dynamic_cast<Node*>(roots[0]);
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(roots[1], nullptr);
  Node* rb = ra->first;
  Node* rc = ra->second;
  ASSERT_TRUE(rb && rc);
  EXPECT_EQ(roots[2], rc);
  EXPECT_EQ(rb->first, ra);
  EXPECT_EQ(rb->second, rc);
  EXPECT_EQ(rc->first, rc);
  EXPECT_EQ(rc->second, nullptr);
  EXPECT_EQ(ra->value, 1);
  EXPECT_EQ(rb->value, 2);
  EXPECT_EQ(rc->value, 3);
  // Doubles come back exactly in both forms.
  EXPECT_EQ(ra->number, 0.1);
  EXPECT_EQ(rb->number, -1.0 / 3.0);
  EXPECT_EQ(rc->number, std::numeric_limits<double>::denorm_min());
}

TEST_P(ObjectStreamTest, SpecialDoublesRoundTrip) {
  const double values[] = {0.0,
                           -0.0,
                           1e300,
                           -2.5e-308,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           123456789.123456789};
  std::vector<db_Persistent*> nodes;
  for (double value : values) {
    auto* node = new Node();
    node->number = value;
    nodes.push_back(node);
  }
  auto read = roundTrip(nodes);
  for (size_t i = 0; i < read.size(); ++i) {
    const double back = static_cast<Node*>(read[i])->number;
    EXPECT_EQ(back, values[i]);
    EXPECT_EQ(std::signbit(back), std::signbit(values[i]));
  }
  auto* nan = new Node();
  nan->number = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(static_cast<Node*>(roundTrip({nan})[0])->number));
}

TEST_P(ObjectStreamTest, AfterReadHooksRunLastQueuedFirst) {
  // One drain reads a (queues 1), then b (queues 2), then c (queues 100);
  // c's hook queues one more for its next, which runs before a's and b's.
  auto* a = new HookNode();
  auto* b = new HookNode();
  auto* c = new HookNode();
  a->value = 1;
  b->value = 2;
  c->value = 100;
  a->next = b;
  b->next = c;
  c->next = a;
  auto out = writer();
  out->writeRef(a);
  out->close();
  deleteLiveObjects();

  auto in = reader();
  // The stream is handed to the nodes before any hook can run.
  struct Setter : db_CreatorBase {
    db_ObjectStream* stream = nullptr;
    db_Persistent* create() override {
      auto* node = new HookNode();
      node->stream_ = stream;
      return node;
    }
  } creator;
  creator.stream = in.get();
  ScopedCreator scoped("class TestHookNode", &creator);
  db_Persistent* root = nullptr;
  in->readRef(root);
  const std::vector<std::pair<int32_t, int>> expected = {{100, 100}, {1, -1}, {2, 2}, {1, 1}};
  EXPECT_EQ(hookLog(), expected);
}

TEST_P(ObjectStreamTest, InlineReferencesWriteTheBodyOnce) {
  auto* shared = new Node();
  shared->value = 7;
  auto* h1 = new InlineHolder();
  auto* h2 = new InlineHolder();
  h1->target = shared;
  h2->target = shared;
  // h1 at the top level: its own body (with the inline body) follows through
  // the drain; the inline reference made at depth 0 drains like a deferred one.
  auto out = writer();
  out->writeRef(h1);
  out->writeRef(h2);
  out->writeRefInline(shared);
  out->close();
  deleteLiveObjects();

  auto in = reader();
  db_Persistent *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
  in->readRef(r1);
  in->readRef(r2);
  in->readRefInline(r3);
  in->close();
  ASSERT_EQ(liveObjects().size(), 3u);
  auto* target = static_cast<InlineHolder*>(r1)->target;
  EXPECT_EQ(target->value, 7);
  EXPECT_EQ(static_cast<InlineHolder*>(r2)->target, target);
  EXPECT_EQ(r3, target);
}

TEST_P(ObjectStreamTest, OwnedReferencesAreDeletedWithTheStream) {
  auto* owner = new OwnerNode();
  owner->legacy = new Node();
  auto read = roundTrip({owner});
  ASSERT_NE(dynamic_cast<OwnerNode*>(read[0]), nullptr);
  EXPECT_EQ(liveObjects().size(), 1u);
}

// A reader's tables stay with the thread for the next read: a smaller file
// read after a larger one, a reader opened while another holds the tables,
// and a read after the tables were given back each see their own file only.
TEST_P(ObjectStreamTest, ReadersKeepToTheirOwnFilesWhateverTablesTheThreadKept) {
  const std::string small = dir_.file("small");
  auto writeChain = [&](const std::string& path, int32_t length, int32_t base) {
    std::vector<Node*> nodes;
    for (int32_t i = 0; i < length; ++i) {
      nodes.push_back(new Node());
      nodes.back()->value = base + i;
      if (i > 0) nodes[static_cast<size_t>(i) - 1]->first = nodes.back();
    }
    auto out = openStream(GetParam(), path, db_ObjectStream::Write);
    out->writeRef(nodes.front());
    out->close();
    deleteLiveObjects();
  };
  auto readChain = [&](db_ObjectStream& in) {
    db_Persistent* root = nullptr;
    in.readRef(root);
    std::vector<int32_t> values;
    for (auto* node = dynamic_cast<Node*>(root); node != nullptr; node = node->first)
      values.push_back(node->value);
    return values;
  };
  writeChain(path_, 500, 1000);
  writeChain(small, 3, 7);
  const std::vector<int32_t> smallValues{7, 8, 9};
  for (int round = 0; round < 2; ++round) {
    auto large = reader();
    EXPECT_EQ(readChain(*large).size(), 500u);
    // Opened while the first reader holds the thread's tables.
    auto other = openStream(GetParam(), small, db_ObjectStream::Read);
    EXPECT_EQ(readChain(*other), smallValues);
    other->close();
    large->close();
    deleteLiveObjects();
    // After the larger file's tables were kept.
    auto after = openStream(GetParam(), small, db_ObjectStream::Read);
    EXPECT_EQ(readChain(*after), smallValues);
    after->close();
    EXPECT_EQ(liveObjects().size(), 3u);
    deleteLiveObjects();
    db_ObjectStream::releaseReadRoom();
  }
}

// Each counted object ends with one share per holder that still holds it,
// whenever the holder noted it.
TEST_P(ObjectStreamTest, SharedObjectsGetOneSharePerHolderNotedLate) {
  auto* a = new CountedLeaf();
  auto* b = new CountedLeaf();
  auto* both = new PairHolder();
  both->first = a;
  both->second = b;
  auto* reversed = new PairHolder();
  reversed->first = b;
  reversed->second = a;
  auto* forgetting = new PairHolder();
  forgetting->first = a;
  forgetting->second = b;
  forgetting->forgetFirst = 1;
  auto read = roundTrip({both, reversed, forgetting});
  auto* readBoth = dynamic_cast<PairHolder*>(read[0]);
  ASSERT_NE(readBoth, nullptr);
  EXPECT_EQ(readBoth->first->count, 2) << "held by two holders, let go by a third";
  EXPECT_EQ(readBoth->second->count, 3);
}

// A top-level reference is a holder of its own: each one brings a share,
// however often the caller names the same object.
TEST_P(ObjectStreamTest, EachTopLevelReferenceToASharedObjectHoldsOneShare) {
  auto* a = new CountedLeaf();
  auto* b = new CountedLeaf();
  auto* holder = new PairHolder();
  holder->first = a;
  holder->second = b;
  auto read = roundTrip({a, holder, a, b, a});
  auto* readA = dynamic_cast<CountedLeaf*>(read[0]);
  auto* readHolder = dynamic_cast<PairHolder*>(read[1]);
  ASSERT_TRUE(readA && readHolder);
  EXPECT_EQ(read[2], readA);
  EXPECT_EQ(read[4], readA);
  EXPECT_EQ(readHolder->first, readA);
  EXPECT_EQ(readA->count, 4) << "three top-level references and one holder";
  EXPECT_EQ(readHolder->second->count, 2) << "one top-level reference and one holder";
  // Released once per holder, each object goes with its last share.
  delete readHolder;
  for (int i = 0; i < 4; ++i) readA->releaseShare();
  EXPECT_EQ(liveObjects().size(), 1u);
}

// A shared object that the caller's objects refer to is reached at close only
// while it is held: a plain object reached through it alone goes with it when
// every holder let go, and is the caller's otherwise. The nodes sit behind
// boxes held by a holder the caller names, by a holder that lets go, and by
// that holder and the caller too.
TEST_P(ObjectStreamTest, PlainObjectsBehindASharedObjectGoWithItsLastHolder) {
  struct Case {
    const char* what;
    int32_t letGo;
    bool callerNamesTheBox;
    bool kept;
  };
  const Case cases[] = {
      {"held", 0, false, true},
      {"let go", 1, false, false},
      {"let go, named by the caller", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* holder = new BoxHolder();
    holder->letGo = c.letGo;
    holder->box = new CountedBox();
    holder->box->inner = new Node();
    holder->box->inner->value = 42;
    std::vector<db_Persistent*> roots{holder};
    if (c.callerNamesTheBox) roots.push_back(holder->box);
    auto read = roundTrip(roots);
    auto* readHolder = dynamic_cast<BoxHolder*>(read[0]);
    ASSERT_NE(readHolder, nullptr);
    if (c.kept) {
      auto* box = dynamic_cast<CountedBox*>(readHolder->box);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->count, 1);
      ASSERT_NE(box->inner, nullptr);
      EXPECT_EQ(box->inner->value, 42);
      EXPECT_EQ(liveObjects().size(), 3u);
    } else {
      EXPECT_EQ(liveObjects().size(), 1u) << "the box and its node are gone";
    }
    deleteLiveObjects();
  }
}

// Objects the trailer names but no reference reaches are never made, and the
// read is refused.
TEST_P(ObjectStreamTest, ObjectsNoReferenceReachedAreRefusedAndNeverMade) {
  auto* a = new Node();
  a->first = new Node();
  a->second = new Node();
  auto out = writer();
  out->writeRef(a);
  out->close();
  deleteLiveObjects();
  auto in = reader();
  int32_t skipped = 0;
  in->readInt(skipped);  // the reference, read as a plain int
  EXPECT_THROW(in->close(), db_FileError);
  EXPECT_TRUE(liveObjects().empty());
}

TEST_P(ObjectStreamTest, ReadingPastTheEndOfTheDataMarksTheStreamFailed) {
  auto out = writer();
  out->writeInt(42);
  out->writeRef(nullptr);
  out->close();

  auto in = reader();
  int32_t value = 0;
  in->readInt(value);
  EXPECT_EQ(value, 42);
  db_Persistent* none = nullptr;
  in->readRef(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(in->failed());
  // The trailer follows; it is not data.
  value = 5;
  in->readInt(value);
  EXPECT_TRUE(in->failed());
  EXPECT_EQ(value, GetParam() == Form::Binary ? 5 : 0);
  double number = 2.5;
  in->readDouble(number);
  EXPECT_TRUE(in->failed());
  in->clearError();
  EXPECT_FALSE(in->failed());
  char c = 'x';
  in->readChar(c);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(in->failed());
}

TEST_P(ObjectStreamTest, StreamIsUsedInOneDirection) {
  auto out = writer();
  int32_t value = 0;
  EXPECT_THROW(out->readInt(value), std::logic_error);
  out->close();
  auto in = reader();
  EXPECT_THROW(in->writeInt(1), std::logic_error);
  in->close();
  EXPECT_THROW(in->readInt(value), std::logic_error);
}

// Records every report; raises db_Stopped at report stopAt (0: never).
struct ProgressLog : db_ProgressListener {
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  size_t stopAt = 0;
  void progress(uint64_t done, uint64_t total) override {
    reports.emplace_back(done, total);
    if (reports.size() == stopAt) throw db_Stopped("stopped");
  }
  // Every count larger than the one before.
  bool increasing() const {
    for (size_t i = 1; i < reports.size(); ++i) {
      if (reports[i].first <= reports[i - 1].first) return false;
    }
    return true;
  }
};

// A list of nodes long enough to fill many windows of the file.
Node* nodeChain(int count) {
  Node* head = nullptr;
  for (int i = 0; i < count; ++i) {
    auto* node = new Node();
    node->value = i;
    node->number = i * 0.25;
    node->first = head;
    head = node;
  }
  return head;
}

TEST_P(ObjectStreamTest, ProgressFollowsTheWindowsOfTheDataAndAListenerCanStopIt) {
  ProgressLog written;
  {
    auto out = writer();
    out->setProgressListener(&written);
    out->writeRef(nodeChain(20000));
    out->close();
  }
  deleteLiveObjects();
  const uint64_t size = std::filesystem::file_size(path_);
  // A writer does not know its total; it reports at least every window.
  ASSERT_GE(written.reports.size(), size / db_ObjectFile::kWindowSize - 1);
  EXPECT_TRUE(written.increasing());
  for (const auto& report : written.reports) EXPECT_EQ(report.second, 0u);
  EXPECT_LE(written.reports.back().first, size);

  ProgressLog read;
  {
    auto in = reader();
    in->setProgressListener(&read);
    db_Persistent* root = nullptr;
    in->readRef(root);
    in->close();
    ASSERT_NE(root, nullptr);
  }
  // The reader counts the data before the trailer, and reaches its end.
  ASSERT_FALSE(read.reports.empty());
  const uint64_t total = read.reports.front().second;
  EXPECT_GE(read.reports.size(), total / db_ObjectFile::kWindowSize);
  EXPECT_TRUE(read.increasing());
  EXPECT_GT(total, size / 2);
  EXPECT_LT(total, size);
  for (const auto& report : read.reports) EXPECT_EQ(report.second, total);
  EXPECT_EQ(read.reports.back().first, total);
  deleteLiveObjects();

  // A reader stopped half-way releases what it made and raises the stop.
  ProgressLog stopped;
  stopped.stopAt = read.reports.size() / 2;
  {
    auto in = reader();
    in->setProgressListener(&stopped);
    db_Persistent* root = nullptr;
    EXPECT_THROW(in->readRef(root), db_Stopped);
    EXPECT_NO_THROW(in->close());
  }
  EXPECT_EQ(stopped.reports.size(), stopped.stopAt);
  EXPECT_TRUE(liveObjects().empty());

  // A writer stopped half-way leaves a file that no reader takes.
  Node* chain = nodeChain(20000);
  ProgressLog stoppedWriter;
  stoppedWriter.stopAt = 3;
  {
    auto out = writer();
    out->setProgressListener(&stoppedWriter);
    EXPECT_THROW(out->writeRef(chain), db_Stopped);
    EXPECT_THROW(out->close(), db_FileError);
  }
  EXPECT_EQ(stoppedWriter.reports.size(), 3u);
  EXPECT_THROW(reader(), db_FileError);
}

INSTANTIATE_TEST_SUITE_P(Forms, ObjectStreamTest, ::testing::Values(Form::Binary, Form::Text),
                         [](const auto& info) {
                           return info.param == Form::Binary ? "Binary" : "Text";
                         });

TEST(ObjectStreamFile, OneNullReferenceGivesTwentyBytes) {
  TempDir dir;
  const std::string path = dir.file("null.bin");
  {
    db_BinaryStream out(path.c_str(), db_ObjectStream::Write);
    out.writeRef(nullptr);
    out.close();
  }
  EXPECT_EQ(readFile(path), std::string("\xFF\xFF\xFF\xFF\x0C\x00\x00\x00\xFF\xFF\xFF\xFF"
                                        "\x00\x00\x00\x00\x00\x00\x00\x00",
                                        20));
  db_BinaryStream in(path.c_str(), db_ObjectStream::Read);
  Node sentinel;
  db_Persistent* object = &sentinel;
  in.readRef(object);
  EXPECT_EQ(object, nullptr);
  EXPECT_FALSE(in.failed());
}

TEST(ObjectStreamFile, TextHeaderIsPatchedOverThePlaceholder) {
  TempDir dir;
  const std::string path = dir.file("null.txt");
  {
    db_TextStream out(path.c_str(), db_ObjectStream::Write);
    out.writeRef(nullptr);
  }  // closed by the destructor
  EXPECT_EQ(readFile(path), "-1\n17\n       \n-1\n0\n0\n");
}

TEST(ObjectStreamFile, WriteFailuresReachTheCaller) {
  // /dev/full accepts the open and fails every write.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  db_BinaryStream out("/dev/full", db_ObjectStream::Write);
  out.writeRef(nullptr);
  try {
    out.close();
    FAIL() << "close reported success";
  } catch (const db_FileError& error) {
    EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos);
  }
  EXPECT_TRUE(out.failed());
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// Writes its first reference and then fails, as a body can.
class FailingNode : public Tracked<FailingNode> {
 public:
  Node* child = nullptr;
  void write(db_ObjectStream& stream) override {
    stream.writeRef(child);
    throw std::runtime_error("body failed");
  }
  void read(db_ObjectStream&) override {}
  const char* className() const override { return "class TestFailingNode"; }
};

TEST(ObjectStreamFile, AWriterLeftByAnExceptionLeavesAFileNoReaderAccepts) {
  TempDir dir;
  for (bool text : {false, true}) {
    const std::string path = dir.file(text ? "part.txt" : "part.bin");
    FailingNode failing;
    Node child;
    child.value = 40;
    failing.child = &child;
    try {
      std::unique_ptr<db_ObjectStream> out =
          text ? std::unique_ptr<db_ObjectStream>(
                     std::make_unique<db_TextStream>(path.c_str(), db_ObjectStream::Write))
               : std::make_unique<db_BinaryStream>(path.c_str(), db_ObjectStream::Write);
      out->writeRef(&failing);
      FAIL() << "the body's exception was lost";
    } catch (const std::runtime_error&) {
    }
    try {
      std::unique_ptr<db_ObjectStream> in =
          text ? std::unique_ptr<db_ObjectStream>(
                     std::make_unique<db_TextStream>(path.c_str(), db_ObjectStream::Read))
               : std::make_unique<db_BinaryStream>(path.c_str(), db_ObjectStream::Read);
      FAIL() << "a file without a trailer opened";
    } catch (const db_FileError& error) {
      EXPECT_NE(std::string(error.what()).find("trailer offset"), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// A node whose body raises what a careless body reader may raise.
class ThrowingNode : public Tracked<ThrowingNode> {
 public:
  void write(db_ObjectStream& stream) override { stream.writeInt(1); }
  void read(db_ObjectStream&) override { throw std::length_error("vector too short"); }
  const char* className() const override { return "class TestThrowingNode"; }
};

std::string le32(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

// A binary file of Node bodies (value, number, two references) with a
// trailer naming count nodes.
std::string nodeFile(const std::string& data, int32_t count) {
  std::string trailer = le32(1) + le32(14) + "class TestNode" + le32(count);
  for (int32_t i = 0; i < count; ++i) trailer += le32(0);
  return le32(-1) + le32(static_cast<int32_t>(8 + data.size())) + data + trailer;
}
std::string nodeBody(int32_t value, int32_t first, int32_t second) {
  return le32(value) + std::string(8, '\0') + le32(first) + le32(second);
}

class StreamFileTest : public ::testing::Test {
 protected:
  void SetUp() override { liveObjects().clear(); }
  void TearDown() override { EXPECT_TRUE(liveObjects().empty()) << "objects left alive"; }

  // Reads one top-level reference; returns the error text ("" on success,
  // with the graph deleted).
  std::string readError(const std::string& bytes) {
    writeFile(path_, bytes);
    try {
      db_BinaryStream in(path_.c_str(), db_ObjectStream::Read);
      db_Persistent* root = nullptr;
      in.readRef(root);
      in.close();
      deleteLiveObjects();
      return "";
    } catch (const db_FileError& error) {
      return error.what();
    }
  }

  TempDir dir_;
  std::string path_ = dir_.file("nodes.bin");
  db_Creator<Node> nodes_;
  db_Creator<ThrowingNode> throwing_;
  ScopedCreator scopedNodes_{"class TestNode", &nodes_};
  ScopedCreator scopedThrowing_{"class TestThrowingNode", &throwing_};
};

// Every object the trailer names has its body read, or the file is refused;
// nothing a refused read made stays alive (TearDown checks).
TEST_F(StreamFileTest, ObjectsWhoseBodiesAreNeverReadAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // "" when the read succeeds
  };
  const Case cases[] = {
      {"well formed", nodeFile(le32(0) + nodeBody(1, 1, -1) + nodeBody(2, -1, -1), 2), ""},
      {"a reference skipping index 1",
       nodeFile(le32(0) + nodeBody(1, 2, -1) + nodeBody(2, -1, -1), 3),
       "names object 2 before object 1"},
      {"an object no reference reaches", nodeFile(le32(0) + nodeBody(1, -1, -1), 2),
       "object 1 (class TestNode), whose body is never read"},
      {"a null root and an object in the trailer", nodeFile(le32(-1), 1),
       "object 0 (class TestNode), whose body is never read"},
      {"data ending in a body", nodeFile(le32(0) + nodeBody(1, 1, -1) + le32(2), 2),
       "the data ends before the objects do"},
  };
  for (const Case& c : cases) {
    const std::string error = readError(c.bytes);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find(path_), std::string::npos) << c.what << ": " << error;
    }
  }
}

// A trailer may only name as many objects as the data can refer to: objects
// are made when a reference reaches them, never ahead for the whole trailer.
TEST_F(StreamFileTest, TrailersNamingMoreObjectsThanTheDataCanHoldAreRefused) {
  const std::string error = readError(nodeFile(le32(0) + nodeBody(1, -1, -1), 100000));
  EXPECT_NE(error.find("more than the data can refer to"), std::string::npos) << error;
}

TEST_F(StreamFileTest, ExceptionsOfBodyReadersBecomeFileErrorsNamingTheFile) {
  std::string trailer = le32(1) + le32(22) + "class TestThrowingNode" + le32(1) + le32(0);
  const std::string data = le32(0) + le32(1);
  const std::string error =
      readError(le32(-1) + le32(static_cast<int32_t>(8 + data.size())) + data + trailer);
  EXPECT_NE(error.find("vector too short"), std::string::npos) << error;
  EXPECT_NE(error.find(path_), std::string::npos) << error;
}

// A writer that writes a body in place before its first deferred reference:
// the reader must not take that body for object 0.
TEST_F(StreamFileTest, ABodyInPlaceBeforeTheFirstReferenceReadsBack) {
  for (bool text : {false, true}) {
    {
      Node inPlace;
      inPlace.value = 7;
      Node root;
      root.value = 8;
      std::unique_ptr<db_ObjectStream> out =
          text ? std::unique_ptr<db_ObjectStream>(
                     std::make_unique<db_TextStream>(path_.c_str(), db_ObjectStream::Write))
               : std::make_unique<db_BinaryStream>(path_.c_str(), db_ObjectStream::Write);
      out->writeBody(&inPlace);
      out->writeRef(&root);
      out->close();
    }
    std::unique_ptr<db_ObjectStream> in =
        text ? std::unique_ptr<db_ObjectStream>(
                   std::make_unique<db_TextStream>(path_.c_str(), db_ObjectStream::Read))
             : std::make_unique<db_BinaryStream>(path_.c_str(), db_ObjectStream::Read);
    Node inPlace;
    db_Persistent* root = nullptr;
    in->readBody(&inPlace);
    in->readRef(root);
    in->close();
    EXPECT_EQ(inPlace.value, 7);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<Node*>(root)->value, 8);
    delete root;
  }
}

}  // namespace
}  // namespace streamtest
