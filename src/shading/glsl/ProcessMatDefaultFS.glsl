#version 140
// The material as the channels gave it.
${MaterialParameters}

void preProcessMaterial(inout MaterialParameters material) {}
