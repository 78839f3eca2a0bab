#pragma once
#include "game/rules/GameMode.h"

// Every figure starts on its own team; a figure hit by an opponent joins the opponent's team
// (and wears its colour) instead of dying. The round ends when one team is left. Teams are
// numbered like the colour indices 0-5.
class ZarnokTagTeamGame : public GameMode
{
public:
    static constexpr int kTeams = 6;

    using GameMode::GameMode;

    const char* Name() const override { return "Tag Team"; }
    const char* Description() const override
    {
        return "All players start on thier own team. When a player is killed, they join the team that killed "
               "them. game continues until no players left.";
    }
    void OnRoundStart() override;
    bool OnCharacterHit(Character* attacker, Character* victim) override;
    void OnCharacterAdded(Character* c) override;
    void OnCharacterRemoved(Character* c) override;
    bool IsTeamGame() const override { return true; }

    int TeamSize(int team) const { return Valid(team) ? teamSize[team] : 0; }
    bool SlotUsed(int slot) const { return Valid(slot) && slotUsed[slot]; }
    // The host said the figure is on that team now: it moves there without a hit (a joined
    // peer's copy of a conversion).
    void ChangeTeam(Character* c, int team);

private:
    static bool Valid(int team) { return team >= 0 && team < kTeams; }
    void ChangeTeamSize(int team, int by);
    // Ends the round when at most one team is left (not while the match is being taken down).
    void CheckEnd();

    int teamSize[kTeams] = {};
    bool slotUsed[kTeams] = {};
};
