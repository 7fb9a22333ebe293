#version 330 core
// A full-screen quad in normalized device coordinates.
in vec3 aPos;

out vec2 nDepthPos;
out vec2 ProjPos;

void main() {
  nDepthPos = aPos.xy * 0.5 + 0.5;
  ProjPos = aPos.xy;
  gl_Position = vec4(aPos, 1.0);
}
