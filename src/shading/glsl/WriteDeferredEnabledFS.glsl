#version 140
// Extra outputs for deferred shading and velocity. An albedo alpha of 0
// marks values written by a shader.
uniform vec2 unjitter = vec2(0.0, 0.0);

in vec4 fposClipPrev;
in vec4 fposClip;

out vec4 outNormal;
out vec4 outAlbedo;
out vec2 outVelocity;

void writeNormal(vec3 n) { outNormal = vec4(n * 0.5 + 0.5, 0.0); }

void writeAlbedo(vec3 a) { outAlbedo = vec4(a, 0.0); }

void writeVelocity(vec2 v) { outVelocity = v; }

void writeVelocity() {
  outVelocity = 0.5 * (fposClip.xy / fposClip.w - fposClipPrev.xy / fposClipPrev.w + unjitter);
}
