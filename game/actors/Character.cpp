/*
 * Runs the controller and then Move for a living character, and passes damage that uses up its
 * health on to Hit.
 */
#include "game/actors/Character.h"

#include "game/actors/ZarnokController.h"

Character::Character(ZarnokController* c) : controller(c)
{
}

bool Character::Update()
{
    if (IsDead())
        return true;
    if (controller)
        controller->Update(this);
    Move();
    return true;
}

bool Character::Damage(int amount, Character* attacker)
{
    health -= amount;
    if (health > 0)
        return true;
    return Hit(attacker);
}

bool Character::Hit(Character*)
{
    // Exactly 0, because IsDead tests for equality and Damage can leave health negative.
    health = 0;
    return true;
}
