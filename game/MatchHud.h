#pragma once
#include "engine/math/Vector3.h"

#include <string>

namespace Vantor
{
class Camera;
class Font;
} // namespace Vantor

// What the match shows over the board, and where its camera stands: the round clock, the frame
// counter of the "fps" debug switch and the camera moved by its shake. It follows each game
// step that ran the match and changes nothing of it; the text goes into the scene's queue and is
// drawn with the scene. Main thread only.
class MatchHud
{
public:
    // What one step leaves to be shown. Null camera or font: that part is left out.
    struct Step
    {
        Vantor::Camera* camera = nullptr;
        // The camera flies free (the "camera" debug switch): it stays where it is flown.
        bool freeCamera = false;
        Vantor::Vector3 cameraHome;
        Vantor::Vector3 shakeOffset;
        Vantor::Font* font = nullptr;
        // The round's clock runs (not on the results or the match's end).
        bool clockRunning = false;
        int clockMillisecondsLeft = 0;
        bool showFrameCounter = false;
        int framesPerSecond = 0;
        int polygons = 0;
    };

    void Follow(const Step& step) const;

    // "mm:ss" of the time left (whole seconds, rounded down; minutes past 99 as they are).
    static std::string ClockText(int millisecondsLeft);
};
