// A value read from a multisampled texture: ${N} names it, ${T} is its type
// and ${S} the components taken. Positions are pixel positions. The samples
// of a pixel are resolved by MSRESOLVEMETHOD: 0 average, 1 first sample,
// 2 minimum, 3 maximum (with IS_FLOAT_TYPE the chosen sample is reported).
uniform sampler2DMS ${N}BufferMS;
uniform vec4 ${N}BufferVP;
uniform vec4 ${N}BufferTransform;
uniform ivec2 ${N}BufferSize;
uniform int ${N}BufferMSSamples;

ivec2 get${N}Size() { return ${N}BufferSize; }
vec2 get${N}Texel(vec2 pos) { return pos * ${N}BufferTransform.zw + ${N}BufferTransform.xy; }
vec2 get${N}ClampedTexel(vec2 pos) {
  return clamp(get${N}Texel(pos), ${N}BufferVP.xy, ${N}BufferVP.zw);
}

${T} resolve${N}(ivec2 p, out int chosenIx) {
  chosenIx = -1;
#if MSRESOLVEMETHOD == 0
  ${T} sum = texelFetch(${N}BufferMS, p, 0).${S};
  for (int i = 1; i < ${N}BufferMSSamples; ++i) sum += texelFetch(${N}BufferMS, p, i).${S};
  return sum / float(max(${N}BufferMSSamples, 1));
#elif MSRESOLVEMETHOD == 1
  chosenIx = 0;
  return texelFetch(${N}BufferMS, p, 0).${S};
#elif MSRESOLVEMETHOD == 2 || MSRESOLVEMETHOD == 3
#if MSRESOLVEMETHOD == 2
  ${T} best = ${T}(3.402823466e+38);
#else
  ${T} best = ${T}(-3.402823466e+38);
#endif
  for (int i = 0; i < ${N}BufferMSSamples; ++i) {
    ${T} v = texelFetch(${N}BufferMS, p, i).${S};
#ifdef IS_FLOAT_TYPE
#if MSRESOLVEMETHOD == 2
    if (v < best) {
#else
    if (v > best) {
#endif
      best = v;
      chosenIx = i;
    }
#else
#if MSRESOLVEMETHOD == 2
    best = min(best, v);
#else
    best = max(best, v);
#endif
#endif
  }
  return best;
#else
  return ${T}(0);
#endif
}

float resolve${N}Component(ivec2 p, int ix, out int chosenIx) {
  chosenIx = -1;
#if MSRESOLVEMETHOD == 0
  float sum = 0.0;
  for (int i = 0; i < ${N}BufferMSSamples; ++i) sum += texelFetch(${N}BufferMS, p, i)[ix];
  return sum / float(max(${N}BufferMSSamples, 1));
#elif MSRESOLVEMETHOD == 1
  chosenIx = 0;
  return texelFetch(${N}BufferMS, p, 0)[ix];
#elif MSRESOLVEMETHOD == 2 || MSRESOLVEMETHOD == 3
#if MSRESOLVEMETHOD == 2
  float best = 3.402823466e+38;
#else
  float best = -3.402823466e+38;
#endif
  for (int i = 0; i < ${N}BufferMSSamples; ++i) {
    float v = texelFetch(${N}BufferMS, p, i)[ix];
#if MSRESOLVEMETHOD == 2
    if (v < best) {
#else
    if (v > best) {
#endif
      best = v;
      chosenIx = i;
    }
  }
  return best;
#else
  return 0.0;
#endif
}

${T} get${N}Raw(vec2 pos) {
  int chosenIx;
  return resolve${N}(ivec2(pos), chosenIx);
}
${T} get${N}(vec2 pos, out int chosenIx) { return resolve${N}(ivec2(get${N}Texel(pos)), chosenIx); }
${T} get${N}(vec2 pos) {
  int chosenIx;
  return get${N}(pos, chosenIx);
}
${T} getClamped${N}(vec2 pos, out int chosenIx) {
  return resolve${N}(ivec2(get${N}ClampedTexel(pos)), chosenIx);
}
${T} getClamped${N}(vec2 pos) {
  int chosenIx;
  return getClamped${N}(pos, chosenIx);
}
${T} get${N}Sample(vec2 pos, int sample) { return get${N}(pos); }
${T} getClamped${N}Sample(vec2 pos, int sample) { return getClamped${N}(pos); }
${T} get${N}SampleRaw(vec2 pos, int sample) { return texelFetch(${N}BufferMS, ivec2(pos), sample).${S}; }
float get${N}ComponentRaw(vec2 pos, int ix, out int chosen) {
  return resolve${N}Component(ivec2(pos), ix, chosen);
}
float get${N}SampleRaw(vec2 pos, int sample, int ix) {
  return texelFetch(${N}BufferMS, ivec2(pos), sample)[ix];
}
// The four pixels around the position in textureGather's order, with the
// sample each one chose; clamping always applies.
vec2 get${N}GatherCoord(vec2 pos, int ix) {
  vec2 c = floor(get${N}ClampedTexel(pos) - 0.5);
  vec2 offsets[4] = vec2[4](vec2(0.5, 1.5), vec2(1.5, 1.5), vec2(1.5, 0.5), vec2(0.5, 0.5));
  return clamp(c + offsets[ix], ${N}BufferVP.xy, ${N}BufferVP.zw);
}
vec4 get${N}Gather(vec2 pos, int ix, out ivec4 chosen) {
  vec4 result;
  for (int k = 0; k < 4; ++k) {
    int c;
    result[k] = resolve${N}Component(ivec2(get${N}GatherCoord(pos, k)), ix, c);
    chosen[k] = c;
  }
  return result;
}
vec4 get${N}SampleGather(vec2 pos, int sample, int ix) {
  vec4 result;
  for (int k = 0; k < 4; ++k) {
    result[k] = texelFetch(${N}BufferMS, ivec2(get${N}GatherCoord(pos, k)), sample)[ix];
  }
  return result;
}
