#pragma once

// The implementation limits of the GL information record, in record order,
// each with the enumerant it is read with:
//   INT(field, enumerant)                one glGetIntegerv
//   INT_IF(field, enumerant, row)        the same, only when that row of the
//                                        extension table is available, else 0
//   FLOAT_IF(field, enumerant, row)      one glGetFloatv, likewise conditional
//   INT2(field, enumerant)               two values from one glGetIntegerv
// GL_MAX_CLIP_DISTANCES has the value of GL_MAX_CLIP_PLANES and is read again
// into its own field.

#include <GL/gl.h>
#include <GL/glext.h>

// clang-format off
#define VANDRILE_GL_LIMITS(INT, INT_IF, FLOAT_IF, INT2) \
  INT_IF(max3dTextureSize, GL_MAX_3D_TEXTURE_SIZE, EXT_texture3D) \
  INT(maxRectangleTextureSize, GL_MAX_RECTANGLE_TEXTURE_SIZE) \
  INT(maxRenderbufferSize, GL_MAX_RENDERBUFFER_SIZE) \
  INT(maxCubeMapTextureSize, GL_MAX_CUBE_MAP_TEXTURE_SIZE) \
  INT(maxTextureBufferSize, GL_MAX_TEXTURE_BUFFER_SIZE) \
  INT(maxTextureImageUnits, GL_MAX_TEXTURE_IMAGE_UNITS) \
  INT(maxTextureSize, GL_MAX_TEXTURE_SIZE) \
  FLOAT_IF(maxTextureMaxAnisotropy, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, EXT_texture_filter_anisotropic) \
  INT(maxLights, GL_MAX_LIGHTS) \
  INT(maxArrayTextureLayers, GL_MAX_ARRAY_TEXTURE_LAYERS) \
  INT(maxClipPlanes, GL_MAX_CLIP_PLANES) \
  INT(maxClipDistances, GL_MAX_CLIP_DISTANCES) \
  INT(maxColorTextureSamples, GL_MAX_COLOR_TEXTURE_SAMPLES) \
  INT(maxCombinedAtomicCounters, GL_MAX_COMBINED_ATOMIC_COUNTERS) \
  INT(maxCombinedFragmentUniformComponents, GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS) \
  INT(maxCombinedGeometryUniformComponents, GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS) \
  INT(maxCombinedTextureImageUnits, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) \
  INT(maxCombinedUniformBlocks, GL_MAX_COMBINED_UNIFORM_BLOCKS) \
  INT(maxCombinedVertexUniformComponents, GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS) \
  INT(maxDepthTextureSamples, GL_MAX_DEPTH_TEXTURE_SAMPLES) \
  INT(maxDrawBuffers, GL_MAX_DRAW_BUFFERS) \
  INT(maxDualSourceDrawBuffers, GL_MAX_DUAL_SOURCE_DRAW_BUFFERS) \
  INT(maxElementsIndices, GL_MAX_ELEMENTS_INDICES) \
  INT(maxElementsVertices, GL_MAX_ELEMENTS_VERTICES) \
  INT(maxFragmentAtomicCounters, GL_MAX_FRAGMENT_ATOMIC_COUNTERS) \
  INT(maxFragmentShaderStorageBlocks, GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS) \
  INT(maxFragmentInputComponents, GL_MAX_FRAGMENT_INPUT_COMPONENTS) \
  INT(maxFragmentUniformComponents, GL_MAX_FRAGMENT_UNIFORM_COMPONENTS) \
  INT(maxFragmentUniformVectors, GL_MAX_FRAGMENT_UNIFORM_VECTORS) \
  INT(maxFragmentUniformBlocks, GL_MAX_FRAGMENT_UNIFORM_BLOCKS) \
  INT(maxFramebufferWidth, GL_MAX_FRAMEBUFFER_WIDTH) \
  INT(maxFramebufferHeight, GL_MAX_FRAMEBUFFER_HEIGHT) \
  INT(maxFramebufferLayers, GL_MAX_FRAMEBUFFER_LAYERS) \
  INT(maxFramebufferSamples, GL_MAX_FRAMEBUFFER_SAMPLES) \
  INT(maxGeometryAtomicCounters, GL_MAX_GEOMETRY_ATOMIC_COUNTERS) \
  INT(maxGeometryShaderStorageBlocks, GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS) \
  INT(maxGeometryInputComponents, GL_MAX_GEOMETRY_INPUT_COMPONENTS) \
  INT(maxGeometryOutputComponents, GL_MAX_GEOMETRY_OUTPUT_COMPONENTS) \
  INT(maxGeometryTextureImageUnits, GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS) \
  INT(maxGeometryUniformBlocks, GL_MAX_GEOMETRY_UNIFORM_BLOCKS) \
  INT(maxGeometryUniformComponents, GL_MAX_GEOMETRY_UNIFORM_COMPONENTS) \
  INT(maxIntegerSamples, GL_MAX_INTEGER_SAMPLES) \
  INT(maxLabelLength, GL_MAX_LABEL_LENGTH) \
  INT(maxProgramTexelOffset, GL_MAX_PROGRAM_TEXEL_OFFSET) \
  INT(minProgramTexelOffset, GL_MIN_PROGRAM_TEXEL_OFFSET) \
  INT(maxShaderStorageBufferBindings, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS) \
  INT(maxUniformBufferBindings, GL_MAX_UNIFORM_BUFFER_BINDINGS) \
  INT(maxUniformBlockSize, GL_MAX_UNIFORM_BLOCK_SIZE) \
  INT(maxUniformLocations, GL_MAX_UNIFORM_LOCATIONS) \
  INT(maxVertexAtomicCounters, GL_MAX_VERTEX_ATOMIC_COUNTERS) \
  INT(maxVertexAttribs, GL_MAX_VERTEX_ATTRIBS) \
  INT(maxVertexShaderStorageBlocks, GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS) \
  INT(maxVertexTextureImageUnits, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) \
  INT(maxVertexUniformComponents, GL_MAX_VERTEX_UNIFORM_COMPONENTS) \
  INT(maxVertexUniformVectors, GL_MAX_VERTEX_UNIFORM_VECTORS) \
  INT(maxVertexOutputComponents, GL_MAX_VERTEX_OUTPUT_COMPONENTS) \
  INT(maxVertexUniformBlocks, GL_MAX_VERTEX_UNIFORM_BLOCKS) \
  INT(maxVertexAttribRelativeOffset, GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET) \
  INT(maxVertexAttribBindings, GL_MAX_VERTEX_ATTRIB_BINDINGS) \
  INT(maxElementIndex, GL_MAX_ELEMENT_INDEX) \
  INT2(maxViewportDims, GL_MAX_VIEWPORT_DIMS) \
  INT(maxViewports, GL_MAX_VIEWPORTS) \
  INT(maxComputeShaderStorageBlocks, GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS) \
  INT(maxCombinedShaderStorageBlocks, GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS) \
  INT(maxComputeUniformBlocks, GL_MAX_COMPUTE_UNIFORM_BLOCKS) \
  INT(maxComputeTextureImageUnits, GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS) \
  INT(maxComputeUniformComponents, GL_MAX_COMPUTE_UNIFORM_COMPONENTS) \
  INT(maxComputeAtomicCounters, GL_MAX_COMPUTE_ATOMIC_COUNTERS) \
  INT(maxComputeAtomicCounterBuffers, GL_MAX_COMPUTE_ATOMIC_COUNTER_BUFFERS) \
  INT(maxCombinedComputeUniformComponents, GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS)
// clang-format on
