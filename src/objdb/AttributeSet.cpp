#include "objdb/AttributeSet.h"

#include <cstring>
#include <mutex>
#include <string>

#include "core/util/Runtime.h"
#include "objdb/db_ObjectStream.h"

namespace {

// The shared table places and compares buffers by their contents.
struct BufferTraits {
  static uint64_t hash(const AttributeSetBuf* buffer) { return buffer->tableHash(); }
  static bool equal(const AttributeSetBuf* stored, const AttributeSetBuf* buffer) {
    return stored == buffer || stored->sameContents(*buffer);
  }
};

using SharedTable = util_HashMap<AttributeSetBuf*, AttributeSetBuf*, BufferTraits>;

// The process-wide table of shared buffers with its lock, a service of the
// runtime. The table does not own the buffers and is never destroyed without
// a runtime: sets may still be released while the process exits.
struct SharedBuffers {
  SharedBuffers() : table(103) {}
  std::mutex lock;
  SharedTable table;
};

SharedBuffers& sharedBuffers() {
  static constinit runtime::Service<SharedBuffers> shared(runtime::Stage::Objects);
  return shared.get();
}

bool isCut(const Attribute* attribute) {
  return attribute != nullptr && attribute->cut();
}

}  // namespace

// Buffer lifetime and sharing, reached from AttributeSet only.
struct AttributeSetBufs {
  // Looks the buffer up in the shared table: an equal buffer found there is
  // used instead (one more holder) and the given one destroyed; otherwise the
  // buffer joins the table. Returns the buffer to hold.
  static AttributeSetBuf* merge(AttributeSetBuf* buffer) {
    // Taken before the lock, while the buffer is still the caller's own.
    buffer->tableHash_ = buffer->contentHash();
    // Other threads may find the buffer from now on, and with it the
    // attributes and names it holds, which an open reader may have made.
    db_ObjectStream::endReadsAlone();
    SharedBuffers& shared = sharedBuffers();
    AttributeSetBuf* found = nullptr;
    {
      std::lock_guard<std::mutex> guard(shared.lock);
      auto hit = shared.table.find(buffer);
      if (!hit) {
        shared.table.set(buffer, buffer);
        buffer->inTable_ = true;
        return buffer;
      }
      found = hit.node->key;
      if (found == buffer) return buffer;
      // Under the lock: a buffer in the table has a holder, since its count
      // steps to zero only under the lock, and leaves the table in that step.
      found->count_.fetch_add(1, std::memory_order_relaxed);
    }
    // Not a plain delete: a reader may still hold the buffer (see read).
    release(buffer);
    return found;
  }

  // One holder less; the last one takes the buffer out of the shared table
  // (this buffer only, never an equal one) and destroys it. A count above one
  // steps down without the lock; the step to zero of a buffer in the table is
  // taken under it, so that no merge finds a buffer on its way out.
  static void release(AttributeSetBuf* buffer) {
    int32_t count = buffer->count_.load(std::memory_order_acquire);
    // Outside the table, a count of one is the caller's own hold: nothing
    // else reaches the buffer to step it, so it goes without a locked step.
    if (!buffer->inTable_) {
      if (count == 1 || buffer->count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete buffer;
      return;
    }
    while (count > 1) {
      if (buffer->count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed))
        return;
    }
    SharedBuffers& shared = sharedBuffers();
    {
      std::lock_guard<std::mutex> guard(shared.lock);
      if (buffer->count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      if (auto found = shared.table.find(buffer); found && found.node->key == buffer)
        shared.table.erase(found);
    }
    delete buffer;
  }

  // Makes the buffer its one holder's own to change, in place of a copy: true
  // when the caller is its only holder, and the buffer then has left the
  // shared table. Its count steps above one only while the table is locked
  // (a merge that finds it) or by a holder it already has, so a count of one
  // read under the lock stays one. The acquire pairs with the release of the
  // holder that let go last, whose reads of the entries then end before this
  // holder changes them.
  static bool takeOver(AttributeSetBuf* buffer) {
    if (buffer->count_.load(std::memory_order_acquire) != 1) return false;
    if (!buffer->inTable_) return true;
    SharedBuffers& shared = sharedBuffers();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (buffer->count_.load(std::memory_order_acquire) != 1) return false;
    if (auto found = shared.table.find(buffer); found && found.node->key == buffer)
      shared.table.erase(found);
    buffer->inTable_ = false;
    return true;
  }

  // The process-wide empty buffer with one more holder. Its own first hold is
  // never given back, so it lives as long as the runtime.
  static AttributeSetBuf* empty() {
    static constinit runtime::Service<AttributeSetBuf> buffer(runtime::Stage::Objects);
    AttributeSetBuf& held = buffer.get([] { return merge(new AttributeSetBuf()); });
    held.count_.fetch_add(1, std::memory_order_relaxed);
    return &held;
  }
};

// --- AttributeSetBuf -------------------------------------------------------

// The bucket array is made by the first entry or by the read's presize: the
// buffers a file creates get theirs with room for their entries, and the
// empty buffer needs none.
AttributeSetBuf::AttributeSetBuf() : entries_(Entries::Deferred{}, 1) {}

AttributeSetBuf::AttributeSetBuf(const Entries& entries) : nesting_(1), entries_(entries) {
  for (auto& entry : entries_) {
    if (entry.value != nullptr) entry.value->retain();
  }
}

inline void AttributeSetBuf::releaseEntry(Entries::Node& entry) noexcept {
  if (entry.value != nullptr) entry.value->releaseWithKey(entry.key);
}

// (Lambdas, so that each walk has the release inline.)
AttributeSetBuf::~AttributeSetBuf() {
  entries_.release([](Entries::Node& entry) noexcept { releaseEntry(entry); });
}

void AttributeSetBuf::releaseAll() {
  entries_.clear([](Entries::Node& entry) noexcept { releaseEntry(entry); });
}

uint64_t AttributeSetBuf::size() const {
  return entries_.size();
}

Attribute* AttributeSetBuf::find(const char* name) const {
  auto found = entries_.find(name);
  return found ? found.node->value : nullptr;
}

void AttributeSetBuf::put(Attribute* attribute) {
  attribute->retain();
  adopt(attribute);
}

void AttributeSetBuf::adopt(Attribute* attribute) {
  if (auto found = entries_.find(attribute->name())) {
    Attribute* old = found.node->value;
    found.node->value = attribute;
    if (old != nullptr) old->release();
    return;
  }
  try {
    entries_.set(attribute->name(), attribute);
  } catch (...) {
    attribute->release();
    throw;
  }
}

uint64_t AttributeSetBuf::contentHash() const {
  uint64_t sum = 0;
  for (const auto& entry : entries_) {
    sum += entry.key.hash() ^ (entry.value == nullptr ? 0 : entry.value->hash());
  }
  return sum;
}

bool AttributeSetBuf::sameContents(const AttributeSetBuf& other) const {
  if (this == &other) return true;
  if (entries_.size() != other.entries_.size()) return false;
  for (const auto& entry : entries_) {
    auto found = other.entries_.find(entry.key);
    if (!found) return false;
    const Attribute* mine = entry.value;
    const Attribute* theirs = found.node->value;
    if (mine == nullptr || theirs == nullptr ? mine != theirs : !mine->equals(theirs)) return false;
  }
  return true;
}

void AttributeSetBuf::write(db_ObjectStream& stream) {
  stream.writeInt(0);
  stream.writeInt(refCount());
  stream.writeInt(static_cast<int32_t>(entries_.size()));
  for (auto& entry : entries_) {
    // The key itself is written, not a copy: a copy would add a holder to the
    // string's buffer and the stored count would be one too high.
    stream.writeBody(&entry.key);
    stream.writeRef(entry.value);
  }
}

namespace {

[[noreturn]] void failTwice(const db_ObjectStream& stream, const util_String& name) {
  failAttributeRead(stream,
                    std::string("an attribute set holds the name \"") + name.c_str() + "\" twice");
}

// The entry (name, attribute) read from a body joins entries, which hold one
// share of the attribute; its key shares the name's buffer.
template <class Entries>
void takeEntry(db_ObjectStream& stream, Entries& entries, const util_String& name,
               Attribute* attribute) {
  if (entries.insertFrom(name, stream.copyOfRead(name), attribute).existed) failTwice(stream, name);
  if (attribute != nullptr) stream.noteHolder(attribute);
}

Attribute* readAttributeRef(db_ObjectStream& stream) {
  Attribute* attribute = nullptr;
  stream.readRefAs(attribute);
  return attribute;
}

}  // namespace

void AttributeSetBuf::releaseShare() {
  AttributeSetBufs::release(this);
}

void AttributeSetBuf::read(db_ObjectStream& stream) {
  int32_t version = 0;
  stream.readInt(version);
  releaseAll();
  // The stored count is not used: the stream gives the buffer one share per
  // holder it read.
  int32_t stored = 0;
  stream.readInt(stored);
  int32_t n = 0;
  stream.readInt(n);
  stream.checkCount(n, 3 * kMinIntBytes);
  // The table as large as adding n entries one by one would make it, made at
  // once, with the entries' nodes in its bucket array's block.
  entries_.presize(static_cast<uint64_t>(n));
  // One string reads every name: each entry's key shares the name's buffer.
  util_String name(stream);
  for (int32_t i = 0; i < n; ++i) {
    stream.readBody(&name);
    takeEntry(stream, entries_, name, readAttributeRef(stream));
  }
}

// --- AttributeSet ----------------------------------------------------------

AttributeSet::AttributeSet() : buf_(AttributeSetBufs::empty()) {}

AttributeSet::AttributeSet(AttributeSet* parent)
    : parent_(parent), buf_(AttributeSetBufs::empty()) {}

AttributeSet::AttributeSet(const objdb::Held<AttributeSet>& parent, AttributeSetBuf* buffer)
    : parent_(parent), buf_(buffer) {}

AttributeSet::~AttributeSet() {
  cutHolds();
  objdb::noticeFreedIfHeld(*this, this);
  AttributeSetBufs::release(buf_);
}

void AttributeSet::beginMod() {
  if (buf_->nesting_ > 0) {
    ++buf_->nesting_;
    return;
  }
  // A buffer this set alone holds is changed in place.
  if (AttributeSetBufs::takeOver(buf_)) {
    buf_->nesting_ = 1;
    return;
  }
  auto* copy = new AttributeSetBuf(buf_->entries_);
  AttributeSetBufs::release(buf_);
  buf_ = copy;
}

void AttributeSet::endMod() {
  // Without an open modification the buffer may be shared: leave it alone.
  if (buf_->nesting_ == 0) return;
  if (--buf_->nesting_ == 0) buf_ = AttributeSetBufs::merge(buf_);
}

void AttributeSet::addAttribute(Attribute* attribute) {
  attribute->retain();
  adoptAttribute(attribute);
}

void AttributeSet::adoptAttribute(Attribute* attribute) {
  try {
    beginMod();
  } catch (...) {
    attribute->release();
    throw;
  }
  try {
    buf_->adopt(attribute);
  } catch (...) {
    endMod();
    throw;
  }
  endMod();
}

// The new attribute's one share goes to the set: no count steps.
void AttributeSet::addDouble(const util_String& name, double value) {
  adoptAttribute(new Attr<double>(name, value));
}

void AttributeSet::removeAttribute(const char* name) {
  beginMod();
  if (auto found = buf_->entries_.find(name)) {
    Attribute* attribute = found.node->value;
    buf_->entries_.erase(found);
    if (attribute != nullptr) attribute->release();
  }
  endMod();
}

Attribute* AttributeSet::getAttribute(const char* name) const {
  // A damaged file (or a careless setParent) can close the parent chain into
  // a loop. The walk stops once it is back at a set it has already searched:
  // a marker is left behind after 1, 2, 4, ... steps, and a loop no longer
  // than the current stretch brings the walk back to it, after every set of
  // the loop was searched once.
  const AttributeSet* marker = this;
  uint64_t steps = 0;
  uint64_t stretch = 1;
  for (const AttributeSet* set = this; set != nullptr;) {
    // An attribute that names a freed object is absent: the parents answer.
    if (auto found = set->buf_->entries_.find(name); found && !isCut(found.node->value))
      return found.node->value;
    set = set->getParent();
    if (set == marker) break;
    if (++steps == stretch) {
      marker = set;
      stretch *= 2;
      steps = 0;
    }
  }
  return nullptr;
}

bool AttributeSet::isDefined(const char* name) const {
  auto found = buf_->entries_.find(name);
  return found && !isCut(found.node->value);
}

void AttributeSet::moveAttribute(const char* from, const char* to) {
  Attribute* found = buf_->find(from);
  if (found == nullptr || std::strcmp(from, to) == 0) return;
  beginMod();
  found = buf_->find(from);
  // The new entry takes over what the old one owned before the old one goes.
  Attribute* moved = found->renamed(util_String(to));
  struct Release {
    Attribute* attribute;
    ~Release() { attribute->release(); }
  } release{moved};
  try {
    removeAttribute(from);
    buf_->put(moved);
  } catch (...) {
    endMod();
    throw;
  }
  endMod();
}

AttributeSet* AttributeSet::cloneAttributes() const {
  auto* fresh = new AttributeSetBuf();
  buf_->forEach([&](const util_String& name, Attribute* attribute) {
    if (attribute == nullptr) {
      fresh->entries_.set(name, nullptr);
      return;
    }
    fresh->adopt(attribute->clone());
  });
  return new AttributeSet(parent_, AttributeSetBufs::merge(fresh));
}

void AttributeSet::write(db_ObjectStream& stream) {
  stream.writeRef(getParent());
  stream.writeInt(-1);
  stream.writeRef(buf_);
}

void AttributeSet::read(db_ObjectStream& stream) {
  AttributeSet* parent = nullptr;
  stream.readRefAs(parent);
  setParent(parent);
  int32_t n = 0;
  stream.readInt(n);
  if (n < 0) {
    AttributeSetBuf* buffer = nullptr;
    stream.readRefAs(buffer);
    if (buffer == nullptr) failAttributeRead(stream, "an attribute set has no buffer");
    stream.noteHolder(buffer);
    releaseForRead(stream);
    buf_ = buffer;
    return;
  }
  // Older form: the entries are stored in the set itself. They are gathered in
  // a private buffer that afterRead merges once the attributes' bodies are read.
  stream.checkCount(n, 2 * kMinIntBytes);
  auto* gathered = new AttributeSetBuf();
  releaseForRead(stream);
  buf_ = gathered;
  for (int32_t i = 0; i < n; ++i) {
    int32_t length = 0;
    stream.readInt(length);
    stream.checkCount(length);
    std::string text(static_cast<size_t>(length), '\0');
    stream.readBytes(text.data(), text.size());
    util_String name(text.c_str());
    takeEntry(stream, buf_->entries_, name, readAttributeRef(stream));
  }
  stream.addAfterRead(this, 0);
}

void AttributeSet::releaseForRead(db_ObjectStream& stream) {
  if (!stream.giveBackUnread(buf_)) AttributeSetBufs::release(buf_);
}

void AttributeSet::afterRead(int argument) {
  if (argument != 0) return;
  // While the buffer is still this set's own: a buffer in the shared table
  // may be another thread's too, and is not changed.
  for (auto& entry : buf_->entries_) {
    // Equal texts only: the key's text decides its place in the table.
    if (entry.value != nullptr && entry.key == entry.value->name()) entry.key = entry.value->name();
  }
  buf_ = AttributeSetBufs::merge(buf_);
}

// --- Registration ----------------------------------------------------------

namespace {

class AttributeSetBufCreator final : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new AttributeSetBuf(); }
};

}  // namespace

// A set a reader makes stands on the reader's empty buffer until its body is
// read, not on the process-wide one.
class AttributeSetCreator final : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new AttributeSet(); }
  db_Persistent* createFor(db_ObjectStream& reader) override {
    auto* buffer = static_cast<AttributeSetBuf*>(
        reader.holdUnread(db_ObjectStream::kUnreadSetBuffer,
                          []() -> db_Persistent* { return new AttributeSetBuf(); }));
    return new AttributeSet(objdb::Held<AttributeSet>(), buffer);
  }
};

void registerAttributeCreators() {
  registerAttrCreator<int>();
  registerAttrCreator<double>();
  registerAttrCreator<util_String>();
  registerAttrCreator<AttributeSet*>();
  static constinit runtime::Service<AttributeSetBufCreator> bufferCreator(runtime::Stage::Objects);
  CreatorRegistry::add(util_String(AttributeSetBuf::kClassKey), &bufferCreator.get());
  // For the process, as creatorOf's (CreatorRegistry.h).
  static AttributeSetCreator* const setCreator = new AttributeSetCreator();
  CreatorRegistry::add(util_String(AttributeSet::kClassKey), setCreator);
}
