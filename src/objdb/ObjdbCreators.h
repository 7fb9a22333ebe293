#pragma once

// Registers the creators of the persistent classes of the object database
// (the start-up code calls it once; calling it again is harmless).
void registerObjdbCreators();
