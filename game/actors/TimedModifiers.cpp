#include "game/actors/TimedModifiers.h"

#include "game/actors/ZarnokCharacter.h"

namespace
{
const float slowest = 0.25f;
const float fastest = 0.55f;
const float change = 0.15f;

float Slower(float speed)
{
    return speed - change <= slowest ? slowest : speed - change;
}

float Faster(float speed)
{
    return speed + change >= fastest ? fastest : speed + change;
}
} // namespace

SnailModifier::SnailModifier(ZarnokCharacter* figure) : Modifier(figure)
{
    character->speed = Slower(character->speed);
    character->AddModifier(this);
}

bool SnailModifier::Update()
{
    --duration;
    if (duration < 1)
    {
        character->speed = Faster(character->speed);
        return false;
    }
    return true;
}

SpeedModifier::SpeedModifier(ZarnokCharacter* figure) : Modifier(figure)
{
    character->speed = Faster(character->speed);
    character->AddModifier(this);
}

bool SpeedModifier::Update()
{
    --duration;
    if (duration < 1)
    {
        character->speed = Slower(character->speed);
        return false;
    }
    return true;
}

DiseaseModifier::DiseaseModifier(ZarnokCharacter* figure) : Modifier(figure)
{
    character->AddModifier(this);
}

bool DiseaseModifier::Update()
{
    --duration;
    character->DropBomb();
    return duration > 0;
}

ReverseModifier::ReverseModifier(ZarnokCharacter* figure) : Modifier(figure)
{
    character->AddModifier(this);
    character->reversed = true;
}

bool ReverseModifier::Update()
{
    --duration;
    if (duration <= 0)
    {
        character->reversed = false;
        return false;
    }
    return true;
}
