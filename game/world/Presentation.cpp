/*
 * Holds one process-wide flag, on by default, behind a getter and a setter.
 */
#include "game/world/Presentation.h"

namespace
{
bool presentationOn = true;
} // namespace

bool PresentationOn()
{
    return presentationOn;
}

void SetPresentationOn(bool on)
{
    presentationOn = on;
}
