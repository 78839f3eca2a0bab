#pragma once
#include "engine/render/RenderTarget.h"

#include <memory>

namespace Vantor
{
class Effect;

// Antialiasing as one pass over the finished picture, for renderers where multisampling is
// dear (a software renderer pays every covered sample's depth test, colour write and resolve,
// about 2.5 x the frame): the scene is drawn into an offscreen picture of the window's size,
// then copied to the window by an effect that finds the edges from the picture's brightness
// and blends across each along its direction. Flat areas and texture detail below the edge
// threshold come through unchanged. Main thread only, with the GL context current.
class EdgeSmoothing
{
public:
    EdgeSmoothing();
    ~EdgeSmoothing();
    EdgeSmoothing(const EdgeSmoothing&) = delete;
    EdgeSmoothing& operator=(const EdgeSmoothing&) = delete;

    // Compiles the pass. False (with a log line) when the GL lacks framebuffer objects or the
    // program does not build: the caller then draws straight to the window.
    bool Initialise();
    // Draws from here on go to the offscreen picture, made (or remade) at width x height and
    // cleared to the colour with colour and depth (unless the caller fills all of it itself).
    // False, with the window still bound, when the picture cannot be made.
    bool Begin(int width, int height, const float clearColour[4], bool clear = true);
    // Draws the smoothed picture over the whole window (which is bound again afterwards),
    // without depth test or writes.
    void End();

    bool Ready() const { return effect != nullptr; }

private:
    std::unique_ptr<Effect> effect;
    RenderTarget picture;
    bool drawing = false; // between a successful Begin and its End
    int pictureParam = -1;
    int texelParam = -1;
};

// Whether a GL_RENDERER string names a renderer that rasterises on the processor (Mesa's
// llvmpipe, softpipe and swrast, or a generic software rasteriser).
bool IsSoftwareRenderer(const char* renderer);
} // namespace Vantor
