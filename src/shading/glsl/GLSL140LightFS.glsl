// Lighting from the light model's uniform block: Blinn-Phong, or
// physically based when the material asks for it, each optionally with
// image-based lighting (IBL defined by the header).
#define MAX_NUM_LIGHTS 100
#define BRIGHTNESS 1.0
#define PI 3.14159265359

#ifdef IBL
uniform samplerCube irradianceMap;
uniform samplerCube prefilterMap;
uniform float maxReflectionLOD;
uniform sampler2D brdfLUT;
#endif

struct LightSourceParameters {
  vec4 ambient;
  vec4 diffuse;
  vec4 specular;
  vec4 position;       // eye space; w = 0: directional
  vec3 spotDirection;  // eye space
  vec4 spotParams;     // exponent, cut-off (radians), cos(cut-off) or -1
  vec3 atten;          // constant, linear, quadratic
};

// GLSL 1.40 has no instance names: the members are named for the block.
layout(std140) uniform LightModel {
  vec4 lightModelAmbient;
  int lightModelNumLights;
  LightSourceParameters lightModelLights[MAX_NUM_LIGHTS];
};

// View directions to the environment's directions.
uniform mat3 viewToIBL;

in vec4 fposEye;
in float ffogFragCoord;

${MaterialParameters}

float spotFactor(int i, vec3 l) {
  vec4 p = lightModelLights[i].spotParams;
  if (p.z == -1.0) return 1.0;
  float c = dot(-l, lightModelLights[i].spotDirection);
  if (c < p.z) return 0.0;
  return pow(max(c, 0.0), p.x);
}

float attenuation(vec3 u, vec3 atten) {
  float d2 = dot(u, u);
  float d = d2 > 0.0 ? sqrt(d2) : 0.0;
  return 1.0 / dot(atten, vec3(1.0, d, d2));
}

vec3 lightVector(int i, vec3 p) {
  vec4 position = lightModelLights[i].position;
  return position.w == 0.0 ? position.xyz : position.xyz - p;
}

vec4 basicLighting(MaterialParameters m, vec3 p) {
  vec3 n = m.normal;
  vec3 v = normalize(-p);
  vec3 color = m.emission.rgb;
#ifdef IBL
  color += BRIGHTNESS * texture(irradianceMap, viewToIBL * n).rgb * m.diffuse.rgb;
  float r = 1.0 - min(1.0, m.shininess / 128.0);
  color += BRIGHTNESS * textureLod(prefilterMap, viewToIBL * reflect(-v, n), r * maxReflectionLOD).rgb *
           m.specular.rgb;
#else
  color += m.ambient.rgb * lightModelAmbient.rgb;
#endif
  int count = min(lightModelNumLights, MAX_NUM_LIGHTS);
  for (int i = 0; i < count; ++i) {
    vec3 u = lightVector(i, p);
    vec3 l = normalize(u);
    float kd = max(dot(n, l), 0.0);
    if (kd > 0.0) {
      vec3 h = normalize(l + v);
      float ks = pow(max(0.0, dot(n, h)), m.shininess);
      float f = attenuation(u, lightModelLights[i].atten) * spotFactor(i, l);
      color += f * (lightModelLights[i].ambient.rgb * m.ambient.rgb +
                    lightModelLights[i].diffuse.rgb * m.diffuse.rgb * kd +
                    lightModelLights[i].specular.rgb * m.specular.rgb * ks);
    }
  }
  return vec4(color, 1.0);
}

float distributionGGX(float nh, float roughness) {
  float a = roughness * roughness;
  float a2 = a * a;
  float d = nh * nh * (a2 - 1.0) + 1.0;
  return a2 / (PI * d * d);
}

float geometrySchlickGGX(float nv, float roughness) {
  float r = roughness + 1.0;
  float k = r * r / 8.0;
  return nv / (nv * (1.0 - k) + k);
}

float geometrySmith(float nv, float nl, float roughness) {
  return geometrySchlickGGX(nv, roughness) * geometrySchlickGGX(nl, roughness);
}

vec3 fresnelSchlick(float cosTheta, vec3 f0) {
  return max(f0 + (1.0 - f0) * pow(1.0 - min(cosTheta, 1.0), 5.0), 0.0);
}

vec4 pbrLighting(MaterialParameters m, vec3 p) {
  vec3 N = m.normal;
  vec3 V = normalize(-p);
  vec3 f0 = mix(vec3(0.04), m.albedo, m.metallic);
  float nv = max(dot(N, V), 0.0);
  vec3 lo = vec3(0.0);
  int count = min(lightModelNumLights, MAX_NUM_LIGHTS);
  for (int i = 0; i < count; ++i) {
    vec3 u = lightVector(i, p);
    vec3 L = normalize(u);
    vec3 H = normalize(L + V);
    float nl = max(dot(N, L), 0.0);
    float f = attenuation(u, lightModelLights[i].atten) * spotFactor(i, L);
    vec3 radiance = lightModelLights[i].diffuse.rgb * f * PI;
    float ndf = distributionGGX(max(dot(N, H), 0.0), m.roughness);
    float g = geometrySmith(nv, nl, m.roughness);
    vec3 F = fresnelSchlick(max(dot(H, V), 0.0), f0);
    vec3 kD = (vec3(1.0) - F) * (1.0 - m.metallic);
    vec3 specular = ndf * g * F / max(4.0 * nv * nl, 0.001);
    lo += (kD * m.albedo / PI + specular) * radiance * nl;
  }
#ifdef IBL
  vec3 F = f0 + (max(vec3(1.0 - m.roughness), f0) - f0) * pow(1.0 - nv, 5.0);
  vec3 kD = (vec3(1.0) - F) * (1.0 - m.metallic);
  vec3 diffuse = BRIGHTNESS * texture(irradianceMap, viewToIBL * N).rgb * m.albedo;
  vec2 brdf = texture(brdfLUT, vec2(nv, m.roughness)).rg;
  vec3 specular = BRIGHTNESS *
                  textureLod(prefilterMap, viewToIBL * reflect(-V, N), m.roughness * maxReflectionLOD).rgb *
                  (F * brdf.x + brdf.y);
  vec3 ambient = (kD * diffuse + specular) * m.ao;
#else
  vec3 ambient = m.ambient.rgb * lightModelAmbient.rgb;
#endif
  return vec4(m.emission.rgb + ambient + lo, 1.0);
}

vec4 calcColor(MaterialParameters material) {
  vec3 p = fposEye.xyz / fposEye.w;
  return material.usePBR ? pbrLighting(material, p) : basicLighting(material, p);
}
