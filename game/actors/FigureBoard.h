#pragma once

struct Tile;
class ZarnokCharacter;

// The board as a figure uses it: where it spawns, which tile lies beside it, what it collects.
// The game's figures use the process's board (Current); a test hands a figure a board of its
// own. Queries answer "nothing there" while no level is loaded. Main thread only.
class FigureBoard
{
public:
    virtual ~FigureBoard() = default;

    virtual bool Loaded() const = 0;
    // Columns and rows; 0 while nothing is loaded.
    virtual int Width() const = 0;
    virtual int Length() const = 0;
    // The tile, or null off the board or on an empty cell.
    virtual Tile* TileAt(int col, int row) const = 0;
    // The spawn tile of a player number, or null when there is none.
    virtual Tile* SpawnTile(int number) const = 0;
    // What lies on the tile the figure entered is collected.
    virtual void CollectPickup(Tile* tile, ZarnokCharacter* figure) = 0;
    virtual void RemovePickups(Tile* tile) = 0;

    // The tile environment of this process, whatever it has loaded (nothing when it does not exist).
    static FigureBoard& Current();
};
