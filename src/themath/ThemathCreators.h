#pragma once

// Registers the creators of the geometry kernel's persistent value classes
// (the start-up code calls it once; calling it again is harmless).
void registerThemathCreators();
