#version 140
// No lighting: the diffuse colour, as fixed-function GL draws unlit.
${MaterialParameters}

vec4 calcColor(MaterialParameters material) { return material.diffuse; }
