#pragma once
// Where the viewer's composed round puts things, worked out on the level's grid alone (no GL):
// crates, a bomb's blast a few ticks after it went off, pickups, resting bombs, six figures
// walking off their spawn points and the effects a round leaves about. Everything stands where
// the game's rules would let it stand: nothing inside a solid cell, no crate under a flame, a
// pickup or a bomb; flames stop at solid cells and end on the crate they destroyed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ContentView
{
struct StageTile
{
    int col = 0, row = 0;
    bool operator==(const StageTile& o) const { return col == o.col && row == o.row; }
};

struct StagedPiece
{
    StageTile tile;
    int code = 0; // the bomb's flame piece codes: 0/1 middles, 2 centre, 3-6 ends
};

struct StagedFigure
{
    StageTile tile;
    int dir = -1;    // walking direction (0 +z, 1 -z, 2 +x, 3 -x), -1 standing
    float along = 0; // world units walked from the tile's centre towards dir
    int colour = 0;  // colour index 0-5
    bool shield = false, marker = false;
};

struct StagedPickup
{
    StageTile tile;
    int kind = 0; // pickup kind code
};

struct Stage
{
    int width = 0, length = 0;
    std::vector<std::string> rows; // the level's [data] lines, first line first
    std::vector<StageTile> crates;
    StageTile blast; // the exploded bomb's tile
    std::vector<StagedPiece> pieces;
    std::vector<StagedPickup> pickups;
    std::vector<StageTile> bombs;
    std::vector<StagedFigure> figures;
    StageTile death, pickupEffect, teleport;

    // The cell code at (col, row) as the game reads the grid: row 0 is the last line, column 0
    // the last character within the width; missing characters are floor, outside is solid.
    char Code(int col, int row) const
    {
        if (col < 0 || row < 0 || col >= width || row >= length || row >= int(rows.size()))
            return '0';
        const std::string& line = rows[rows.size() - 1 - row];
        int i = width - 1 - col;
        return i < int(line.size()) ? line[i] : '.';
    }
    bool Has(const std::vector<StageTile>& list, const StageTile& t) const
    {
        for (const StageTile& k : list)
            if (k == t)
                return true;
        return false;
    }
    bool HasCrate(const StageTile& t) const { return Has(crates, t); }
    bool HasFlame(const StageTile& t) const
    {
        for (const StagedPiece& p : pieces)
            if (p.tile == t)
                return true;
        return false;
    }
    bool HasPickup(const StageTile& t) const
    {
        for (const StagedPickup& p : pickups)
            if (p.tile == t)
                return true;
        return false;
    }
};

// Lays out a round on the grid. Deterministic: the same level gives the same stage.
inline Stage PlanRound(int width, int length, const std::vector<std::string>& rows)
{
    Stage s;
    s.width = width, s.length = length, s.rows = rows;
    const int dc[4] = {0, 0, 1, -1}, dr[4] = {1, -1, 0, 0};
    uint32_t seed = 5;
    auto next = [&]()
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    auto solid = [&](int c, int r) { return s.Code(c, r) == '0'; };
    auto spawn = [&](int c, int r) { return s.Code(c, r) == '+'; };

    // Figures first: each walks off its spawn point towards an open neighbour, so the cells it
    // needs stay clear of crates.
    std::vector<StageTile> keepClear;
    int n = 0;
    for (int r = length - 1; r >= 0 && n < 6; --r)
        for (int c = 0; c < width && n < 6; ++c)
            if (spawn(c, r))
            {
                StagedFigure f;
                f.tile = {c, r};
                f.colour = n;
                f.shield = n == 1;
                f.marker = n == 2 || n == 4;
                keepClear.push_back(f.tile);
                for (int d = 0; d < 4; ++d)
                {
                    int nc = c + dc[(d + n) % 4], nr = r + dr[(d + n) % 4];
                    if (!solid(nc, nr) && s.Code(nc, nr) != 'd')
                    {
                        f.dir = (d + n) % 4;
                        keepClear.push_back({nc, nr});
                        break;
                    }
                }
                // One figure stands still: the idle pose belongs in the picture too.
                if (n == 3)
                    f.dir = -1;
                f.along = f.dir < 0 ? 0 : 0.35f + 0.15f * (n % 3);
                s.figures.push_back(f);
                ++n;
            }

    // The blast: the open cell nearest the middle of the board that is no spawn point.
    int bestCost = 1 << 30;
    for (int r = 0; r < length; ++r)
        for (int c = 0; c < width; ++c)
        {
            if (solid(c, r) || s.Has(keepClear, {c, r}))
                continue;
            // Nobody stands in the flames: who did is shown by the death effect.
            bool reaches = false;
            for (int d = 0; d < 4; ++d)
                for (int k = 1; k <= 2 && !solid(c + dc[d] * k, r + dr[d] * k); ++k)
                    reaches = reaches || s.Has(keepClear, {c + dc[d] * k, r + dr[d] * k});
            if (reaches)
                continue;
            int cost = std::abs(2 * c - (width - 1) - 4) + std::abs(2 * r - (length - 1) - 2);
            if (cost < bestCost)
                bestCost = cost, s.blast = {c, r};
        }

    // Crates on every "d" and three in four "r" cells, away from the figures' way.
    for (int r = 0; r < length; ++r)
        for (int c = 0; c < width; ++c)
        {
            char k = s.Code(c, r);
            bool crate = k == 'd' || (k == 'r' && next() % 4 != 0);
            if (crate && !s.Has(keepClear, {c, r}) && !(s.blast == StageTile{c, r}))
                s.crates.push_back({c, r});
        }

    // The blast's arms, range 2, spread as a bomb spreads them: a solid cell stops an arm with
    // no piece; a crate takes the arm's end piece and is gone.
    s.pieces.push_back({s.blast, 2});
    const int middle[4] = {0, 0, 1, 1}, end[4] = {4, 3, 6, 5};
    for (int d = 0; d < 4; ++d)
        for (int k = 1; k <= 2; ++k)
        {
            StageTile t = {s.blast.col + dc[d] * k, s.blast.row + dr[d] * k};
            if (solid(t.col, t.row))
                break;
            if (s.HasCrate(t))
            {
                s.pieces.push_back({t, end[d]});
                std::vector<StageTile> left;
                for (const StageTile& c : s.crates)
                    if (!(c == t))
                        left.push_back(c);
                s.crates = left;
                break;
            }
            s.pieces.push_back({t, k == 2 ? end[d] : middle[d]});
        }

    // What is left open holds the pickups, resting bombs and effects, spread over the board.
    std::vector<StageTile> open;
    for (int r = 0; r < length; ++r)
        for (int c = 0; c < width; ++c)
        {
            StageTile t = {c, r};
            if (!solid(c, r) && !s.HasCrate(t) && !s.HasFlame(t) && !s.Has(keepClear, t))
                open.push_back(t);
        }
    std::vector<StageTile> used;
    auto take = [&](size_t from)
    {
        for (size_t i = 0; i < open.size(); ++i)
        {
            const StageTile& t = open[(from + i) % open.size()];
            if (!s.Has(used, t))
            {
                used.push_back(t);
                return t;
            }
        }
        return StageTile{-1, -1};
    };
    const size_t count = open.size();
    for (int k = 0; k < 10 && count; ++k)
    {
        StageTile t = take(count * size_t(k) / 10 + 1);
        if (t.col >= 0)
            s.pickups.push_back({t, k});
    }
    for (int k = 0; k < 3 && count; ++k)
    {
        StageTile t = take(count * size_t(2 * k + 1) / 6 + 3);
        if (t.col >= 0)
            s.bombs.push_back(t);
    }
    s.pickupEffect = count ? take(count / 2 + 5) : s.blast;
    // A figure was caught in the flames; the one that stands still has just been teleported.
    s.death = s.pieces.size() > 1 ? s.pieces[1].tile : s.blast;
    s.teleport = s.figures.size() > 3 ? s.figures[3].tile : s.blast;
    return s;
}
} // namespace ContentView
