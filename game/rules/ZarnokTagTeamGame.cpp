/*
 * Keeps a head count per team and ends the round through the host once at most one count is above
 * zero. Hits and removals adjust the counts and then run CheckEnd; ChangeTeam adjusts them without
 * ending anything. OnRoundStart rebuilds the counts from slotUsed, which carries over between
 * rounds.
 */
#include "game/rules/ZarnokTagTeamGame.h"

#include "game/actors/ZarnokCharacter.h"
#include "game/rules/MatchHost.h"

namespace
{
ZarnokCharacter* Figure(Character* c)
{
    return static_cast<ZarnokCharacter*>(c);
}
} // namespace

void ZarnokTagTeamGame::ChangeTeamSize(int team, int by)
{
    // An out-of-range team is ignored, so no write lands outside teamSize.
    if (Valid(team))
        teamSize[team] += by;
}

void ZarnokTagTeamGame::CheckEnd()
{
    if (!host || host->IsMatchOver())
        return;
    int teams = 0;
    for (int size : teamSize)
        if (size > 0)
            ++teams;
    if (teams <= 1)
        host->RoundOver();
}

void ZarnokTagTeamGame::OnRoundStart()
{
    // Drops the last round's conversions from the counts: sizes 3, 0, 0 with three used slots
    // become 1, 1, 1.
    for (int i = 0; i < kTeams; ++i)
        teamSize[i] = slotUsed[i] ? 1 : 0;
}

bool ZarnokTagTeamGame::OnCharacterHit(Character* attacker, Character* victim)
{
    if (host)
        host->ShakeCamera(0.5f, 20);
    if (!victim)
        return false;
    ZarnokCharacter* v = Figure(victim);
    if (attacker && attacker != victim && Figure(attacker)->Team() != v->Team())
    {
        ZarnokCharacter* a = Figure(attacker);
        // The counts move first, while v->Team() still names the old team. With sizes 1 and 1 they
        // become 2 and 0, so CheckEnd finds one team and ends the round.
        ChangeTeamSize(v->Team(), -1);
        ChangeTeamSize(a->Team(), 1);
        v->SetColour(a->colourIndex);
        v->teamTag.SetTeam(a->Team());
        // The host hears of the new team before CheckEnd may end the round.
        if (host)
            host->OnTeamChanged(v);
        CheckEnd();
        // False because the converted victim stays in the round.
        return false;
    }
    // The own bomb, a team mate's, or one whose owner is gone: an ordinary hit.
    bool out = GameMode::OnCharacterHit(attacker, victim);
    if (out)
    {
        ChangeTeamSize(v->Team(), -1);
        CheckEnd();
    }
    return out;
}

void ZarnokTagTeamGame::OnCharacterAdded(Character* c)
{
    ZarnokCharacter* figure = Figure(c);
    if (Valid(figure->colourIndex))
    {
        slotUsed[figure->colourIndex] = true;
        teamSize[figure->colourIndex] = 1;
    }
    figure->teamTag.SetEnabled(true);
}

void ZarnokTagTeamGame::OnCharacterRemoved(Character* c)
{
    ZarnokCharacter* figure = Figure(c);
    if (Valid(figure->colourIndex))
        slotUsed[figure->colourIndex] = false;
    // A figure already out left its team's count when it went out.
    if (!figure->IsDead())
        ChangeTeamSize(figure->Team(), -1);
    CheckEnd();
}

void ZarnokTagTeamGame::ChangeTeam(Character* c, int team)
{
    ZarnokCharacter* figure = Figure(c);
    if (!Valid(team) || figure->Team() == team)
        return;
    // Counts cover only figures still in, so for one already out just the tag changes.
    if (!figure->IsDead())
    {
        ChangeTeamSize(figure->Team(), -1);
        ChangeTeamSize(team, 1);
    }
    figure->teamTag.SetTeam(team);
}
