#include "react/AttrList.h"

#include <utility>

AttrList::AttrList(const AttrList& other) {
  entries_.reserve(other.entries_.size());
  for (const Entry& entry : other.entries_) add(entry.held);
}

AttrList& AttrList::operator=(const AttrList& other) {
  if (this != &other) *this = AttrList(other);
  return *this;
}

AttrList::AttrList(AttrList&& other) noexcept
    : entries_(std::move(other.entries_)),
      owned_(std::move(other.owned_)),
      watch_(std::exchange(other.watch_, nullptr)),
      droppedCuts_(std::exchange(other.droppedCuts_, 0)) {
  other.entries_.clear();
}

AttrList& AttrList::operator=(AttrList&& other) noexcept {
  if (this != &other) {
    entries_.clear();
    letWatchGo();
    // The sets this list owned go once its entries went.
    owned_ = std::move(other.owned_);
    entries_ = std::move(other.entries_);
    other.entries_.clear();
    watch_ = std::exchange(other.watch_, nullptr);
    droppedCuts_ = std::exchange(other.droppedCuts_, 0);
  }
  return *this;
}

AttrList::~AttrList() {
  entries_.clear();
  letWatchGo();
  owned_.freeAll();
}

// The places of the entries in the old count stay with their tokens, which
// no list reads any more.
void AttrList::letWatchGo() noexcept {
  if (watch_ != nullptr) std::exchange(watch_, nullptr)->release();
  droppedCuts_ = 0;
}

objdb::CutWatch* AttrList::watch() {
  if (watch_ == nullptr) {
    watch_ = objdb::CutWatch::make();
    droppedCuts_ = 0;
  }
  return watch_;
}

void AttrList::leave(const Entry& entry) const {
  if (entry.counted != nullptr && objdb::HoldToken::leave(entry.counted)) ++droppedCuts_;
}

AttrList::Entry AttrList::entered(objdb::Held<AttributeSet> held) {
  Entry entry{std::move(held), nullptr};
  if (entry.held.token() != nullptr) entry.counted = entry.held.token()->enter(watch());
  return entry;
}

void AttrList::add(objdb::Held<AttributeSet> held) {
  Entry entry = entered(std::move(held));
  try {
    entries_.push_back(std::move(entry));
  } catch (...) {
    leave(entry);
    throw;
  }
}

void AttrList::push_back(AttributeSet* set) {
  add(objdb::Held<AttributeSet>(set));
}

void AttrList::adopt(std::unique_ptr<AttributeSet> set) {
  owned_.sets.insert(set.get());
  try {
    push_back(set.get());
  } catch (...) {
    owned_.sets.erase(set.get());
    throw;
  }
  set.release();
}

void AttrList::adoptAt(size_t index) {
  owned_.sets.insert((*this)[index]);
}

void AttrList::replaceAt(size_t index, std::unique_ptr<AttributeSet> set) {
  owned_.sets.insert(set.get());
  try {
    replaceHeldAt(index, set.get());
  } catch (...) {
    owned_.sets.erase(set.get());
    throw;
  }
  set.release();
}

void AttrList::replaceHeldAt(size_t index, AttributeSet* set) {
  refresh();
  Entry entry = entered(objdb::Held<AttributeSet>(set));
  leave(entries_[index]);
  entries_[index] = std::move(entry);
}

bool AttrList::erase(size_t index) {
  refresh();
  if (index >= entries_.size()) return false;
  const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(index);
  AttributeSet* set = at->held.get();
  leave(*at);
  entries_.erase(at);
  // Freed once out of the list: what its destructor tells finds the list
  // whole, and the cut counts any other entry of it.
  if (owned_.sets.erase(set) != 0) delete set;
  return true;
}

void AttrList::clear() {
  entries_.clear();
  // The sets it held stay in the old count; a fresh one counts new sets alone.
  letWatchGo();
  owned_.freeAll();
}

void AttrList::OwnedSets::freeAll() noexcept {
  std::unordered_set<const AttributeSet*> owned;
  owned.swap(sets);
  for (const AttributeSet* set : owned) delete set;
}

void AttrList::dropCut() const {
  std::erase_if(entries_, [this](const Entry& entry) {
    if (!entry.held.cut()) return false;
    leave(entry);
    return true;
  });
}
