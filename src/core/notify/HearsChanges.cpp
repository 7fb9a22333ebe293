#include "core/notify/HearsChanges.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/notify/Modifiable.h"

HearingCheck checkHearing(const Modifiable& holder, std::span<const Modifiable* const> heard) {
  // The walk writes its marks on what it meets, which other threads' objects
  // may hear too.
  const Modifiable::LinkScope links;
  return links.check(holder, heard);
}

HearingCheck hearInstead(Modifiable& holder, Modifiable* previous, Modifiable* next) {
  const Modifiable::LinkScope links;
  return links.hearInstead(holder, previous, next);
}

HearingCheck Modifiable::checkHeld(const Modifiable& holder,
                                   std::span<const Modifiable* const> heard,
                                   std::uint32_t through) {
  // The holder's depth once it hears them all.
  std::uint32_t raisedTo = 0;
  for (const Modifiable* m : heard) {
    if (m != nullptr) raisedTo = std::max(raisedTo, m->depthHeld() + 1 + through);
  }
  // What hears the holder is deeper than the holder, and the holder itself
  // is not shallower than itself: nothing shallower can close a ring, and
  // no depth changes.
  if (raisedTo <= holder.depthHeld()) return {};

  // A dry run of the depths the links would raise, walked as
  // Modifiable::settleDepths walks: by depth before the change, each
  // Modifiable taken after everything it hears, with its raised depth final.
  // A ring shows as one of `heard` met on the way: its depth is at least the
  // holder's, and every Modifiable between the holder and it would be raised
  // too. What hears the holder hears something, so it has the marks of the
  // walk; the holder itself is not met again (that would be a ring already).
  const std::uint64_t walk = Modifiable::nextWalk();
  for (const Modifiable* m : heard) {
    if (m == &holder) return HearingCheck::kRing;
    if (m != nullptr && m->heard_) m->heard_->target = walk;
  }
  using Entry = std::pair<std::uint32_t, Modifiable*>;
  const auto deeper = [](const Entry& a, const Entry& b) { return a.first > b.first; };
  std::vector<Entry> queue;
  auto raiseListenersOf = [&](const Modifiable& node, std::uint32_t depth) {
    node.listeners().forEachHeld([&](IModifiedListener* listener) {
      Modifiable* hearer = listener->asModifiable();
      if (hearer == nullptr || depth + 1 <= hearer->depthHeld()) return;
      Modifiable::Heard& marks = *hearer->heard_;
      if (marks.walk != walk) {
        marks.walk = walk;
        marks.raised = depth + 1;
        queue.push_back({marks.depth, hearer});
        std::push_heap(queue.begin(), queue.end(), deeper);
      } else {
        marks.raised = std::max(marks.raised, depth + 1);
      }
    });
  };
  // Walked on all the same when too deep: a ring further up is the better
  // answer.
  bool tooDeep = raisedTo > kMaxHearingDepth;
  raiseListenersOf(holder, raisedTo);
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), deeper);
    const Modifiable* node = queue.back().second;
    queue.pop_back();
    const Modifiable::Heard& marks = *node->heard_;
    if (marks.target == walk) return HearingCheck::kRing;
    if (marks.raised > kMaxHearingDepth) tooDeep = true;
    raiseListenersOf(*node, marks.raised);
  }
  return tooDeep ? HearingCheck::kTooDeep : HearingCheck::kAllowed;
}

HearingCheck checkHearing(const Modifiable& holder, const Modifiable* heard) {
  return checkHearing(holder, std::span<const Modifiable* const>(&heard, 1));
}
