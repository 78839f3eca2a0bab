/*
 * Redirects drawing into a texture by way of a framebuffer object, then hands drawing back to the
 * window. Create builds the GL objects once; each use then runs Begin, BeginPass for each pass and
 * End, in that order. Begin stores the caller's viewport in the object and End reads it back, so
 * two uses of one target cannot be nested. The texture target chosen in Create decides later
 * whether BeginPass has to switch cube faces.
 */
#include "engine/render/RenderTarget.h"

#include "core/Log.h"
#include "engine/render/GLFunctions.h"

#include <SDL2/SDL_opengl.h>

namespace Vantor
{
bool RenderTarget::Create(int w, int h, bool cube, int bits)
{
    // These checks come before Release, so a call refused here leaves an earlier texture and
    // framebuffer usable.
    if (w <= 0 || h <= 0 || !gl::GenFramebuffersEXT || !gl::GenRenderbuffersEXT)
        return false;
    Release();
    width = w;
    height = h;
    // Rounds to a depth the storage call below can name: 16 or less gives 16, 17 to 31 gives 24
    // and 32 or more gives 32, so a request for 20 gets 24.
    depthBits = bits <= 16 ? 16 : (bits >= 32 ? 32 : 24);
    target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;

    texture.target = target;
    glGenTextures(1, &texture.textureName);
    glBindTexture(target, texture.textureName);
    // Only level 0 gets storage, so the filter must not use mipmaps; GL's default minifying filter
    // would leave the texture incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (cube)
        for (int i = 0; i < 6; ++i)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(target, 0);

    gl::GenFramebuffersEXT(1, &frameBuffer);
    gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer);
    gl::FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D, texture.textureName,
                                0);
    gl::GenRenderbuffersEXT(1, &depthBuffer);
    gl::BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthBuffer);
    gl::RenderbufferStorageEXT(GL_RENDERBUFFER_EXT,
                               depthBits == 16
                                   ? GL_DEPTH_COMPONENT16
                                   : (depthBits == 32 ? GL_DEPTH_COMPONENT32 : GL_DEPTH_COMPONENT24),
                               w, h);
    gl::FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   depthBuffer);
    // The check covers the framebuffer bound at that moment, so it has to run before the unbinding
    // below.
    const GLenum status = gl::CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    gl::BindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
    {
        WriteLog("Render target incomplete: 0x%x\n", unsigned(status));
        Release();
        return false;
    }
    return true;
}

void RenderTarget::Release()
{
    if (frameBuffer && gl::DeleteFramebuffersEXT)
        gl::DeleteFramebuffersEXT(1, &frameBuffer);
    if (depthBuffer && gl::DeleteRenderbuffersEXT)
        gl::DeleteRenderbuffersEXT(1, &depthBuffer);
    if (texture.textureName)
        glDeleteTextures(1, &texture.textureName);
    // Zeroed names make a second Release do nothing and let Create call it on a fresh object.
    frameBuffer = depthBuffer = 0;
    texture.textureName = 0;
}

int RenderTarget::Begin()
{
    ResetTextureUnits();
    // The target's own texture must not be sampled while it is drawn into.
    glEnable(target);
    glBindTexture(target, 0);
    if (gl::BindFramebufferEXT)
        gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer);
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    return 1;
}

void RenderTarget::BeginPass(int index, bool clear)
{
    // The faces follow +X in GL's order, so index must be 0 to 5; index 2, for example, attaches
    // +Y.
    if (target != GL_TEXTURE_2D && gl::FramebufferTexture2DEXT)
        gl::FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_TEXTURE_CUBE_MAP_POSITIVE_X + index, texture.textureName, 0);
    glViewport(0, 0, width, height);
    // All faces share one depth buffer, so without a clear the depths of the previous face still
    // apply.
    if (clear)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTarget::End()
{
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    if (gl::BindFramebufferEXT)
        gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Only stores the values; GL receives them at the next Begin.
void RenderTarget::SetClearColour(float r, float g, float b, float a)
{
    clearColour[0] = r;
    clearColour[1] = g;
    clearColour[2] = b;
    clearColour[3] = a;
}
} // namespace Vantor
