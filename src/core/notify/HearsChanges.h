#pragma once

// Whether one Modifiable may start hearing others, for the setters that link
// objects (a scene showing a renderable, a label anchored to an object, a
// camera following another, a layout holding a component, a panel using a
// layout, ...). Two links are refused:
// - one that closes a ring of listeners: each member of such a ring passes
//   every change on to the next without end, and the members that hold each
//   other are never freed;
// - one that makes a chain of Modifiables each hearing the next deeper than
//   kMaxHearingDepth: a notice passed on, and every walk of a holder through
//   what it holds (bounds, drawing, picking, deleting), goes some calls deeper
//   per link, and a deeper chain could end the process by overflowing a
//   thread's stack.

#include <cstdint>
#include <span>

class Modifiable;

// The deepest a chain of links may go: no Modifiable hears through a chain of
// more than this many. At this depth every walk of the scene classes and the
// panels holds on a thread of 1 MiB of stack (a Java thread's default).
inline constexpr std::uint32_t kMaxHearingDepth = 256;

// The answer of checkHearing: true when the link may be made.
class HearingCheck {
 public:
  enum Answer : std::uint8_t { kAllowed, kRing, kTooDeep };

  // Implicit, so that a check can answer with the enumerator alone.
  constexpr HearingCheck(Answer answer = kAllowed) : answer_(answer) {}
  explicit operator bool() const { return answer_ == kAllowed; }
  Answer answer() const { return answer_; }

 private:
  Answer answer_;
};

// Whether `holder` may start hearing each of `heard` (null entries are
// skipped): kRing when one of them is `holder` or hears its changes, directly
// or through others (a Modifiable reports what it hears as its own change);
// else kTooDeep when some Modifiable would then hear through a chain deeper
// than kMaxHearingDepth. Walks only the Modifiables whose depth the links
// would change, once each; a link to what is shallower than the holder walks
// nothing. Holds the process's lock of links (Modifiable::LinkScope) while it
// walks. Its answer may be out of date once it returns: a setter that links
// checks and links within one scope (hearInstead, or the scope's members), so
// that no other thread links between them.
HearingCheck checkHearing(const Modifiable& holder, std::span<const Modifiable* const> heard);
HearingCheck checkHearing(const Modifiable& holder, const Modifiable* heard);

// The link of a setter: when checkHearing(holder, next) allows it, holder
// stops hearing `previous` and hears `next` (either may be null; the same
// object is heard again), all in one step under the lock of links, so that
// two threads linking two objects into each other at once close no ring.
// Answers the check; a refusal changes nothing. Sends no notice: the setter
// tells its listeners once it returns.
HearingCheck hearInstead(Modifiable& holder, Modifiable* previous, Modifiable* next);
