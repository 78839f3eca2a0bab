#pragma once
#include "core/Array.h"

class Character;
class ZarnokCharacter;

// What the game modes ask of the match they judge: the characters in creation order, ending the
// round, the camera shake and the options that change the rules. The game implements it; tests
// hand in their own.
class MatchHost
{
public:
    virtual ~MatchHost() = default;
    virtual Array<ZarnokCharacter*>& GetCharacters() = 0;
    virtual void RoundOver() = 0;
    virtual void ShakeCamera(float magnitude, int frames) = 0;
    virtual bool AiCanWin() const = 0;
    // True once the match has ended (characters are being removed then).
    virtual bool IsMatchOver() const = 0;
    // A figure changed team (Tag Team's conversion): the host tells the other peers.
    virtual void OnTeamChanged(Character*) {}
};
