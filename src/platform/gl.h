// The OpenGL 4.5 core entry points, the one way our code reaches GL (the renderer, the tests
// that read pixels back, and the display back-ends that check the context's version).
//
// On Linux libepoxy provides them and resolves each on first use. On Windows, opengl32.dll
// exports only GL 1.1, so every entry point we call is a pointer of the table below, filled by
// the display back-end from the current context (wglGetProcAddress, and opengl32's own exports
// for the 1.1 functions): the names stay the GL names, so the code that calls them is the same
// on both systems. A call the table lacks fails to compile on Windows; add it to the list.
#pragma once

#if defined(_WIN32)

// The Khronos header would pull in all of windows.h for its calling convention; the renderer
// must not see the system's macros, so the convention is given here and taken back after.
#ifndef APIENTRY
#define APIENTRY __stdcall
#define KORVANTIDE_GL_OWN_APIENTRY
#endif
#include <GL/glcorearb.h>
#ifdef KORVANTIDE_GL_OWN_APIENTRY
#undef APIENTRY
#undef KORVANTIDE_GL_OWN_APIENTRY
#endif

// X(pointer type, name) for every entry point used by our code.
#define KORVANTIDE_GL_ENTRY_POINTS(X)                                            \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                 \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                       \
    X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                               \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                           \
    X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus)       \
    X(PFNGLCLEARPROC, glClear)                                                   \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                         \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
    X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                   \
    X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                         \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
    X(PFNGLCREATERENDERBUFFERSPROC, glCreateRenderbuffers)                       \
    X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                 \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
    X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                 \
    X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                         \
    X(PFNGLCULLFACEPROC, glCullFace)                                             \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                 \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
    X(PFNGLDEPTHRANGEFPROC, glDepthRangef)                                       \
    X(PFNGLDISABLEPROC, glDisable)                                               \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                     \
    X(PFNGLENABLEPROC, glEnable)                                                 \
    X(PFNGLFINISHPROC, glFinish)                                                 \
    X(PFNGLGETCOMPRESSEDTEXTUREIMAGEPROC, glGetCompressedTextureImage)           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
    X(PFNGLGETPROGRAMINTERFACEIVPROC, glGetProgramInterfaceiv)                   \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
    X(PFNGLGETPROGRAMRESOURCEIVPROC, glGetProgramResourceiv)                     \
    X(PFNGLGETPROGRAMRESOURCENAMEPROC, glGetProgramResourceName)                 \
    X(PFNGLGETSAMPLERPARAMETERIVPROC, glGetSamplerParameteriv)                   \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
    X(PFNGLGETSTRINGPROC, glGetString)                                           \
    X(PFNGLGETTEXTURELEVELPARAMETERIVPROC, glGetTextureLevelParameteriv)         \
    X(PFNGLGETTEXTUREPARAMETERIVPROC, glGetTextureParameteriv)                   \
    X(PFNGLGETUNIFORMFVPROC, glGetUniformfv)                                     \
    X(PFNGLGETUNIFORMIVPROC, glGetUniformiv)                                     \
    X(PFNGLISPROGRAMPROC, glIsProgram)                                           \
    X(PFNGLISTEXTUREPROC, glIsTexture)                                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
    X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)                         \
    X(PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, glNamedFramebufferRenderbuffer)     \
    X(PFNGLNAMEDRENDERBUFFERSTORAGEPROC, glNamedRenderbufferStorage)             \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                       \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                         \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
    X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                             \
    X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)                           \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                         \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
    X(PFNGLUNIFORM1UIVPROC, glUniform1uiv)                                       \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                         \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                         \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                               \
    X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer)             \
    X(PFNGLVIEWPORTPROC, glViewport)

// The table's storage (platform/gl_entry_points.cpp) is named korvantide_<GL name>; the GL
// names are macros for it, as a loader library does it.
#define KORVANTIDE_GL_DECLARE(type, name) extern type korvantide_##name;
KORVANTIDE_GL_ENTRY_POINTS(KORVANTIDE_GL_DECLARE)
#undef KORVANTIDE_GL_DECLARE

#define glAttachShader korvantide_glAttachShader
#define glBindBufferBase korvantide_glBindBufferBase
#define glBindFramebuffer korvantide_glBindFramebuffer
#define glBindSampler korvantide_glBindSampler
#define glBindTextureUnit korvantide_glBindTextureUnit
#define glBindVertexArray korvantide_glBindVertexArray
#define glBlendFunc korvantide_glBlendFunc
#define glCheckNamedFramebufferStatus korvantide_glCheckNamedFramebufferStatus
#define glClear korvantide_glClear
#define glClearColor korvantide_glClearColor
#define glCompileShader korvantide_glCompileShader
#define glCreateBuffers korvantide_glCreateBuffers
#define glCreateFramebuffers korvantide_glCreateFramebuffers
#define glCreateProgram korvantide_glCreateProgram
#define glCreateRenderbuffers korvantide_glCreateRenderbuffers
#define glCreateSamplers korvantide_glCreateSamplers
#define glCreateShader korvantide_glCreateShader
#define glCreateTextures korvantide_glCreateTextures
#define glCreateVertexArrays korvantide_glCreateVertexArrays
#define glCullFace korvantide_glCullFace
#define glDeleteBuffers korvantide_glDeleteBuffers
#define glDeleteFramebuffers korvantide_glDeleteFramebuffers
#define glDeleteProgram korvantide_glDeleteProgram
#define glDeleteRenderbuffers korvantide_glDeleteRenderbuffers
#define glDeleteSamplers korvantide_glDeleteSamplers
#define glDeleteShader korvantide_glDeleteShader
#define glDeleteTextures korvantide_glDeleteTextures
#define glDeleteVertexArrays korvantide_glDeleteVertexArrays
#define glDepthFunc korvantide_glDepthFunc
#define glDepthMask korvantide_glDepthMask
#define glDepthRangef korvantide_glDepthRangef
#define glDisable korvantide_glDisable
#define glDrawArrays korvantide_glDrawArrays
#define glDrawElements korvantide_glDrawElements
#define glEnable korvantide_glEnable
#define glFinish korvantide_glFinish
#define glGetCompressedTextureImage korvantide_glGetCompressedTextureImage
#define glGetIntegerv korvantide_glGetIntegerv
#define glGetProgramInfoLog korvantide_glGetProgramInfoLog
#define glGetProgramInterfaceiv korvantide_glGetProgramInterfaceiv
#define glGetProgramiv korvantide_glGetProgramiv
#define glGetProgramResourceiv korvantide_glGetProgramResourceiv
#define glGetProgramResourceName korvantide_glGetProgramResourceName
#define glGetSamplerParameteriv korvantide_glGetSamplerParameteriv
#define glGetShaderInfoLog korvantide_glGetShaderInfoLog
#define glGetShaderiv korvantide_glGetShaderiv
#define glGetString korvantide_glGetString
#define glGetTextureLevelParameteriv korvantide_glGetTextureLevelParameteriv
#define glGetTextureParameteriv korvantide_glGetTextureParameteriv
#define glGetUniformfv korvantide_glGetUniformfv
#define glGetUniformiv korvantide_glGetUniformiv
#define glIsProgram korvantide_glIsProgram
#define glIsTexture korvantide_glIsTexture
#define glLinkProgram korvantide_glLinkProgram
#define glNamedBufferStorage korvantide_glNamedBufferStorage
#define glNamedFramebufferRenderbuffer korvantide_glNamedFramebufferRenderbuffer
#define glNamedRenderbufferStorage korvantide_glNamedRenderbufferStorage
#define glPixelStorei korvantide_glPixelStorei
#define glReadPixels korvantide_glReadPixels
#define glSamplerParameteri korvantide_glSamplerParameteri
#define glShaderSource korvantide_glShaderSource
#define glTextureStorage2D korvantide_glTextureStorage2D
#define glTextureSubImage2D korvantide_glTextureSubImage2D
#define glUniform1fv korvantide_glUniform1fv
#define glUniform1i korvantide_glUniform1i
#define glUniform1uiv korvantide_glUniform1uiv
#define glUniform2fv korvantide_glUniform2fv
#define glUniform3fv korvantide_glUniform3fv
#define glUniform4fv korvantide_glUniform4fv
#define glUniformMatrix4fv korvantide_glUniformMatrix4fv
#define glUseProgram korvantide_glUseProgram
#define glValidateProgram korvantide_glValidateProgram
#define glVertexArrayElementBuffer korvantide_glVertexArrayElementBuffer
#define glViewport korvantide_glViewport

#else

#include <epoxy/gl.h>

#endif
