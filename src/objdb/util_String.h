#pragma once

#include "core/os/ObjectHeap.h"
#include "core/text/StringHash.h"
#include "core/util/util_HashMap.h"
#include "objdb/db_Creator.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_Persistent.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The shared text of util_String values: a reference count, the cached string
// hash (all ones until computed), the length and the NUL-terminated bytes. The
// text does not change while the buffer is shared, except when its body is
// read from a file into a buffer the reader has just created. The count and
// the cached hash are atomic: the sets of documents on two threads share
// names through the shared attribute buffers (objdb/AttributeSet.h), and
// every empty string shares one process-wide buffer.
//
// A model holds one buffer per name of each attribute, often millions: the
// buffers come from the object heap and keep a short text in place, so that
// such a name costs one small block.
class StringBuffer final : public db_Persistent, public PoolAllocated {
 public:
  static constexpr uint64_t kNoHash = kHashNotComputed;

  // The creator's state: count 1, no hash, empty text (not the shared empty
  // buffer).
  StringBuffer();
  StringBuffer(const char* text, int64_t hash);
  ~StringBuffer() override;
  // One owner of the text: a copy would free it twice.
  StringBuffer(const StringBuffer&) = delete;
  StringBuffer& operator=(const StringBuffer&) = delete;

  // Stored as: the version 0, the count and the length as ints, the bytes.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class StringBuffer"; }

  void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one holder; the buffer is deleted when the count reaches 0. A count
  // of one is the caller's own hold (no table keeps buffers uncounted), so the
  // last holder deletes it without a locked step.
  void release() {
    if (count_.load(std::memory_order_acquire) == 1 ||
        count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }

  // Drops holds holders at once (one locked step at most).
  void releaseHolds(int64_t holds) {
    if (count_.load(std::memory_order_acquire) == holds ||
        count_.fetch_sub(holds, std::memory_order_acq_rel) == holds)
      delete this;
  }

  int64_t count() const { return count_.load(std::memory_order_relaxed); }
  // The steps of a reader alone on the buffers it made (db_ObjectStream::
  // endReadsAlone): nothing else reaches them yet, and the reader's pin keeps
  // the count above one.
  void addRefAlone() {
    count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  void releaseAlone() {
    count_.store(count_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  }

  bool isShared() const override { return true; }
  // Its body is bytes.
  bool isLeaf() const override { return true; }
  int64_t shareCount() const override { return count(); }
  void setShareCount(int64_t count) override { count_.store(count, std::memory_order_relaxed); }
  int64_t addShares(int64_t delta) override {
    return count_.fetch_add(delta, std::memory_order_acq_rel) + delta;
  }
  int64_t addSharesAlone(int64_t delta) override {
    const int64_t count = count_.load(std::memory_order_relaxed) + delta;
    count_.store(count, std::memory_order_relaxed);
    return count;
  }
  void releaseShare() override { release(); }
  int64_t length() const { return length_; }
  const char* text() const { return inPlace() ? inPlace_ : onHeap_; }
  uint64_t cachedHash() const { return hash_.load(std::memory_order_relaxed); }
  void setCachedHash(uint64_t hash) { hash_.store(hash, std::memory_order_relaxed); }

  // The one process-wide empty buffer (never destroyed).
  static StringBuffer* empty();

 private:
  friend class util_String;
  // A reader gives back the holds of the empty buffer that its new strings
  // left in one step when it closes (dropHolds).
  friend class db_ObjectStream;
  // Holders that moved to other buffers without a step: only for a buffer
  // whose own hold keeps the count above zero (the empty buffer).
  void dropHolds(int64_t holds) { count_.fetch_sub(holds, std::memory_order_acq_rel); }

  // Texts shorter than this are kept in place, with their NUL.
  static constexpr int64_t kInPlaceBytes = 16;
  bool inPlace() const { return length_ < kInPlaceBytes; }
  // Storage for a text of the given length, all zero bytes (the terminating
  // NUL included); the text held before is freed.
  char* makeRoom(int64_t length);

  std::atomic<int64_t> count_{1};
  std::atomic<uint64_t> hash_{kNoHash};
  int64_t length_ = 0;
  union {
    char inPlace_[kInPlaceBytes] = {};
    char* onHeap_;
  };
};

// The shared empty buffer with one more holder for an empty text, else a new
// buffer with the hash not computed.
StringBuffer* makeStringBuffer(const char* text);

class StringBufferCreator : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new StringBuffer(); }
};

// The string of the model classes: names, keys and string values. Copies
// share one StringBuffer, so copying is a count increment.
class util_String final : public db_Persistent {
 public:
  util_String() : buffer_(StringBuffer::empty()) { buffer_->addRef(); }
  util_String(const char* text);  // NOLINT: converts like the text it holds
  // The empty text of a member of an object the reader makes, on the
  // reader's stand-in (db_ObjectStream::holdUnread) until its body is read.
  explicit util_String(db_ObjectStream& reader)
      : buffer_(static_cast<StringBuffer*>(
            reader.holdUnread(db_ObjectStream::kUnreadString, &makeUnreadBuffer))) {}
  util_String(const util_String& other) : buffer_(other.buffer_) { buffer_->addRef(); }
  util_String& operator=(const util_String& other) {
    if (buffer_ != other.buffer_) {
      other.buffer_->addRef();
      buffer_->release();
      buffer_ = other.buffer_;
    }
    return *this;
  }
  // (No buffer only after releaseTogether, in its holder's destruction.)
  ~util_String() override {
    if (buffer_ != nullptr) buffer_->release();
  }

  // Keeps the buffer when the text is unchanged, so nothing is allocated.
  void assign(const char* text);
  bool operator==(const util_String& other) const;

  const char* c_str() const { return buffer_->text(); }
  int64_t length() const { return buffer_->length(); }
  // The string hash, computed once per buffer and cached there.
  uint64_t hash() const {
    const uint64_t cached = buffer_->cachedHash();
    return cached != StringBuffer::kNoHash ? cached : computeHash();
  }

  // Stored in place in the body of its holder: the int -1, then an inline
  // reference to the buffer. Older files hold the length and the bytes.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class util_String"; }

  StringBuffer* buffer() const { return buffer_; }

  // Gives back the holds of a and b, which share a buffer, in one step. Both
  // are left holding nothing: only for strings whose destruction follows
  // (an entry's key and the name of its attribute, both going).
  static void releaseTogether(util_String& a, util_String& b) {
    StringBuffer* buffer = a.buffer_;
    a.buffer_ = nullptr;
    b.buffer_ = nullptr;
    buffer->releaseHolds(2);
  }

  // The older form's body after its first int, the length. A string of an
  // object the reader made leaves the reader's stand-in even for an equal
  // (empty) text.
  void readText(db_ObjectStream& stream, int32_t length);

 private:
  // The stream reads the form marker of a string body itself (see
  // db_ObjectStream::readBody) and hands the rest over.
  friend class db_ObjectStream;

  // Takes a hold of the buffer the caller counted.
  struct CountedHold {};
  util_String(StringBuffer* buffer, CountedHold /*counted*/) : buffer_(buffer) {}

  static db_Persistent* makeUnreadBuffer() { return new StringBuffer(); }
  uint64_t computeHash() const;
  // Takes buffer, whose share the caller counted, in place of the one held
  // (null, from a damaged file: the empty text).
  void takeBuffer(StringBuffer* buffer);
  StringBuffer* buffer_;
};

db_ObjectStream::ReadStringCopy::operator util_String() const {
  StringBuffer* buffer = string_.buffer_;
  if (buffer == stream_.lastString_ && stream_.alone_.load(std::memory_order_relaxed)) {
    buffer->addRefAlone();
    return util_String(buffer, util_String::CountedHold{});
  }
  return string_;
}

// Tables keyed by util_String: the string hash and text equality; a plain C
// string finds the entry stored under the same text.
template <>
struct util_HashTraits<util_String> {
  static uint64_t hash(const util_String& key) { return key.hash(); }
  static uint64_t hash(const char* key) { return stringHash(key); }
  // Keys of a table have their hashes cached: different hashes settle most
  // comparisons of different texts without reading them.
  static bool equal(const util_String& stored, const util_String& key) {
    return stored.buffer() == key.buffer() || (stored.hash() == key.hash() && stored == key);
  }
  static bool equal(const util_String& stored, const char* key);
};
