#version 140
// No user clip planes.
void clipVert(vec4 loc) {}
