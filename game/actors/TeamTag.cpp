/*
 * Keeps the state of a figure's team marker and reports it to the observer: showing is reported
 * once, hiding on each call, and a hidden but enabled tag returns with the next SetTeam.
 */
#include "game/actors/TeamTag.h"

#include "game/actors/FigureObserver.h"

void TeamTag::Show()
{
    if (shown)
        return;
    shown = true;
    if (observer)
        observer->MarkerShown(true);
}

void TeamTag::SetEnabled(bool on)
{
    if (!on)
        Hide();
    else
        Show();
    enabled = on;
}

void TeamTag::SetTeam(int t)
{
    team = t;
    if (enabled)
        Show();
}

void TeamTag::Hide()
{
    shown = false;
    if (observer)
        observer->MarkerShown(false);
}

void TeamTag::SetColour(const float rgb[3])
{
    for (int i = 0; i < 3; ++i)
        colour[i] = rgb[i];
}
