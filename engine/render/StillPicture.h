#pragma once
#include "engine/render/RenderTarget.h"

#include <cstdint>
#include <vector>

namespace Vantor
{
// The colour and depth of what does not move (the board seen from a camera that stands still),
// kept from the frame that drew it and copied into later frames in place of drawing it again;
// such a frame draws only what moves over the copy. The owner describes what the picture shows
// as a key (camera matrices, size, clear colour, versions of what was drawn) and draws it anew
// when the key changes. Copies are exact: the board is drawn into the frame's own target, so the
// picture holds what that target's formats made of it. Main thread only, with the GL context
// current.
class StillPicture
{
public:
    StillPicture() = default;
    StillPicture(const StillPicture&) = delete;
    StillPicture& operator=(const StillPicture&) = delete;
    ~StillPicture() { picture.Release(); }

    // False for good once the GL lacks framebuffer blits or a copy failed.
    bool Usable() const { return usable; }
    bool Current(const std::vector<uint32_t>& key) const { return valid && key == shown; }
    // Keeps colour and depth of the bound draw framebuffer (width x height, a depth buffer of
    // depthBits) as the picture the key describes. False (logged, and never again) when the
    // picture cannot be made or GL refuses the copy.
    bool Keep(int width, int height, int depthBits, const std::vector<uint32_t>& key);
    // Copies the kept colour and depth over the whole of the bound draw framebuffer. False
    // (logged, and never again) when GL refuses the copy.
    bool CopyToBound();

private:
    // Blits colour and depth between the picture and the bound framebuffer; false on a GL error.
    bool Copy(bool toPicture);

    RenderTarget picture;
    std::vector<uint32_t> shown;
    bool valid = false;
    bool usable = true;
};
} // namespace Vantor
