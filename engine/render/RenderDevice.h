#pragma once
#include "engine/math/Matrix4.h"

#include <string>

class Timer;

namespace Vantor
{
class RenderWindow;

// OpenGL state set up once, extension probing, and the per-frame services: viewport, clear,
// frame-rate count, buffer swap, matrix upload, error reporting and screenshots. One instance,
// created by the game frame (CreateRenderDevice) and reached through GetRenderDevice. Main
// thread only; needs the window's context current.
class RenderDevice
{
public:
    RenderDevice() = default;
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // Once, after the window exists. Without a window a small temporary one is made for the
    // set-up and released again. False when multitexturing or range-element drawing is missing.
    bool Initialise(RenderWindow* window);
    void SetClearColour(float r, float g, float b, float a);
    // Remembers the window and sizes the viewport to it.
    void AttachWindow(RenderWindow* window);
    void BeginFrame(unsigned clearBits);
    // Swaps the attached window's buffers (after a requested screenshot).
    void EndFrame();
    // mode 0 model-view, 1 projection, 2 texture; any other value goes to glMatrixMode unchanged.
    void LoadMatrix(const Matrix4& matrix, int mode);
    // Logs and counts every pending GL error.
    int CheckErrors();
    // Reads the back buffer and writes the first free "screen%i.tga" in the working directory.
    // Returns the file name, empty when nothing was written.
    std::string SaveScreenshot();
    // Saves a screenshot of the frame being drawn when EndFrame completes it (before the swap,
    // while the back buffer still holds it), and logs its name.
    void RequestScreenshot() { screenshotRequested = true; }

    // The clock the frame-rate count reads; without one frames are not counted.
    void SetTimer(const Timer* timer) { frameTimer = timer; }

    RenderWindow* Window() const { return window; }
    int FramesPerSecond() const { return framesPerSecond; }
    bool BuffersSupported() const { return buffersSupported; }
    bool MultisampleSupported() const { return multisampleSupported; }
    const float* ClearColour() const { return clearColour; }

private:
    // State, extension checks and status lines for the window's current context.
    bool Setup();

    RenderWindow* window = nullptr;
    RenderWindow* temporaryWindow = nullptr;
    const Timer* frameTimer = nullptr;
    float clearColour[4] = {0, 0, 0, 0};
    int frameCount = 0;
    int framesPerSecond = 0;
    unsigned nextSecond = 0;
    bool buffersSupported = false;
    bool multisampleSupported = false;
    bool screenshotRequested = false;
};

// The process-wide device. Create replaces nothing when one exists; Destroy deletes and clears.
RenderDevice* CreateRenderDevice();
void DestroyRenderDevice();
RenderDevice* GetRenderDevice();

// True only when name is a whole entry of the blank-separated list. Empty names, names with a
// blank and a null list are never supported.
bool IsExtensionSupported(const char* name, const char* extensionList);
void LogExtensions();
// Whether the primary display offers exactly this mode; 4 bytes per pixel count as 32 bits.
bool IsDisplayModeSupported(int width, int height, int bits);
} // namespace Vantor
