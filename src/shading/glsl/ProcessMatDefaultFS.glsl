#version 140
// The material as the channels gave it.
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

void preProcessMaterial(inout MaterialParameters material) {}
