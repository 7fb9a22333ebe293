// The vertex data of the per-pixel program from generic attributes. The
// position sits at location 0, so that writing it emits a vertex in
// immediate mode. The header defines transformTexCoord.
layout(location = 0) in vec4 iloc;
in vec3 inormal;
in vec2 itexCoord;

void generateVertexInfo(out vec4 worldPos, out vec4 prevWorldPos, out vec3 worldNormal,
                        out vec3 worldTangent, out vec3 worldBitangent, out vec2 texCoord) {
  // Positions do not move between frames.
  worldPos = iloc;
  prevWorldPos = iloc;
  worldNormal = inormal;
  worldTangent = vec3(1.0, 0.0, 0.0);
  worldBitangent = vec3(0.0, 1.0, 0.0);
  texCoord = transformTexCoord(itexCoord);
}
