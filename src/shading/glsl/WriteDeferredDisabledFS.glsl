#version 140
// Deferred outputs switched off: the same functions, doing nothing.
void writeNormal(vec3 n) {}
void writeAlbedo(vec3 a) {}
void writeVelocity(vec2 v) {}
void writeVelocity() {}
