#pragma once
#include <vector>

struct Tile;

// What the bombs in play will do to the board, as anyone watching it can tell: for every tile
// the ticks at which flames reach it, and until when a figure cannot walk onto it. Ticks count
// from the step being decided: 1 is the end of this step (the figures move, then the bombs
// count down), so a bomb with fuse f goes off at tick f unless an earlier explosion reaches it.
// Chain reactions take the earlier tick; a crate burnt at tick t no longer stops later flames;
// a sliding bomb may go off anywhere along the rest of its slide. Game thread only.
class BlastForecast
{
public:
    static constexpr int kNever = 1 << 29;
    // At most this many blasts are kept per tile (the earliest).
    static constexpr int kBlastsPerTile = 4;

    // A bomb that is about to be dropped (the question "what if I drop here").
    struct Extra
    {
        const Tile* tile = nullptr;
        int fuse = 50;
        int range = 1;
    };

    // Reads the loaded board and the bombs of ActorMgr layer 1; the extra bombs join them.
    void Build(const Extra* extras = nullptr, int extraCount = 0);

    int Width() const { return width; }
    int Length() const { return length; }
    // -1 off the board.
    int Index(int col, int row) const
    {
        return col < 0 || row < 0 || col >= width || row >= length ? -1 : row * width + col;
    }
    const Tile* At(int index) const { return index < 0 ? nullptr : tiles[index]; }
    int BlastCount(int index) const { return index < 0 ? 0 : cells[index].blasts; }
    // Sorted, earliest first.
    int Blast(int index, int i) const { return cells[index].ticks[i]; }
    // The earliest blast on the tile, or kNever.
    int FirstBlast(int index) const { return BlastCount(index) ? cells[index].ticks[0] : kNever; }
    // A figure may step onto the tile from this tick on: a resting bomb blocks it until it goes
    // off, a crate until flames burn it (kNever when none will), a missing tile always.
    int ClosedUntil(int index) const { return index < 0 ? kNever : cells[index].closedUntil; }
    bool HasCrate(int index) const { return index >= 0 && cells[index].crate; }
    // The tick flames burn the crate on the tile, kNever when none will.
    int CrateBurns(int index) const { return index < 0 ? kNever : cells[index].crateBurns; }
    // Crates a bomb of that range on the tile would burn that nothing burns before.
    int CratesInReach(int index, int range) const;
    // Whether flames of a bomb of that range on the tile reach the other tile.
    bool Reaches(int index, int range, int other) const;

private:
    struct Cell
    {
        int ticks[kBlastsPerTile] = {};
        int blasts = 0;
        int closedUntil = -kNever;
        int crateBurns = kNever;
        bool crate = false;
        bool bomb = false;
    };
    struct Source
    {
        std::vector<int> tiles; // every tile the bomb may go off on (one when resting)
        int tick = kNever;
        int range = 1;
        bool done = false;
        bool sliding = false;
    };
    void AddBlast(int index, int tick);
    // One arm of an explosion at that tick; sources it reaches go off at the same tick.
    void SpreadArm(int origin, int dc, int dr, int range, int tick);

    int width = 0;
    int length = 0;
    std::vector<const Tile*> tiles;
    std::vector<Cell> cells;
    std::vector<Source> sources;
    // Which source rests on a tile (-1 none).
    std::vector<int> restingSource;
};
