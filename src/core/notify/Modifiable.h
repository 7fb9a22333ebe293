#pragma once

#include "core/notify/HearsChanges.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class Modifiable;

// Hears of changes of the Modifiables it is registered with. Calls arrive
// synchronously on the thread that made the change.
class IModifiedListener {
 public:
  virtual ~IModifiedListener() = default;
  // The second notification channel; the meaning of flags belongs to the
  // source's class. Ignored unless overridden.
  virtual void secondaryModified(Modifiable* /*source*/, uint32_t /*flags*/) {}
  // The change notification.
  virtual void modified(Modifiable* source, uint32_t flags) = 0;
  // This listener as a Modifiable, which passes on what it hears; null for
  // the others, which pass nothing on.
  virtual Modifiable* asModifiable() { return nullptr; }
};

// Where the threads that notify say which listener they are calling, so that
// a listener taken out of a Modifiable is not freed while another thread may
// still call it: a removal waits, once its lock of links is let go, until no
// other thread is inside a call of that listener (see Modifiable). Each thread
// that notifies takes a record of its own on its first notice, kept for the
// next thread once it ends; the records live to the end of the process, since
// a removal on any thread may read them. A notice marks the listener in the
// first free slot of its thread's record before it calls it (nested notices
// take the next slots) and clears the slot after.
namespace notifycalls {

struct Slot {
  std::atomic<IModifiedListener*> listener{nullptr};
  // How many calls this slot has marked: a removal that waits for one call
  // stops when it ends, even if the slot marks the same listener again.
  std::atomic<std::uint64_t> marks{0};
};

// The next slot of this thread and the end of its block; both null before
// the thread's first notice.
struct Cursor {
  Slot* next = nullptr;
  Slot* end = nullptr;
};
extern constinit thread_local Cursor cursor;

// Takes a record for this thread, or the next block of its record, when the
// cursor has no free slot.
void grow(Cursor& at);

// Marks the listener called on this thread while it lives. The thread's
// cursor is looked up once (a call into the loader from a shared library).
class Mark {
 public:
  explicit Mark(IModifiedListener* listener) : home_(&cursor) {
    if (home_->next == home_->end) grow(*home_);
    slot_ = home_->next++;
    end_ = home_->end;
    // Released: a removal that sees the new count (and stops waiting for the
    // slot's last call) sees that call ended.
    slot_->marks.store(slot_->marks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // Ordered before the caller's second look at its listeners: either the
    // look sees a removal, or the removal sees this mark.
    slot_->listener.exchange(listener, std::memory_order_seq_cst);
  }
  ~Mark() {
    slot_->listener.store(nullptr, std::memory_order_release);
    *home_ = {slot_, end_};
  }
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;

 private:
  Cursor* home_;
  Slot* slot_;
  Slot* end_;
};

// Waits until no thread but this one is inside a call of a removed listener
// that began before the removals the caller made (their marks are ordered by
// a fence first); with none given, of any listener. Never called under the
// lock of links.
void waitForCalls(std::span<IModifiedListener* const> removed);

}  // namespace notifycalls

// An object that tells its listeners when it changes. It is itself a listener,
// so a Modifiable registered with another reports the other's change as its own.
// Listeners are not owned and must remove themselves before they die. Adding
// or removing a listener also updates the hearing depths of the Modifiables
// that hear this one, directly or through others.
//
// Threads: the links (the listeners and the depths of every Modifiable) are
// changed and checked under one lock of the process (LinkScope), so objects
// of several threads may start and stop hearing one shared object at once (two
// render threads' scenes showing one picture), and a setter's check and link
// are one step. A notice walks the listeners as they were when it began
// (Listeners::forEach) and calls them without a lock, each unless it was
// removed before its call. A removal, on any thread, waits once its lock of
// links is let go until no other thread is inside a call of the listener it
// took out (notifycalls): a listener may be freed as soon as its removal
// returns, whatever thread notifies (a panel's overlay dropped while another
// thread notifies the component it showed). A removal made within a notice
// does not wait for the calls of its own thread: a listener may remove itself,
// or another, from its callback. Two threads whose callbacks each remove the
// listener the other thread is calling at that moment wait for each other.
// An object that several threads' listeners hear must outlive them (as what a
// scene shows does), and a Modifiable outlives its own notices. Everything
// else of a Modifiable (what it holds, its other state) is used by one thread
// at a time.
//
// Each Modifiable knows its hearing depth: how long the longest chain of
// Modifiables it hears through is (0 when it hears none). Every walk along
// such chains (a notice passed on, and the walks of the holders that listen to
// what they hold: bounds, drawing, deleting) goes deeper per link, so links
// are checked against a limit on this depth before they are made
// (HearsChanges.h). The depths are kept as listeners come and go: a listener
// added or removed walks only the Modifiables whose depth it changes.
class Modifiable : public IModifiedListener {
 public:
  // The listener pointers, sized for the frequent cases: no listener, one or two
  // are kept without a list.
  //
  // Threads: every change is made under the lock of links (LinkScope), which
  // orders the changes and the walks of the links' own bookkeeping
  // (forEachHeld). A notice's walk (forEach) takes no lock of the process:
  // one listener is read in one atomic load of the word that holds it and its
  // form, and a block of two or a list is copied under the object's own small
  // lock, which a change takes only when it changes or frees such a block.
  // Before each call the walk marks the listener (notifycalls::Mark) and then
  // looks again whether it is still present: unchanged word of one listener,
  // or no removal from a block or list since the copy; else it looks it up.
  class Listeners {
   public:
    enum Tag : uint8_t {
      kNone = 0,  // data unused
      kOne = 1,   // data is the listener
      kTwo = 2,   // data points to two listeners in order of addition
      kList = 3,  // data points to a list in order of addition (any length)
    };

    Listeners() = default;
    ~Listeners();
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Appends; the same listener may be present more than once. Under a
    // LinkScope.
    void add(IModifiedListener* listener);
    // One entry of a two-entry block, every entry of a list; absent listeners
    // change nothing. Answers how many entries went. A list finds a
    // listener's entries through an index, so a removal costs the same
    // whatever the list's length. Under a LinkScope.
    std::size_t remove(IModifiedListener* listener);

    Tag tag() const { return tagOf(word_.load(std::memory_order_acquire)); }
    // The listeners in order of addition, as they are now.
    std::vector<IModifiedListener*> snapshot() const;

    // Calls call(listener) for each listener present now, in order of
    // addition, skipping one removed before its call. Works on a copy, so
    // listeners added meanwhile are not called by the walk under way; up to
    // kKeptInPlace listeners are copied without an allocation, and one
    // without a lock.
    template <class Call>
    void forEach(Call call) const {
      const std::uintptr_t word = word_.load(std::memory_order_acquire);
      switch (tagOf(word)) {
        case kNone:
          return;
        case kOne: {
          auto* const listener = reinterpret_cast<IModifiedListener*>(word & ~kTagBits);
          const notifycalls::Mark mark(listener);
          if (word_.load(std::memory_order_seq_cst) == word || holds(listener)) call(listener);
          return;
        }
        case kTwo:
        case kList:
          break;
      }
      const Copy copy(*this);
      for (IModifiedListener* listener : copy.entries()) {
        const notifycalls::Mark mark(listener);
        if (removals() == copy.removals() || holds(listener)) call(listener);
      }
    }

    // forEach for a caller that holds a LinkScope: every change of the
    // entries holds one too, so the walk needs no lock of the object's own.
    template <class Call>
    void forEachHeld(Call call) const {
      const std::uintptr_t word = word_.load(std::memory_order_relaxed);
      switch (tagOf(word)) {
        case kNone:
          return;
        case kOne:
          call(reinterpret_cast<IModifiedListener*>(word & ~kTagBits));
          return;
        case kTwo: {
          IModifiedListener* const copy[2] = {pairOf(word)[0], pairOf(word)[1]};
          call(copy[0]);
          call(copy[1]);
          return;
        }
        case kList:
          for (IModifiedListener* listener : listEntries(word)) call(listener);
          return;
      }
    }

   private:
    // The entries in order of addition, and where each listener's entries
    // are in it.
    struct List;
    static constexpr std::uintptr_t kTagBits = 3;
    static constexpr std::size_t kKeptInPlace = 8;

    // The entries as they were when taken, under the object's small lock:
    // in place up to kKeptInPlace, else in a vector.
    class Copy {
     public:
      explicit Copy(const Listeners& listeners);
      std::span<IModifiedListener* const> entries() const { return {data_, size_}; }
      // removals() when the copy was taken.
      std::uint64_t removals() const { return removals_; }

     private:
      std::uint64_t removals_ = 0;
      IModifiedListener* inPlace_[kKeptInPlace];
      std::vector<IModifiedListener*> more_;
      IModifiedListener* const* data_ = inPlace_;
      std::size_t size_ = 0;
    };

    static Tag tagOf(std::uintptr_t word) { return static_cast<Tag>(word & kTagBits); }
    static IModifiedListener** pairOf(std::uintptr_t word) {
      return reinterpret_cast<IModifiedListener**>(word & ~kTagBits);
    }
    static List* listOf(std::uintptr_t word) { return reinterpret_cast<List*>(word & ~kTagBits); }
    static std::uintptr_t wordOf(const void* data, Tag tag) {
      return reinterpret_cast<std::uintptr_t>(data) | tag;
    }
    // How many removals there were, in the word of the small lock: one from
    // a block of two or a list counts while the lock is held.
    std::uint64_t removals() const { return state_.load(std::memory_order_seq_cst) >> 1; }
    // Whether the listener is present now, under the small lock.
    bool holds(IModifiedListener* listener) const;
    // The entries of a list in order of addition, without the object's lock.
    static std::vector<IModifiedListener*> listEntries(std::uintptr_t word);
    // Frees the block a word points to.
    static void release(std::uintptr_t word);
    // Stores the new form; the block of the old one, when it had one, is
    // taken out under the small lock (a walk may be copying it) and freed.
    // A removal from a block is counted (removals()).
    void replace(std::uintptr_t old, std::uintptr_t word, bool removal = false);

    // The object's small lock over a block of two and a list: held only to
    // change or copy them, never while a listener is called.
    class Guard {
     public:
      explicit Guard(const Listeners& listeners);
      ~Guard();
      // Counts a removal from a block of two or a list.
      void countRemoval() const;
      Guard(const Guard&) = delete;
      Guard& operator=(const Guard&) = delete;

     private:
      const Listeners& listeners_;
    };

    // The listener or block with the form in its two low bits (every
    // listener and block is aligned to at least 4 bytes).
    std::atomic<std::uintptr_t> word_{0};
    // The small lock (bit 0) and, above it, the count of removals.
    mutable std::atomic<std::uint64_t> state_{0};
  };

  // Holds the process's lock over links while it lives (the thread that
  // holds it may take it again inside): what is checked and linked under one
  // scope is one step for every other thread. Every change of listeners, every
  // depth read and every check (HearsChanges.h) takes it. A setter that links
  // makes its check and its links through one scope's members, which take no
  // lock again: one step, one lock a link (hearInstead in HearsChanges.h is
  // the plain case). Nothing is called under it but the links' own
  // bookkeeping: no notice is sent while it is held. The outermost scope of
  // a thread waits for the calls of the listeners removed under it
  // (notifycalls::waitForCalls) once it has let the lock go, so that a
  // callback that links on another thread meanwhile does not wait for it.
  class LinkScope {
   public:
    LinkScope();
    ~LinkScope();
    LinkScope(const LinkScope&) = delete;
    LinkScope& operator=(const LinkScope&) = delete;

    // checkHearing within this scope.
    HearingCheck check(const Modifiable& holder, std::span<const Modifiable* const> heard) const;
    // With `through` new Modifiables between them, each hearing only the
    // next (a layout made to hold `heard`): whether holder may hear heard
    // through them, checked before any of them hears anything.
    HearingCheck check(const Modifiable& holder, const Modifiable* heard,
                       std::uint32_t through = 0) const;
    // Makes holder hear heard (heard.addListener(&holder)) without a check.
    void hear(Modifiable& holder, Modifiable& heard) const;
    // Makes holder stop hearing heard (heard.removeListener(&holder)).
    void stopHearing(Modifiable& holder, Modifiable& heard) const;
    // When the check of `next` allows it, makes holder hear `next` in place
    // of `previous` (either may be null; the same one is heard again); a
    // refusal changes nothing. Answers the check.
    HearingCheck hearInstead(Modifiable& holder, Modifiable* previous, Modifiable* next) const;
  };

  Modifiable() = default;
  // Touches no listener, as one still registered may be gone already (a
  // listener that holds what it hears, as the scene classes do, stops
  // listening first): Modifiables that still listen keep this one's depth
  // among what they hear.
  ~Modifiable() override = default;
  // A copy starts with no listeners and hears nothing; assignment keeps the
  // target's own.
  Modifiable(const Modifiable&) {}
  Modifiable& operator=(const Modifiable&) { return *this; }

  void addListener(IModifiedListener* listener);
  void removeListener(IModifiedListener* listener);
  const Listeners& listeners() const { return listeners_; }

  // 0 when this object hears no Modifiable, else one more than the deepest
  // one it hears.
  std::uint32_t hearingDepth() const;
  Modifiable* asModifiable() final { return this; }

  // Reports a change heard from source as a change of this object.
  void modified(Modifiable* source, uint32_t flags) override;
  // Calls secondaryModified(this, flags) on every listener.
  virtual void notifySecondary(uint32_t flags);
  // Calls modified(this, flags) on every listener.
  virtual void modified(uint32_t flags);

 private:
  // checkHearing for a caller that holds a LinkScope (HearsChanges.cpp).
  // `through` counts new Modifiables between the holder and each of heard.
  static HearingCheck checkHeld(const Modifiable& holder, std::span<const Modifiable* const> heard,
                                std::uint32_t through = 0);
  // addListener and removeListener for a caller that holds a LinkScope.
  void addHeld(IModifiedListener* listener);
  void removeHeld(IModifiedListener* listener);

  // What this object hears, and the marks of the walks over the Modifiables
  // that hear others (settleDepths, checkHearing): a walk marks what it met
  // with its own number instead of keeping a set.
  struct Heard {
    std::uint32_t depth = 0;
    // The depth a walk gave this object, valid while `walk` is its number.
    std::uint32_t raised = 0;
    std::uint64_t walk = 0;
    // The number of the check for which this object is one to be heard.
    std::uint64_t target = 0;
    // (depth of a heard Modifiable, how many entries hear one of that
    // depth), by rising depth: the last decides this object's depth.
    std::vector<std::pair<std::uint32_t, std::size_t>> counts;

    void add(std::uint32_t of, std::size_t times);
    void remove(std::uint32_t of, std::size_t times);
    std::uint32_t computed() const { return counts.empty() ? 0 : counts.back().first + 1; }
  };
  // hearingDepth() for a caller that holds a LinkScope already.
  std::uint32_t depthHeld() const { return heard_ ? heard_->depth : 0; }
  // A number no walk had before.
  static std::uint64_t nextWalk();
  // This object now hears one more (or fewer) Modifiable of the given depth.
  void heardAdded(std::uint32_t depth);
  void heardRemoved(std::uint32_t depth, std::size_t times);
  // Settles the depth of this object, whose counts changed, and of every
  // Modifiable that hears it.
  void settleDepths();

  Listeners listeners_;
  // The depths of what this object hears; made at the first Modifiable heard.
  std::unique_ptr<Heard> heard_;
};
