#version 140
// No lighting: the diffuse colour, as fixed-function GL draws unlit.
struct MaterialParameters {
  vec4 emission;
  vec4 ambient;
  vec4 diffuse;
  vec4 specular;
  float shininess;
  vec4 opacity;
  vec3 normal;
  bool usePBR;
  vec3 albedo;
  float metallic;
  float roughness;
  float ao;
};

vec4 calcColor(MaterialParameters material) { return material.diffuse; }
