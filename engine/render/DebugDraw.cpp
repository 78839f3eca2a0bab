/*
 * Draws debug shapes as immediate-mode GL lines. Each public function first asks CanDraw, then
 * opens a batch with Begin, sends its end points in pairs through Vertex and closes with End.
 * Begin and End must stay paired, because they bracket the attribute stack as well as the vertex
 * list.
 */
#include "engine/render/DebugDraw.h"

#include <SDL2/SDL_opengl.h>
#include <SDL2/SDL_video.h>
#include <cmath>

namespace Vantor
{
namespace
{
bool CanDraw()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

void Begin(const DebugColour& colour)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    // State calls are errors between glBegin and glEnd, so the state and colour are set before
    // this.
    glBegin(GL_LINES);
}

void End()
{
    glEnd();
    glPopAttrib();
}

void Vertex(const Vector3& v)
{
    glVertex3f(v.x, v.y, v.z);
}
} // namespace

void DrawLine(const Vector3& from, const Vector3& to, const DebugColour& colour)
{
    if (!CanDraw())
        return;
    Begin(colour);
    Vertex(from);
    Vertex(to);
    End();
}

void DrawWireSphere(const Vector3& centre, float radius, const DebugColour& colour)
{
    if (!CanDraw())
        return;
    const int segments = 24;
    Begin(colour);
    for (int axis = 0; axis < 3; ++axis)
    {
        // Chords of 15 degrees. At i = 23 and k = 1 the angle is a full turn, so the last chord
        // closes the circle.
        for (int i = 0; i < segments; ++i)
        {
            Vector3 p[2];
            for (int k = 0; k < 2; ++k)
            {
                float a = static_cast<float>(i + k) * 6.2831853f / segments;
                float c = std::cos(a) * radius;
                float s = std::sin(a) * radius;
                if (axis == 0)
                    p[k] = Vector3(centre.x, centre.y + c, centre.z + s);
                else if (axis == 1)
                    p[k] = Vector3(centre.x + c, centre.y, centre.z + s);
                else
                    p[k] = Vector3(centre.x + c, centre.y + s, centre.z);
            }
            Vertex(p[0]);
            Vertex(p[1]);
        }
    }
    End();
}

void DrawWireBox(const Vector3& centre, float h, const DebugColour& colour)
{
    if (!CanDraw())
        return;
    Vector3 corner[8];
    // The bits of i choose the signs: 1 for x, 2 for y, 4 for z. Corner 5 is (+h, -h, +h).
    for (int i = 0; i < 8; ++i)
        corner[i] = Vector3(centre.x + ((i & 1) ? h : -h), centre.y + ((i & 2) ? h : -h),
                            centre.z + ((i & 4) ? h : -h));
    Begin(colour);
    for (int i = 0; i < 8; ++i)
    {
        // Each edge once: from a corner to the neighbour that differs in one higher bit.
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            // Corner 0 starts three edges (to 1, 2 and 4) and corner 7 none.
            if (!(i & bit))
            {
                Vertex(corner[i]);
                Vertex(corner[i | bit]);
            }
        }
    }
    End();
}
} // namespace Vantor
