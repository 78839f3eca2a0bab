#pragma once
#include "game/actors/Modifier.h"

class ZarnokCharacter;

// The four plain timed modifiers a pickup gives a figure. Each appends itself to the figure's
// modifier list on construction (the figure owns it from then on) and undoes its change when
// its time is up. ResetDuration restarts the full time.

// Slower by 0.15 (not below 0.25) for 300 ticks.
class SnailModifier : public Modifier
{
public:
    static constexpr int kKind = 0;
    static constexpr int kDuration = 300;
    explicit SnailModifier(ZarnokCharacter* figure);
    int Kind() const override { return kKind; }
    bool Update() override;
    void ResetDuration() { duration = kDuration; }
    int Duration() const { return duration; }

private:
    int duration = kDuration;
};

// Faster by 0.15 (not above 0.55) for 300 ticks.
class SpeedModifier : public Modifier
{
public:
    static constexpr int kKind = 4;
    static constexpr int kDuration = 300;
    explicit SpeedModifier(ZarnokCharacter* figure);
    int Kind() const override { return kKind; }
    bool Update() override;
    void ResetDuration() { duration = kDuration; }
    int Duration() const { return duration; }

private:
    int duration = kDuration;
};

// The figure drops a bomb in every tick it may, for 300 ticks. The figure advances it only where
// its logic runs, so one peer drops the bombs.
class DiseaseModifier : public Modifier
{
public:
    static constexpr int kKind = 2;
    static constexpr int kDuration = 300;
    explicit DiseaseModifier(ZarnokCharacter* figure);
    int Kind() const override { return kKind; }
    bool Update() override;
    void ResetDuration() { duration = kDuration; }
    int Duration() const { return duration; }

private:
    int duration = kDuration;
};

// A person's directions are swapped for 200 ticks (the figure's walk does the swapping).
class ReverseModifier : public Modifier
{
public:
    static constexpr int kKind = 3;
    static constexpr int kDuration = 200;
    explicit ReverseModifier(ZarnokCharacter* figure);
    int Kind() const override { return kKind; }
    bool Update() override;
    void ResetDuration() { duration = kDuration; }
    int Duration() const { return duration; }

private:
    int duration = kDuration;
};
