#version 330 core
// Linear depth: 0 at the near plane, 1 at the far plane. The depth buffer is
// read through the depth library's getDepth.
in vec2 nDepthPos;
in vec2 ProjPos;

// x = 2 near, y = far + near, z = far - near.
uniform vec3 nfInfo;
// From normalized device coordinates to eye space.
uniform mat4 clipToViewMatrix;
// x = near, y = 1 / (far - near).
uniform vec2 nearFar;

float getDepth(vec2 pos);

void main() {
  float depth = getDepth(nDepthPos);
  if (depth == 1.0) {
    gl_FragDepth = 1.0;
    return;
  }
  vec4 v = clipToViewMatrix * vec4(ProjPos, depth * 2.0 - 1.0, 1.0);
  float z = v.z / v.w;
  gl_FragDepth = (-z - nearFar.x) * nearFar.y;
}
