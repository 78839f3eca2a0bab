/*
 * Looks up a grid cell, checking the coordinates against the board's size and the index against
 * the tiles stored so far.
 */
#include "game/world/TileEnvironmentMgr.h"

#include "game/world/Tile.h"

Tile* TileEnvironmentMgr::TileAt(int col, int row) const
{
    if (row < 0 || row >= length || col < 0 || col >= width)
        return nullptr;
    int index = row * width + col;
    return index < tiles.count ? tiles[index] : nullptr;
}
