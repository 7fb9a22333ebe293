// The material a fragment is coloured with, as the channels give it and the
// preprocessing changes it: the one definition the fragment pieces share.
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
