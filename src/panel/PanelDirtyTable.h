#pragma once

// Which panels must gather their framebuffer request again, by panel
// identity. One table serves the process and any thread; every operation
// holds its lock for the whole lookup and change. The table is made on first
// use and never destroyed, so that panels still alive when the process ends
// (held by static objects or by threads the run time does not join) find it
// intact.

namespace panel::dirtytable {

// Enters the panel as dirty unless it is present.
void add(const void* panel);
// Sets the panel's flag, entering it when absent.
void markDirty(const void* panel);
// The panel's flag (false when absent); with `clear`, sets it to false.
bool takeDirty(const void* panel, bool clear);
void remove(const void* panel);

}  // namespace panel::dirtytable
