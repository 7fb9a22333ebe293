#pragma once

#include <cstdint>
#include <list>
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
};

// An object that tells its listeners when it changes. It is itself a listener,
// so a Modifiable registered with another reports the other's change as its own.
// Listeners are not owned and must remove themselves before they die. Not
// locked: one thread at a time per object.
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
    // change nothing.
    void remove(IModifiedListener* listener);

    Tag tag() const { return tag_; }
    // The listeners in order of addition, as they are now.
    std::vector<IModifiedListener*> snapshot() const;

    // Calls call(listener) for each listener present now, in order of
    // addition. Works on a copy, so calls that add or remove listeners do not
    // change the walk under way; one or two listeners are copied without an
    // allocation.
    template <class Call>
    void forEach(Call call) const {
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
          for (IModifiedListener* listener : snapshot()) call(listener);
          return;
      }
    }

   private:
    using List = std::list<IModifiedListener*>;
    IModifiedListener** pair() const { return static_cast<IModifiedListener**>(data_); }
    List* list() const { return static_cast<List*>(data_); }
    void release();

    void* data_ = nullptr;
    Tag tag_ = kNone;
  };

  Modifiable() = default;
  ~Modifiable() override = default;
  // A copy starts with no listeners; assignment keeps the target's own.
  Modifiable(const Modifiable&) {}
  Modifiable& operator=(const Modifiable&) { return *this; }

  void addListener(IModifiedListener* listener) { listeners_.add(listener); }
  void removeListener(IModifiedListener* listener) { listeners_.remove(listener); }
  const Listeners& listeners() const { return listeners_; }

  // Reports a change heard from source as a change of this object.
  void modified(Modifiable* source, uint32_t flags) override;
  // Calls secondaryModified(this, flags) on every listener.
  virtual void notifySecondary(uint32_t flags);
  // Calls modified(this, flags) on every listener.
  virtual void modified(uint32_t flags);

 private:
  Listeners listeners_;
};
