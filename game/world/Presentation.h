#pragma once

// Whether this process shows the match to anyone. On unless switched off: a headless run
// switches it off before its board is loaded, and from then on the board, the figures, bombs,
// flames, effects and pickups keep only their game state: no model, picture or sound of them is
// loaded or made. Switching it on again affects what is made afterwards. Main thread only.
bool PresentationOn();
void SetPresentationOn(bool on);
