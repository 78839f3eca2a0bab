#pragma once
#include "core/Array.h"

struct Tile;

// The generic grid: tiles stored row by row (index row * width + col), null for an empty cell.
class TileEnvironmentMgr
{
public:
    TileEnvironmentMgr() = default;
    virtual ~TileEnvironmentMgr() = default;
    TileEnvironmentMgr(const TileEnvironmentMgr&) = delete;
    TileEnvironmentMgr& operator=(const TileEnvironmentMgr&) = delete;

    // The index-th spawn point.
    virtual Tile* GetSpawnTile(int index) = 0;
    virtual void Reserved() {}

    // Null off the board or on an empty cell.
    Tile* TileAt(int col, int row) const;

    int Width() const { return width; }
    int Length() const { return length; }
    const Array<Tile*>& Tiles() const { return tiles; }

protected:
    Array<Tile*> tiles;
    int width = 0;
    int length = 0;
};
