/*
 * Brings an OpenGL context to a known state, then serves each frame: clear, count, optional
 * screenshot, swap. Initialise runs Setup against the attached window or a short-lived one, and
 * Setup loads the GL entry points before it tests extensions, since a feature counts only when
 * both its extension and its function are present. BeginFrame and EndFrame bracket the drawing; a
 * screenshot request is a flag that EndFrame consumes. The single shared instance lives in a
 * file-level pointer, and the extension and display mode queries are free functions that work
 * without it.
 */
#include "engine/render/RenderDevice.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/TGA.h"

#include <GL/glu.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Vantor
{
namespace
{
RenderDevice* device = nullptr;

const char* const rule = "----------------------------------------\n";

// Reads the extension string afresh for every check, as drivers may change it with the context.
bool HasExtension(const char* name)
{
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list)
    {
        WriteLog("No available extensions!\n");
        return false;
    }
    return IsExtensionSupported(name, list);
}

// Makes the active texture unit multiply its texture by the previous stage's result. Modulate
// reads sources 0 and 1 only, so source 2 has no part in the product.
void SetCombineModulate()
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
}
} // namespace

RenderDevice* CreateRenderDevice()
{
    if (!device)
        device = new RenderDevice();
    return device;
}

void DestroyRenderDevice()
{
    delete device;
    // Cleared so that GetRenderDevice returns null and a later create builds a new device.
    device = nullptr;
}

RenderDevice* GetRenderDevice()
{
    return device;
}

RenderDevice::~RenderDevice()
{
    delete temporaryWindow;
}

bool RenderDevice::Initialise(RenderWindow* w)
{
    if (w)
        AttachWindow(w);
    if (!window)
    {
        temporaryWindow = new RenderWindow();
        temporaryWindow->CreateMultisampled("initialising opengl", 100, 100, 32, false, 4);
        window = temporaryWindow;
    }
    bool ok = window->IsCreated();
    if (ok)
        ok = Setup();
    // Runs after a failed set-up too. The window pointer is cleared along with the temporary
    // window, so EndFrame and SaveScreenshot find null rather than a deleted object; the support
    // flags Setup found remain.
    if (temporaryWindow)
    {
        temporaryWindow->Release();
        delete temporaryWindow;
        temporaryWindow = nullptr;
        window = nullptr;
    }
    return ok;
}

bool RenderDevice::Setup()
{
    // Must come before the checks below, which test the loaded function pointers as well as the
    // extension names.
    gl::LoadFunctions();

    SetClearColour(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    window->SwapBuffers();

    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal lets a later pass draw over the same surface at equal depth.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_CULL_FACE);

    WriteLog("%s", rule);
    WriteLog("\tOpenGL Extensions\n");
    WriteLog("%s", rule);

    if (!HasExtension("GL_ARB_multitexture") || !gl::ActiveTexture)
    {
        WriteLog("Multitexture\t\t\t[FAIL]\n");
        return false;
    }
    // Texturing is enabled per unit, so each is switched on in turn, ending with unit 0 active.
    gl::ActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    gl::ActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    WriteLog("Multitexture\t\t\t[OK]\n");

    if (!HasExtension("GL_EXT_draw_range_elements") || !gl::DrawRangeElements)
    {
        WriteLog("Draw Range Element\t\t[FAIL]\n");
        return false;
    }
    WriteLog("Draw Range Element\t\t[OK]\n");

    // Optional from here on: a missing feature clears its flag or only logs a line, whereas the
    // two checks above abort the set-up.
    buffersSupported = HasExtension("GL_ARB_vertex_buffer_object") && gl::GenBuffers && gl::BindBuffer;
    WriteLog(buffersSupported ? "Vertex Buffer Objects\t\t[OK]\n" : "Vertex Buffer Objects\t\t[FAIL]\n");

    bool framebuffers = HasExtension("GL_EXT_framebuffer_object") && gl::GenFramebuffersEXT;
    WriteLog(framebuffers ? "Frame Buffer Object\t\t[OK]\n" : "Frame Buffer Object\t\t[FAIL]\n");

    multisampleSupported = HasExtension("GL_ARB_multisample") && gl::SampleCoverageARB;
    WriteLog(multisampleSupported ? "Multisample\t\t\t[OK]\n" : "Multisample\t\t\t[FAIL]\n");

    // Eye-linear planes for texture projection; effects switch the generation on themselves.
    const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int i = 0; i < 4; ++i)
    {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        // GL multiplies an eye plane by the inverse of the model-view matrix current at this call;
        // under an identity matrix these four planes pass the eye coordinates straight through as
        // s, t, r and q.
        glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);
    }

    glLineWidth(2.0f);

    gl::ActiveTexture(GL_TEXTURE0);
    SetCombineModulate();
    gl::ActiveTexture(GL_TEXTURE1);
    SetCombineModulate();

    WriteLog("%s\n", rule);
    return true;
}

void RenderDevice::SetClearColour(float r, float g, float b, float a)
{
    clearColour[0] = r;
    clearColour[1] = g;
    clearColour[2] = b;
    clearColour[3] = a;
    glClearColor(r, g, b, a);
}

void RenderDevice::AttachWindow(RenderWindow* w)
{
    window = w;
    if (window)
        glViewport(0, 0, window->Width(), window->Height());
}

void RenderDevice::BeginFrame(unsigned clearBits)
{
    if (frameTimer)
    {
        // Every frame counts, the one that closes a second included (it belongs to that
        // second); the very first frame only starts the count.
        unsigned now = static_cast<unsigned>(frameTimer->ElapsedMs());
        // With a first frame at 100 ms the mark is 1100. A frame at 1105 publishes the count and
        // moves the mark to 2100, so the 5 ms overrun does not accumulate. Had that frame come at
        // 2500, the mark 2100 would already be past and would become 3500.
        if (nextSecond != 0 && now >= nextSecond)
        {
            framesPerSecond = frameCount;
            frameCount = 0;
            nextSecond += 1000;
            // After a stall of more than a second the count starts again from now.
            if (now >= nextSecond)
                nextSecond = now + 1000;
        }
        else if (nextSecond == 0)
        {
            nextSecond = now + 1000;
        }
        ++frameCount;
    }
    // Restated each frame, so a clear colour set directly through GL elsewhere does not carry
    // over.
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glClear(clearBits);
}

void RenderDevice::EndFrame()
{
    if (screenshotRequested)
    {
        // Cleared first, so a failed write is not retried every frame.
        screenshotRequested = false;
        std::string shot = SaveScreenshot();
        if (!shot.empty())
            WriteLog("Screenshot %s\n", shot.c_str());
    }
    if (window)
        window->SwapBuffers();
}

void RenderDevice::LoadMatrix(const Matrix4& matrix, int mode)
{
    switch (mode)
    {
    case 0:
        glMatrixMode(GL_MODELVIEW);
        break;
    case 1:
        glMatrixMode(GL_PROJECTION);
        break;
    case 2:
        glMatrixMode(GL_TEXTURE);
        break;
    default:
        glMatrixMode(static_cast<GLenum>(mode));
        break;
    }
    // The mode selected above stays current after the call, so later matrix calls act on that
    // stack.
    glLoadMatrixf(matrix.m);
}

int RenderDevice::CheckErrors()
{
    int count = 0;
    // Bounded: a lost context can report an error on every call.
    for (GLenum code = glGetError(); code != GL_NO_ERROR && count < 64; code = glGetError())
    {
        WriteLog("Error: %i - %s\n", static_cast<int>(code),
                 reinterpret_cast<const char*>(gluErrorString(code)));
        ++count;
    }
    return count;
}

std::string RenderDevice::SaveScreenshot()
{
    if (!window)
        return std::string();
    int w = window->Width();
    int h = window->Height();
    if (w <= 0 || h <= 0)
        return std::string();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Packs rows without padding, to match the w * h * 4 buffer; an alignment of 8 would add 4
    // bytes to each row of odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    CheckErrors();
    // The framebuffer's alpha is whatever the drawing left there (the title art writes 0);
    // a picture is opaque.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // Turns GL's RGBA into the BGRA order that TGA files store.
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }

    char name[32];
    // Probes screen0.tga, screen1.tga and so on; the first name that cannot be opened for reading
    // is taken as free.
    for (int i = 0;; ++i)
    {
        std::snprintf(name, sizeof(name), "screen%i.tga", i);
        FILE* existing = std::fopen(name, "rb");
        if (!existing)
            break;
        std::fclose(existing);
    }
    if (!TGA::Write(name, pixels.data(), w, h, 32))
        return std::string();
    return name;
}

bool IsExtensionSupported(const char* name, const char* list)
{
    if (!name || !*name || std::strchr(name, ' ') || !list)
        return false;
    size_t length = std::strlen(name);
    // A substring hit is not enough: GL_EXT_texture inside GL_EXT_texture3D fails the end test,
    // and the search resumes one character further on.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
    {
        bool starts = at == list || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

void LogExtensions()
{
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (list)
        WriteLog("%s\n", list);
    else
        WriteLog("No available extensions!\n");
}

bool IsDisplayModeSupported(int width, int height, int bits)
{
    // Remembers whether video was started just for this query, so that a subsystem already running
    // is left alone at the end.
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (!StartVideo())
            return false;
        started = true;
    }
    bool found = false;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count && !found; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            break;
        // A format such as RGB888 has 24 colour bits in 4 bytes and counts as 32; RGB565 reports
        // its own 16.
        int modeBits =
            SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        found = mode.w == width && mode.h == height && modeBits == bits;
    }
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return found;
}
} // namespace Vantor
