#pragma once
#include "game/world/Actor.h"
#include "game/world/LevelFile.h"

#include <string>

namespace Vantor
{
class Mesh;
}
class Character;

// Base of the collectible items. The item's model instance comes from the mesh cache and goes
// back to it with the item. Items lie on a tile, which owns them (the tile environment deletes
// them).
class PickUp : public Actor
{
public:
    // A model that fails to load leaves mesh null (the mesh cache logs why).
    explicit PickUp(const std::string& modelName);
    ~PickUp() override;
    PickUp(const PickUp&) = delete;
    PickUp& operator=(const PickUp&) = delete;

    bool Update() override = 0;
    // A figure stepped onto the item's tile; true when the item was taken (the environment then
    // deletes it).
    virtual bool Collect(Character* character) = 0;
    // The pickup kind code (0-9) the item is announced by; -1 for an item without one.
    virtual int PickupKind() const { return kPickupNone; }

    Vantor::Mesh* mesh = nullptr;
};
