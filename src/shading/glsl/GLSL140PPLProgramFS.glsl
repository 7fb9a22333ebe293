// The fragment stage of the per-pixel lighting program. The generated header
// in front of it defines the getMat functions of the channels.
${MaterialParameters}

bool testAlpha(float alpha);
void writeNormal(vec3 n);
void writeAlbedo(vec3 a);
void writeVelocity();
void preProcessMaterial(inout MaterialParameters material);
vec4 calcColor(MaterialParameters material);

uniform float OpacityFactor = 1.0;
out vec4 FragColor;

void main() {
  MaterialParameters material;
  material.diffuse = getMatDiffuse();
  material.opacity = getMatOpacity();
  float alpha = OpacityFactor * material.diffuse.a * material.opacity.r;
  if (!testAlpha(alpha)) discard;
  material.ambient = getMatAmbient();
  material.emission = getMatEmission();
  material.specular = getMatSpecular();
  material.shininess = getMatShininess().r;
  material.normal = getMatNormal();
  material.usePBR = false;
  material.albedo = material.diffuse.rgb;
  material.roughness = 1.0 - min(1.0, max(material.shininess / 128.0, material.specular.r));
  material.metallic = 0.0;
  material.ao = 1.0;
  preProcessMaterial(material);
  vec4 result = calcColor(material);
  result.a = alpha;
  FragColor = result;
  writeNormal(material.normal);
  writeAlbedo(material.albedo);
  writeVelocity();
}
