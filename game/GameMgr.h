#pragma once
#include "core/Array.h"
#include "game/GameBase.h"
#include "game/GameState.h"

class GameMode;
class Character;
class ZarnokCharacter;

// The match-keeping layer of the game singleton: state, the registered game modes and every
// player figure of the match in creation order (the order decides who is credited with wins).
template <typename T> class GameMgr : public GameBase<T>
{
public:
    virtual void SetGameMode(GameMode* mode) { currentMode = mode; }
    virtual Array<ZarnokCharacter*>& GetCharacters() { return characters; }
    virtual void AddCharacter(ZarnokCharacter* c) { characters.Push(c); }
    // Swap-with-last: the last character takes the removed one's place.
    virtual void RemoveCharacter(ZarnokCharacter* c) { characters.Remove(c); }
    virtual void StartMatch() = 0;
    virtual void StartRound() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void EndMatch() = 0;
    virtual void ShowResults() = 0;

    int GetState() const { return state; }
    GameMode* CurrentMode() const { return currentMode; }
    const Array<GameMode*>& Modes() const { return modes; }

protected:
    int state = Idle;
    GameMode* currentMode = nullptr;
    Array<GameMode*> modes;
    Array<ZarnokCharacter*> characters;
};
