#pragma once
#include "game/gui/GButton.h"

// A vertical, scrollable list of text items with an up and a down button at the right edge and a
// slider between them that can be dragged. Clicking an item selects it (the one selected before
// is kept as `previous`); the up and down buttons move the view by half a page. The list owns
// its item widgets; it is the listener of its own three buttons and draws their pictures itself
// (the up arrow is the down arrow's picture turned over). Events of items and buttons travel on
// to the list's parent and listener like any child's.
class GEnum : public GWindow, public GWindow::Callback
{
public:
    GEnum();
    ~GEnum() override;

    // Also places the up and down buttons at the top and bottom of the right edge.
    void SetRect(const GRect& r) override;
    void Update(GuiCursor* pointer, GWindow* parentWindow) override;
    void ChildClicked(GWindow* source) override;
    void Render() override;

    // Draws each of the three buttons with its hover picture and stops its own drawing.
    bool BeforeRender(GWindow* widget) override;

    // The item gets the list's font and text scale.
    void AddItem(const std::string& itemText);
    // Deletes every item; selection and view go back to the top.
    void Clear();
    // Empty for an index out of range.
    std::string ItemText(int index) const;
    // Index of the item widget, or -1 when it is not one of this list's items.
    int IndexOf(const GWindow* widget) const;
    // Deletes one item; the ones below move up (the chat log drops its oldest line this way).
    void RemoveItem(int index);
    int ItemHeight() const;
    int ButtonExtent() const { return buttonSize != -1 ? buttonSize : ItemHeight(); }

    int Count() const { return items.count; }
    GWindow* Item(int index) const { return index >= 0 && index < items.count ? items[index] : nullptr; }
    GWindow* SelectedItem() const { return Item(selected); }
    GWindow* PreviousItem() const { return Item(previous); }
    int Selected() const { return selected; }
    int Previous() const { return previous; }
    void Select(int index);
    int FirstVisible() const { return firstVisible; }
    int PerPage() const { return perPage; }
    void SetButtonSize(int size) { buttonSize = size; }
    bool Dragging() const { return dragging; }

    GButton upButton;
    GButton downButton;
    GButton sliderButton;

private:
    void UpdateSlider(GuiCursor* pointer);
    void ClampFirstVisible();

    Array<GWindow*> items;
    int selected = 0;
    int previous = 0;
    int firstVisible = 0;
    int perPage = -1;
    int buttonSize = -1;
    bool dragging = false;
};
