/*
 * Runs a widget's pointer state machine and carries its events upwards. Update compares the hot
 * spot with the rect, calls the matching To... method on a change, then descends into the children
 * with itself as their parent. Each To... method sets the state and calls the parent's Child...
 * method, which passes the event further up before telling its own listener, so the outermost
 * listener hears it first. The parent pointer is set by Update, so a widget not yet updated has
 * nobody to report to.
 */
#include "game/gui/GWindow.h"

#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"
#include "game/gui/GuiCursor.h"

void GWindow::Update(GuiCursor* pointer, GWindow* parentWindow)
{
    parent = parentWindow;
    if (listener && !listener->BeforeUpdate(this, pointer, parentWindow))
        return;
    if (pointer)
    {
        float hx = 0.0f;
        float hy = 0.0f;
        pointer->HotSpot(hx, hy);
        if (rect.Contains(hx, hy))
        {
            if (!pointer->buttonDown)
            {
                if (state == Pressed)
                {
                    // The click handlers run while the state is Clicked. ToHover follows in the
                    // same step, so the next step with the button up does not click again.
                    ToClicked();
                    ToHover();
                }
                else if (state == Normal)
                {
                    ToHover();
                }
            }
            else if (state != Pressed)
            {
                // The button only has to be down while the hot spot is inside, so a press dragged
                // in from elsewhere counts too.
                ToPressed();
            }
        }
        else if (state != Normal)
        {
            // Leaving the rect drops a press, so letting go outside clicks nothing.
            ToNormal();
        }
        if (acceptsText && pointer->input)
        {
            // Everything typed since the last step, in order: at one key a step some would be
            // lost to a fast typist.
            for (std::string typed = pointer->input->TakeTypedKey(); !typed.empty();
                 typed = pointer->input->TakeTypedKey())
                TextTyped(typed);
        }
    }
    for (GWindow* child : children)
        child->Update(pointer, this);
}

void GWindow::ToNormal()
{
    state = Normal;
    if (parent)
        parent->ChildNormal(this);
}

void GWindow::ChildNormal(GWindow* source)
{
    if (parent)
        parent->ChildNormal(source);
    if (listener)
        listener->OnNormal(source);
}

void GWindow::ToHover()
{
    state = Hover;
    if (parent)
        parent->ChildHover(this);
}

void GWindow::ChildHover(GWindow* source)
{
    if (parent)
        parent->ChildHover(source);
    if (listener)
        listener->OnHover(source);
}

void GWindow::ToPressed()
{
    state = Pressed;
    if (parent)
        parent->ChildPressed(this);
}

void GWindow::ChildPressed(GWindow* source)
{
    if (parent)
        parent->ChildPressed(source);
    if (listener)
        listener->OnPressed(source);
}

void GWindow::ToClicked()
{
    state = Clicked;
    if (parent)
        parent->ChildClicked(this);
}

void GWindow::ChildClicked(GWindow* source)
{
    if (parent)
        parent->ChildClicked(source);
    if (listener)
        listener->OnClicked(source);
}

void GWindow::TextTyped(const std::string& typed)
{
    if (parent)
        parent->ChildText(this, typed);
}

void GWindow::ChildText(GWindow* source, const std::string& typed)
{
    if (parent)
        parent->ChildText(source, typed);
    if (listener)
        listener->OnText(source, typed);
}

void GWindow::Render()
{
    if (listener && !listener->BeforeRender(this))
        return;
    if (image)
        image->DrawScreenQuad(rect.x1, rect.y1, rect.x2, rect.y2);
    // The text is data, never a format.
    if (font)
        font->PrintText(rect.x1, rect.y1, textScale, "%s", text.c_str());
    for (GWindow* child : children)
        child->Render();
}
