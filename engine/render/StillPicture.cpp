/*
 * Saves the bound framebuffer's colour and depth in an off-screen target and blits them back on
 * request. Keep makes the target again when size or depth changes, then copies into it;
 * CopyToBound copies out, and both use Copy. Once usable is cleared nothing here sets it again,
 * while valid is renewed by each successful Keep.
 */
#include "engine/render/StillPicture.h"

#include "core/Log.h"
#include "engine/render/GLFunctions.h"

#include <SDL2/SDL_opengl.h>

namespace Vantor
{
bool StillPicture::Keep(int width, int height, int depthBits, const std::vector<uint32_t>& key)
{
    // Dropped first, so after a failure Current is false and CopyToBound copies nothing.
    valid = false;
    if (!usable || width <= 0 || height <= 0)
        return false;
    if (!gl::BlitFramebufferEXT)
    {
        WriteLog("Framebuffer blits missing: the still board is drawn every frame\n");
        usable = false;
        return false;
    }
    if (picture.Width() != width || picture.Height() != height || picture.DepthBits() != depthBits)
    {
        // Copy takes its source from the current binding, so the caller's framebuffer must be
        // bound again after Create.
        GLint drawn = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &drawn);
        const bool made = picture.Create(width, height, false, depthBits);
        gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(drawn));
        if (!made)
        {
            WriteLog("Still board picture %ix%i cannot be made: the board is drawn every frame\n", width,
                     height);
            usable = false;
            return false;
        }
    }
    if (!Copy(true))
        return false;
    shown = key;
    valid = true;
    return true;
}

bool StillPicture::CopyToBound()
{
    return valid && usable && Copy(false);
}

bool StillPicture::Copy(bool toPicture)
{
    // Clears errors left by earlier GL calls, which the check after the blit would otherwise take
    // for its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    // A blit obeys the scissor box; nothing else of the fragment stages applies to it.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    const GLuint other = GLuint(bound);
    gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, toPicture ? other : picture.FrameBuffer());
    gl::BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, toPicture ? picture.FrameBuffer() : other);
    const int w = picture.Width(), h = picture.Height();
    // GL accepts a depth blit only with GL_NEAREST.
    gl::BlitFramebufferEXT(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    gl::BindFramebufferEXT(GL_FRAMEBUFFER_EXT, other);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // Checked after the binding and scissor test are restored, so a failed copy also leaves them
    // as they were.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    WriteLog("Still board picture cannot be copied (GL error 0x%x): the board is drawn every frame\n",
             unsigned(error));
    usable = false;
    valid = false;
    return false;
}
} // namespace Vantor
