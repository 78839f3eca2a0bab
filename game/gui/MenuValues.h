#pragma once
#include <functional>
#include <string>

// What the menu's value buttons step through. Each takes the text the button shows and returns
// the next one. Control names are compared without regard to case.
namespace MenuValues
{
// 1, 2, ... 10, 1; text that is no number counts as 1.
std::string NextCount(const std::string& text);
// "false" after "true", "true" after anything else.
std::string Toggle(const std::string& text);
// "window" after "fullscreen", "fullscreen" after anything else.
std::string NextDisplay(const std::string& text);
// "2x", "4x", "8x", "16x", "off", "2x"; samples gets 2, 4, 8, 16 or 0.
std::string NextAntialiasing(const std::string& text, int& samples);
// "800x600", "1024x768", "1280x1024", "1600x1200", "800x600"; a larger mode only when the display
// offers it at 32 bits per pixel, else back to "800x600". width and height get the numbers.
std::string NextResolution(const std::string& text, const std::function<bool(int, int)>& offered, int& width,
                           int& height);
// Player rows: Left Keyboard, Right Keyboard, Joystick 0 ... (those that exist), AI, None.
std::string NextPlayerControl(const std::string& text, int joysticks);
// The "Input" row: Right Keyboard, Left Keyboard, Joystick 0 ... (those that exist).
std::string NextNetworkControl(const std::string& text, int joysticks);
// The joystick number of "Joystick %i", or -1.
int JoystickNumber(const std::string& text);
bool SameName(const std::string& a, const std::string& b);

// Text from outside (a peer's server name, a chat line, a typed key) as it may be shown and
// stored: printable ASCII only (anything else becomes '?', line breaks included) and at most
// `limit` characters.
std::string Printable(const std::string& text, size_t limit);
} // namespace MenuValues
