#pragma once
#include "game/gui/GWindow.h"

#include <string>

// A text-entry field. It only collects typed keys (while acceptsText is set) and hands them up
// as text events; whoever listens edits the text, so each field's rules (length, what Return
// does) live with the page that owns it. It draws no further than its rect: a text too long for
// it shows its end, where typing happens.
class GInput : public GWindow
{
public:
    explicit GInput(const GRect& r) : GWindow("", r) {}

    void Render() override;
    // The part of the text Render draws: the longest end of it that fits the rect's width.
    std::string VisibleText() const;
};
