#pragma once
#include "game/world/Actor.h"
#include "game/world/LevelFile.h"

class Character;

// Base of the collectible items. Items lie on a tile, which owns them (the tile environment
// deletes them). What is seen of an item is its own business.
class PickUp : public Actor
{
public:
    PickUp() = default;
    PickUp(const PickUp&) = delete;
    PickUp& operator=(const PickUp&) = delete;

    bool Update() override = 0;
    // A figure stepped onto the item's tile; true when the item was taken (the environment then
    // deletes it).
    virtual bool Collect(Character* character) = 0;
    // The pickup kind code (0-9) the item is announced by; -1 for an item without one.
    virtual int PickupKind() const { return kPickupNone; }
};
