#pragma once

// Registers the creator of every persistent class of the library, so that object
// files can be read. The library's load routine calls it first; calling it again
// in the same runtime (core/util/Runtime.h) does nothing.
void registerPersistentClasses();
