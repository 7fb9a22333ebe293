#pragma once

// Registers the creator of every persistent class of the library, so that object
// files can be read. The library's load routine calls it first; calling it again
// in the same runtime (core/util/Runtime.h) does nothing.
void registerPersistentClasses();

// Makes the process-wide defaults that material, scene and text code look up, so that they exist
// before the first Java call and their cost falls on the load rather than on the first frame: the
// keys of the nine material channels, the default material, the light-model key with the default
// light model, the unset texture parameters and the shared empty text source. Each is a service
// of the runtime or a constant made once; calling it again does nothing new.
void makeProcessDefaults();

// Everything the load routine does before it turns to the Java VM, in this order: the creators of
// the persistent classes and then the legacy trimmed-curve names, the process-wide defaults, the
// shading layer's material programs and the root panel factory, and the descriptors of the scene
// classes. Runs once per runtime: a second call in the same runtime registers nothing again.
void registerLibraryServices();
