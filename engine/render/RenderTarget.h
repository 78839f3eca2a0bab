#pragma once
#include "engine/render/Texture.h"

namespace Vantor
{
// An offscreen colour target a render layer draws into: a texture (2-D or cube map) attached to
// a framebuffer object with a depth buffer. Needs the framebuffer-object entry points.
class RenderTarget
{
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Makes the texture (RGBA, width x height, six faces when cube), the framebuffer and its
    // depth buffer (16, 24 or 32 bits). False, with nothing left bound, when the framebuffer is
    // incomplete.
    bool Create(int width, int height, bool cube, int depthBits = 24);
    // Deletes the GL objects; the context that made them must be current.
    void Release();

    // Resets texture units 7..0, binds the framebuffer, saves the viewport and sets the clear
    // colour. Returns the number of passes (1).
    int Begin();
    // For a cube target attaches face index; sets the viewport to the target's size and clears
    // colour and depth when asked.
    void BeginPass(int index, bool clear);
    // Restores the viewport and draws to the window again.
    void End();

    void SetClearColour(float r, float g, float b, float a);
    Texture* GetTexture() { return &texture; }
    unsigned FrameBuffer() const { return frameBuffer; }
    int DepthBits() const { return depthBits; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    Texture texture;
    unsigned frameBuffer = 0;
    unsigned depthBuffer = 0;
    int width = 0;
    int height = 0;
    int depthBits = 24;
    float clearColour[4] = {0, 0, 0, 0};
    unsigned target = 0;
    int savedViewport[4] = {0, 0, 0, 0};
};
} // namespace Vantor
