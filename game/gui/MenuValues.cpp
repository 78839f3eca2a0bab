/*
 * Steps a settings button from its current value to the next, working purely on the text the
 * button shows, so nothing is remembered between calls. Text that matches no known value falls
 * back to a fixed entry of its cycle, so an odd setting recovers with one click. JoystickNumber
 * and JoystickName convert in opposite directions for both control cycles, and Printable cleans
 * outside text for display and storage.
 */
#include "game/gui/MenuValues.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace MenuValues
{
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The whole text must be the prefix plus a number: "Joystick 2" gives 2, while "Joystick",
// "Joystick 2x" and "Joystick 1001" give -1. The upper bound also turns away what strtol clamps on
// overflow, so the cast to int keeps the value.
int JoystickNumber(const std::string& text)
{
    const std::string prefix = "joystick ";
    if (text.size() <= prefix.size() || !SameName(text.substr(0, prefix.size()), prefix))
        return -1;
    const char* digits = text.c_str() + prefix.size();
    char* end = nullptr;
    long k = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0' || k < 0 || k > 1000)
        return -1;
    return static_cast<int>(k);
}

static std::string JoystickName(int k)
{
    return "Joystick " + std::to_string(k);
}

std::string NextCount(const std::string& text)
{
    int n = 1;
    if (std::sscanf(text.c_str(), "%i", &n) != 1)
        n = 1;
    // 10 becomes 11 % 11 = 0 and is raised to 1; negative numbers end at 1 too.
    n = (n + 1) % 11;
    if (n <= 0)
        n = 1;
    return std::to_string(n);
}

std::string Toggle(const std::string& text)
{
    return text == "true" ? "false" : "true";
}

std::string NextDisplay(const std::string& text)
{
    return text == "fullscreen" ? "window" : "fullscreen";
}

std::string NextAntialiasing(const std::string& text, int& samples)
{
    static const char* const names[] = {"2x", "4x", "8x", "16x", "off"};
    static const int values[] = {2, 4, 8, 16, 0};
    int next = 0;
    // The loop leaves "off" out, so it and unknown text keep next at 0, which is "2x".
    for (int i = 0; i < 4; ++i)
        if (text == names[i])
            next = i + 1;
    samples = values[next];
    return names[next];
}

std::string NextResolution(const std::string& text, const std::function<bool(int, int)>& offered, int& width,
                           int& height)
{
    static const int modes[][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    auto name = [](int i) { return std::to_string(modes[i][0]) + "x" + std::to_string(modes[i][1]); };
    int next = 0;
    for (int i = 0; i < 3; ++i)
        if (text == name(i))
            next = i + 1;
    // 800x600 is never asked about, so a display that refuses everything still gets a mode.
    if (next > 0 && !(offered && offered(modes[next][0], modes[next][1])))
        next = 0;
    width = modes[next][0];
    height = modes[next][1];
    return name(next);
}

std::string NextPlayerControl(const std::string& text, int joysticks)
{
    if (SameName(text, "Left Keyboard"))
        return "Right Keyboard";
    if (SameName(text, "Right Keyboard"))
        return joysticks > 0 ? JoystickName(0) : "AI";
    int k = JoystickNumber(text);
    // With two joysticks, "Joystick 1" fails 2 < 2 and goes on to "AI"; a number beyond the
    // joysticks present does the same.
    if (k >= 0)
        return k + 1 < joysticks ? JoystickName(k + 1) : "AI";
    if (SameName(text, "AI"))
        return "Skilled AI";
    if (SameName(text, "Skilled AI"))
        return "None";
    return "Left Keyboard";
}

std::string NextNetworkControl(const std::string& text, int joysticks)
{
    if (SameName(text, "Left Keyboard"))
        return joysticks > 0 ? JoystickName(0) : "Right Keyboard";
    if (SameName(text, "Right Keyboard"))
        return "Left Keyboard";
    int k = JoystickNumber(text);
    if (k >= 0 && k + 1 < joysticks)
        return JoystickName(k + 1);
    return "Right Keyboard";
}

std::string Printable(const std::string& text, size_t limit)
{
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < limit; ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    return out;
}
} // namespace MenuValues
