#pragma once

namespace Vantor
{
// Overlays (menu pages, lists, the scoreboard) draw in the 800 x 600 page space, y down, over
// whatever the frame drew, and give the frame its state back. Each object keeps one part of
// that state for the length of a scope. Main thread, GL context current.

// Both matrices pushed, the projection the page's and the model view the identity; popped again
// (model view mode current) when the scope ends.
class ScopedPageSpace
{
public:
    ScopedPageSpace();
    ~ScopedPageSpace();
    ScopedPageSpace(const ScopedPageSpace&) = delete;
    ScopedPageSpace& operator=(const ScopedPageSpace&) = delete;
};

// Alpha blending on; the blend switch and function found come back when the scope ends.
class ScopedAlphaBlend
{
public:
    ScopedAlphaBlend();
    ~ScopedAlphaBlend();
    ScopedAlphaBlend(const ScopedAlphaBlend&) = delete;
    ScopedAlphaBlend& operator=(const ScopedAlphaBlend&) = delete;

private:
    bool wasOn = false;
    int source = 0;
    int destination = 0;
};
} // namespace Vantor
