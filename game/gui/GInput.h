#pragma once
#include "game/gui/GWindow.h"

// A text-entry field. It only collects typed keys (while acceptsText is set) and hands them up
// as text events; whoever listens edits the text, so each field's rules (length, what Return
// does) live with the page that owns it.
class GInput : public GWindow
{
public:
    explicit GInput(const GRect& r) : GWindow("", r) {}
};
