#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class HearingCheck;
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

// An object that tells its listeners when it changes. It is itself a listener,
// so a Modifiable registered with another reports the other's change as its own.
// Listeners are not owned and must remove themselves before they die. Adding
// or removing a listener also updates the hearing depths of the Modifiables
// that hear this one, directly or through others.
//
// Threads: the links (the listeners and the depths of every Modifiable) are
// changed and checked under one lock of the process (LinkScope), so objects
// of several threads may start and stop hearing one shared object at once (two
// render threads' scenes showing one picture). A notice walks a copy of the
// listeners taken under the object's own small lock, and calls them without
// it; a listener removed on another thread meanwhile may still be called by a
// walk that began before, so an object that several threads' listeners hear
// must outlive them (as what a scene shows does). Everything else of a
// Modifiable (what it holds, its other state) is used by one thread at a time.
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

    // Appends; the same listener may be present more than once.
    void add(IModifiedListener* listener);
    // One entry of a two-entry block, every entry of a list; absent listeners
    // change nothing. Answers how many entries went. A list finds a
    // listener's entries through an index, so a removal costs the same
    // whatever the list's length.
    std::size_t remove(IModifiedListener* listener);

    Tag tag() const;
    // The listeners in order of addition, as they are now.
    std::vector<IModifiedListener*> snapshot() const;

    // Calls call(listener) for each listener present now, in order of
    // addition. Works on a copy, so calls that add or remove listeners do not
    // change the walk under way; one or two listeners are copied without an
    // allocation.
    template <class Call>
    void forEach(Call call) const {
      IModifiedListener* copy[2] = {nullptr, nullptr};
      Tag tag;
      {
        const Guard guard(*this);
        tag = tag_;
        if (tag == kOne) copy[0] = static_cast<IModifiedListener*>(data_);
        if (tag == kTwo) copy[0] = pair()[0], copy[1] = pair()[1];
      }
      switch (tag) {
        case kNone:
          return;
        case kOne:
          call(copy[0]);
          return;
        case kTwo:
          call(copy[0]);
          call(copy[1]);
          return;
        case kList:
          // Taken under the lock again: the list may have changed meanwhile.
          for (IModifiedListener* listener : snapshot()) call(listener);
          return;
      }
    }

    // forEach for a caller that holds a LinkScope: every change of the
    // entries holds one too, so the walk needs no lock of the object's own.
    template <class Call>
    void forEachHeld(Call call) const {
      switch (tag_) {
        case kNone:
          return;
        case kOne:
          call(static_cast<IModifiedListener*>(data_));
          return;
        case kTwo: {
          IModifiedListener* const copy[2] = {pair()[0], pair()[1]};
          call(copy[0]);
          call(copy[1]);
          return;
        }
        case kList:
          for (IModifiedListener* listener : entries()) call(listener);
          return;
      }
    }

   private:
    // The entries in order of addition, and where each listener's entries
    // are in it.
    struct List;
    // The listeners in order of addition, without the object's lock.
    std::vector<IModifiedListener*> entries() const;
    IModifiedListener** pair() const { return static_cast<IModifiedListener**>(data_); }
    List* list() const { return static_cast<List*>(data_); }
    void release();

    // The object's small lock over its entries: held only to change or
    // copy them, never while a listener is called.
    class Guard {
     public:
      explicit Guard(const Listeners& listeners);
      ~Guard();
      Guard(const Guard&) = delete;
      Guard& operator=(const Guard&) = delete;

     private:
      const Listeners& listeners_;
    };

    void* data_ = nullptr;
    Tag tag_ = kNone;
    // In the padding after the tag: the object stays two words.
    mutable std::atomic<bool> busy_{false};
  };

  // Holds the process's lock over links while it lives (the thread that
  // holds it may take it again inside): what is checked and linked under one
  // scope is one step for every other thread. Every change of listeners, every depth read and
  // every check (HearsChanges.h) takes it; a setter that checks a link and
  // then makes it holds it across both. Nothing is called under it but the
  // links' own bookkeeping: no notice is sent while it is held.
  class LinkScope {
   public:
    LinkScope();
    ~LinkScope();
    LinkScope(const LinkScope&) = delete;
    LinkScope& operator=(const LinkScope&) = delete;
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
  friend HearingCheck checkHearing(const Modifiable& holder,
                                   std::span<const Modifiable* const> heard);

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
