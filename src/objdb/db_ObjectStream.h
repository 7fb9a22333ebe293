#pragma once

#include "objdb/db_Creator.h"
#include "objdb/db_FileError.h"
#include "objdb/db_ObjectFile.h"
#include "objdb/db_Persistent.h"
#include "objdb/db_Progress.h"
#include "objdb/detail/db_AddressIndex.h"
#include "objdb/detail/db_PointerMap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class StringBuffer;
class util_String;

// Writes a graph of persistent objects to an object file and reads it back
// with its sharing and cycles. Objects refer to each other by indices into
// the stream's object table; each body is written once, in index order; a
// trailer at the end names the class of every indexed object, so a reader
// creates every object through the creator registry before it reads a body.
//
// Kinds of reference used inside a class's read and write (null is the index
// -1 and reads back as null):
// - writeRef/readRef: deferred; only the index stands here, a new object's
//   body follows later when the outermost operation drains the table.
// - writeRefInline/readRefInline: the index, then the body the first time the
//   object is met inside a body (the StringBuffer of a util_String).
// - writeBody/readBody: the body of a member object in place, no index.
// - readOwnedRef: a deferred reference whose object the stream deletes when it
//   closes (parts of older records the current model does not keep).
// - readIgnoredRef: a deferred reference that keeps nothing; its object is
//   released at close unless a kept reference reaches it as well.
//
// Errors: opening, writing and damaged structure (header, trailer, unknown
// classes, indices, counts, bodies) raise db_FileError with a text naming the
// file. Reading past the end of the data does not raise: numbers stay
// unchanged (binary) or read 0 (text), chars read 0, and failed() is true
// until clearError(); readers of optional values rely on that.
//
// Ownership while reading: the stream owns every object it made until it
// closes. Each object is made when a reference first reaches it, and shared
// objects are held by the stream as well as by their holders, so nothing a
// later reference can reach is freed during the read. A close that succeeds
// hands over exactly the objects reachable from the top-level references,
// each shared one with one share per holder (a top-level reference counts as
// a holder); the rest is released. A read that fails (a raised error, data
// that ended early, an object of the trailer whose body was never read)
// releases everything the stream made, top-level objects included, each
// through its own class's release rule.
class db_ObjectStream {
 public:
  enum : int { Read = 1, Write = 2 };

  db_ObjectStream(const db_ObjectStream&) = delete;
  db_ObjectStream& operator=(const db_ObjectStream&) = delete;
  // Closes a stream that is still open; errors are logged, not raised.
  virtual ~db_ObjectStream();

  // A writer writes the trailer and patches the header, then closes the file;
  // raises db_FileError when the file could not be written. A reader hands
  // over or releases what it made (see above) and raises db_FileError when the
  // read failed. Later calls do nothing.
  virtual void close();
  // Ends a read or write that its caller gave up, whatever stopped it: a
  // reader releases everything it made, a writer's file keeps no trailer (so
  // no reader takes the part written). Raises nothing; later calls do
  // nothing.
  void abandon();

  virtual void writeBytes(const char* bytes, size_t count);
  virtual void writeRef(db_Persistent* object);
  virtual void writeBody(db_Persistent* object);
  // A string's body in place, as writeBody does it, without the virtual hops
  // (names and texts are most of the bodies of a file of attribute sets).
  void writeBody(util_String* string);
  // The numbers of every body: inline, and a binary file's without a call.
  void writeDouble(double value) {
    if (!openForWrite_) [[unlikely]]
      modeError(Write);
    file_->writeDoubleValue(value);
  }
  void writeInt(int32_t value) {
    if (!openForWrite_) [[unlikely]]
      modeError(Write);
    file_->writeIntValue(value);
  }
  virtual void writeChar(char value);
  virtual void writeRefInline(db_Persistent* object);

  virtual void readBytes(char* bytes, size_t count);
  virtual void readRef(db_Persistent*& object);
  virtual void readBody(db_Persistent* object);
  // A string's body in place, as readBody does it, without the virtual hops
  // (names and texts are most of the bodies of a file of attribute sets).
  void readBody(util_String* string);
  // A copy of a string whose body this stream read last, made where it is
  // used (the key of a set's entry, from the entry's name): while the reader
  // is alone, a plain step on the buffer it made, else a copy.
  class ReadStringCopy {
   public:
    // Defined with util_String (objdb/util_String.h), inline where it is used.
    inline operator util_String() const;  // NOLINT: converts where the copy is made

   private:
    friend class db_ObjectStream;
    ReadStringCopy(const db_ObjectStream& stream, const util_String& string)
        : stream_(stream), string_(string) {}
    const db_ObjectStream& stream_;
    const util_String& string_;
  };
  ReadStringCopy copyOfRead(const util_String& string) const { return {*this, string}; }

  // The stand-ins that objects a reader makes hold until their bodies are
  // read (db_CreatorBase::createFor): an empty string buffer and an empty
  // set buffer of this reader's own, in place of the process-wide ones,
  // whose counts every thread steps. Each is a counted shared object, made
  // on first use and pinned while the reader is open; the holds that
  // holdUnread gives out and that giveBackUnread (or a string
  // body read) takes back step no count, the stream keeps them and counts
  // them once when it closes, after the hand-over or release. A holder that
  // lets go of a stand-in another way steps its count as usual. A stand-in
  // no holder keeps is freed at close; one that a holder still keeps goes
  // on as that holder's (none does once every body was read, as each body
  // read replaces it).
  enum UnreadKind : int { kUnreadString, kUnreadSetBuffer, kUnreadKinds };
  // The stand-in of the kind, made by make when this reader has none yet,
  // with one more hold. (A string on the empty stand-in, for a member of an
  // object being made: util_String(db_ObjectStream&).)
  db_Persistent* holdUnread(UnreadKind kind, db_Persistent* (*make)()) {
    Unread& unread = unread_[kind];
    if (unread.object == nullptr) [[unlikely]]
      makeUnread(unread, make);
    ++unread.holds;
    return unread.object;
  }
  // Takes back a hold of a stand-in of this reader's without a step: false
  // (and nothing done) when object is none.
  bool giveBackUnread(const db_Persistent* object) {
    for (Unread& unread : unread_) {
      if (unread.object == object && object != nullptr) {
        --unread.holds;
        return true;
      }
    }
    return false;
  }
  bool isUnread(const db_Persistent* object) const {
    for (const Unread& unread : unread_) {
      if (unread.object == object && object != nullptr) return true;
    }
    return false;
  }
  // The inline reference of a string body to its buffer: checked like
  // readRefInlineAs<StringBuffer>, and a buffer other than held gains one
  // holder (noteHolder). Nearly every one reaches a buffer read before (the
  // names of a file share a few texts), which takes one test of its entry.
  StringBuffer* readStringBufferRef(const StringBuffer* held);
  // The numbers of every body: inline, and a binary file's without a call.
  void readDouble(double& value) {
    if (!openForRead_) [[unlikely]]
      modeError(Read);
    file_->readDoubleValue(value);
  }
  void readInt(int32_t& value) {
    if (!openForRead_) [[unlikely]]
      modeError(Read);
    file_->readIntValue(value);
  }
  virtual void readChar(char& value);
  virtual void readRefInline(db_Persistent*& object);
  virtual void addAfterRead(db_Persistent* object, int32_t argument);
  virtual db_Persistent* readOwnedRef();
  // A deferred reference to a plain object that the reading object owns from
  // now on (a geometry rep and its curve). A file that hands one object to two
  // owners, to an owner and a top-level reference, or that names a shared
  // object there, is refused.
  void readOwningRef(db_Persistent*& object);
  // A deferred reference that the reading object does not keep (a link of an
  // older record the current model drops). It makes nothing reachable: its
  // object goes to the caller only when a kept reference reaches it too, and
  // is released at close otherwise.
  void readIgnoredRef();
  // Runs action when the stream closes, after the objects it hands over or
  // releases itself (a reader frees helpers of its after-read hooks with it).
  void atClose(std::function<void()> action);
  // Called by the body reader of an object that only a larger whole frees
  // (a topology record, freed with its model), or by the whole's reader for
  // a part it claims (a grid's cell): a file that hands the object to the
  // caller by a top-level reference is refused when the stream closes, since
  // the caller would get a part that the whole frees as well. Objects this
  // stream did not make are not marked.
  void refuseAtTopLevel(const db_Persistent* object);

  // References whose target must be of class T (or derived): a file that
  // puts another class there raises db_FileError before any body of the
  // target is read.
  template <class T>
  void readRefAs(T*& object) {
    object = static_cast<T*>(readReference(kDeferred, &isA<T>));
  }
  template <class T>
  void readOwningRefAs(T*& object) {
    object = static_cast<T*>(readReference(kOwning, &isA<T>));
  }
  template <class T>
  void readRefInlineAs(T*& object) {
    object = static_cast<T*>(readReference(kInline, &isA<T>));
  }
  // A deferred reference of any class kept as a plain pointer by a reader
  // that takes no share: a shared object (an attribute, a buffer, a rep),
  // which the stream would release at close, raises db_FileError before its
  // body is read.
  void readPlainRef(db_Persistent*& object) { object = readReference(kDeferred, &isPlain); }

  // A holder read from the file takes one share of a shared object. The
  // count stored in a shared object's body is not used: once the read ends,
  // the stream gives each shared object one share per holder that still
  // holds it. forgetHolder undoes a noteHolder whose holder let go of the
  // object without releasing a share. Both are cheapest right after the
  // reference to the object was read (the usual order); objects this stream
  // did not make are not counted.
  void noteHolder(db_Persistent* shared) {
    // Counted on the pinned count itself (no table of its own, which would
    // cost four bytes for every object of the file): close takes the pin
    // off again.
    if (lastRef_ >= 0 && objects_[static_cast<size_t>(lastRef_)] == shared) {
      if (flags_[static_cast<size_t>(lastRef_)] & kShared) stepShares(shared, 1);
      return;
    }
    noteHolderElsewhere(shared);
  }
  void forgetHolder(db_Persistent* shared);

  // The checked path of every body reader. checkCount checks a count read
  // from the file before anything is allocated for it: it raises db_FileError
  // when the count is negative or when count items of at least minBytesEach
  // bytes cannot fit in the data that is left. damaged raises the
  // db_FileError of a damaged body, naming the file.
  void checkCount(int64_t count, size_t minBytesEach = 1) const;
  [[noreturn]] void damaged(const std::string& what) const;
  // Bytes of data left before the end of the data (the trailer, when reading).
  uint64_t bytesLeft() const { return file_->bytesLeft(); }

  bool failed() const { return file_->failed(); }
  void clearError() { file_->clearError(); }

  // Tells the listener how far the reading of the bodies, or the writing,
  // has come (db_Progress.h); null stops the reports. A listener that raises
  // fails the stream as a damaged file does.
  void setProgressListener(db_ProgressListener* listener);

  // A reader keeps four tables of 16 bytes per object of its file. Their
  // memory stays with the thread when the reader closes, for the next read
  // on that thread (only the largest tables, each of at most 32 MB, are
  // kept): made afresh, a large table comes from pages the system maps anew,
  // and every first touch of such a page costs a fault, which took a quarter
  // of a file's read. This gives the calling thread's tables back.
  static void releaseReadRoom() noexcept;

  // The shared objects a reader makes are its own until it hands them over:
  // the stream pins them, and another thread can reach one only through a
  // set buffer that has entered the shared table of buffers
  // (objdb/AttributeSet.h). So while no buffer has entered that table since
  // a reader opened, it steps the counts of what it made with plain stores,
  // not locked instructions (a file of sets steps them millions of times).
  // The table calls this before it takes a buffer in: every reader open
  // then steps its counts atomically until it closes.
  static void endReadsAlone() noexcept;

  int version() const { return version_; }
  const std::string& path() const { return file_->path(); }
  bool isOpen() const { return open_; }

 protected:
  db_ObjectStream() = default;

  // Takes the file, checks that it opened and writes or reads the header;
  // raises db_FileError on failure. Called by the constructors of the forms.
  virtual void open(db_ObjectFile* file, int mode);
  virtual void writeHeader() = 0;
  virtual int32_t readTrailerOffset() = 0;
  virtual void deleteOwned();
  // The smallest number of bytes an int takes in the file's form.
  virtual size_t minIntBytes() const = 0;

  db_ObjectFile& file() { return *file_; }
  [[noreturn]] void fail(const std::string& what) const { damaged(what); }
  // Raises std::logic_error unless the stream is open in the given mode.
  void requireMode(int mode) const {
    if (!open_ || !(mode_ & mode)) [[unlikely]]
      modeError(mode);
  }

 private:
  enum RefKind { kDeferred, kInline, kOwned, kOwning, kIgnored };
  using Accept = bool (*)(db_Persistent*);
  template <class T>
  static bool isA(db_Persistent* object) {
    return dynamic_cast<T*>(object) != nullptr;
  }
  static bool isPlain(db_Persistent* object) { return !object->isShared(); }
  // What accept last answered for an object of one class of the trailer:
  // the answer depends on the object's dynamic type alone, so a reference to
  // another object of that type needs no cast.
  struct AcceptMemo {
    Accept accept = nullptr;
    const std::type_info* type = nullptr;
    bool accepted = false;
  };

  void drainWriter();
  void drainReader();
  void writeIndexed(db_Persistent* object, bool inlineBody);
  // The table index of an object written before that a reference met again
  // (the texts of names, a parent), or -1: a small table by address answers
  // those without a lookup in writeIndex_.
  int32_t writtenAgain(const db_Persistent* object) const {
    const WrittenAgain& slot = writtenAgain_[writtenAgainSlot(object)];
    return slot.object == object ? slot.index : -1;
  }
  static size_t writtenAgainSlot(const db_Persistent* object) {
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> kWrittenAgainShift);
  }
  // writeBody of a string whose buffer writtenAgain does not answer, or of a
  // string at the top level or in a stream that cannot write.
  [[gnu::noinline]] void writeStringBody(util_String* string);
  int32_t nameIndexOf(const char* key);
  // Reads a reference's index and answers its object; a deferred one inside
  // a body goes to referenceInBody.
  db_Persistent* readReference(RefKind kind, Accept accept) {
    if (!openForRead_ || broken_) [[unlikely]]
      refuseUse();
    int32_t index = -1;
    file_->readIndex(index);
    if (kind == kDeferred && depth_ > 0) return referenceInBody(accept, index);
    if (kind == kInline && depth_ > 0 && isReadDeadEnd(index, accept)) {
      lastRef_ = index;
      return objects_[static_cast<size_t>(index)];
    }
    return referenceAt(kind, accept, index);
  }
  // Whether a reference from inside a body reaches a shared object that was
  // reached and read before and is a dead end (the text of a name): of the
  // steps of referenceAt only noting the reference would change anything.
  bool isReadDeadEnd(int32_t index, Accept accept) {
    if (index < 0 || index > frontier_ || !trailerRead_) return false;
    const auto at = static_cast<size_t>(index);
    return (flags_[at] & (kDone | kBodyRead | kShared | kReferenced | kClaimed | kOut)) ==
               (kDone | kBodyRead | kShared | kReferenced) &&
           (!accept || accepts(accept, at));
  }
  // referenceAt for a deferred reference inside a body (which drains
  // nothing and holds no top-level share) to an object met before or to the
  // next new one: the usual shapes, without the steps of the other kinds.
  // Any other goes on to referenceAt.
  db_Persistent* referenceInBody(Accept accept, int32_t index);
  // The rest of readReference, for the index read.
  db_Persistent* referenceAt(RefKind kind, Accept accept, int32_t index);
  // Raises the error of a reference read from a stream that is not open for
  // reading or whose read failed.
  [[noreturn, gnu::cold, gnu::noinline]] void refuseUse() const;
  // Why readReference refuses a reference; raises the db_FileError saying so.
  enum Refusal { kOutside, kAhead, kWrongClass, kOwnedElsewhere, kShareable, kReferencedElsewhere };
  [[noreturn, gnu::cold, gnu::noinline]] void refuseReference(Refusal refusal, int32_t index,
                                                              RefKind kind) const;
  bool accepts(Accept accept, size_t at) {
    const AcceptMemo& memo = acceptMemos_[static_cast<size_t>(nameIndices_[at])];
    if (memo.accept == accept && memo.type == &typeid(*objects_[at])) return memo.accepted;
    return acceptsNew(accept, at);
  }
  // Asks accept and remembers the answer for the object's class.
  bool acceptsNew(Accept accept, size_t at);
  // noteHolder of an object that is not the one the last reference reached.
  void noteHolderElsewhere(db_Persistent* shared);
  // Adds delta to the count of a shared object this stream made and answers
  // the new count: a plain step while the reader is alone (endReadsAlone).
  int64_t stepShares(db_Persistent* shared, int64_t delta) {
    return alone_.load(std::memory_order_relaxed) ? shared->addSharesAlone(delta)
                                                  : shared->addShares(delta);
  }
  // Joins or leaves the readers that step their counts with plain stores.
  void beginAlone() noexcept;
  void endAlone() noexcept;
  db_Persistent* objectAt(size_t at) {
    db_Persistent* object = objects_[at];
    return object != nullptr ? object : makeObject(at);
  }
  db_Persistent* makeObject(size_t at);
  void readTableBody(size_t at);
  // readBody's work once the mode is checked: the body's read, the errors it
  // raises made the stream's, and the drain of a body read at the top level.
  void readBodyIn(db_Persistent* object);
  // Whether the entry is a buffer whose body was read and that a string's
  // reference reached before (so it was checked to be a buffer): of
  // referenceAt's steps, a reference to it from inside a body only notes the
  // reference (and readStringBufferRef the holder).
  bool isReadStringBuffer(size_t at) const {
    constexpr uint16_t kMask =
        kDone | kBodyRead | kShared | kReferenced | kClaimed | kOut | kStringBuffer;
    constexpr uint16_t kReadBuffer = kDone | kBodyRead | kShared | kReferenced | kStringBuffer;
    return at < flags_.size() && (flags_[at] & kMask) == kReadBuffer;
  }
  // readBody of a string once its form marker and (when the marker is
  // negative) its index are read, for any but the usual reference; and
  // readBody of a string at the top level or in a stream that cannot read.
  [[gnu::noinline]] void readStringRest(util_String* string, int32_t form, int32_t index);
  [[gnu::noinline]] void readStringBody(util_String* string);
  // The rest of readStringBufferRef for the index read, any reference.
  StringBuffer* stringBufferAt(int32_t index, const StringBuffer* held);
  // Makes what a body reader raised the stream's error: a damaged file (any
  // exception of the standard library but bad_alloc becomes a db_FileError
  // naming the object's class), and the stream broken. Called in a catch.
  [[noreturn, gnu::cold, gnu::noinline]] void bodyFailed(const db_Persistent* object);
  // The table index of an object this stream made, or -1.
  int32_t tableIndexOf(const db_Persistent* object);
  void addEdge(int32_t from, int32_t to);
  void pruneEdges();
  bool isDeadEnd(size_t at) const {
    const uint16_t flags = flags_[at];
    return (flags & (kShared | kOut)) == kShared && (flags & (kBodyRead | kLeaf));
  }
  // An edge to the object decides nothing at close.
  bool needsNoEdge(size_t at) const { return isDeadEnd(at) || (flags_[at] & kSure); }
  void reachFromRoots(const std::vector<bool>& gone, std::vector<bool>& reached) const;
  void readTrailer();
  // Takes the thread's kept tables (emptied, their room kept) for a read;
  // keepTables gives the stream's tables to the thread when they are larger
  // than the ones it keeps, and frees the others.
  void takeTables();
  void keepTables() noexcept;
  void finishRead(bool success);
  void releaseAll();
  void handOver();
  void writeTrailer();
  [[noreturn]] void modeError(int mode) const;

  // Passes the file's reports on; a listener that raises breaks the stream,
  // so that whatever the reports interrupted, close releases the read.
  class ProgressRelay final : public db_ProgressListener {
   public:
    explicit ProgressRelay(db_ObjectStream& stream) : stream_(stream) {}
    void progress(uint64_t done, uint64_t total) override;
    db_ProgressListener* listener = nullptr;

   private:
    db_ObjectStream& stream_;
  };

  // Flags per table entry. kDone: the body was written or read in place by
  // an inline reference (or its reading started in the drain), so it is not
  // read again. Reader: kRoot, reached by a top-level reference; kBodyRead,
  // the body was read to its end; kShared, a counted object the stream
  // holds; kClaimed, owned by another object read or, after readOwnedRef, by
  // the stream; kOut, its body recorded a reference that may lead to a plain
  // object (kept up to date for shared objects only); kReferenced, reached
  // by any reference; kPart, refused as a top-level object; kSure, a plain
  // object reached from a top-level reference through plain objects alone,
  // which the caller gets whatever else the read does; kReached, a shared
  // object referred to from the caller or from the body of a kSure object,
  // which is reached at close whatever else the read does (it stands for
  // the edges from there, which are not kept); kLeaf, a shared object whose
  // class says its body refers to no plain object (db_Persistent::isLeaf);
  // kStringBuffer, see readStringBufferRef.
  //
  // A shared object whose body was read without kOut, or a kLeaf object, is
  // a dead end: reaching it decides nothing at close (shared objects keep
  // their holders' shares, whoever reaches them), so references to it are
  // not kept as edges. Nor are references to a kSure object: only plain
  // objects are ever released by reachability, and nothing read later can
  // unreach it. The edges are what a read keeps per reference, so a file
  // of many objects keeps few of them: a large document's sets, buffers and
  // attributes need none.
  enum : uint16_t {
    kDone = 1,
    kRoot = 2,
    kBodyRead = 4,
    kShared = 8,
    kClaimed = 16,
    kOut = 32,
    kReferenced = 64,
    kPart = 128,
    kSure = 256,
    kReached = 512,
    kLeaf = 1024,
    // A StringBuffer, found so by the check of a string's reference to it.
    kStringBuffer = 2048
  };
  // The count a shared object holds while the read is in progress: high
  // enough that no holder letting go can free it. The holders noted add to
  // it and those that let go take from it; close takes the pin off. (A file
  // below 2^31 bytes holds fewer references than the room left in a 32-bit
  // count above the pin.)
  static constexpr int64_t kPinned = int64_t{1} << 30;

  std::unique_ptr<db_ObjectFile> file_;
  int mode_ = 0;
  bool open_ = false;
  // Open, and in a mode that reads; in a mode that writes.
  bool openForRead_ = false;
  bool openForWrite_ = false;
  int32_t readCursor_ = 0;
  // The highest index a reference has reached; -1 before the first one.
  int32_t frontier_ = -1;
  int32_t writeCursor_ = 0;
  // The writer's index of objects_ by address.
  db_AddressIndex<db_Persistent> writeIndex_;
  // Objects that a reference reached again, by a hash of their address
  // (see writtenAgain); a later one in the same slot takes it over. Made
  // when a writer opens.
  struct WrittenAgain {
    const db_Persistent* object = nullptr;
    int32_t index = -1;
  };
  static constexpr unsigned kWrittenAgainShift = 56;
  static constexpr size_t kWrittenAgain = size_t{1} << (64 - kWrittenAgainShift);
  std::unique_ptr<WrittenAgain[]> writtenAgain_;
  std::vector<db_Persistent*> objects_;
  std::vector<uint16_t> flags_;
  int version_ = 1;
  bool trailerRead_ = false;
  // A read error was raised, or a progress listener stopped the work: a
  // reader releases what it made when it closes, a writer writes no trailer.
  mutable bool broken_ = false;
  int uncaughtAtOpen_ = 0;
  size_t minInt_ = 1;
  // The name index of every table index, two bytes each (a table entry costs
  // its pointer, this and its flags): a file names at most kMaxNames classes.
  // Reader: the creators of the names
  // (objects are made when first reached) and the class keys for messages.
  // Writer: the distinct class keys in order of first use, found by pointer
  // (keys are mostly literals) and then by text.
  std::vector<db_CreatorBase*> creators_;
  static constexpr size_t kMaxNames = size_t{1} << 16;
  std::vector<uint16_t> nameIndices_;
  std::vector<std::string> keys_;
  std::vector<const char*> writtenNames_;
  std::unordered_map<const char*, int32_t> namesByPointer_;
  std::unordered_map<std::string, int32_t> namesByText_;
  static constexpr size_t kRecentNames = 16;
  std::pair<const char*, int32_t> recentNames_[kRecentNames] = {};
  // The table index of the body being read, innermost (-1: none; the outer
  // ones are kept by the calls reading them), and the references read that
  // may lead to a plain object: (index of the body it stands in or -1,
  // target index).
  int32_t reading_ = -1;
  std::vector<std::pair<int32_t, int32_t>> edges_;
  // The top-level references to each shared object (table index, count).
  std::unordered_map<int32_t, int64_t> rootShares_;
  // The index of the object the last reference reached (-1: none), which a
  // holder usually notes next.
  int32_t lastRef_ = -1;
  // Cleared by endReadsAlone, possibly on another thread; the readers
  // alone form a list (aloneLock in the source).
  std::atomic<bool> alone_{false};
  db_ObjectStream* prevAlone_ = nullptr;
  db_ObjectStream* nextAlone_ = nullptr;
  // The buffer the last string body read was given: one the stream made,
  // which it pins until it closes.
  const StringBuffer* lastString_ = nullptr;
  // The stand-ins (see holdUnread) and the holds of each the stream gave
  // out less those it took back, all without a step.
  struct Unread {
    db_Persistent* object = nullptr;
    int64_t holds = 0;
  };
  Unread unread_[kUnreadKinds];
  [[gnu::noinline]] static void makeUnread(Unread& unread, db_Persistent* (*make)());
  // Counts the holds of the stand-ins and takes their pins off (close).
  void settleUnread() noexcept;
  // The process-wide empty buffer, which a reader's new strings hold until
  // their bodies are read, and the holds of it those strings gave back: the
  // count steps once, when the reader closes.
  StringBuffer* emptyString_ = nullptr;
  int64_t emptyHoldsLeft_ = 0;
  // The bodies of the table read to their end, and whether an object was
  // both reached by a top-level reference and refused there (kRoot and
  // kPart): a close that finds every body read and no such object needs no
  // walk of the table to know the read is whole.
  size_t bodiesRead_ = 0;
  bool partAtTopLevel_ = false;
  // Made on the first lookup that lastRef_ and reading_ do not answer, then
  // kept up to date: table index by object.
  db_PointerMap<int32_t> indexOf_;
  bool indexed_ = false;
  // One per class name of the trailer.
  std::vector<AcceptMemo> acceptMemos_;
  // The flags (kShared, kLeaf) of the objects the creator of a name made
  // last, and their type: the class decides them, so another object of that
  // type needs no call to ask.
  struct MadeKind {
    const std::type_info* type = nullptr;
    uint16_t flags = 0;
  };
  std::vector<MadeKind> madeKinds_;
  std::deque<std::pair<db_Persistent*, int32_t>> afterRead_;
  int32_t depth_ = 0;
  uint64_t trailerPosition_ = 0;
  std::unordered_set<db_Persistent*> owned_;
  std::vector<std::function<void()>> atClose_;
  ProgressRelay progress_{*this};
};
