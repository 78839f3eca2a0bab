#pragma once
#include <functional>
#include <string>

struct SDL_Window;

namespace Vantor
{
// The game's top-level window with its OpenGL compatibility context, windowed or full screen,
// optionally multisampled. Main thread only; the context is current on that thread after a
// successful Create.
//
// Every creation failure is shown to the user in a message box and logged, and reported as false.
// Setting ZARNOK_MESSAGE_ANSWER=yes (or no) answers message boxes without showing them (for
// unattended runs such as automated tests): the text goes to the log and standard error instead.
// Buffer swaps wait for the display where the driver allows; ZARNOK_NO_VSYNC=1 turns that off.
class RenderWindow
{
public:
    RenderWindow() = default;
    ~RenderWindow() { Release(); }
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;

    // pixelFormat -1 picks the ordinary format; any other value is a sample count handed out by
    // ChooseMultisampleFormat and used unchanged. A full-screen mode the display cannot set asks
    // whether to go on windowed; `fullscreen` keeps the request either way.
    bool Create(const std::string& title, int width, int height, int bits, bool fullscreen, int pixelFormat);
    // Creates the ordinary window, then re-creates it with the best multisampled format at or
    // below `samples` (halving down to 2, then 0). No such format keeps the first window, and so
    // does samples 0 (antialiasing off). On a software renderer 2 (or 1, 3) samples keep the
    // ordinary window too and ask for edge smoothing instead (SmoothsEdges): multisampling costs
    // such a renderer about 2.5 x the frame, the smoothing pass a fraction of that; 4 and more
    // still get the multisampled format.
    bool CreateMultisampled(const std::string& title, int width, int height, int bits, bool fullscreen,
                            int samples);
    // Needs the context of a created window current. The pixel format for the first sample count
    // in the cascade samples, samples/2, ... 2, then 0 that the display offers, or -1.
    int ChooseMultisampleFormat(int samples);
    // Undoes Create in reverse order; safe to call twice.
    void Release();

    void Show();
    // True once the window was asked to close (or the application to quit); it stays true.
    bool PumpMessages();
    void SwapBuffers();

    // The pointer's position relative to the client area's top-left; true inside it (inclusive).
    bool CursorInClient(int& x, int& y) const;
    void SetCursorVisible(bool visible);
    bool IsCursorVisible() const;

    bool IsCreated() const { return context != nullptr; }
    bool IsFullscreen() const { return fullscreen; }
    // Full screen was asked for and the user chose the windowed fallback.
    bool FellBackToWindow() const { return fallbackAccepted; }
    bool IsActive() const { return active; }
    bool CloseRequested() const { return closeRequested; }
    int Width() const { return width; }
    int Height() const { return height; }
    // Samples of the pixel format in use (0 for the ordinary one).
    int Samples() const { return samples; }
    // Antialiasing was asked for and is left to the scene's edge smoothing pass (EdgeSmoothing).
    bool SmoothsEdges() const { return smoothsEdges; }
    SDL_Window* Handle() const { return window; }

private:
    void HandleEvent(const void* event);

    void* context = nullptr;
    SDL_Window* window = nullptr;
    bool videoStarted = false;
    // The display mode was switched for this window (undone by Release).
    bool modeChanged = false;
    bool fullscreen = false;
    // The user chose windowed mode for this window once; a re-creation does not ask again.
    bool fallbackAccepted = false;
    bool active = true;
    bool closeRequested = false;
    int width = 0;
    int height = 0;
    int samples = 0;
    bool smoothsEdges = false;
};

// Whether antialiasing of `samples` on a renderer named `renderer` (GL_RENDERER) is drawn by
// the edge smoothing pass rather than a multisampled format.
bool SmoothEdgesInstead(int samples, const char* renderer);

// The multisample cascade: samples, samples / 2, ... while at least 2, then 0 (sample buffers
// on, any count). The first count `offered` accepts, or -1 when it accepts none.
int PickMultisampleFormat(int samples, const std::function<bool(int)>& offered);

// Starts SDL's video subsystem on a real display; false (with a log line) when there is none.
// Each success needs its SDL_QuitSubSystem(SDL_INIT_VIDEO).
bool StartVideo();

// Message box with an OK button (information, warning or error look), or the automatic answer.
enum class MessageIcon
{
    Information,
    Warning,
    Error
};
void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon);
// Yes/no question; true for yes.
bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon);
} // namespace Vantor
