/*
 * Supplies the default hit rule; a null victim counts as not out.
 */
#include "game/rules/GameMode.h"

#include "game/actors/Character.h"

bool GameMode::OnCharacterHit(Character* attacker, Character* victim)
{
    return victim ? victim->Hit(attacker) : false;
}
