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
    void OnRoundStart() override { decided = false; }
    bool OnCharacterHit(Character* attacker, Character* victim) override;
    // The second-to-last player leaving decides the round as a hit would.
    void OnCharacterRemoved(Character* c) override;
    bool IsTeamGame() const override { return false; }

private:
    // Ends the round (crediting the first figure still in) once it is decided; once per round,
    // however many figures the same blast takes out after that.
    void CheckEnd(Character* leaving);

    bool decided = false;
};
