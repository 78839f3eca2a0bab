/*
 * Shows a scrolling list of text items with one selected, beside a column holding up and down
 * buttons and a draggable thumb. Update lays out the rows and the thumb, and Render draws from
 * those rectangles, so Update has to come first. Buttons, dragging and item removal all scroll by
 * changing firstVisible, the index of the top row. Clicks arrive in ChildClicked, which either
 * selects an item or scrolls.
 */
#include "game/gui/GEnum.h"

#include "engine/render/Font.h"
#include "engine/render/OverlayState.h"
#include "engine/render/Texture.h"
#include "game/gui/GuiCursor.h"

#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <cmath>

// As listener of the three buttons, the list gets their BeforeRender calls and can draw them
// itself.
GEnum::GEnum()
{
    upButton.SetListener(this);
    downButton.SetListener(this);
    sliderButton.SetListener(this);
}

GEnum::~GEnum()
{
    for (GWindow* item : items)
        delete item;
}

void GEnum::SetRect(const GRect& r)
{
    GWindow::SetRect(r);
    float s = static_cast<float>(ButtonExtent());
    upButton.SetRect(GRect{r.x2 - s, r.y1, r.x2, r.y1 + s});
    downButton.SetRect(GRect{r.x2 - s, r.y2 - s, r.x2, r.y2});
}

// The fraction is dropped: a line advance of 15 at scale 1.5 gives 22. Without a font the height
// is 0, which callers must not divide by.
int GEnum::ItemHeight() const
{
    if (!font)
        return 0;
    return static_cast<int>(static_cast<float>(font->LineAdvance()) * textScale);
}

// The list owns the item, which takes the font and scale the list has at this moment.
void GEnum::AddItem(const std::string& itemText)
{
    GWindow* item = new GWindow(itemText.c_str());
    item->SetFont(font);
    item->SetTextScale(textScale);
    items.Push(item);
}

void GEnum::Clear()
{
    for (GWindow* item : items)
        delete item;
    items.count = 0;
    selected = 0;
    previous = 0;
    firstVisible = 0;
}

void GEnum::RemoveItem(int index)
{
    if (index < 0 || index >= items.count)
        return;
    delete items[index];
    for (int i = index; i + 1 < items.count; ++i)
        items[i] = items[i + 1];
    items[items.count - 1] = nullptr;
    --items.count;
    // Removing the last of three items while it is selected moves the selection from 2 to 1. An
    // emptied list keeps index 0, although no item is there.
    if (selected >= items.count)
        selected = std::max(0, items.count - 1);
    if (previous >= items.count)
        previous = std::max(0, items.count - 1);
    ClampFirstVisible();
}

std::string GEnum::ItemText(int index) const
{
    GWindow* item = Item(index);
    return item ? item->Text() : std::string();
}

int GEnum::IndexOf(const GWindow* widget) const
{
    for (int i = 0; i < items.count; ++i)
        if (items[i] == widget)
            return i;
    return -1;
}

// An index out of range changes nothing. Selecting the current item again makes previous equal to
// selected.
void GEnum::Select(int index)
{
    if (index < 0 || index >= items.count)
        return;
    previous = selected;
    selected = index;
}

void GEnum::ClampFirstVisible()
{
    // Ten items at four per page give a last top row of 6. With fewer items than a page this goes
    // negative, so the check against 0 must come second.
    int last = perPage > 0 ? items.count - perPage : items.count - 1;
    if (firstVisible > last)
        firstVisible = last;
    if (firstVisible < 0)
        firstVisible = 0;
}

void GEnum::Update(GuiCursor* pointer, GWindow* parentWindow)
{
    parent = parentWindow;
    int h = ItemHeight();
    int s = ButtonExtent();
    // A list lower than one item would otherwise divide by nothing below.
    if (perPage == -1 && h > 0)
        perPage = std::max(1, static_cast<int>(std::floor((rect.y2 - rect.y1) / static_cast<float>(h))));
    if (font && perPage > 0)
    {
        int end = std::min(items.count, firstVisible + perPage);
        // Items outside the page get no new rectangle and no Update, so theirs may be out of date
        // until they scroll back in.
        for (int i = firstVisible, row = 0; i < end; ++i, ++row)
        {
            float top = rect.y1 + static_cast<float>(row * h);
            items[i]->SetRect(
                GRect{rect.x1, top, rect.x2 - static_cast<float>(s), top + static_cast<float>(h)});
            items[i]->Update(pointer, this);
        }
    }
    UpdateSlider(pointer);
    upButton.Update(pointer, this);
    downButton.Update(pointer, this);
}

void GEnum::UpdateSlider(GuiCursor* pointer)
{
    if (perPage <= 0)
        return;
    int count = items.count;
    float s = static_cast<float>(ButtonExtent());
    // Whole pages only: 12 items at four per page give 3, so a track of 300 gets a thumb of 100.
    // The inner max keeps an empty list at one page.
    float pages = static_cast<float>(std::max(1, std::max(1, count) / perPage));
    float top = rect.y1 + s;
    float m = (rect.y2 - s) - top;
    float thumb = m / pages;
    // Uses the flag set by an earlier Update, so a drag goes on after the pointer slips off the
    // thumb. The test on m avoids dividing by a track of no height.
    if (dragging && pointer && m > 0.0f)
    {
        float hx = 0.0f;
        float hy = 0.0f;
        pointer->HotSpot(hx, hy);
        float d = std::max(0.0f, hy - top);
        float t = std::min(1.0f, d / m);
        // With 12 items at four per page, halfway down the track gives row 6; the bottom gives 12,
        // which the clamp brings back to 8.
        firstVisible = static_cast<int>(static_cast<float>(count) * t);
        ClampFirstVisible();
    }
    float thumbTop = top + m * static_cast<float>(firstVisible) / static_cast<float>(std::max(1, count));
    sliderButton.SetRect(GRect{rect.x2 - s, thumbTop, rect.x2, thumbTop + thumb});
    sliderButton.Update(pointer, nullptr);
    if (sliderButton.GetState() == Pressed)
        dragging = true;
    // Releasing the button ends the drag, and a list of a single page cannot be dragged at all.
    if (pages <= 1.0f || !pointer || !pointer->buttonDown)
        dragging = false;
}

void GEnum::ChildClicked(GWindow* source)
{
    int i = IndexOf(source);
    // The selection changes before the base class handles the click, so anything it triggers
    // already sees the new item.
    if (i >= 0)
    {
        previous = selected;
        selected = i;
    }
    if (source == &upButton)
    {
        // Moves by half a page. An unmeasured page of -1 halves to 0 in integer division, so
        // nothing moves.
        firstVisible -= perPage / 2;
        if (firstVisible < 0)
            firstVisible = 0;
    }
    if (source == &downButton && perPage > 0 && items.count >= perPage)
    {
        firstVisible += perPage / 2;
        ClampFirstVisible();
    }
    GWindow::ChildClicked(source);
}

bool GEnum::BeforeRender(GWindow* widget)
{
    // The cast is unchecked, so this object may be made listener of GButton widgets only.
    GButton* button = static_cast<GButton*>(widget);
    // The hover picture is used in every state; without one the button is not drawn.
    Vantor::Texture* picture = button->HoverImage();
    if (!picture)
        return false;
    const GRect& r = widget->Rect();
    picture->Bind(0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // The up button uses the same picture turned by half a circle: each texture coordinate is 1
    // minus the one in the other branch.
    if (widget == &upButton)
    {
        glTexCoord2f(1, 1);
        glVertex2f(r.x1, r.y1);
        glTexCoord2f(0, 1);
        glVertex2f(r.x1, r.y2);
        glTexCoord2f(0, 0);
        glVertex2f(r.x2, r.y2);
        glTexCoord2f(1, 0);
        glVertex2f(r.x2, r.y1);
    }
    else
    {
        glTexCoord2f(0, 0);
        glVertex2f(r.x1, r.y1);
        glTexCoord2f(1, 0);
        glVertex2f(r.x1, r.y2);
        glTexCoord2f(1, 1);
        glVertex2f(r.x2, r.y2);
        glTexCoord2f(0, 1);
        glVertex2f(r.x2, r.y1);
    }
    glEnd();
    return false;
}

void GEnum::Render()
{
    // Leaves before any GL state is changed, so nothing needs restoring.
    if (listener && !listener->BeforeRender(this))
        return;
    if (image)
        image->DrawScreenQuad(rect.x1, rect.y1, rect.x2, rect.y2);

    Vantor::ScopedPageSpace space;
    // With depth testing and writing off, drawing order alone decides what is on top.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);

    {
        Vantor::ScopedAlphaBlend blend;
        upButton.Render();
        downButton.Render();
        sliderButton.Render();
        glDisable(GL_TEXTURE_2D);
    }

    if (font && perPage > 0)
    {
        int end = std::min(items.count, firstVisible + perPage);
        for (int i = firstVisible; i < end; ++i)
            items[i]->Render();
    }

    // Sets fixed values instead of those found on entry, so later drawing starts with depth test
    // and writes on and GL_LEQUAL.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}
