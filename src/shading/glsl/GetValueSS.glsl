// A value read from a single-sampled texture: ${N} names it, ${T} is its
// type and ${S} the components taken. Positions are normalized texture
// coordinates; SUPPRESS_CLAMP leaves the clamping out.
uniform sampler2D ${N}Buffer;
// Lower-left and upper-right corner of the readable rectangle.
uniform vec4 ${N}BufferVP;
// Offset (xy) and scale (zw) from the caller's position to the texture's.
uniform vec4 ${N}BufferTransform;

ivec2 get${N}Size() { return textureSize(${N}Buffer, 0); }
vec2 get${N}Texel(vec2 pos) { return pos * ${N}BufferTransform.zw + ${N}BufferTransform.xy; }
vec2 get${N}ClampedTexel(vec2 pos) {
#ifdef SUPPRESS_CLAMP
  return get${N}Texel(pos);
#else
  return clamp(get${N}Texel(pos), ${N}BufferVP.xy, ${N}BufferVP.zw);
#endif
}
${T} get${N}Raw(vec2 pos) { return texture(${N}Buffer, pos).${S}; }
${T} get${N}(vec2 pos) { return get${N}Raw(get${N}Texel(pos)); }
${T} get${N}(vec2 pos, out int chosenIx) { chosenIx = 0; return get${N}(pos); }
${T} getClamped${N}(vec2 pos) { return get${N}Raw(get${N}ClampedTexel(pos)); }
${T} getClamped${N}(vec2 pos, out int chosenIx) { chosenIx = 0; return getClamped${N}(pos); }
${T} get${N}Sample(vec2 pos, int sample) { return get${N}(pos); }
${T} getClamped${N}Sample(vec2 pos, int sample) { return getClamped${N}(pos); }
${T} get${N}SampleRaw(vec2 pos, int sample) { return get${N}Raw(pos); }
// The four texels around the position in textureGather's order.
vec2 get${N}GatherCoord(vec2 pos, int ix) {
  vec2 size = vec2(get${N}Size());
  vec2 c = floor(get${N}Texel(pos) * size - 0.5);
  vec2 offsets[4] = vec2[4](vec2(0.5, 1.5), vec2(1.5, 1.5), vec2(1.5, 0.5), vec2(0.5, 0.5));
  return (c + offsets[ix]) / size;
}
vec4 get${N}Gather(vec2 pos, int ix, out ivec4 chosen) {
  chosen = ivec4(0);
  vec4 result;
  for (int k = 0; k < 4; ++k) result[k] = texture(${N}Buffer, get${N}GatherCoord(pos, k))[ix];
  return result;
}
vec4 get${N}SampleGather(vec2 pos, int sample, int ix) {
  ivec4 chosen;
  return get${N}Gather(pos, ix, chosen);
}
