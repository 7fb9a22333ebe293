// A value that is one constant: the header defines ${N}Value (and
// IS_FLOAT_TYPE when the type is float). Every getter answers it.
ivec2 get${N}Size() { return ivec2(1, 1); }
${T} get${N}(vec2 pos) { return ${N}Value; }
${T} get${N}(vec2 pos, out int chosenIx) { chosenIx = 0; return ${N}Value; }
${T} getClamped${N}(vec2 pos) { return ${N}Value; }
${T} getClamped${N}(vec2 pos, out int chosenIx) { chosenIx = 0; return ${N}Value; }
${T} get${N}Raw(vec2 pos) { return ${N}Value; }
${T} get${N}Sample(vec2 pos, int sample) { return ${N}Value; }
${T} getClamped${N}Sample(vec2 pos, int sample) { return ${N}Value; }
${T} get${N}SampleRaw(vec2 pos, int sample) { return ${N}Value; }
vec2 get${N}GatherCoord(vec2 pos, int ix) { return vec2(0.0); }
vec4 get${N}Gather(vec2 pos, int ix, out ivec4 chosen) {
  chosen = ivec4(0);
#ifdef IS_FLOAT_TYPE
  return vec4(${N}Value);
#else
  return vec4(${N}Value[ix]);
#endif
}
vec4 get${N}SampleGather(vec2 pos, int sample, int ix) {
  ivec4 chosen;
  return get${N}Gather(pos, ix, chosen);
}
