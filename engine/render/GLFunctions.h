/*
 * Keeps one macro list of GL functions and expands it into global function pointers, declared here
 * and both defined as null and filled in GLFunctions.cpp. LoadFunctions must run with a context
 * current before the first call through one of them, because until then the call would go through
 * a null pointer. When the context is replaced it has to run again, since on some platforms the
 * addresses belong to the context. Each run raises ContextGeneration, which is 0 before the first.
 * A module that remembers GL state stores that number beside it and forgets the state once the two
 * differ.
 */
#pragma once
// OpenGL entry points beyond 1.1, loaded through SDL's GL loader once a context exists.
// Call them as Vantor::gl::CreateShader(...). To add one, add a line to the list below.
#include <SDL2/SDL_opengl.h>

// X receives the pointer type and the function's name without its "gl" prefix. The name serves as
// the variable and, with the prefix put back, as the string to look up, so it must be spelled
// exactly as GL does, with any ARB or EXT suffix. (PFNGLCREATESHADERPROC, CreateShader) becomes a
// pointer CreateShader that is looked up as "glCreateShader". The entries do not depend on each
// other, so their order is free, but each line except the last needs its trailing backslash.
#define ZARNOK_GL_FUNCTIONS(X)                                                                               \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                 \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB)                                               \
    X(PFNGLMULTITEXCOORD2FARBPROC, MultiTexCoord2fARB)                                                       \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                       \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                       \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                 \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                 \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                 \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                       \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                                                           \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                         \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                                                       \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                                                       \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                                                       \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                       \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                           \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                                 \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT)                                                       \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT)                                                       \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT)                                             \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT)                                         \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT)                                                 \
    X(PFNGLGENRENDERBUFFERSEXTPROC, GenRenderbuffersEXT)                                                     \
    X(PFNGLBINDRENDERBUFFEREXTPROC, BindRenderbufferEXT)                                                     \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, RenderbufferStorageEXT)                                               \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, FramebufferRenderbufferEXT)                                       \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, DeleteRenderbuffersEXT)                                               \
    X(PFNGLBLITFRAMEBUFFEREXTPROC, BlitFramebufferEXT)                                                       \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                                   \
    X(PFNGLDRAWRANGEELEMENTSPROC, DrawRangeElements)                                                         \
    X(PFNGLSAMPLECOVERAGEARBPROC, SampleCoverageARB)

namespace Vantor::gl
{
// Leaving out the prefix and staying in this namespace keeps these variables apart from the gl...
// functions that the system's GL header may declare itself.
#define ZARNOK_GL_DECLARE(type, name) extern type name;
// Only declarations come from this expansion; the single definition of each pointer is in
// GLFunctions.cpp. Both use the same list, so a new entry needs no second edit there. A null test
// alone does not prove support: with GLX a lookup can give an address even for a function the
// driver lacks, which is why the extension has to be checked as well.
ZARNOK_GL_FUNCTIONS(ZARNOK_GL_DECLARE)
#undef ZARNOK_GL_DECLARE

// Resolves every entry point of the list for the current context. Returns the number that
// could not be found (those stay null); callers check the extension before using one.
int LoadFunctions();
// Counts the calls of LoadFunctions: a new context loads them again, so what a module remembers
// of GL state (the bound program, the enabled arrays, the unit count) holds for one value of it.
int ContextGeneration();
} // namespace Vantor::gl
