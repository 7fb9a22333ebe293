#pragma once

// Whether one Modifiable hears another's changes, for setters that would
// otherwise close a ring of listeners: each member of such a ring passes
// every change on to the next without end, and the members that hold each
// other are never freed.

class Modifiable;

// True when `target` is `from` or one of its listeners, or one of theirs,
// and so on (a Modifiable reports what it hears as its own change).
// Listeners that are not Modifiables pass nothing on and end the walk.
bool hearsChangesOf(const Modifiable& from, const Modifiable* target);
