#pragma once

// The GL extension table as one list: for each row, in order, the field of
// GLExtensions that holds it, the name looked for in the extension string
// and its entry points: the member that holds each, the name it is looked up
// by and its function-pointer type from glext.h (the four OpenGL 1.3
// multi-texture functions take theirs from the declarations in gl.h).
//   ROW(field, "name")  FN(field, member, "lookup name", PFN type)...  END(field)
// The two transform-feedback object functions are named in the plural by
// OpenGL (glGenTransformFeedbacks, glDeleteTransformFeedbacks); the singular
// member names stay, the lookup uses the real names, or the row could never
// be available.
// Four names come without their "GL_" prefix; the presence test still finds
// them under the driver's prefixed name.

#include <GL/gl.h>
#include <GL/glext.h>

// clang-format off
#define VANDRILE_GL_EXTENSION_TABLE(ROW, FN, END) \
  ROW(ARB_debug_output, "GL_ARB_debug_output") \
    FN(ARB_debug_output, glDebugMessageControlARB, "glDebugMessageControlARB", PFNGLDEBUGMESSAGECONTROLARBPROC) \
    FN(ARB_debug_output, glDebugMessageInsertARB, "glDebugMessageInsertARB", PFNGLDEBUGMESSAGEINSERTARBPROC) \
    FN(ARB_debug_output, glDebugMessageCallbackARB, "glDebugMessageCallbackARB", PFNGLDEBUGMESSAGECALLBACKARBPROC) \
    FN(ARB_debug_output, glGetDebugMessageLogARB, "glGetDebugMessageLogARB", PFNGLGETDEBUGMESSAGELOGARBPROC) \
  END(ARB_debug_output) \
  ROW(AMD_debug_output, "GL_AMD_debug_output") \
    FN(AMD_debug_output, glDebugMessageEnableAMD, "glDebugMessageEnableAMD", PFNGLDEBUGMESSAGEENABLEAMDPROC) \
    FN(AMD_debug_output, glDebugMessageInsertAMD, "glDebugMessageInsertAMD", PFNGLDEBUGMESSAGEINSERTAMDPROC) \
    FN(AMD_debug_output, glDebugMessageCallbackAMD, "glDebugMessageCallbackAMD", PFNGLDEBUGMESSAGECALLBACKAMDPROC) \
    FN(AMD_debug_output, glGetDebugMessageLogAMD, "glGetDebugMessageLogAMD", PFNGLGETDEBUGMESSAGELOGAMDPROC) \
  END(AMD_debug_output) \
  ROW(ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object") \
    FN(ARB_vertex_buffer_object, glBindBufferARB, "glBindBufferARB", PFNGLBINDBUFFERARBPROC) \
    FN(ARB_vertex_buffer_object, glDeleteBuffersARB, "glDeleteBuffersARB", PFNGLDELETEBUFFERSARBPROC) \
    FN(ARB_vertex_buffer_object, glGenBuffersARB, "glGenBuffersARB", PFNGLGENBUFFERSARBPROC) \
    FN(ARB_vertex_buffer_object, glBufferDataARB, "glBufferDataARB", PFNGLBUFFERDATAARBPROC) \
    FN(ARB_vertex_buffer_object, glBufferSubDataARB, "glBufferSubDataARB", PFNGLBUFFERSUBDATAARBPROC) \
    FN(ARB_vertex_buffer_object, glMapBufferARB, "glMapBufferARB", PFNGLMAPBUFFERARBPROC) \
    FN(ARB_vertex_buffer_object, glUnmapBufferARB, "glUnmapBufferARB", PFNGLUNMAPBUFFERARBPROC) \
    FN(ARB_vertex_buffer_object, glIsBufferARB, "glIsBufferARB", PFNGLISBUFFERARBPROC) \
  END(ARB_vertex_buffer_object) \
  ROW(ARB_copy_buffer, "GL_ARB_copy_buffer") \
    FN(ARB_copy_buffer, glCopyBufferSubData, "glCopyBufferSubData", PFNGLCOPYBUFFERSUBDATAPROC) \
  END(ARB_copy_buffer) \
  ROW(ARB_map_buffer_range, "GL_ARB_map_buffer_range") \
    FN(ARB_map_buffer_range, glMapBufferRange, "glMapBufferRange", PFNGLMAPBUFFERRANGEPROC) \
    FN(ARB_map_buffer_range, glFlushMappedBufferRange, "glFlushMappedBufferRange", PFNGLFLUSHMAPPEDBUFFERRANGEPROC) \
  END(ARB_map_buffer_range) \
  ROW(EXT_framebuffer_object, "GL_EXT_framebuffer_object") \
    FN(EXT_framebuffer_object, glGenerateMipmapEXT, "glGenerateMipmapEXT", PFNGLGENERATEMIPMAPEXTPROC) \
  END(EXT_framebuffer_object) \
  ROW(EXT_draw_range_elements, "GL_EXT_draw_range_elements") \
    FN(EXT_draw_range_elements, glDrawRangeElementsEXT, "glDrawRangeElementsEXT", PFNGLDRAWRANGEELEMENTSEXTPROC) \
  END(EXT_draw_range_elements) \
  ROW(EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays") \
    FN(EXT_multi_draw_arrays, glMultiDrawArraysEXT, "glMultiDrawArraysEXT", PFNGLMULTIDRAWARRAYSEXTPROC) \
    FN(EXT_multi_draw_arrays, glMultiDrawElementsEXT, "glMultiDrawElementsEXT", PFNGLMULTIDRAWELEMENTSEXTPROC) \
  END(EXT_multi_draw_arrays) \
  ROW(ARB_draw_instanced, "GL_ARB_draw_instanced") \
    FN(ARB_draw_instanced, glDrawArraysInstancedARB, "glDrawArraysInstancedARB", PFNGLDRAWARRAYSINSTANCEDARBPROC) \
    FN(ARB_draw_instanced, glDrawElementsInstancedARB, "glDrawElementsInstancedARB", PFNGLDRAWELEMENTSINSTANCEDARBPROC) \
  END(ARB_draw_instanced) \
  ROW(EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc") \
  END(EXT_texture_compression_s3tc) \
  ROW(ARB_texture_compression_bptc, "GL_ARB_texture_compression_bptc") \
  END(ARB_texture_compression_bptc) \
  ROW(ARB_texture_compression_rgtc, "GL_ARB_texture_compression_rgtc") \
  END(ARB_texture_compression_rgtc) \
  ROW(KHR_texture_compression_astc_hdr, "GL_KHR_texture_compression_astc_hdr") \
  END(KHR_texture_compression_astc_hdr) \
  ROW(KHR_texture_compression_astc_ldr, "GL_KHR_texture_compression_astc_ldr") \
  END(KHR_texture_compression_astc_ldr) \
  ROW(ARB_texture_non_power_of_two, "GL_ARB_texture_non_power_of_two") \
  END(ARB_texture_non_power_of_two) \
  ROW(ARB_texture_compression, "GL_ARB_texture_compression") \
    FN(ARB_texture_compression, glCompressedTexImage3DARB, "glCompressedTexImage3DARB", PFNGLCOMPRESSEDTEXIMAGE3DARBPROC) \
    FN(ARB_texture_compression, glCompressedTexImage2DARB, "glCompressedTexImage2DARB", PFNGLCOMPRESSEDTEXIMAGE2DARBPROC) \
    FN(ARB_texture_compression, glCompressedTexImage1DARB, "glCompressedTexImage1DARB", PFNGLCOMPRESSEDTEXIMAGE1DARBPROC) \
    FN(ARB_texture_compression, glCompressedTexSubImage3DARB, "glCompressedTexSubImage3DARB", PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC) \
    FN(ARB_texture_compression, glCompressedTexSubImage2DARB, "glCompressedTexSubImage2DARB", PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC) \
    FN(ARB_texture_compression, glCompressedTexSubImage1DARB, "glCompressedTexSubImage1DARB", PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC) \
    FN(ARB_texture_compression, glGetCompressedTexImageARB, "glGetCompressedTexImageARB", PFNGLGETCOMPRESSEDTEXIMAGEARBPROC) \
  END(ARB_texture_compression) \
  ROW(ARB_blend_func_extended, "GL_ARB_blend_func_extended") \
    FN(ARB_blend_func_extended, glBindFragDataLocationIndexed, "glBindFragDataLocationIndexed", PFNGLBINDFRAGDATALOCATIONINDEXEDPROC) \
    FN(ARB_blend_func_extended, glGetFragDataIndex, "glGetFragDataIndex", PFNGLGETFRAGDATAINDEXPROC) \
  END(ARB_blend_func_extended) \
  ROW(EXT_gpu_shader4, "GL_EXT_gpu_shader4") \
    FN(EXT_gpu_shader4, glGetUniformuivEXT, "glGetUniformuivEXT", PFNGLGETUNIFORMUIVEXTPROC) \
    FN(EXT_gpu_shader4, glBindFragDataLocationEXT, "glBindFragDataLocationEXT", PFNGLBINDFRAGDATALOCATIONEXTPROC) \
    FN(EXT_gpu_shader4, glGetFragDataLocationEXT, "glGetFragDataLocationEXT", PFNGLGETFRAGDATALOCATIONEXTPROC) \
    FN(EXT_gpu_shader4, glUniform1uiEXT, "glUniform1uiEXT", PFNGLUNIFORM1UIEXTPROC) \
    FN(EXT_gpu_shader4, glUniform2uiEXT, "glUniform2uiEXT", PFNGLUNIFORM2UIEXTPROC) \
    FN(EXT_gpu_shader4, glUniform3uiEXT, "glUniform3uiEXT", PFNGLUNIFORM3UIEXTPROC) \
    FN(EXT_gpu_shader4, glUniform4uiEXT, "glUniform4uiEXT", PFNGLUNIFORM4UIEXTPROC) \
    FN(EXT_gpu_shader4, glUniform1uivEXT, "glUniform1uivEXT", PFNGLUNIFORM1UIVEXTPROC) \
    FN(EXT_gpu_shader4, glUniform2uivEXT, "glUniform2uivEXT", PFNGLUNIFORM2UIVEXTPROC) \
    FN(EXT_gpu_shader4, glUniform3uivEXT, "glUniform3uivEXT", PFNGLUNIFORM3UIVEXTPROC) \
    FN(EXT_gpu_shader4, glUniform4uivEXT, "glUniform4uivEXT", PFNGLUNIFORM4UIVEXTPROC) \
  END(EXT_gpu_shader4) \
  ROW(ARB_texture_cube_map, "GL_ARB_texture_cube_map") \
  END(ARB_texture_cube_map) \
  ROW(ARB_seamless_cube_map, "GL_ARB_seamless_cube_map") \
  END(ARB_seamless_cube_map) \
  ROW(ARB_multisample, "GL_ARB_multisample") \
    FN(ARB_multisample, glSampleCoverageARB, "glSampleCoverageARB", PFNGLSAMPLECOVERAGEARBPROC) \
  END(ARB_multisample) \
  ROW(ARB_multitexture, "GL_ARB_multitexture") \
    FN(ARB_multitexture, glActiveTextureARB, "glActiveTextureARB", PFNGLACTIVETEXTUREARBPROC) \
    FN(ARB_multitexture, glMultiTexCoord4f, "glMultiTexCoord4f", decltype(&::glMultiTexCoord4f)) \
    FN(ARB_multitexture, glMultiTexCoord4fv, "glMultiTexCoord4fv", decltype(&::glMultiTexCoord4fv)) \
    FN(ARB_multitexture, glMultiTexCoord2f, "glMultiTexCoord2f", decltype(&::glMultiTexCoord2f)) \
    FN(ARB_multitexture, glMultiTexCoord2fv, "glMultiTexCoord2fv", decltype(&::glMultiTexCoord2fv)) \
    FN(ARB_multitexture, glClientActiveTextureARB, "glClientActiveTextureARB", PFNGLCLIENTACTIVETEXTUREARBPROC) \
  END(ARB_multitexture) \
  ROW(ARB_vertex_program, "GL_ARB_vertex_program") \
    FN(ARB_vertex_program, glVertexAttrib1sARB, "glVertexAttrib1sARB", PFNGLVERTEXATTRIB1SARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib1fARB, "glVertexAttrib1fARB", PFNGLVERTEXATTRIB1FARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib1dARB, "glVertexAttrib1dARB", PFNGLVERTEXATTRIB1DARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib2sARB, "glVertexAttrib2sARB", PFNGLVERTEXATTRIB2SARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib2fARB, "glVertexAttrib2fARB", PFNGLVERTEXATTRIB2FARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib2dARB, "glVertexAttrib2dARB", PFNGLVERTEXATTRIB2DARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib3sARB, "glVertexAttrib3sARB", PFNGLVERTEXATTRIB3SARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib3fARB, "glVertexAttrib3fARB", PFNGLVERTEXATTRIB3FARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib3dARB, "glVertexAttrib3dARB", PFNGLVERTEXATTRIB3DARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4sARB, "glVertexAttrib4sARB", PFNGLVERTEXATTRIB4SARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4fARB, "glVertexAttrib4fARB", PFNGLVERTEXATTRIB4FARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4dARB, "glVertexAttrib4dARB", PFNGLVERTEXATTRIB4DARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NubARB, "glVertexAttrib4NubARB", PFNGLVERTEXATTRIB4NUBARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib1svARB, "glVertexAttrib1svARB", PFNGLVERTEXATTRIB1SVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib1fvARB, "glVertexAttrib1fvARB", PFNGLVERTEXATTRIB1FVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib1dvARB, "glVertexAttrib1dvARB", PFNGLVERTEXATTRIB1DVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib2svARB, "glVertexAttrib2svARB", PFNGLVERTEXATTRIB2SVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib2fvARB, "glVertexAttrib2fvARB", PFNGLVERTEXATTRIB2FVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib2dvARB, "glVertexAttrib2dvARB", PFNGLVERTEXATTRIB2DVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib3svARB, "glVertexAttrib3svARB", PFNGLVERTEXATTRIB3SVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib3fvARB, "glVertexAttrib3fvARB", PFNGLVERTEXATTRIB3FVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib3dvARB, "glVertexAttrib3dvARB", PFNGLVERTEXATTRIB3DVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4bvARB, "glVertexAttrib4bvARB", PFNGLVERTEXATTRIB4BVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4svARB, "glVertexAttrib4svARB", PFNGLVERTEXATTRIB4SVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4ivARB, "glVertexAttrib4ivARB", PFNGLVERTEXATTRIB4IVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4ubvARB, "glVertexAttrib4ubvARB", PFNGLVERTEXATTRIB4UBVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4usvARB, "glVertexAttrib4usvARB", PFNGLVERTEXATTRIB4USVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4uivARB, "glVertexAttrib4uivARB", PFNGLVERTEXATTRIB4UIVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4fvARB, "glVertexAttrib4fvARB", PFNGLVERTEXATTRIB4FVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4dvARB, "glVertexAttrib4dvARB", PFNGLVERTEXATTRIB4DVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NbvARB, "glVertexAttrib4NbvARB", PFNGLVERTEXATTRIB4NBVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NsvARB, "glVertexAttrib4NsvARB", PFNGLVERTEXATTRIB4NSVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NivARB, "glVertexAttrib4NivARB", PFNGLVERTEXATTRIB4NIVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NubvARB, "glVertexAttrib4NubvARB", PFNGLVERTEXATTRIB4NUBVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NusvARB, "glVertexAttrib4NusvARB", PFNGLVERTEXATTRIB4NUSVARBPROC) \
    FN(ARB_vertex_program, glVertexAttrib4NuivARB, "glVertexAttrib4NuivARB", PFNGLVERTEXATTRIB4NUIVARBPROC) \
    FN(ARB_vertex_program, glVertexAttribPointerARB, "glVertexAttribPointerARB", PFNGLVERTEXATTRIBPOINTERARBPROC) \
    FN(ARB_vertex_program, glEnableVertexAttribArrayARB, "glEnableVertexAttribArrayARB", PFNGLENABLEVERTEXATTRIBARRAYARBPROC) \
    FN(ARB_vertex_program, glDisableVertexAttribArrayARB, "glDisableVertexAttribArrayARB", PFNGLDISABLEVERTEXATTRIBARRAYARBPROC) \
    FN(ARB_vertex_program, glProgramStringARB, "glProgramStringARB", PFNGLPROGRAMSTRINGARBPROC) \
    FN(ARB_vertex_program, glBindProgramARB, "glBindProgramARB", PFNGLBINDPROGRAMARBPROC) \
    FN(ARB_vertex_program, glDeleteProgramsARB, "glDeleteProgramsARB", PFNGLDELETEPROGRAMSARBPROC) \
    FN(ARB_vertex_program, glGenProgramsARB, "glGenProgramsARB", PFNGLGENPROGRAMSARBPROC) \
    FN(ARB_vertex_program, glProgramEnvParameter4dARB, "glProgramEnvParameter4dARB", PFNGLPROGRAMENVPARAMETER4DARBPROC) \
    FN(ARB_vertex_program, glProgramEnvParameter4dvARB, "glProgramEnvParameter4dvARB", PFNGLPROGRAMENVPARAMETER4DVARBPROC) \
    FN(ARB_vertex_program, glProgramEnvParameter4fARB, "glProgramEnvParameter4fARB", PFNGLPROGRAMENVPARAMETER4FARBPROC) \
    FN(ARB_vertex_program, glProgramEnvParameter4fvARB, "glProgramEnvParameter4fvARB", PFNGLPROGRAMENVPARAMETER4FVARBPROC) \
    FN(ARB_vertex_program, glProgramLocalParameter4dARB, "glProgramLocalParameter4dARB", PFNGLPROGRAMLOCALPARAMETER4DARBPROC) \
    FN(ARB_vertex_program, glProgramLocalParameter4dvARB, "glProgramLocalParameter4dvARB", PFNGLPROGRAMLOCALPARAMETER4DVARBPROC) \
    FN(ARB_vertex_program, glProgramLocalParameter4fARB, "glProgramLocalParameter4fARB", PFNGLPROGRAMLOCALPARAMETER4FARBPROC) \
    FN(ARB_vertex_program, glProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB", PFNGLPROGRAMLOCALPARAMETER4FVARBPROC) \
    FN(ARB_vertex_program, glGetProgramEnvParameterdvARB, "glGetProgramEnvParameterdvARB", PFNGLGETPROGRAMENVPARAMETERDVARBPROC) \
    FN(ARB_vertex_program, glGetProgramEnvParameterfvARB, "glGetProgramEnvParameterfvARB", PFNGLGETPROGRAMENVPARAMETERFVARBPROC) \
    FN(ARB_vertex_program, glGetProgramLocalParameterdvARB, "glGetProgramLocalParameterdvARB", PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC) \
    FN(ARB_vertex_program, glGetProgramLocalParameterfvARB, "glGetProgramLocalParameterfvARB", PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC) \
    FN(ARB_vertex_program, glGetProgramivARB, "glGetProgramivARB", PFNGLGETPROGRAMIVARBPROC) \
    FN(ARB_vertex_program, glGetProgramStringARB, "glGetProgramStringARB", PFNGLGETPROGRAMSTRINGARBPROC) \
    FN(ARB_vertex_program, glGetVertexAttribdvARB, "glGetVertexAttribdvARB", PFNGLGETVERTEXATTRIBDVARBPROC) \
    FN(ARB_vertex_program, glGetVertexAttribfvARB, "glGetVertexAttribfvARB", PFNGLGETVERTEXATTRIBFVARBPROC) \
    FN(ARB_vertex_program, glGetVertexAttribivARB, "glGetVertexAttribivARB", PFNGLGETVERTEXATTRIBIVARBPROC) \
    FN(ARB_vertex_program, glGetVertexAttribPointervARB, "glGetVertexAttribPointervARB", PFNGLGETVERTEXATTRIBPOINTERVARBPROC) \
    FN(ARB_vertex_program, glIsProgramARB, "glIsProgramARB", PFNGLISPROGRAMARBPROC) \
  END(ARB_vertex_program) \
  ROW(ARB_shader_objects, "GL_ARB_shader_objects") \
    FN(ARB_shader_objects, glAttachObjectARB, "glAttachObjectARB", PFNGLATTACHOBJECTARBPROC) \
    FN(ARB_shader_objects, glCompileShaderARB, "glCompileShaderARB", PFNGLCOMPILESHADERARBPROC) \
    FN(ARB_shader_objects, glCreateProgramObjectARB, "glCreateProgramObjectARB", PFNGLCREATEPROGRAMOBJECTARBPROC) \
    FN(ARB_shader_objects, glCreateShaderObjectARB, "glCreateShaderObjectARB", PFNGLCREATESHADEROBJECTARBPROC) \
    FN(ARB_shader_objects, glDeleteObjectARB, "glDeleteObjectARB", PFNGLDELETEOBJECTARBPROC) \
    FN(ARB_shader_objects, glDetachObjectARB, "glDetachObjectARB", PFNGLDETACHOBJECTARBPROC) \
    FN(ARB_shader_objects, glGetActiveUniformARB, "glGetActiveUniformARB", PFNGLGETACTIVEUNIFORMARBPROC) \
    FN(ARB_shader_objects, glGetAttachedObjectsARB, "glGetAttachedObjectsARB", PFNGLGETATTACHEDOBJECTSARBPROC) \
    FN(ARB_shader_objects, glGetHandleARB, "glGetHandleARB", PFNGLGETHANDLEARBPROC) \
    FN(ARB_shader_objects, glGetInfoLogARB, "glGetInfoLogARB", PFNGLGETINFOLOGARBPROC) \
    FN(ARB_shader_objects, glGetObjectParameterfvARB, "glGetObjectParameterfvARB", PFNGLGETOBJECTPARAMETERFVARBPROC) \
    FN(ARB_shader_objects, glGetObjectParameterivARB, "glGetObjectParameterivARB", PFNGLGETOBJECTPARAMETERIVARBPROC) \
    FN(ARB_shader_objects, glGetShaderSourceARB, "glGetShaderSourceARB", PFNGLGETSHADERSOURCEARBPROC) \
    FN(ARB_shader_objects, glGetUniformLocationARB, "glGetUniformLocationARB", PFNGLGETUNIFORMLOCATIONARBPROC) \
    FN(ARB_shader_objects, glGetUniformfvARB, "glGetUniformfvARB", PFNGLGETUNIFORMFVARBPROC) \
    FN(ARB_shader_objects, glGetUniformivARB, "glGetUniformivARB", PFNGLGETUNIFORMIVARBPROC) \
    FN(ARB_shader_objects, glLinkProgramARB, "glLinkProgramARB", PFNGLLINKPROGRAMARBPROC) \
    FN(ARB_shader_objects, glShaderSourceARB, "glShaderSourceARB", PFNGLSHADERSOURCEARBPROC) \
    FN(ARB_shader_objects, glUniform1fARB, "glUniform1fARB", PFNGLUNIFORM1FARBPROC) \
    FN(ARB_shader_objects, glUniform1fvARB, "glUniform1fvARB", PFNGLUNIFORM1FVARBPROC) \
    FN(ARB_shader_objects, glUniform1iARB, "glUniform1iARB", PFNGLUNIFORM1IARBPROC) \
    FN(ARB_shader_objects, glUniform1ivARB, "glUniform1ivARB", PFNGLUNIFORM1IVARBPROC) \
    FN(ARB_shader_objects, glUniform2fARB, "glUniform2fARB", PFNGLUNIFORM2FARBPROC) \
    FN(ARB_shader_objects, glUniform2fvARB, "glUniform2fvARB", PFNGLUNIFORM2FVARBPROC) \
    FN(ARB_shader_objects, glUniform2iARB, "glUniform2iARB", PFNGLUNIFORM2IARBPROC) \
    FN(ARB_shader_objects, glUniform2ivARB, "glUniform2ivARB", PFNGLUNIFORM2IVARBPROC) \
    FN(ARB_shader_objects, glUniform3fARB, "glUniform3fARB", PFNGLUNIFORM3FARBPROC) \
    FN(ARB_shader_objects, glUniform3fvARB, "glUniform3fvARB", PFNGLUNIFORM3FVARBPROC) \
    FN(ARB_shader_objects, glUniform3iARB, "glUniform3iARB", PFNGLUNIFORM3IARBPROC) \
    FN(ARB_shader_objects, glUniform3ivARB, "glUniform3ivARB", PFNGLUNIFORM3IVARBPROC) \
    FN(ARB_shader_objects, glUniform4fARB, "glUniform4fARB", PFNGLUNIFORM4FARBPROC) \
    FN(ARB_shader_objects, glUniform4fvARB, "glUniform4fvARB", PFNGLUNIFORM4FVARBPROC) \
    FN(ARB_shader_objects, glUniform4iARB, "glUniform4iARB", PFNGLUNIFORM4IARBPROC) \
    FN(ARB_shader_objects, glUniform4ivARB, "glUniform4ivARB", PFNGLUNIFORM4IVARBPROC) \
    FN(ARB_shader_objects, glUniformMatrix2fvARB, "glUniformMatrix2fvARB", PFNGLUNIFORMMATRIX2FVARBPROC) \
    FN(ARB_shader_objects, glUniformMatrix3fvARB, "glUniformMatrix3fvARB", PFNGLUNIFORMMATRIX3FVARBPROC) \
    FN(ARB_shader_objects, glUniformMatrix4fvARB, "glUniformMatrix4fvARB", PFNGLUNIFORMMATRIX4FVARBPROC) \
    FN(ARB_shader_objects, glUseProgramObjectARB, "glUseProgramObjectARB", PFNGLUSEPROGRAMOBJECTARBPROC) \
    FN(ARB_shader_objects, glValidateProgramARB, "glValidateProgramARB", PFNGLVALIDATEPROGRAMARBPROC) \
  END(ARB_shader_objects) \
  ROW(ARB_geometry_shader4, "GL_ARB_geometry_shader4") \
    FN(ARB_geometry_shader4, glFramebufferTextureARB, "glFramebufferTextureARB", PFNGLFRAMEBUFFERTEXTUREARBPROC) \
    FN(ARB_geometry_shader4, glFramebufferTextureFaceARB, "glFramebufferTextureFaceARB", PFNGLFRAMEBUFFERTEXTUREFACEARBPROC) \
    FN(ARB_geometry_shader4, glFramebufferTextureLayerARB, "glFramebufferTextureLayerARB", PFNGLFRAMEBUFFERTEXTURELAYERARBPROC) \
    FN(ARB_geometry_shader4, glProgramParameteriARB, "glProgramParameteriARB", PFNGLPROGRAMPARAMETERIARBPROC) \
  END(ARB_geometry_shader4) \
  ROW(ARB_tessellation_shader, "GL_ARB_tessellation_shader") \
    FN(ARB_tessellation_shader, glPatchParameterfv, "glPatchParameterfv", PFNGLPATCHPARAMETERFVPROC) \
    FN(ARB_tessellation_shader, glPatchParameteri, "glPatchParameteri", PFNGLPATCHPARAMETERIPROC) \
  END(ARB_tessellation_shader) \
  ROW(ARB_vertex_shader, "GL_ARB_vertex_shader") \
    FN(ARB_vertex_shader, glBindAttribLocationARB, "glBindAttribLocationARB", PFNGLBINDATTRIBLOCATIONARBPROC) \
    FN(ARB_vertex_shader, glGetActiveAttribARB, "glGetActiveAttribARB", PFNGLGETACTIVEATTRIBARBPROC) \
    FN(ARB_vertex_shader, glGetAttribLocationARB, "glGetAttribLocationARB", PFNGLGETATTRIBLOCATIONARBPROC) \
  END(ARB_vertex_shader) \
  ROW(ARB_fragment_shader, "GL_ARB_fragment_shader") \
  END(ARB_fragment_shader) \
  ROW(ARB_compute_shader, "GL_ARB_compute_shader") \
    FN(ARB_compute_shader, glDispatchCompute, "glDispatchCompute", PFNGLDISPATCHCOMPUTEPROC) \
    FN(ARB_compute_shader, glDispatchComputeIndirect, "glDispatchComputeIndirect", PFNGLDISPATCHCOMPUTEINDIRECTPROC) \
  END(ARB_compute_shader) \
  ROW(ARB_uniform_buffer_object, "GL_ARB_uniform_buffer_object") \
    FN(ARB_uniform_buffer_object, glBindBufferBase, "glBindBufferBase", PFNGLBINDBUFFERBASEPROC) \
    FN(ARB_uniform_buffer_object, glBindBufferRange, "glBindBufferRange", PFNGLBINDBUFFERRANGEPROC) \
    FN(ARB_uniform_buffer_object, glGetActiveUniformBlockName, "glGetActiveUniformBlockName", PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC) \
    FN(ARB_uniform_buffer_object, glGetActiveUniformBlockiv, "glGetActiveUniformBlockiv", PFNGLGETACTIVEUNIFORMBLOCKIVPROC) \
    FN(ARB_uniform_buffer_object, glGetActiveUniformName, "glGetActiveUniformName", PFNGLGETACTIVEUNIFORMNAMEPROC) \
    FN(ARB_uniform_buffer_object, glGetActiveUniformsiv, "glGetActiveUniformsiv", PFNGLGETACTIVEUNIFORMSIVPROC) \
    FN(ARB_uniform_buffer_object, glGetUniformBlockIndex, "glGetUniformBlockIndex", PFNGLGETUNIFORMBLOCKINDEXPROC) \
    FN(ARB_uniform_buffer_object, glGetUniformIndices, "glGetUniformIndices", PFNGLGETUNIFORMINDICESPROC) \
    FN(ARB_uniform_buffer_object, glUniformBlockBinding, "glUniformBlockBinding", PFNGLUNIFORMBLOCKBINDINGPROC) \
  END(ARB_uniform_buffer_object) \
  ROW(ARB_texture_buffer_object, "GL_ARB_texture_buffer_object") \
    FN(ARB_texture_buffer_object, glTexBufferARB, "glTexBufferARB", PFNGLTEXBUFFERARBPROC) \
  END(ARB_texture_buffer_object) \
  ROW(ARB_program_interface_query, "GL_ARB_program_interface_query") \
    FN(ARB_program_interface_query, glGetProgramInterfaceiv, "glGetProgramInterfaceiv", PFNGLGETPROGRAMINTERFACEIVPROC) \
    FN(ARB_program_interface_query, glGetProgramResourceIndex, "glGetProgramResourceIndex", PFNGLGETPROGRAMRESOURCEINDEXPROC) \
    FN(ARB_program_interface_query, glGetProgramResourceName, "glGetProgramResourceName", PFNGLGETPROGRAMRESOURCENAMEPROC) \
    FN(ARB_program_interface_query, glGetProgramResourceiv, "glGetProgramResourceiv", PFNGLGETPROGRAMRESOURCEIVPROC) \
    FN(ARB_program_interface_query, glGetProgramResourceLocation, "glGetProgramResourceLocation", PFNGLGETPROGRAMRESOURCELOCATIONPROC) \
    FN(ARB_program_interface_query, glGetProgramResourceLocationIndex, "glGetProgramResourceLocationIndex", PFNGLGETPROGRAMRESOURCELOCATIONINDEXPROC) \
  END(ARB_program_interface_query) \
  ROW(ARB_draw_elements_base_vertex, "GL_ARB_draw_elements_base_vertex") \
    FN(ARB_draw_elements_base_vertex, glDrawElementsBaseVertex, "glDrawElementsBaseVertex", PFNGLDRAWELEMENTSBASEVERTEXPROC) \
    FN(ARB_draw_elements_base_vertex, glDrawRangeElementsBaseVertex, "glDrawRangeElementsBaseVertex", PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC) \
    FN(ARB_draw_elements_base_vertex, glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertex", PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC) \
    FN(ARB_draw_elements_base_vertex, glMultiDrawElementsBaseVertex, "glMultiDrawElementsBaseVertex", PFNGLMULTIDRAWELEMENTSBASEVERTEXPROC) \
  END(ARB_draw_elements_base_vertex) \
  ROW(ARB_shader_storage_buffer_object, "GL_ARB_shader_storage_buffer_object") \
    FN(ARB_shader_storage_buffer_object, glShaderStorageBlockBinding, "glShaderStorageBlockBinding", PFNGLSHADERSTORAGEBLOCKBINDINGPROC) \
  END(ARB_shader_storage_buffer_object) \
  ROW(ARB_shader_atomic_counters, "GL_ARB_shader_atomic_counters") \
    FN(ARB_shader_atomic_counters, glGetActiveAtomicCounterBufferiv, "glGetActiveAtomicCounterBufferiv", PFNGLGETACTIVEATOMICCOUNTERBUFFERIVPROC) \
  END(ARB_shader_atomic_counters) \
  ROW(NV_packed_depth_stencil, "GL_NV_packed_depth_stencil") \
  END(NV_packed_depth_stencil) \
  ROW(ARB_sync, "GL_ARB_sync") \
    FN(ARB_sync, glFenceSync, "glFenceSync", PFNGLFENCESYNCPROC) \
    FN(ARB_sync, glIsSync, "glIsSync", PFNGLISSYNCPROC) \
    FN(ARB_sync, glDeleteSync, "glDeleteSync", PFNGLDELETESYNCPROC) \
    FN(ARB_sync, glClientWaitSync, "glClientWaitSync", PFNGLCLIENTWAITSYNCPROC) \
    FN(ARB_sync, glWaitSync, "glWaitSync", PFNGLWAITSYNCPROC) \
    FN(ARB_sync, glGetInteger64v, "glGetInteger64v", PFNGLGETINTEGER64VPROC) \
    FN(ARB_sync, glGetSynciv, "glGetSynciv", PFNGLGETSYNCIVPROC) \
  END(ARB_sync) \
  ROW(ARB_occlusion_query, "ARB_occlusion_query") \
    FN(ARB_occlusion_query, glGenQueriesARB, "glGenQueriesARB", PFNGLGENQUERIESARBPROC) \
    FN(ARB_occlusion_query, glDeleteQueriesARB, "glDeleteQueriesARB", PFNGLDELETEQUERIESARBPROC) \
    FN(ARB_occlusion_query, glIsQueryARB, "glIsQueryARB", PFNGLISQUERYARBPROC) \
    FN(ARB_occlusion_query, glBeginQueryARB, "glBeginQueryARB", PFNGLBEGINQUERYARBPROC) \
    FN(ARB_occlusion_query, glEndQueryARB, "glEndQueryARB", PFNGLENDQUERYARBPROC) \
    FN(ARB_occlusion_query, glGetQueryivARB, "glGetQueryivARB", PFNGLGETQUERYIVARBPROC) \
    FN(ARB_occlusion_query, glGetQueryObjectivARB, "glGetQueryObjectivARB", PFNGLGETQUERYOBJECTIVARBPROC) \
    FN(ARB_occlusion_query, glGetQueryObjectuivARB, "glGetQueryObjectuivARB", PFNGLGETQUERYOBJECTUIVARBPROC) \
  END(ARB_occlusion_query) \
  ROW(ARB_timer_query, "ARB_timer_query") \
    FN(ARB_timer_query, glQueryCounter, "glQueryCounter", PFNGLQUERYCOUNTERPROC) \
    FN(ARB_timer_query, glGetQueryObjecti64v, "glGetQueryObjecti64v", PFNGLGETQUERYOBJECTI64VPROC) \
    FN(ARB_timer_query, glGetQueryObjectui64v, "glGetQueryObjectui64v", PFNGLGETQUERYOBJECTUI64VPROC) \
  END(ARB_timer_query) \
  ROW(ARB_framebuffer_object, "GL_ARB_framebuffer_object") \
    FN(ARB_framebuffer_object, glIsRenderbuffer, "glIsRenderbuffer", PFNGLISRENDERBUFFERPROC) \
    FN(ARB_framebuffer_object, glBindRenderbuffer, "glBindRenderbuffer", PFNGLBINDRENDERBUFFERPROC) \
    FN(ARB_framebuffer_object, glDeleteRenderbuffers, "glDeleteRenderbuffers", PFNGLDELETERENDERBUFFERSPROC) \
    FN(ARB_framebuffer_object, glGenRenderbuffers, "glGenRenderbuffers", PFNGLGENRENDERBUFFERSPROC) \
    FN(ARB_framebuffer_object, glRenderbufferStorage, "glRenderbufferStorage", PFNGLRENDERBUFFERSTORAGEPROC) \
    FN(ARB_framebuffer_object, glGetRenderbufferParameteriv, "glGetRenderbufferParameteriv", PFNGLGETRENDERBUFFERPARAMETERIVPROC) \
    FN(ARB_framebuffer_object, glIsFramebuffer, "glIsFramebuffer", PFNGLISFRAMEBUFFERPROC) \
    FN(ARB_framebuffer_object, glBindFramebuffer, "glBindFramebuffer", PFNGLBINDFRAMEBUFFERPROC) \
    FN(ARB_framebuffer_object, glDeleteFramebuffers, "glDeleteFramebuffers", PFNGLDELETEFRAMEBUFFERSPROC) \
    FN(ARB_framebuffer_object, glGenFramebuffers, "glGenFramebuffers", PFNGLGENFRAMEBUFFERSPROC) \
    FN(ARB_framebuffer_object, glCheckFramebufferStatus, "glCheckFramebufferStatus", PFNGLCHECKFRAMEBUFFERSTATUSPROC) \
    FN(ARB_framebuffer_object, glFramebufferTexture1D, "glFramebufferTexture1D", PFNGLFRAMEBUFFERTEXTURE1DPROC) \
    FN(ARB_framebuffer_object, glFramebufferTexture2D, "glFramebufferTexture2D", PFNGLFRAMEBUFFERTEXTURE2DPROC) \
    FN(ARB_framebuffer_object, glFramebufferTexture3D, "glFramebufferTexture3D", PFNGLFRAMEBUFFERTEXTURE3DPROC) \
    FN(ARB_framebuffer_object, glFramebufferRenderbuffer, "glFramebufferRenderbuffer", PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
    FN(ARB_framebuffer_object, glGetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC) \
    FN(ARB_framebuffer_object, glGenerateMipmap, "glGenerateMipmap", PFNGLGENERATEMIPMAPPROC) \
    FN(ARB_framebuffer_object, glBlitFramebuffer, "glBlitFramebuffer", PFNGLBLITFRAMEBUFFERPROC) \
    FN(ARB_framebuffer_object, glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample", PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC) \
    FN(ARB_framebuffer_object, glFramebufferTextureLayer, "glFramebufferTextureLayer", PFNGLFRAMEBUFFERTEXTURELAYERPROC) \
  END(ARB_framebuffer_object) \
  ROW(EXT_texture3D, "GL_EXT_texture3D") \
    FN(EXT_texture3D, glTexImage3DEXT, "glTexImage3DEXT", PFNGLTEXIMAGE3DEXTPROC) \
    FN(EXT_texture3D, glTexSubImage3DEXT, "glTexSubImage3DEXT", PFNGLTEXSUBIMAGE3DEXTPROC) \
  END(EXT_texture3D) \
  ROW(EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic") \
  END(EXT_texture_filter_anisotropic) \
  ROW(ARB_texture_multisample, "GL_ARB_texture_multisample") \
    FN(ARB_texture_multisample, glTexImage2DMultisample, "glTexImage2DMultisample", PFNGLTEXIMAGE2DMULTISAMPLEPROC) \
    FN(ARB_texture_multisample, glTexImage3DMultisample, "glTexImage3DMultisample", PFNGLTEXIMAGE3DMULTISAMPLEPROC) \
    FN(ARB_texture_multisample, glGetMultisamplefv, "glGetMultisamplefv", PFNGLGETMULTISAMPLEFVPROC) \
    FN(ARB_texture_multisample, glSampleMaski, "glSampleMaski", PFNGLSAMPLEMASKIPROC) \
  END(ARB_texture_multisample) \
  ROW(EXT_transform_feedback, "GL_EXT_transform_feedback") \
    FN(EXT_transform_feedback, glBeginTransformFeedbackEXT, "glBeginTransformFeedbackEXT", PFNGLBEGINTRANSFORMFEEDBACKEXTPROC) \
    FN(EXT_transform_feedback, glEndTransformFeedbackEXT, "glEndTransformFeedbackEXT", PFNGLENDTRANSFORMFEEDBACKEXTPROC) \
    FN(EXT_transform_feedback, glTransformFeedbackVaryingsEXT, "glTransformFeedbackVaryingsEXT", PFNGLTRANSFORMFEEDBACKVARYINGSEXTPROC) \
    FN(EXT_transform_feedback, glGetTransformFeedbackVaryingEXT, "glGetTransformFeedbackVaryingEXT", PFNGLGETTRANSFORMFEEDBACKVARYINGEXTPROC) \
  END(EXT_transform_feedback) \
  ROW(ARB_transform_feedback2, "GL_ARB_transform_feedback2") \
    FN(ARB_transform_feedback2, glBindTransformFeedback, "glBindTransformFeedback", PFNGLBINDTRANSFORMFEEDBACKPROC) \
    FN(ARB_transform_feedback2, glDeleteTransformFeedback, "glDeleteTransformFeedbacks", PFNGLDELETETRANSFORMFEEDBACKSPROC) \
    FN(ARB_transform_feedback2, glGenTransformFeedback, "glGenTransformFeedbacks", PFNGLGENTRANSFORMFEEDBACKSPROC) \
    FN(ARB_transform_feedback2, glIsTransformFeedback, "glIsTransformFeedback", PFNGLISTRANSFORMFEEDBACKPROC) \
    FN(ARB_transform_feedback2, glPauseTransformFeedback, "glPauseTransformFeedback", PFNGLPAUSETRANSFORMFEEDBACKPROC) \
    FN(ARB_transform_feedback2, glResumeTransformFeedback, "glResumeTransformFeedback", PFNGLRESUMETRANSFORMFEEDBACKPROC) \
    FN(ARB_transform_feedback2, glDrawTransformFeedback, "glDrawTransformFeedback", PFNGLDRAWTRANSFORMFEEDBACKPROC) \
  END(ARB_transform_feedback2) \
  ROW(ARB_shader_image_load_store, "ARB_shader_image_load_store") \
    FN(ARB_shader_image_load_store, glBindImageTexture, "glBindImageTexture", PFNGLBINDIMAGETEXTUREPROC) \
    FN(ARB_shader_image_load_store, glMemoryBarrier, "glMemoryBarrier", PFNGLMEMORYBARRIERPROC) \
  END(ARB_shader_image_load_store) \
  ROW(ARB_instanced_arrays, "ARB_instanced_arrays") \
    FN(ARB_instanced_arrays, glVertexAttribDivisorARB, "glVertexAttribDivisorARB", PFNGLVERTEXATTRIBDIVISORARBPROC) \
  END(ARB_instanced_arrays) \
  ROW(ARB_draw_buffers, "GL_ARB_draw_buffers") \
    FN(ARB_draw_buffers, glDrawBuffersARB, "glDrawBuffersARB", PFNGLDRAWBUFFERSARBPROC) \
  END(ARB_draw_buffers)
// clang-format on
