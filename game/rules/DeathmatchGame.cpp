/*
 * Runs a free-for-all round: hits and departures both end in CheckEnd, which recounts the host's
 * whole list each time and latches decided, so OnRoundStart has to clear it before another round
 * can end.
 */
#include "game/rules/DeathmatchGame.h"

#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/rules/MatchHost.h"

bool DeathmatchGame::OnCharacterHit(Character* attacker, Character* victim)
{
    if (!GameMode::OnCharacterHit(attacker, victim))
        return false;
    // A blast that catches its own bomber, or has no attacker, credits no kill.
    if (attacker && attacker != victim)
        static_cast<ZarnokCharacter*>(attacker)->CountKill(static_cast<ZarnokCharacter*>(victim));
    if (!host)
        return true;

    CheckEnd(nullptr);
    host->ShakeCamera(0.5f, 20);
    return true;
}

void DeathmatchGame::OnCharacterRemoved(Character* c)
{
    if (host && !host->IsMatchOver())
        CheckEnd(c);
}

void DeathmatchGame::CheckEnd(Character* leaving)
{
    // Uses host unchecked below, so callers test it first.
    if (decided)
        return;
    Array<ZarnokCharacter*>& characters = host->GetCharacters();
    int alive = 0;
    int humans = 0;
    int humansAlive = 0;
    for (Character* c : characters)
    {
        if (c == leaving)
            continue;
        bool human = c->controller && c->controller->IsHuman();
        if (!c->IsDead())
            ++alive;
        if (human)
        {
            ++humans;
            if (!c->IsDead())
                ++humansAlive;
        }
    }
    bool aiCanWin = host->AiCanWin();
    // With aiCanWin off, two humans and three AI figures end the round once humansAlive drops to
    // 1; a lone human has to go out first.
    bool over = alive <= 1 || (!aiCanWin && humans >= 2 && humansAlive <= 1) ||
                (!aiCanWin && humans <= 1 && humansAlive == 0);
    if (over)
    {
        decided = true;
        // When the last figures fell together, nobody matches and no win is given.
        for (ZarnokCharacter* c : characters)
        {
            if (c != leaving && !c->IsDead())
            {
                ++c->wins;
                break;
            }
        }
        host->RoundOver();
    }
}
