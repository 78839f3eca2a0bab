/*
 * Routes the actors' questions to the game singleton, looked up on every call, with a neutral
 * answer when no game exists.
 */
#include "game/ZarnokActorHost.h"

#include "game/ZarnokGame.h"
#include "game/actors/ActorHost.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/rules/GameMode.h"

namespace
{
class GameActorHost : public ActorHost
{
public:
    bool CharacterHit(ZarnokCharacter* attacker, ZarnokCharacter* victim) override
    {
        ZarnokGame* game = ZarnokGame::Get();
        GameMode* mode = game ? game->CurrentMode() : nullptr;
        if (mode)
            return mode->OnCharacterHit(attacker, victim);
        // With no game or no current mode the victim judges the hit itself, so it must not be
        // null.
        return victim->Hit(attacker);
    }

    void ShakeCamera(float magnitude, int frames) override
    {
        if (ZarnokGame* game = ZarnokGame::Get())
            game->ShakeCamera(magnitude, frames);
    }

    int FigureCount() const override
    {
        ZarnokGame* game = ZarnokGame::Get();
        return game ? game->GetCharacters().count : 0;
    }

    ZarnokCharacter* Figure(int index) const override
    {
        ZarnokGame* game = ZarnokGame::Get();
        // An index holds only until a removal, which moves the last figure into the gap.
        if (!game || index < 0 || index >= game->GetCharacters().count)
            return nullptr;
        return game->GetCharacters()[index];
    }
};

// Static storage, because SetActorHost receives its address; it keeps no state of its own.
GameActorHost gameActorHost;
} // namespace

void InstallGameActorHost()
{
    SetActorHost(&gameActorHost);
}
