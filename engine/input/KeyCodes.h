#pragma once

namespace Vantor
{
// The game names keys by the classic PC keyboard scan codes (1 Escape, 28 Return, 57 Space,
// 59 F1; extended keys have 0x80 added: 0x9D right Control, 0xC8 Up). This is the one place
// that translates the platform's key numbers into them.

// Scan code for an SDL scancode (SDL_Scancode value); 0 for a key the game has no code for.
int ScanCodeFromSDL(int sdlScancode);

// Fills the 256 scan-code bytes from SDL's keyboard state (numKeys entries, nonzero = down):
// 128 for every mapped key that is down, 0 for the rest.
void MapKeyboardState(const unsigned char* sdlState, int numKeys, unsigned char keys[256]);
} // namespace Vantor
