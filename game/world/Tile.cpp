/*
 * Searches a tile's actor list from the front, stepping over null entries.
 */
#include "game/world/Tile.h"

#include "game/world/Actor.h"

Actor* Tile::FirstOfKind(int kind) const
{
    for (Actor* actor : actors)
        if (actor && actor->Kind() == kind)
            return actor;
    return nullptr;
}
