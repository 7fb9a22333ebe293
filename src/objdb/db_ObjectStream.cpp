#include "objdb/db_ObjectStream.h"

#include "objdb/CreatorRegistry.h"
#include "objdb/util_String.h"

#include "core/text/Log.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Keeps the nesting depth right when a body or a damaged file raises.
class DepthScope {
 public:
  explicit DepthScope(int32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int32_t& depth_;
};

// The tables of the last read on this thread (see releaseReadRoom).
struct ReadRoom {
  std::vector<db_Persistent*> objects;
  std::vector<uint16_t> flags;
  std::vector<uint16_t> nameIndices;
};

ReadRoom& readRoom() {
  thread_local ReadRoom room;
  return room;
}

// A thread keeps tables of at most this many bytes each: a file of a few
// million objects reuses its pages, and reading one of hundreds of millions
// leaves no memory of that size behind.
constexpr std::size_t kKeptTableBytes = std::size_t{32} << 20;

// Keeps the larger room of the two in kept (when it is not too large to keep)
// and frees the other.
template <class T>
void keepLarger(std::vector<T>& kept, std::vector<T>& vector) noexcept {
  vector.clear();
  if (vector.capacity() > kept.capacity() && vector.capacity() * sizeof(T) <= kKeptTableBytes) {
    kept.swap(vector);
  }
  std::vector<T>().swap(vector);
}

// The readers alone (see endReadsAlone): plain data, made before any
// code runs and never destroyed, so a stream closing at exit still finds it.
constinit std::mutex aloneLock;
constinit db_ObjectStream* firstAlone = nullptr;
// How many readers are alone, read without the lock by the shared table of
// buffers before every entry: nearly always zero when no file is being read.
constinit std::atomic<int32_t> readersAlone{0};

}  // namespace

void db_ObjectStream::beginAlone() noexcept {
  std::lock_guard<std::mutex> guard(aloneLock);
  alone_.store(true, std::memory_order_relaxed);
  prevAlone_ = nullptr;
  nextAlone_ = firstAlone;
  if (firstAlone != nullptr) firstAlone->prevAlone_ = this;
  firstAlone = this;
  readersAlone.fetch_add(1, std::memory_order_relaxed);
}

void db_ObjectStream::endAlone() noexcept {
  // Acquire: when endReadsAlone took this reader off the list, its writes to
  // the reader are done before the reader goes (and its memory is reused).
  if (!alone_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(aloneLock);
  // endReadsAlone may have taken this reader off the list meanwhile.
  if (!alone_.load(std::memory_order_relaxed)) return;
  alone_.store(false, std::memory_order_relaxed);
  if (prevAlone_ != nullptr)
    prevAlone_->nextAlone_ = nextAlone_;
  else
    firstAlone = nextAlone_;
  if (nextAlone_ != nullptr) nextAlone_->prevAlone_ = prevAlone_;
  prevAlone_ = nextAlone_ = nullptr;
  readersAlone.fetch_sub(1, std::memory_order_relaxed);
}

void db_ObjectStream::endReadsAlone() noexcept {
  if (readersAlone.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> guard(aloneLock);
  for (db_ObjectStream* stream = firstAlone; stream != nullptr;) {
    db_ObjectStream* next = stream->nextAlone_;
    stream->prevAlone_ = stream->nextAlone_ = nullptr;
    // Last, with release: the reader's endAlone may see it without the lock
    // and free the reader, which this thread then touches no more.
    stream->alone_.store(false, std::memory_order_release);
    stream = next;
  }
  firstAlone = nullptr;
  readersAlone.store(0, std::memory_order_relaxed);
}

void db_ObjectStream::releaseReadRoom() noexcept {
  ReadRoom& room = readRoom();
  std::vector<db_Persistent*>().swap(room.objects);
  std::vector<uint16_t>().swap(room.flags);
  std::vector<uint16_t>().swap(room.nameIndices);
}

void db_ObjectStream::takeTables() {
  ReadRoom& room = readRoom();
  room.objects.clear();
  room.flags.clear();
  room.nameIndices.clear();
  objects_.swap(room.objects);
  flags_.swap(room.flags);
  nameIndices_.swap(room.nameIndices);
}

void db_ObjectStream::keepTables() noexcept {
  ReadRoom& room = readRoom();
  keepLarger(room.objects, objects_);
  keepLarger(room.flags, flags_);
  keepLarger(room.nameIndices, nameIndices_);
}

db_ObjectStream::~db_ObjectStream() {
  if (!open_) return;
  try {
    if (std::uncaught_exceptions() > uncaughtAtOpen_) {
      // A writer left by an exception holds part of a graph: it gets no
      // trailer, so its header still holds the placeholder and every reader
      // rejects the file instead of loading the part. A reader left by an
      // exception releases everything it made.
      file_->setProgress(nullptr, 0);
      if (mode_ & Write) file_->abandonWrite();
      broken_ = true;
    }
    close();
  } catch (const std::exception& error) {
    logMessage(LogSeverity::error,
               std::string("object stream closed with an error: ") + error.what());
  }
}

void db_ObjectStream::setProgressListener(db_ProgressListener* listener) {
  progress_.listener = listener;
  // A reader counts the data before the trailer.
  const uint64_t total = (mode_ & Write) ? 0 : trailerPosition_;
  file_->setProgress(listener != nullptr ? &progress_ : nullptr, total);
}

void db_ObjectStream::ProgressRelay::progress(uint64_t done, uint64_t total) {
  try {
    listener->progress(done, total);
  } catch (...) {
    stream_.broken_ = true;
    throw;
  }
}

void db_ObjectStream::damaged(const std::string& what) const {
  broken_ = true;
  throw db_FileError("\"" + file_->path() + "\": " + what);
}

void db_ObjectStream::modeError(int mode) const {
  if (!open_) throw std::logic_error("object stream used after close");
  throw std::logic_error(mode == Write ? "object stream not opened for writing"
                                       : "object stream not opened for reading");
}

void db_ObjectStream::checkCount(int64_t count, size_t minBytesEach) const {
  if (count < 0) fail("negative count " + std::to_string(count));
  const uint64_t left = file_->bytesLeft();
  if (minBytesEach == 0) minBytesEach = 1;
  if (static_cast<uint64_t>(count) > left / minBytesEach)
    fail("count " + std::to_string(count) + " exceeds what the rest of the file can hold");
}

void db_ObjectStream::open(db_ObjectFile* file, int mode) {
  file_.reset(file);
  mode_ = mode;
  uncaughtAtOpen_ = std::uncaught_exceptions();
  // Kept for close, which may run from this class's destructor.
  minInt_ = minIntBytes();
  if (!file_->isOpen()) throw db_FileError(file_->openError());
  open_ = true;
  openForRead_ = (mode & Read) != 0;
  openForWrite_ = (mode & Write) != 0;
  if (mode & Write) {
    writtenAgain_ = std::make_unique<WrittenAgain[]>(kWrittenAgain);
    file_->writeInt(-1);
    trailerPosition_ = file_->position();
    writeHeader();
    return;
  }
  int32_t first = 0;
  if (!file_->readInt(first)) fail("not an object file (it ends in its header)");
  if (first < 0) {
    if (first != -1) fail("unknown object file version " + std::to_string(-int64_t{first}));
    version_ = 1;
  } else {
    file_->seek(0);
    version_ = 0;
  }
  const int32_t offset = readTrailerOffset();
  if (file_->failed()) fail("not an object file (it ends in its header)");
  const uint64_t dataStart = file_->position();
  if (offset < 0 || static_cast<uint64_t>(offset) < dataStart ||
      static_cast<uint64_t>(offset) >= file_->size())
    fail("the trailer offset " + std::to_string(offset) +
         " lies outside the file (the file is truncated or damaged)");
  trailerPosition_ = static_cast<uint64_t>(offset);
  file_->setReadLimit(trailerPosition_);
  trailerRead_ = false;
  lastString_ = nullptr;
  emptyString_ = StringBuffer::empty();
  emptyHoldsLeft_ = 0;
  beginAlone();
}

void db_ObjectStream::close() {
  if (!open_) return;
  // Whatever the close raises, the stand-ins are counted once what it hands
  // over or releases is done, and the reader is not alone after it.
  struct AtExit {
    db_ObjectStream& stream;
    ~AtExit() {
      stream.settleUnread();
      stream.endAlone();
    }
  } atExit{*this};
  if (emptyHoldsLeft_ != 0) {
    emptyString_->dropHolds(emptyHoldsLeft_);
    emptyHoldsLeft_ = 0;
  }
  open_ = false;
  openForRead_ = false;
  openForWrite_ = false;
  std::exception_ptr error;
  if (mode_ & Write) {
    try {
      // A writer whose progress listener stopped it holds part of a graph.
      if (broken_) {
        file_->setProgress(nullptr, 0);
        file_->abandonWrite();
      }
      if (!file_->writeFailed()) {
        const uint64_t trailerAt = file_->position();
        writeTrailer();
        file_->seek(trailerPosition_);
        file_->writeInt(static_cast<int32_t>(trailerAt));
      }
      const bool incomplete = file_->writeFailed();
      file_->close();
      if (incomplete) fail("the object file was not written completely");
    } catch (...) {
      error = std::current_exception();
    }
  } else {
    std::string why;
    if (!broken_ && !file_->failed() && !trailerRead_) {
      // A file whose references were all null may still name objects.
      try {
        readTrailer();
      } catch (const db_FileError&) {
        error = std::current_exception();
      }
    }
    if (!broken_) {
      if (file_->failed()) {
        why = "the data ends before the objects do";
      } else if (bodiesRead_ != objects_.size() || partAtTopLevel_) {
        for (size_t i = 0; i < objects_.size() && why.empty(); ++i) {
          const uint16_t flags = flags_[i];
          if ((flags & kBodyRead) && (flags & (kRoot | kPart)) != (kRoot | kPart)) continue;
          const std::string& key = keys_[static_cast<size_t>(nameIndices_[i])];
          if (!(flags & kBodyRead))
            why = "the trailer names object " + std::to_string(i) + " (" + key +
                  "), whose body is never read";
          else
            why = "object " + std::to_string(i) + " (" + key +
                  ") stands at the top level, but only the whole it belongs to may";
        }
      }
    }
    const bool success = !broken_ && why.empty() && !error;
    finishRead(success);
    if (!why.empty())
      error = std::make_exception_ptr(db_FileError("\"" + file_->path() + "\": " + why));
  }
  writeIndex_.clear();
  writtenAgain_.reset();
  indexOf_.clear();
  indexed_ = false;
  lastRef_ = -1;
  if (mode_ & Read) {
    keepTables();
  } else {
    std::vector<db_Persistent*>().swap(objects_);
    std::vector<uint16_t>().swap(nameIndices_);
    std::vector<uint16_t>().swap(flags_);
  }
  afterRead_.clear();
  std::vector<std::pair<int32_t, int32_t>>().swap(edges_);
  rootShares_.clear();
  reading_ = -1;
  std::vector<std::function<void()>> actions;
  actions.swap(atClose_);
  for (auto& action : actions) action();
  try {
    file_->close();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
}

void db_ObjectStream::makeUnread(Unread& unread, db_Persistent* (*make)()) {
  db_Persistent* made = make();
  // Pinned as the objects of the table are: a holder letting go another way
  // never frees it.
  made->setShareCount(kPinned);
  unread.object = made;
}

void db_ObjectStream::settleUnread() noexcept {
  for (Unread& unread : unread_) {
    db_Persistent* object = std::exchange(unread.object, nullptr);
    const int64_t holds = std::exchange(unread.holds, 0);
    if (object == nullptr) continue;
    // The holders that let go another way took theirs off the pinned count:
    // what is left is the holders that still keep it.
    if (object->addShares(holds - kPinned) <= 0) {
      object->setShareCount(1);
      object->releaseShare();
    }
  }
}

void db_ObjectStream::abandon() {
  if (!open_) return;
  // Whatever stopped the work, nothing more is reported.
  file_->setProgress(nullptr, 0);
  if (mode_ & Write) file_->abandonWrite();
  broken_ = true;
  try {
    close();
  } catch (const std::exception&) {
    // The caller is already handling what made it give up.
  }
}

void db_ObjectStream::finishRead(bool success) {
  afterRead_.clear();
  if (success) {
    handOver();
  } else {
    releaseAll();
  }
  deleteOwned();
}

void db_ObjectStream::handOver() {
  // Each shared object keeps one share per holder still holding it (the
  // holders that let go during the read took theirs off the pinned count).
  const size_t n = objects_.size();
  std::vector<bool> gone(n, false);
  std::vector<db_Persistent*> unheld;
  // Whether some plain object is not sure to be the caller's: only then do
  // the references read decide which plain objects go.
  bool unsure = false;
  // Read once: only this thread's own merges let another thread reach what
  // this reader made, and none happens while the graph is handed over.
  const bool alone = alone_.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i) {
    db_Persistent* object = objects_[i];
    if (object == nullptr) continue;
    const uint16_t flags = flags_[i];
    if (!(flags & kShared)) {
      if (!(flags & (kClaimed | kSure))) unsure = true;
      continue;
    }
    int64_t delta = -kPinned;
    if (flags & kRoot) delta += rootShares_.at(static_cast<int32_t>(i));
    if ((alone ? object->addSharesAlone(delta) : object->addShares(delta)) <= 0) {
      object->setShareCount(1);
      unheld.push_back(object);
      gone[i] = true;
    }
  }
  if (!unsure) {
    for (db_Persistent* object : unheld) object->releaseShare();
    return;
  }
  // Plain objects go to the caller when a top-level reference reaches them
  // through the references read (not through objects released here);
  // objects owned by another object go with their owner.
  std::vector<bool> reached(n, false);
  for (size_t i = 0; i < n; ++i) reached[i] = (flags_[i] & (kSure | kReached)) != 0;
  reachFromRoots(gone, reached);
  for (size_t i = 0; i < n; ++i) {
    db_Persistent* object = objects_[i];
    if (object == nullptr || (flags_[i] & (kShared | kClaimed)) || reached[i]) continue;
    delete object;
  }
  for (db_Persistent* object : unheld) object->releaseShare();
}

void db_ObjectStream::reachFromRoots(const std::vector<bool>& gone,
                                     std::vector<bool>& reached) const {
  // A reference is usually read after one that reaches the body it stands
  // in, so a pass over the edges in the order read reaches nearly
  // everything, and a second pass that changes nothing proves it.
  auto pass = [&] {
    bool changed = false;
    for (const auto& [from, to] : edges_) {
      const auto target = static_cast<size_t>(to);
      if (reached[target]) continue;
      if (from < 0 || (reached[static_cast<size_t>(from)] && !gone[static_cast<size_t>(from)])) {
        reached[target] = true;
        changed = true;
      }
    }
    return changed;
  };
  if (!pass() || !pass()) return;
  // Otherwise (a file that refers backwards a lot) walk the graph: the edges
  // grouped by the body they stand in, each followed once.
  const size_t n = objects_.size();
  std::vector<uint32_t> first(n + 1, 0);
  for (const auto& edge : edges_) {
    if (edge.first >= 0) ++first[static_cast<size_t>(edge.first) + 1];
  }
  for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<int32_t> targets(first[n]);
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  std::vector<int32_t> todo;
  for (const auto& [from, to] : edges_) {
    if (from >= 0) targets[fill[static_cast<size_t>(from)]++] = to;
  }
  for (size_t i = 0; i < n; ++i) {
    if (reached[i]) todo.push_back(static_cast<int32_t>(i));
  }
  while (!todo.empty()) {
    const auto at = static_cast<size_t>(todo.back());
    todo.pop_back();
    if (gone[at]) continue;
    for (uint32_t e = first[at]; e < first[at + 1]; ++e) {
      const auto to = static_cast<size_t>(targets[e]);
      if (!reached[to]) {
        reached[to] = true;
        todo.push_back(targets[e]);
      }
    }
  }
}

void db_ObjectStream::releaseAll() {
  const size_t n = objects_.size();
  for (size_t i = 0; i < n; ++i) {
    if (objects_[i] != nullptr) objects_[i]->abandonRead();
  }
  // Plain objects first: they let go of the shared objects they hold, and no
  // shared object can go while the stream still pins it.
  for (size_t i = 0; i < n; ++i) {
    db_Persistent* object = objects_[i];
    if (object == nullptr || (flags_[i] & (kShared | kClaimed))) continue;
    delete object;
  }
  // What is left holding a shared object is another shared object or an
  // object owned by one: each count becomes exactly that, and the objects
  // nothing holds take the rest with them by their own release rules.
  std::vector<db_Persistent*> unheld;
  for (size_t i = 0; i < n; ++i) {
    db_Persistent* object = objects_[i];
    if (object == nullptr || !(flags_[i] & kShared)) continue;
    if (stepShares(object, -kPinned) <= 0) {
      object->setShareCount(1);
      unheld.push_back(object);
    }
  }
  for (db_Persistent* object : unheld) object->releaseShare();
}

void db_ObjectStream::deleteOwned() {
  for (db_Persistent* object : owned_) delete object;
  owned_.clear();
}

// Writing ------------------------------------------------------------------

void db_ObjectStream::writeIndexed(db_Persistent* object, bool inlineBody) {
  int32_t index = writtenAgain(object);
  bool isNew = false;
  if (index < 0) {
    int32_t& entry = writeIndex_.entry(object, objects_);
    isNew = entry < 0;
    if (isNew) {
      entry = static_cast<int32_t>(objects_.size());
      objects_.push_back(object);
      flags_.push_back(0);
      // Named now, while the caller has the object at hand: the trailer would
      // otherwise visit every object again at the end.
      nameIndices_.push_back(static_cast<uint16_t>(nameIndexOf(object->className())));
    } else {
      // Met again: likely to be met more (a name's text, a parent).
      writtenAgain_[writtenAgainSlot(object)] = {object, entry};
    }
    index = entry;
  }
  file_->writeIntValue(index);
  if (depth_ == 0) {
    DepthScope scope(depth_);
    drainWriter();
  } else if (inlineBody && isNew) {
    flags_[static_cast<size_t>(index)] |= kDone;
    DepthScope scope(depth_);
    writeBody(object);
  }
}

void db_ObjectStream::drainWriter() {
  while (static_cast<size_t>(writeCursor_) < objects_.size()) {
    const auto at = static_cast<size_t>(writeCursor_++);
    if (!(flags_[at] & kDone)) writeBody(objects_[at]);
  }
}

void db_ObjectStream::writeRef(db_Persistent* object) {
  requireMode(Write);
  if (!object) {
    file_->writeIntValue(-1);
    return;
  }
  writeIndexed(object, false);
}

void db_ObjectStream::writeRefInline(db_Persistent* object) {
  requireMode(Write);
  if (!object) {
    file_->writeIntValue(-1);
    return;
  }
  writeIndexed(object, true);
}

void db_ObjectStream::writeBody(db_Persistent* object) {
  requireMode(Write);
  DepthScope scope(depth_);
  object->write(*this);
  if (depth_ == 1) drainWriter();
}

void db_ObjectStream::writeBody(util_String* string) {
  if (openForWrite_ && depth_ > 0) [[likely]] {
    // Inside another body nothing is drained after a string's body, and a
    // buffer met before is only named: the body util_String::write writes.
    const int32_t index = writtenAgain(string->buffer_);
    if (index >= 0) [[likely]] {
      file_->writeIntValue(-1);
      file_->writeIntValue(index);
      return;
    }
  }
  writeStringBody(string);
}

void db_ObjectStream::writeStringBody(util_String* string) {
  // The body as any other, through the string's own write.
  db_ObjectStream::writeBody(static_cast<db_Persistent*>(string));
}

void db_ObjectStream::writeBytes(const char* bytes, size_t count) {
  requireMode(Write);
  file_->writeBytes(bytes, count);
}

void db_ObjectStream::writeChar(char value) {
  requireMode(Write);
  file_->writeChar(value);
}

int32_t db_ObjectStream::nameIndexOf(const char* key) {
  auto& recent = recentNames_[(reinterpret_cast<uintptr_t>(key) >> 3) % kRecentNames];
  if (recent.first == key) return recent.second;
  auto known = namesByPointer_.find(key);
  if (known == namesByPointer_.end()) {
    if (writtenNames_.size() == kMaxNames && !namesByText_.contains(key))
      fail("the objects written belong to more than " + std::to_string(kMaxNames) + " classes");
    auto [text, added] = namesByText_.emplace(key, static_cast<int32_t>(writtenNames_.size()));
    if (added) writtenNames_.push_back(key);
    known = namesByPointer_.emplace(key, text->second).first;
  }
  recent = {key, known->second};
  return known->second;
}

void db_ObjectStream::writeTrailer() {
  file_->writeInt(static_cast<int32_t>(writtenNames_.size()));
  for (const char* name : writtenNames_) {
    const std::string_view text(name);
    file_->writeInt(static_cast<int32_t>(text.size()));
    file_->writeBytes(text.data(), text.size());
  }
  file_->writeInt(static_cast<int32_t>(nameIndices_.size()));
  if (!file_->rawNumbers()) {
    for (uint16_t index : nameIndices_) file_->writeInt(index);
    return;
  }
  // The table is most of a trailer: its ints go a block at a time.
  constexpr size_t kBlock = 1024;
  int32_t block[kBlock];
  for (size_t done = 0; done < nameIndices_.size();) {
    const size_t n = std::min(kBlock, nameIndices_.size() - done);
    for (size_t k = 0; k < n; ++k) block[k] = nameIndices_[done + k];
    file_->writeBytes(reinterpret_cast<const char*>(block), n * sizeof block[0]);
    done += n;
  }
}

// Reading ------------------------------------------------------------------

void db_ObjectStream::readTrailer() {
  const uint64_t resumeAt = file_->position();
  const bool wasFailed = file_->failed();
  // Every object of the file is reached by at least one reference, which
  // takes at least one int in the data: a trailer naming more objects than
  // that is refused before anything is made for it.
  const uint64_t dataBytes = trailerPosition_;
  // The trailer lies past the data whose reading the reports follow.
  struct QuietProgress {
    db_ObjectFile& file;
    db_ProgressListener* listener;
    uint64_t total;
    ~QuietProgress() { file.setProgress(listener, total); }
  } quiet{*file_, file_->progressListener(), dataBytes};
  file_->setProgress(nullptr, dataBytes);
  takeTables();
  file_->setReadLimit(file_->size());
  file_->seek(trailerPosition_);
  file_->clearError();

  auto readCount = [this](const char* what, size_t minBytesEach) {
    int32_t count = 0;
    if (!file_->readInt(count)) fail(std::string("the trailer ends in its ") + what);
    checkCount(count, minBytesEach);
    return count;
  };
  auto readKey = [&](std::string& key) {
    const int32_t length = readCount("class names", 1);
    key.assign(static_cast<size_t>(length), '\0');
    if (!file_->readBytes(key.data(), key.size())) fail("the trailer ends in its class names");
    key.resize(std::char_traits<char>::length(key.c_str()));
  };
  auto creatorOf = [this](const std::string& key) {
    db_CreatorBase* creator = CreatorRegistry::lookup(key.c_str());
    if (!creator) fail("the file names \"" + key + "\", a class this program cannot create");
    return creator;
  };
  auto checkObjects = [&](int32_t count) {
    if (static_cast<uint64_t>(count) > dataBytes / minInt_)
      fail("the trailer names " + std::to_string(count) +
           " objects, more than the data can refer to");
  };

  if (version_ == 0) {
    const int32_t count = readCount("object count", minInt_);
    checkObjects(count);
    std::unordered_map<std::string, int32_t> known;
    std::string key;
    nameIndices_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      readKey(key);
      auto [entry, added] = known.emplace(key, static_cast<int32_t>(keys_.size()));
      if (added) {
        if (keys_.size() == kMaxNames) fail("the trailer names too many classes");
        creators_.push_back(creatorOf(key));
        keys_.push_back(key);
      }
      nameIndices_.push_back(static_cast<uint16_t>(entry->second));
    }
  } else {
    const int32_t nameCount = readCount("name count", minInt_);
    if (static_cast<size_t>(nameCount) > kMaxNames)
      fail("the trailer names " + std::to_string(nameCount) + " classes, more than " +
           std::to_string(kMaxNames));
    creators_.reserve(static_cast<size_t>(nameCount));
    keys_.resize(static_cast<size_t>(nameCount));
    for (std::string& key : keys_) {
      readKey(key);
      creators_.push_back(creatorOf(key));
    }
    const int32_t count = readCount("object count", minInt_);
    checkObjects(count);
    auto badIndex = [&](size_t i, int32_t index) {
      fail("object " + std::to_string(i) + " has the name index " + std::to_string(index) +
           ", but the trailer holds " + std::to_string(nameCount) + " names");
    };
    nameIndices_.resize(static_cast<size_t>(count));
    if (file_->rawNumbers()) {
      // The table is most of a trailer: its ints are taken a block at a time.
      constexpr size_t kBlock = 1024;
      int32_t block[kBlock];
      for (size_t done = 0; done < nameIndices_.size();) {
        const size_t n = std::min(kBlock, nameIndices_.size() - done);
        if (!file_->readBytes(reinterpret_cast<char*>(block), n * sizeof block[0]))
          fail("the trailer ends in its object table");
        for (size_t k = 0; k < n; ++k) {
          if (static_cast<uint32_t>(block[k]) >= static_cast<uint32_t>(nameCount))
            badIndex(done + k, block[k]);
          nameIndices_[done + k] = static_cast<uint16_t>(block[k]);
        }
        done += n;
      }
    } else {
      for (size_t i = 0; i < nameIndices_.size(); ++i) {
        int32_t index = 0;
        if (!file_->readIndex(index)) fail("the trailer ends in its object table");
        if (index < 0 || index >= nameCount) badIndex(i, index);
        nameIndices_[i] = static_cast<uint16_t>(index);
      }
    }
  }
  objects_.assign(nameIndices_.size(), nullptr);
  flags_.assign(nameIndices_.size(), 0);
  acceptMemos_.assign(keys_.size(), AcceptMemo());
  madeKinds_.assign(keys_.size(), MadeKind());

  file_->seek(resumeAt);
  file_->setReadLimit(trailerPosition_);
  if (wasFailed)
    file_->setFailed();
  else
    file_->clearError();
  trailerRead_ = true;
}

db_Persistent* db_ObjectStream::makeObject(size_t at) {
  const auto name = static_cast<size_t>(nameIndices_[at]);
  db_Persistent* object = nullptr;
  try {
    object = creators_[name]->createFor(*this);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    // A class that cannot make an object now (its identifiers used up by an earlier file, say)
    // fails this read like any other fault of the file, not with an error of its own kind.
    fail("the creator of \"" + keys_[name] + "\" could not make an object: " + error.what());
  }
  if (!object) fail("the creator of \"" + keys_[name] + "\" made no object");
  objects_[at] = object;
  if (indexed_) indexOf_.get(object, 0) = static_cast<int32_t>(at);
  MadeKind& made = madeKinds_[name];
  const std::type_info* type = &typeid(*object);
  if (made.type != type) {
    made.type = type;
    made.flags = object->isShared() ? (object->isLeaf() ? kShared | kLeaf : kShared) : 0;
  }
  if (made.flags & kShared) {
    flags_[at] |= made.flags;
    object->setShareCount(kPinned);
  }
  return object;
}

bool db_ObjectStream::acceptsNew(Accept accept, size_t at) {
  db_Persistent* object = objects_[at];
  AcceptMemo& memo = acceptMemos_[static_cast<size_t>(nameIndices_[at])];
  memo = {accept, &typeid(*object), accept(object)};
  return memo.accepted;
}

void db_ObjectStream::refuseReference(Refusal refusal, int32_t index, RefKind kind) const {
  const std::string object = "object " + std::to_string(index);
  auto named = [&] {
    return object + " (" + objects_[static_cast<size_t>(index)]->className() + ")";
  };
  switch (refusal) {
    case kOutside:
      fail("a reference names " + object + ", but the file holds " +
           std::to_string(objects_.size()) + " objects");
    case kAhead:
      fail("a reference names " + object + " before object " + std::to_string(frontier_ + 1));
    case kWrongClass:
      fail("a reference to " + named() + " stands where another class is expected");
    case kOwnedElsewhere:
      fail("a reference names " + named() + ", which another object owns");
    case kShareable:
    case kReferencedElsewhere:
      break;
  }
  fail(named() + " stands where " + (kind == kOwned ? "a discarded reference" : "an owned object") +
       " is expected, but " +
       (refusal == kShareable ? "it is shared" : "another object refers to it"));
}

void db_ObjectStream::refuseUse() const {
  requireMode(Read);
  fail("the stream is used after a read error");
}

db_Persistent* db_ObjectStream::referenceAt(RefKind kind, Accept accept, int32_t index) {
  DepthScope scope(depth_);
  if (index == -1) return nullptr;
  if (!trailerRead_) readTrailer();
  if (index < 0 || static_cast<size_t>(index) >= objects_.size())
    refuseReference(kOutside, index, kind);
  // The writer numbers objects in the order they are first referred to, so
  // a new index is always the next one.
  if (index > frontier_ + 1) refuseReference(kAhead, index, kind);
  const auto at = static_cast<size_t>(index);
  // (A reference to a dead end was answered by readReference already.)
  db_Persistent* object = objectAt(at);
  if (accept && !accepts(accept, at)) refuseReference(kWrongClass, index, kind);
  if (index > frontier_) frontier_ = index;
  uint16_t& flags = flags_[at];
  // An object that the stream drops at close or that another object owns is
  // referred to by that one reference only.
  if (flags & kClaimed) refuseReference(kOwnedElsewhere, index, kind);
  if (kind == kOwned || kind == kOwning) {
    if (flags & kShared) refuseReference(kShareable, index, kind);
    if (flags & kReferenced) refuseReference(kReferencedElsewhere, index, kind);
  }
  flags |= kReferenced;
  // The body this reference stands in (-1: none), and whether it had kept an
  // edge before this one.
  const int32_t from = reading_;
  const bool fromHadOut = from >= 0 && (flags_[static_cast<size_t>(from)] & kOut);
  // Whether this reference kept an edge.
  bool edged = false;
  if (kind == kOwned) {
    flags |= kClaimed;
    owned_.insert(object);
  } else if (kind == kIgnored) {
    // No edge: whether the caller gets the object depends on the kept
    // references alone.
  } else {
    if (kind == kOwning) flags |= kClaimed;
    // A reference outside every object of the table is one the caller
    // reaches; only one made by the caller itself (not from inside a body
    // read in place) holds a share of its own.
    if (depth_ == 1) {
      flags |= kRoot;
      if (flags & kPart) partAtTopLevel_ = true;
      // Each top-level reference holds a share of its own.
      if (flags & kShared) ++rootShares_[index];
    }
    // An object referred to from the caller or from a body of a kSure object
    // is reached in the end: no edge needs to say so. A plain one is the
    // caller's; a shared one may still go (when its holders let go of it),
    // and then what it refers to is not reached through it.
    if (from < 0 || (flags_[static_cast<size_t>(from)] & kSure)) {
      flags |= (flags & kShared) ? kReached : kSure;
    } else if (!needsNoEdge(at)) {
      addEdge(from, index);
      edged = true;
    }
  }
  if (depth_ == 1) {
    drainReader();
  } else if (kind == kInline && !(flags_[at] & kDone)) {
    flags_[at] |= kDone;
    const size_t edges = edges_.size();
    readTableBody(at);
    // The edge to a body that turned out to be a dead end is the last one
    // kept: its body kept none. Without it the body it stands in may be a
    // dead end again.
    if (edged && isDeadEnd(at) && edges_.size() == edges && edges_.back().second == index) {
      edges_.pop_back();
      if (from >= 0 && !fromHadOut) flags_[static_cast<size_t>(from)] &= ~kOut;
    }
  }
  // Set after the bodies read above, which may have read references of
  // their own: the caller's holder notes this object next.
  lastRef_ = index;
  return object;
}

db_Persistent* db_ObjectStream::referenceInBody(Accept accept, int32_t index) {
  if (isReadDeadEnd(index, accept)) {
    lastRef_ = index;
    return objects_[static_cast<size_t>(index)];
  }
  if (!trailerRead_ || index < 0 || index > frontier_ + 1 ||
      static_cast<size_t>(index) >= objects_.size()) [[unlikely]]
    return referenceAt(kDeferred, accept, index);
  // referenceAt's steps for this kind, in the same order.
  const auto at = static_cast<size_t>(index);
  db_Persistent* object = objectAt(at);
  if (accept && !accepts(accept, at)) refuseReference(kWrongClass, index, kDeferred);
  if (index > frontier_) frontier_ = index;
  const uint16_t flags = flags_[at];
  if (flags & kClaimed) refuseReference(kOwnedElsewhere, index, kDeferred);
  const int32_t from = reading_;
  if (from < 0 || (flags_[static_cast<size_t>(from)] & kSure)) {
    flags_[at] = flags | kReferenced | ((flags & kShared) ? kReached : kSure);
  } else {
    flags_[at] = flags | kReferenced;
    if (!needsNoEdge(at)) addEdge(from, index);
  }
  lastRef_ = index;
  return object;
}

void db_ObjectStream::addEdge(int32_t from, int32_t to) {
  // Pruned first: the pruning sets kOut anew from the edges it keeps.
  if (edges_.size() == edges_.capacity()) pruneEdges();
  if (from >= 0) flags_[static_cast<size_t>(from)] |= kOut;
  edges_.emplace_back(from, to);
}

void db_ObjectStream::pruneEdges() {
  // Most references are read before the body they reach, which may then
  // turn out to be a dead end, or reach an object that became kSure later:
  // those edges go before the list grows, and it grows only when that freed
  // less than half of it. A shared body whose edges all went is a dead end
  // from then on (its kOut is set anew from the edges kept), so the edges to
  // it go in the next round: a few rounds clear the usual chains (a set's
  // buffer, the buffer's attributes) without walking the whole table. Each
  // round decides on the flags as they stood before it (an edge that goes
  // is marked by a negative target first): a body that keeps one edge must
  // not look like a dead end while its others are taken away.
  for (int round = 0; round < 4; ++round) {
    bool pruned = false;
    for (auto& edge : edges_) {
      if (needsNoEdge(static_cast<size_t>(edge.second))) {
        edge.second = -1 - edge.second;
        pruned = true;
      }
    }
    if (!pruned) break;
    for (const auto& edge : edges_) {
      if (edge.second < 0 && edge.first >= 0) flags_[static_cast<size_t>(edge.first)] &= ~kOut;
    }
    std::erase_if(edges_, [](const std::pair<int32_t, int32_t>& edge) { return edge.second < 0; });
    for (const auto& edge : edges_) {
      if (edge.first >= 0) flags_[static_cast<size_t>(edge.first)] |= kOut;
    }
  }
  // Every pruning walks the edges kept: a list too short to outlive a few
  // bodies would be walked again for every few references.
  constexpr size_t kMinEdges = 1024;
  if (edges_.size() > edges_.capacity() / 2 || edges_.capacity() < kMinEdges)
    edges_.reserve(std::max(2 * edges_.capacity(), kMinEdges));
}

inline void db_ObjectStream::readTableBody(size_t at) {
  const int32_t outer = reading_;
  reading_ = static_cast<int32_t>(at);
  readBodyIn(objects_[at]);
  reading_ = outer;
  flags_[at] |= kBodyRead;
  ++bodiesRead_;
}

void db_ObjectStream::drainReader() {
  if (!trailerRead_) readTrailer();
  while (readCursor_ <= frontier_ && static_cast<size_t>(readCursor_) < objects_.size()) {
    const auto at = static_cast<size_t>(readCursor_++);
    if (flags_[at] & kDone) continue;
    // Done from now on: an inline reference to it (only in a damaged file)
    // must not read its body a second time.
    flags_[at] |= kDone;
    readTableBody(at);
  }
  if (static_cast<size_t>(readCursor_) == objects_.size())
    file_->reportProgressAt(trailerPosition_);
  while (!afterRead_.empty()) {
    // Taken off before the call: a hook queued by this hook runs next.
    const auto [object, argument] = afterRead_.back();
    afterRead_.pop_back();
    try {
      object->afterRead(argument);
    } catch (const db_FileError&) {
      broken_ = true;
      throw;
    } catch (const std::bad_alloc&) {
      broken_ = true;
      throw;
    } catch (const std::exception& error) {
      damaged(std::string("an object could not be completed: ") + error.what());
    }
  }
}

void db_ObjectStream::readRef(db_Persistent*& object) {
  object = readReference(kDeferred, nullptr);
}

void db_ObjectStream::readRefInline(db_Persistent*& object) {
  object = readReference(kInline, nullptr);
}

db_Persistent* db_ObjectStream::readOwnedRef() {
  return readReference(kOwned, nullptr);
}

void db_ObjectStream::readOwningRef(db_Persistent*& object) {
  object = readReference(kOwning, nullptr);
}

void db_ObjectStream::readIgnoredRef() {
  readReference(kIgnored, nullptr);
}

int32_t db_ObjectStream::tableIndexOf(const db_Persistent* object) {
  if (lastRef_ >= 0 && objects_[static_cast<size_t>(lastRef_)] == object) return lastRef_;
  if (reading_ >= 0 && objects_[static_cast<size_t>(reading_)] == object) return reading_;
  if (!indexed_) {
    indexed_ = true;
    for (size_t i = 0; i < objects_.size(); ++i) {
      if (objects_[i] != nullptr) indexOf_.get(objects_[i], 0) = static_cast<int32_t>(i);
    }
  }
  const int32_t* found = indexOf_.find(object);
  return found ? *found : -1;
}

void db_ObjectStream::noteHolderElsewhere(db_Persistent* shared) {
  const int32_t at = tableIndexOf(shared);
  if (at < 0 || !(flags_[static_cast<size_t>(at)] & kShared)) return;
  stepShares(shared, 1);
}

void db_ObjectStream::forgetHolder(db_Persistent* shared) {
  const int32_t at = tableIndexOf(shared);
  if (at < 0 || !(flags_[static_cast<size_t>(at)] & kShared)) return;
  // Above the pin only while the holders noted outnumber those that let go.
  const int64_t count = shared->shareCount();
  if (count - kPinned > 0) shared->setShareCount(count - 1);
}

void db_ObjectStream::readBody(db_Persistent* object) {
  if (!openForRead_) [[unlikely]]
    modeError(Read);
  readBodyIn(object);
}

inline void db_ObjectStream::readBodyIn(db_Persistent* object) {
  DepthScope scope(depth_);
  try {
    object->read(*this);
  } catch (...) {
    bodyFailed(object);
  }
  if (depth_ == 1) drainReader();
}

void db_ObjectStream::readBody(util_String* string) {
  if (openForRead_ && depth_ > 0 && !broken_) [[likely]] {
    // Inside another body nothing is drained after a string's body, and its
    // usual reference needs none of referenceAt's steps: the body is read
    // here, and the general steps are taken where they matter.
    int32_t form = 0;
    file_->readIntValue(form);
    int32_t index = -1;
    if (form < 0) [[likely]] {
      file_->readIndex(index);
      const auto at = static_cast<size_t>(static_cast<uint32_t>(index));
      if (isReadStringBuffer(at)) [[likely]] {
        lastRef_ = index;
        auto* buffer = static_cast<StringBuffer*>(objects_[at]);
        StringBuffer* held = string->buffer_;
        if (buffer != held) {
          // The stream holds every buffer it made: the count is the pinned one.
          const bool alone = alone_.load(std::memory_order_relaxed);
          if (alone)
            buffer->addRefAlone();
          else
            buffer->addRef();
          string->buffer_ = buffer;
          if (held == unread_[kUnreadString].object) {
            // A string of an object this reader made (nearly every one read).
            --unread_[kUnreadString].holds;
          } else if (held == emptyString_) {
            // A new string's (nearly every one read): given back at close.
            ++emptyHoldsLeft_;
          } else if (alone && held == lastString_) {
            // The buffer the last string body was given, pinned: never its
            // last holder. Any other may be shared with other threads.
            held->releaseAlone();
          } else {
            held->release();
          }
          lastString_ = buffer;
        }
        return;
      }
    }
    readStringRest(string, form, index);
    return;
  }
  readStringBody(string);
}

void db_ObjectStream::readStringRest(util_String* string, int32_t form, int32_t index) {
  DepthScope scope(depth_);
  try {
    if (form >= 0) {
      string->readText(*this, form);
    } else {
      StringBuffer* buffer = stringBufferAt(index, string->buffer_);
      if (buffer != string->buffer_) {
        if (buffer != nullptr && giveBackUnread(string->buffer_))
          string->buffer_ = buffer;
        else
          string->takeBuffer(buffer);
      }
    }
  } catch (...) {
    bodyFailed(string);
  }
}

void db_ObjectStream::readStringBody(util_String* string) {
  // The body as any other, through the string's own read.
  db_ObjectStream::readBody(static_cast<db_Persistent*>(string));
}

void db_ObjectStream::bodyFailed(const db_Persistent* object) {
  try {
    throw;
  } catch (const db_FileError&) {
    broken_ = true;
    throw;
  } catch (const std::bad_alloc&) {
    broken_ = true;
    throw;
  } catch (const std::exception& error) {
    // Whatever a body reader raises, the caller learns of a damaged file.
    damaged(std::string("a ") + object->className() + " body is damaged: " + error.what());
  }
}

StringBuffer* db_ObjectStream::readStringBufferRef(const StringBuffer* held) {
  if (!openForRead_ || broken_) [[unlikely]]
    refuseUse();
  int32_t index = -1;
  file_->readIndex(index);
  const auto at = static_cast<size_t>(static_cast<uint32_t>(index));
  if (depth_ > 0 && isReadStringBuffer(at)) [[likely]] {
    lastRef_ = index;
    auto* buffer = static_cast<StringBuffer*>(objects_[at]);
    // The stream holds every buffer it made: the count is the pinned one.
    if (buffer != held) {
      if (alone_.load(std::memory_order_relaxed))
        buffer->addRefAlone();
      else
        buffer->addRef();
    }
    return buffer;
  }
  return stringBufferAt(index, held);
}

StringBuffer* db_ObjectStream::stringBufferAt(int32_t index, const StringBuffer* held) {
  auto* buffer = static_cast<StringBuffer*>(referenceAt(kInline, &isA<StringBuffer>, index));
  if (buffer == nullptr) return nullptr;
  flags_[static_cast<size_t>(index)] |= kStringBuffer;
  if (buffer != held) noteHolder(buffer);
  return buffer;
}

void db_ObjectStream::addAfterRead(db_Persistent* object, int32_t argument) {
  afterRead_.emplace_back(object, argument);
}

void db_ObjectStream::atClose(std::function<void()> action) {
  atClose_.push_back(std::move(action));
}

void db_ObjectStream::refuseAtTopLevel(const db_Persistent* object) {
  // Only an object of the table can be a top-level object; one read in place
  // inside another body has no table entry. The usual callers are the body
  // being read and the whole right after its reference to the part, which
  // tableIndexOf answers without a lookup.
  const int32_t at = tableIndexOf(object);
  if (at < 0) return;
  uint16_t& flags = flags_[static_cast<size_t>(at)];
  flags |= kPart;
  if (flags & kRoot) partAtTopLevel_ = true;
}

void db_ObjectStream::readBytes(char* bytes, size_t count) {
  requireMode(Read);
  file_->readBytes(bytes, count);
}

void db_ObjectStream::readChar(char& value) {
  requireMode(Read);
  file_->readChar(value);
}
