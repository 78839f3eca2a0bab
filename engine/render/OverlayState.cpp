/*
 * Saves pieces of fixed-function OpenGL state on construction and puts them back on destruction,
 * so nested scopes unwind in reverse order. Matrices go on GL's own stacks, while the blend
 * settings are kept in the object.
 */
#include "engine/render/OverlayState.h"

#include <SDL2/SDL_opengl.h>

namespace Vantor
{
ScopedPageSpace::ScopedPageSpace()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom 600 and top 0 put the origin at the upper left.
    glOrtho(0.0, 800.0, 600.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

ScopedPageSpace::~ScopedPageSpace()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

ScopedAlphaBlend::ScopedAlphaBlend()
{
    wasOn = glIsEnabled(GL_BLEND) == GL_TRUE;
    GLint src = 0;
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    source = src;
    destination = dst;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

ScopedAlphaBlend::~ScopedAlphaBlend()
{
    if (!wasOn)
        glDisable(GL_BLEND);
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
}
} // namespace Vantor
