/*
 * Runs the shake down, one random offset per game step.
 */
#include "game/CameraShake.h"

#include <cstdlib>

void CameraShake::Advance()
{
    if (framesLeft <= 0)
    {
        offset = Vantor::Vector3();
        return;
    }
    float r1 = static_cast<float>(std::rand() % 1000) / 1000.0f;
    float r2 = static_cast<float>(std::rand() % 1000) / 1000.0f;
    float r3 = static_cast<float>(std::rand() % 1000) / 1000.0f;
    offset = Vantor::Vector3(r1, r2, r3) * magnitude;
    // Shrinks after use: a strength of 1 scales successive steps by 1, 0.9, 0.81.
    magnitude *= 0.9f;
    --framesLeft;
}
