#pragma once
#include "game/gui/GWindow.h"

// A widget whose picture follows its state: the normal picture at rest, the hover picture under
// the pointer, the pressed picture while held; a click keeps whatever is shown. Pictures may be
// null (then nothing is drawn in that state).
class GButton : public GWindow
{
public:
    GButton() = default;
    explicit GButton(const char* text) : GWindow(text) {}
    GButton(const char* text, const GRect& r) : GWindow(text, r) {}

    void ToNormal() override;
    void ToHover() override;
    void ToPressed() override;

    // Also shown at once.
    void SetNormalImage(Vantor::Texture* texture);
    void SetHoverImage(Vantor::Texture* texture) { hoverImage = texture; }
    void SetPressedImage(Vantor::Texture* texture) { pressedImage = texture; }
    Vantor::Texture* NormalImage() const { return normalImage; }
    Vantor::Texture* HoverImage() const { return hoverImage; }
    Vantor::Texture* PressedImage() const { return pressedImage; }

private:
    Vantor::Texture* normalImage = nullptr;
    Vantor::Texture* hoverImage = nullptr;
    Vantor::Texture* pressedImage = nullptr;
};
