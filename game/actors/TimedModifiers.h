#pragma once
#include "game/actors/Modifier.h"

class ZarnokCharacter;

// Appends the modifier to the figure's list; the figure owns it from then on.
void AttachModifier(ZarnokCharacter& figure, Modifier* modifier);

// The plain timed modifiers a pickup gives a figure: one class, told by what it does to the
// figure when it starts, in each tick and when its time is up. Each appends itself to the
// figure's modifier list on construction (the figure owns it from then on). ResetDuration
// restarts the full time.
template <typename Effect> class TimedModifier : public Modifier
{
public:
    static constexpr int kKind = Effect::kKind;
    static constexpr int kDuration = Effect::kDuration;

    explicit TimedModifier(ZarnokCharacter* figure) : Modifier(figure)
    {
        Effect::Start(*character);
        AttachModifier(*character, this);
    }
    int Kind() const override { return kKind; }
    bool Update() override
    {
        --duration;
        Effect::Tick(*character);
        if (duration > 0)
            return true;
        Effect::End(*character);
        return false;
    }
    void ResetDuration() { duration = kDuration; }
    int Duration() const { return duration; }

private:
    int duration = kDuration;
};

// Slower by 0.15 (not below 0.25) for 300 ticks.
struct SnailEffect
{
    static constexpr int kKind = 0;
    static constexpr int kDuration = 300;
    static void Start(ZarnokCharacter& figure);
    static void Tick(ZarnokCharacter&) {}
    static void End(ZarnokCharacter& figure);
};

// Faster by 0.15 (not above 0.55) for 300 ticks.
struct SpeedEffect
{
    static constexpr int kKind = 4;
    static constexpr int kDuration = 300;
    static void Start(ZarnokCharacter& figure);
    static void Tick(ZarnokCharacter&) {}
    static void End(ZarnokCharacter& figure);
};

// The figure drops a bomb in every tick it may, for 300 ticks. The figure advances it only where
// its logic runs, so one peer drops the bombs.
struct DiseaseEffect
{
    static constexpr int kKind = 2;
    static constexpr int kDuration = 300;
    static void Start(ZarnokCharacter&) {}
    static void Tick(ZarnokCharacter& figure);
    static void End(ZarnokCharacter&) {}
};

// A person's directions are swapped for 200 ticks (the figure's walk does the swapping).
struct ReverseEffect
{
    static constexpr int kKind = 3;
    static constexpr int kDuration = 200;
    static void Start(ZarnokCharacter& figure);
    static void Tick(ZarnokCharacter&) {}
    static void End(ZarnokCharacter& figure);
};

using SnailModifier = TimedModifier<SnailEffect>;
using SpeedModifier = TimedModifier<SpeedEffect>;
using DiseaseModifier = TimedModifier<DiseaseEffect>;
using ReverseModifier = TimedModifier<ReverseEffect>;
