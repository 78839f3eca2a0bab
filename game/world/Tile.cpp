#include "game/world/Tile.h"

#include "game/actors/Actor.h"

Actor* Tile::FirstOfKind(int kind) const
{
    for (Actor* actor : actors)
        if (actor && actor->Kind() == kind)
            return actor;
    return nullptr;
}
