#pragma once
#include "game/actors/Modifier.h"

#include <memory>

class ShieldView;
class ZarnokCharacter;

// Absorbs one hit for 1000 ticks: two flickering shells turn around the figure. Appends itself
// to the figure's modifier list on construction; the figure deletes it when it expires, absorbs
// a hit, respawns or leaves the round.
class ShieldModifier : public Modifier
{
public:
    static constexpr int kKind = 1;
    static constexpr int kDuration = 1000;

    explicit ShieldModifier(ZarnokCharacter* figure);
    ~ShieldModifier() override;

    int Kind() const override { return kKind; }
    bool Update() override;
    void ResetDuration() { duration = kDuration; }

    int Duration() const { return duration; }
    float Alpha() const { return alpha; }
    // The owner's colour, taken when the shield was made.
    const float* Colour() const { return colour; }

private:
    int duration = kDuration;
    int flickerTicks = 0;
    float innerYaw = 0.0f;
    float outerYaw = 0.0f;
    float alpha = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    // The shells; null where the match is not shown.
    std::unique_ptr<ShieldView> view;
};
