#pragma once
#include "core/Timer.h"
#include "engine/render/RenderDevice.h"

namespace detail
{
inline Timer* frameTimer = nullptr;
}

// The frame's timer (channel 0: 30 game updates a second, channel 1: 60); null before the game's
// init. Its milliseconds are the game's clock. It lives until the process ends.
inline Timer* GetTimer()
{
    return detail::frameTimer;
}
// Replaces the frame's timer (the previous one is deleted). Tests hand in an injected counter.
// The render device counts frames on the same clock, so it follows the replacement.
inline void SetTimer(Timer* timer)
{
    if (detail::frameTimer != timer)
        delete detail::frameTimer;
    detail::frameTimer = timer;
    if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
        device->SetTimer(timer);
}
