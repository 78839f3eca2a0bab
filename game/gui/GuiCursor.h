#pragma once
#include "game/gui/GWindow.h"

namespace Vantor
{
class InputSystem;
class RenderWindow;
class Texture;
} // namespace Vantor

// The pointer as the widgets see it: a picture-sized rect in the 800 x 600 page space, whose hot
// spot is its top-left corner (point mode) or its centre, and the left mouse button. Window and
// input system are borrowed. Main thread only.
class GuiCursor
{
public:
    // The rect's size becomes the cursor size.
    void Setup(Vantor::RenderWindow* window, Vantor::InputSystem* input, Vantor::Texture* image,
               const GRect& rect);

    // Reads the pointer from the window and the button from the input system; hides the system
    // cursor over the client area and shows it again outside.
    void Update();
    // The page-space part of Update for a pointer at (mouseX, mouseY) client pixels of a window
    // of the given size: mapped through the page's area of the window (PageArea), then shifted so
    // the hot spot stays on the page.
    void Place(int mouseX, int mouseY, int windowWidth, int windowHeight, bool down);
    // The picture over the rect, alpha blended; the blend state is restored.
    void Render();

    void HotSpot(float& x, float& y) const;

    // Where the 800 x 600 page lies in a window of that size, in whole pixels from the top-left:
    // the largest uniform scale that fits, centred, so a window of another shape gets bars.
    static GRect PageArea(int windowWidth, int windowHeight);

    GRect rect;
    bool pointMode = true;
    bool buttonDown = false;
    Vantor::RenderWindow* window = nullptr;
    Vantor::InputSystem* input = nullptr;
    float width = 30.0f;
    float height = 30.0f;
    Vantor::Texture* image = nullptr;
};
