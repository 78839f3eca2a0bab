#pragma once
#include "game/rules/GameMode.h"

// Every figure for itself: a hit that takes a figure out credits its attacker with a kill, and
// the round ends when at most one figure is left (or, with aiCanWin off, when the humans are
// decided). The first figure still in then gets the round win.
class DeathmatchGame : public GameMode
{
public:
    using GameMode::GameMode;

    const char* Name() const override { return "Deathmatch"; }
    const char* Description() const override { return "If it moves, kill it."; }
    void OnRoundStart() override {}
    bool OnCharacterHit(Character* attacker, Character* victim) override;
    bool IsTeamGame() const override { return false; }
};
