/*
 * Applies what a timed modifier does to its figure at the start, in each tick and at the end.
 */
#include "game/actors/TimedModifiers.h"

#include "game/actors/ZarnokCharacter.h"

namespace
{
const float slowest = 0.25f;
const float fastest = 0.55f;
const float change = 0.15f;

float Slower(float speed)
{
    // Stops at the limit instead of passing it: from 0.35 the step would give 0.20, so the result
    // is 0.25.
    return speed - change <= slowest ? slowest : speed - change;
}

float Faster(float speed)
{
    return speed + change >= fastest ? fastest : speed + change;
}
} // namespace

void AttachModifier(ZarnokCharacter& figure, Modifier* modifier)
{
    figure.AddModifier(modifier);
}

void SnailEffect::Start(ZarnokCharacter& figure)
{
    figure.speed = Slower(figure.speed);
}

void SnailEffect::End(ZarnokCharacter& figure)
{
    figure.speed = Faster(figure.speed);
}

void SpeedEffect::Start(ZarnokCharacter& figure)
{
    figure.speed = Faster(figure.speed);
}

void SpeedEffect::End(ZarnokCharacter& figure)
{
    figure.speed = Slower(figure.speed);
}

void DiseaseEffect::Tick(ZarnokCharacter& figure)
{
    // Runs in the last tick too, because TimedModifier ticks before it tests the duration.
    figure.DropBomb();
}

void ReverseEffect::Start(ZarnokCharacter& figure)
{
    figure.reversed = true;
}

void ReverseEffect::End(ZarnokCharacter& figure)
{
    figure.reversed = false;
}
