#pragma once

class Character;
class MatchHost;

// The rules of a round: what a lethal hit means, when the round is over and who is credited.
// The game registers its modes (Tag Team, then Deathmatch) and calls these from its match flow;
// an explosion calls OnCharacterHit. Main thread only.
class GameMode
{
public:
    explicit GameMode(MatchHost* matchHost = nullptr) : host(matchHost) {}
    virtual ~GameMode() = default;
    GameMode(const GameMode&) = delete;
    GameMode& operator=(const GameMode&) = delete;

    // The name identifies the mode in "settings.ini" and on the menu.
    virtual const char* Name() const = 0;
    virtual const char* Description() const = 0;
    virtual void OnRoundStart() = 0;
    virtual void Spare() {}
    // An explosion caught the victim; the attacker placed the bomb (it may be the victim, or
    // null). True when the victim is out of the round. Here: the victim's Hit.
    virtual bool OnCharacterHit(Character* attacker, Character* victim);
    virtual void OnCharacterAdded(Character*) {}
    virtual void OnCharacterRemoved(Character*) {}
    virtual bool IsTeamGame() const = 0;

    void SetHost(MatchHost* matchHost) { host = matchHost; }
    MatchHost* Host() const { return host; }

protected:
    MatchHost* host = nullptr;
};
