// User clip planes: the header defines NUM_CLIP_PLANES. The planes are in
// the space of the vertex positions handed to clipVert.
layout(std140) uniform ClipPlanes {
  vec4 clipPlanes[NUM_CLIP_PLANES];
};

out float gl_ClipDistance[NUM_CLIP_PLANES];

void clipVert(vec4 loc) {
  for (int m = 0; m < NUM_CLIP_PLANES; ++m) {
    gl_ClipDistance[m] = dot(clipPlanes[m], loc);
  }
}
