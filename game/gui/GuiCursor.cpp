/*
 * Turns the system pointer into a position on the page and draws the cursor picture there. Update
 * reads window and button and hands them to Place, which undoes the scaling and centring of
 * PageArea and pulls the hot spot back onto the page. Without a window only the button is
 * followed.
 */
#include "game/gui/GuiCursor.h"

#include "engine/input/InputSystem.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/Texture.h"

#include <SDL2/SDL_opengl.h>

namespace
{
const float pageWidth = 800.0f;
const float pageHeight = 600.0f;
} // namespace

void GuiCursor::Setup(Vantor::RenderWindow* w, Vantor::InputSystem* in, Vantor::Texture* picture,
                      const GRect& r)
{
    window = w;
    input = in;
    image = picture;
    rect = r;
    width = r.x2 - r.x1;
    height = r.y2 - r.y1;
}

void GuiCursor::Update()
{
    bool down = input && input->MouseButtonDown(0);
    if (!window)
    {
        buttonDown = down;
        return;
    }
    int x = 0;
    int y = 0;
    bool inside = window->CursorInClient(x, y);
    // The system cursor is switched only when its visibility has to change, not on each step.
    if (inside && window->IsCursorVisible())
        window->SetCursorVisible(false);
    else if (!inside && !window->IsCursorVisible())
        window->SetCursorVisible(true);
    Place(x, y, window->Width(), window->Height(), down);
}

void GuiCursor::Place(int mouseX, int mouseY, int windowWidth, int windowHeight, bool down)
{
    // A window being minimised can report no size; the pointer then stays where it was.
    if (windowWidth > 0 && windowHeight > 0)
    {
        GRect area = PageArea(windowWidth, windowHeight);
        // In a 1600 x 900 window the page area is 1200 wide and starts at 200, so mouseX 800
        // becomes 800 / 1200 * 600 = 400, the middle of the page.
        float x = pageWidth / (area.x2 - area.x1) * (static_cast<float>(mouseX) - area.x1);
        float y = pageHeight / (area.y2 - area.y1) * (static_cast<float>(mouseY) - area.y1);
        rect = GRect{x, y, x + width, y + height};
        float hx = 0.0f;
        float hy = 0.0f;
        HotSpot(hx, hy);
        // The shift leads back to the nearest edge: a hot spot at -20 gives +20, one at 830 gives
        // -30, one on the page 0. Both sides of the rect move by it, so the size stays.
        float dx = hx < 0.0f ? -hx : (hx > pageWidth ? pageWidth - hx : 0.0f);
        float dy = hy < 0.0f ? -hy : (hy > pageHeight ? pageHeight - hy : 0.0f);
        rect.x1 += dx;
        rect.x2 += dx;
        rect.y1 += dy;
        rect.y2 += dy;
    }
    buttonDown = down;
}

GRect GuiCursor::PageArea(int windowWidth, int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0)
        return GRect{0, 0, pageWidth, pageHeight};
    // Compared in integers, so a window of exactly the page's shape gets no bar at all.
    long long w = windowWidth;
    long long h = windowHeight;
    long long areaW = w;
    long long areaH = h;
    // Tests w / h > 4 / 3 without dividing. The wider window keeps its full height and gets bars
    // at the sides; otherwise the width is kept.
    if (w * 3 > h * 4)
        areaW = h * 4 / 3;
    else
        areaH = w * 3 / 4;
    float x = static_cast<float>((w - areaW) / 2);
    float y = static_cast<float>((h - areaH) / 2);
    return GRect{x, y, x + static_cast<float>(areaW), y + static_cast<float>(areaH)};
}

void GuiCursor::HotSpot(float& x, float& y) const
{
    if (pointMode)
    {
        x = rect.x1;
        y = rect.y1;
        return;
    }
    x = (rect.x1 + rect.x2) * 0.5f;
    y = (rect.y1 + rect.y2) * 0.5f;
}

void GuiCursor::Render()
{
    if (!image)
        return;
    GLboolean blend = glIsEnabled(GL_BLEND);
    GLint src = 0;
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    image->DrawScreenQuad(rect.x1, rect.y1, rect.x2, rect.y2);
    if (!blend)
        glDisable(GL_BLEND);
    glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
}
