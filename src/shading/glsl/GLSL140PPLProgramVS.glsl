// The vertex stage of the per-pixel lighting program. The generated header
// in front of it defines the interp functions of the per-vertex channels.
void clipVert(vec4 loc);
void generateVertexInfo(out vec4 worldPos, out vec4 prevWorldPos, out vec3 worldNormal,
                        out vec3 worldTangent, out vec3 worldBitangent, out vec2 texCoord);

layout(std140, row_major) uniform Transforms {
  mat4 modelViewMatrix;
  mat4 normalModelViewMatrix;
  mat4 projectionMatrix;
};
uniform mat4 modelViewProjPrev;

out vec4 fposEye;
out vec4 fposClip;
out vec4 fposClipPrev;
out vec3 fnormalEye;
out vec3 ftangentEye;
out vec3 fbitangentEye;
out vec2 ftexCoord;
out float ffogFragCoord;

void main() {
  vec4 worldPos;
  vec4 prevWorldPos;
  vec3 worldNormal;
  vec3 worldTangent;
  vec3 worldBitangent;
  generateVertexInfo(worldPos, prevWorldPos, worldNormal, worldTangent, worldBitangent, ftexCoord);
  clipVert(worldPos);
  vec4 view = modelViewMatrix * worldPos;
  fnormalEye = normalize((normalModelViewMatrix * vec4(worldNormal, 0.0)).xyz);
  ftangentEye = normalize((normalModelViewMatrix * vec4(worldTangent, 0.0)).xyz);
  fbitangentEye = normalize((normalModelViewMatrix * vec4(worldBitangent, 0.0)).xyz);
  fposClip = projectionMatrix * view;
  fposClipPrev = modelViewProjPrev * prevWorldPos;
  gl_Position = fposClip;
  fposEye = view;
  ffogFragCoord = length(view);
  interpDiffuse();
  interpAmbient();
  interpEmission();
  interpSpecular();
  interpShininess();
  interpOpacity();
}
