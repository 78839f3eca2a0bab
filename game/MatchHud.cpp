/*
 * Places the camera and queues the clock and frame counter texts for one game step, working from
 * nothing but the values in the Step it is handed.
 */
#include "game/MatchHud.h"

#include "engine/render/Camera.h"
#include "engine/render/Font.h"

#include <cstdio>

void MatchHud::Follow(const Step& step) const
{
    if (step.camera && !step.freeCamera)
        step.camera->SetPosition(step.cameraHome + step.shakeOffset);
    if (!step.font)
        return;
    if (step.clockRunning)
    {
        std::string clock = ClockText(step.clockMillisecondsLeft);
        step.font->QueueText(400.0f, 1.0f, 0.5f, "%s", clock.c_str());
    }
    if (step.showFrameCounter)
        step.font->QueueText(0.1f, 0.1f, 0.4f, "FPS: %i\nPolys: %i", step.framesPerSecond, step.polygons);
}

std::string MatchHud::ClockText(int millisecondsLeft)
{
    // Integer division drops the part second: 65999 gives s = 65, m = 1 and sec = 5, so the text
    // is "01:05".
    int s = millisecondsLeft / 1000;
    int m = s / 60;
    int sec = s % 60;
    char text[32];
    std::snprintf(text, sizeof(text), m > 9 ? "%i:" : "0%i:", m);
    std::string out = text;
    std::snprintf(text, sizeof(text), sec > 9 ? "%i" : "0%i", sec);
    return out + text;
}
