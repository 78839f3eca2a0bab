#include "engine/render/RenderWindow.h"

#include "core/Log.h"
#include "engine/render/EdgeSmoothing.h"
#include "engine/render/RenderDevice.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vantor
{
namespace
{
// Colour bits of the first window ever created; the ordinary format keeps them for the process.
int firstWindowBits = 0;

// -1 when boxes are shown to the user, else the automatic answer (1 yes, 0 no).
int AutomaticAnswer()
{
    const char* answer = std::getenv("ZARNOK_MESSAGE_ANSWER");
    if (!answer || !*answer)
        return -1;
    return (answer[0] == 'y' || answer[0] == 'Y' || answer[0] == '1') ? 1 : 0;
}

Uint32 BoxFlags(MessageIcon icon)
{
    switch (icon)
    {
    case MessageIcon::Information:
        return SDL_MESSAGEBOX_INFORMATION;
    case MessageIcon::Warning:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_ERROR;
    }
}

// Shows the box; -1 when it could not be shown, else the id of the button pressed.
int RunBox(const std::string& text, const std::string& caption, MessageIcon icon, bool question)
{
    SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, question ? "Yes" : "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData data = {};
    data.flags = BoxFlags(icon);
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = question ? 2 : 1;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) < 0)
        return -1;
    return pressed;
}

void SetFormatAttributes(int bits, int pixelFormat)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    if (pixelFormat < 0)
    {
        if (firstWindowBits == 0)
            firstWindowBits = bits;
        int channel = firstWindowBits >= 24 ? 8 : 5;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    }
    else
    {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, pixelFormat);
    }
}

// Whether the display offers a multisampled format with at least `s` samples: a hidden probe
// window with its own context, made and dropped again.
bool ProbeMultisampleFormat(int s)
{
    SetFormatAttributes(32, s);
    SDL_Window* probe = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe)
        return false;
    bool found = false;
    SDL_GLContext ctx = SDL_GL_CreateContext(probe);
    if (ctx)
    {
        int buffers = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
        found = buffers >= 1;
        SDL_GL_DeleteContext(ctx);
    }
    SDL_DestroyWindow(probe);
    return found;
}
} // namespace

bool StartVideo()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool displayNamed = (x11 && *x11) || (wayland && *wayland);
    // A display server that is slow to accept refuses connections for a moment; wait a little
    // before falling back to a failure.
    for (int attempt = 0;; ++attempt)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        {
            // Without a display SDL falls back to drivers that draw nowhere; a game nobody can see
            // or close is worse than a clear failure. Asking for one by name still works.
            const char* driver = SDL_GetCurrentVideoDriver();
            bool invisible =
                driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
            if (!invisible || (asked && *asked))
                return true;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (!displayNamed || attempt >= 20)
            {
                WriteLog("No display to open a window on (SDL video driver %s)\n", driver);
                return false;
            }
        }
        else if (!displayNamed || attempt >= 20)
        {
            WriteLog("SDL video: %s\n", SDL_GetError());
            return false;
        }
        SDL_Delay(50);
    }
}

void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon)
{
    WriteLog("%s: %s\n", caption.c_str(), text.c_str());
    if (AutomaticAnswer() < 0 && RunBox(text, caption, icon, false) >= 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon)
{
    WriteLog("%s: %s\n", caption.c_str(), text.c_str());
    int answer = AutomaticAnswer();
    if (answer < 0)
        answer = RunBox(text, caption, icon, true);
    if (answer < 0)
    {
        // Nobody can be asked: go on with the offered way out.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        answer = 1;
    }
    WriteLog("Answer: %s\n", answer ? "yes" : "no");
    return answer == 1;
}

int PickMultisampleFormat(int samples, const std::function<bool(int)>& offered)
{
    for (int s = samples;; s /= 2)
    {
        if (offered(s))
            return s;
        if (s / 2 < 2)
            break;
    }
    return offered(0) ? 0 : -1;
}

bool RenderWindow::Create(const std::string& title, int w, int h, int bits, bool full, int pixelFormat)
{
    width = w;
    height = h;
    fullscreen = full;
    active = true;
    closeRequested = false;

    if (!videoStarted)
    {
        if (!StartVideo())
        {
            ShowMessage("Failed To Register The Window Class.", "ERROR", MessageIcon::Warning);
            return false;
        }
        videoStarted = true;
    }
    SDL_DisableScreenSaver();

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    bool switchMode = false;
    if (fullscreen)
    {
        if (IsDisplayModeSupported(width, height, bits))
        {
            switchMode = true;
        }
        else if (fallbackAccepted)
        {
            // Asked already for this window (the multisampled re-creation): keep the answer.
        }
        else if (!AskYesNo("The requested fullscreen mode is not supported by\nyour video card. Use "
                           "windowed mode instead?",
                           "Error", MessageIcon::Warning))
        {
            ShowMessage("Program will now close.", "ERROR", MessageIcon::Error);
            Release();
            return false;
        }
        else
        {
            fallbackAccepted = true;
        }
    }
    // A window on the desktop can be resized and maximised; the device's viewport follows its
    // size (AttachWindow every update).
    if (switchMode)
        flags |= SDL_WINDOW_FULLSCREEN;
    else
        flags |= SDL_WINDOW_RESIZABLE;

    SetFormatAttributes(bits, pixelFormat);
    window = SDL_CreateWindow(title.c_str(), 0, 0, width, height, flags);
    if (!window)
    {
        WriteLog("SDL window: %s\n", SDL_GetError());
        Release();
        ShowMessage("Window Creation Error.", "ERROR", MessageIcon::Warning);
        return false;
    }
    if (switchMode)
    {
        modeChanged = true;
        SDL_ShowCursor(SDL_DISABLE);
    }
    SDL_SetWindowData(window, "Vantor::RenderWindow", this);

    context = SDL_GL_CreateContext(window);
    if (!context)
    {
        WriteLog("SDL GL context: %s\n", SDL_GetError());
        Release();
        ShowMessage("Can't Create A GL Rendering Context.", "ERROR", MessageIcon::Warning);
        return false;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0)
    {
        WriteLog("SDL GL context: %s\n", SDL_GetError());
        Release();
        ShowMessage("Can't Activate The GL Rendering Context.", "ERROR", MessageIcon::Warning);
        return false;
    }
    // Synchronise with the display where the driver offers it; benchmarks switch it off.
    const char* noVsync = std::getenv("ZARNOK_NO_VSYNC");
    SDL_GL_SetSwapInterval(noVsync && *noVsync && *noVsync != '0' ? 0 : 1);
    samples = 0;
    if (pixelFormat >= 0)
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    return true;
}

bool RenderWindow::CreateMultisampled(const std::string& title, int w, int h, int bits, bool full,
                                      int requestedSamples)
{
    smoothsEdges = false;
    if (!Create(title, w, h, bits, full, -1))
        return false;
    // 0 samples means antialiasing off: the cascade's last try would still pick a multisampled
    // format.
    if (requestedSamples <= 0)
        return true;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (SmoothEdgesInstead(requestedSamples, renderer))
    {
        WriteLog("Antialiasing %i on %s: edge smoothing pass instead of multisampling\n", requestedSamples,
                 renderer);
        smoothsEdges = true;
        return true;
    }
    int format = ChooseMultisampleFormat(requestedSamples);
    if (format == -1)
        return true;
    // Keep the display connection across the re-creation.
    bool held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    Release();
    bool created = Create(title, w, h, bits, full, format);
    if (held)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return created;
}

bool SmoothEdgesInstead(int samples, const char* renderer)
{
    return samples > 0 && samples < 4 && IsSoftwareRenderer(renderer);
}

int RenderWindow::ChooseMultisampleFormat(int requested)
{
    if (!SDL_GL_ExtensionSupported("GL_ARB_multisample"))
    {
        LogExtensions();
        return -1;
    }
    int format = PickMultisampleFormat(requested, ProbeMultisampleFormat);
    if (window && context)
        SDL_GL_MakeCurrent(window, context);
    if (format == -1)
        WriteLog("No multisampled pixel format for %i samples, keeping the ordinary one\n", requested);
    return format;
}

void RenderWindow::Release()
{
    if (modeChanged)
    {
        // Destroying the full-screen window gives the desktop its mode back.
        SDL_ShowCursor(SDL_ENABLE);
        modeChanged = false;
    }
    if (context)
    {
        if (SDL_GL_MakeCurrent(window, nullptr) != 0)
            ShowMessage("Release Of DC And RC Failed.", "SHUTDOWN ERROR", MessageIcon::Information);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window)
    {
        SDL_SetWindowData(window, "Vantor::RenderWindow", nullptr);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (videoStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
}

void RenderWindow::Show()
{
    if (!window)
        return;
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

void RenderWindow::HandleEvent(const void* e)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(e);
    if (event.type == SDL_QUIT)
    {
        closeRequested = true;
        return;
    }
    if (event.type != SDL_WINDOWEVENT || !window || event.window.windowID != SDL_GetWindowID(window))
        return;
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        width = event.window.data1;
        height = event.window.data2;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        active = false;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        active = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The window stays open: the game decides what a close request means.
        closeRequested = true;
        break;
    default:
        break;
    }
}

bool RenderWindow::PumpMessages()
{
    if (!videoStarted)
        return closeRequested;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        HandleEvent(&event);
        if (event.type == SDL_QUIT)
            return true;
    }
    return closeRequested;
}

void RenderWindow::SwapBuffers()
{
    if (window)
        SDL_GL_SwapWindow(window);
}

bool RenderWindow::CursorInClient(int& x, int& y) const
{
    // Over the window its own motion events are exact; the global state can lag behind a
    // pointer that was warped rather than moved (X11 refreshes it on raw device events only).
    if (window && SDL_GetMouseFocus() == window)
    {
        SDL_GetMouseState(&x, &y);
        return x >= 0 && x <= width && y >= 0 && y <= height;
    }
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (window)
        SDL_GetWindowPosition(window, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
    return x >= 0 && x <= width && y >= 0 && y <= height;
}

void RenderWindow::SetCursorVisible(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool RenderWindow::IsCursorVisible() const
{
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}
} // namespace Vantor
