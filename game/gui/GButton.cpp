/*
 * Sets the picture before the base class changes state; a new normal picture shows at once in any
 * state.
 */
#include "game/gui/GButton.h"

void GButton::ToNormal()
{
    SetImage(normalImage);
    GWindow::ToNormal();
}

void GButton::ToHover()
{
    SetImage(hoverImage);
    GWindow::ToHover();
}

void GButton::ToPressed()
{
    SetImage(pressedImage);
    GWindow::ToPressed();
}

void GButton::SetNormalImage(Vantor::Texture* texture)
{
    normalImage = texture;
    SetImage(texture);
}
