#pragma once

// Registers the creators of the grid and cell classes (the start-up code
// calls it once; calling it again is harmless).
void registerGridCreators();
