#pragma once
#include "core/Array.h"
#include "engine/math/Vector3.h"

class Actor;

// One cell of the board that something can stand on. The tile environment creates and deletes
// tiles; `actors` lists what stands here in order of arrival (removal swaps the last entry into
// the hole). The list owns blocks and pickups, not characters or bombs.
struct Tile
{
    int col = 0;
    int row = 0;
    // World position; y is always 0.
    Vantor::Vector3 position;
    Array<Actor*> actors;

    // First actor of that kind in list order, or null.
    Actor* FirstOfKind(int kind) const;
    bool Holds(int kind) const { return FirstOfKind(kind) != nullptr; }
};
