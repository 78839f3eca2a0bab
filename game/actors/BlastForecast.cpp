/*
 * Predicts at which ticks blasts will cover each tile and until when a tile stays closed. Build
 * takes a snapshot of the board, turns bombs and the caller's extras into sources, and sets them
 * off earliest first; each arm may bring forward the bombs it meets, which gives chain reactions.
 * The queries then read that snapshot, so they need a Build first and know nothing of later
 * changes. Tiles are addressed as row * width + col throughout.
 */
#include "game/actors/BlastForecast.h"

#include "game/actors/ActorWorld.h"
#include "game/actors/Bomb.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"

#include <algorithm>

namespace
{
// Entry d of both arrays together is the direction of one arm.
const int stepCol[4] = {0, 0, 1, -1};
const int stepRow[4] = {1, -1, 0, 0};
const float kTileSpacing = 2.54f;

// Figures, pickups, crates and bombs stop a sliding bomb on the tile before them.
bool StopsSlide(const Tile* t)
{
    if (!t)
        return true;
    for (Actor* a : t->actors)
    {
        int k = a->Kind();
        if (k == kKindBomb || k == kKindBlock || k == kKindPickup || k == kKindCharacter)
            return true;
    }
    return false;
}
} // namespace

// Keeps a tile's ticks ascending, free of duplicates and limited to kBlastsPerTile, where the
// earliest ones win.
void BlastForecast::AddBlast(int index, int tick)
{
    Cell& c = cells[index];
    for (int i = 0; i < c.blasts; ++i)
        if (c.ticks[i] == tick)
            return;
    if (c.blasts == kBlastsPerTile)
    {
        // A full list takes a new tick only if it is earlier than the last one, which is then
        // dropped.
        if (tick >= c.ticks[kBlastsPerTile - 1])
            return;
        --c.blasts;
    }
    int i = c.blasts++;
    // Insertion from the back: adding 7 to 5 and 9 moves the 9 up a place and gives 5, 7, 9.
    while (i > 0 && c.ticks[i - 1] > tick)
    {
        c.ticks[i] = c.ticks[i - 1];
        --i;
    }
    c.ticks[i] = tick;
}

void BlastForecast::SpreadArm(int origin, int dc, int dr, int range, int tick)
{
    int col = origin % width;
    int row = origin / width;
    for (int k = 1; k <= range; ++k)
    {
        int i = Index(col + dc * k, row + dr * k);
        if (i < 0 || !tiles[i])
            return;
        // A sliding bomb may be on any tile of its path, so an arm touching one of them sets it
        // off early. The arm goes on, since the bomb may just as well be elsewhere.
        for (Source& s : sources)
            if (!s.done && s.sliding && std::find(s.tiles.begin(), s.tiles.end(), i) != s.tiles.end())
                s.tick = std::min(s.tick, tick);
        int r = restingSource[i];
        // A resting bomb stops the arm unless it went off at an earlier tick and is gone. A bomb
        // that blew at tick 10 blocks another arm of tick 10, but one of tick 20 passes.
        if (r >= 0 && !(sources[r].done && sources[r].tick < tick))
        {
            // Its own centre covers the tile at the same tick.
            if (!sources[r].done)
                sources[r].tick = std::min(sources[r].tick, tick);
            return;
        }
        AddBlast(i, tick);
        Cell& c = cells[i];
        // The crate's own tile is already covered above; what lies behind it is shielded. A crate
        // burnt at tick 10 stops all arms of tick 10, while an arm of tick 12 finds it gone and
        // passes.
        if (c.crate && c.crateBurns >= tick)
        {
            c.crateBurns = std::min(c.crateBurns, tick);
            return;
        }
    }
}

void BlastForecast::Build(const Extra* extras, int extraCount)
{
    width = BoardWidth();
    length = BoardLength();
    int n = width > 0 && length > 0 ? width * length : 0;
    tiles.assign(n, nullptr);
    cells.assign(n, Cell());
    restingSource.assign(n, -1);
    sources.clear();
    for (int row = 0; row < length; ++row)
        for (int col = 0; col < width; ++col)
        {
            const Tile* t = BoardTile(col, row);
            int i = row * width + col;
            tiles[i] = t;
            if (!t)
            {
                // A cell without a tile can never be entered.
                cells[i].closedUntil = kNever;
                continue;
            }
            for (Actor* a : t->actors)
                if (a->Kind() == kKindBlock)
                    cells[i].crate = true;
        }
    if (n == 0)
        return;

    auto addResting = [&](int index, int fuse, int range)
    {
        Source s;
        s.tiles.push_back(index);
        // Nothing can go off before the next tick, so a fuse of 0 counts as 1. The range is capped
        // at the longer side of the board, beyond which an arm has nothing left to cover.
        s.tick = std::max(1, fuse);
        s.range = std::max(1, std::min(range, std::max(width, length)));
        // Taken before the push, so it is the new source's index. An index stays valid when the
        // vector grows, where a pointer would not.
        restingSource[index] = static_cast<int>(sources.size());
        sources.push_back(std::move(s));
    };

    if (ActorMgr* actors = GetActorMgr())
        for (Actor* a : actors->Layer(ActorMgr::kBombs))
        {
            Bomb* b = static_cast<Bomb*>(a);
            const Tile* t = b->GetTile();
            if (b->Exploded() || !t)
                continue;
            int i = Index(t->col, t->row);
            // Ignores a bomb whose tile is not the one the snapshot has at that place.
            if (i < 0 || tiles[i] != t)
                continue;
            if (!b->IsSliding())
            {
                // A tile has room for one resting source, so the first bomb found there counts.
                if (restingSource[i] < 0)
                    addResting(i, b->Fuse(), b->Range());
                continue;
            }
            // Half a unit a tick: the rest of its slide within its fuse, up to the first
            // obstacle.
            Source s;
            s.sliding = true;
            s.tick = std::max(1, b->Fuse());
            s.range = std::max(1, std::min(b->Range(), std::max(width, length)));
            s.tiles.push_back(i);
            // With half a unit a tick, a fuse of 30 covers 15 / 2.54 = 5.9 spacings, cut to 5,
            // plus 1 for the tile it may be entering: 6 tiles.
            int reach = static_cast<int>(b->Fuse() * Bomb::kSlideStep / kTileSpacing) + 1;
            int col = t->col, row = t->row;
            for (int k = 0; k < reach; ++k)
            {
                col += b->KickDx();
                row += b->KickDz();
                int j = Index(col, row);
                if (j < 0 || StopsSlide(tiles[j]))
                    break;
                s.tiles.push_back(j);
            }
            // Not entered in restingSource, so a sliding bomb never blocks an arm.
            sources.push_back(std::move(s));
        }
    for (int e = 0; e < extraCount; ++e)
    {
        const Tile* t = extras[e].tile;
        int i = t ? Index(t->col, t->row) : -1;
        // Extras come after the real bombs, so one on a tile with a resting bomb is dropped.
        if (i >= 0 && tiles[i] == t && restingSource[i] < 0)
            addResting(i, extras[e].fuse, extras[e].range);
    }

    // Earliest first, as the explosions happen: a chain takes the tick of whatever reached it.
    for (;;)
    {
        // Searched again on each pass because SpreadArm may have lowered ticks. It never lowers
        // one below the tick being handled, so finished sources stay right, and each pass finishes
        // one, so the loop ends.
        int next = -1;
        for (size_t s = 0; s < sources.size(); ++s)
            if (!sources[s].done && (next < 0 || sources[s].tick < sources[next].tick))
                next = static_cast<int>(s);
        if (next < 0)
            break;
        sources[next].done = true;
        int tick = sources[next].tick;
        int range = sources[next].range;
        std::vector<int> at = sources[next].tiles;
        // A resting bomb has one origin. A sliding one blasts from every tile of its path, as its
        // final place is unknown.
        for (int origin : at)
        {
            AddBlast(origin, tick);
            for (int d = 0; d < 4; ++d)
                SpreadArm(origin, stepCol[d], stepRow[d], range, tick);
        }
    }
    // A sliding bomb may come to rest on any tile of its path, right in front of the figure that
    // stops it.
    for (const Source& s : sources)
        if (s.sliding)
            for (int i : s.tiles)
                cells[i].closedUntil = std::max(cells[i].closedUntil, s.tick);
    // Done last, when chains have settled all ticks. A bomb closes its tile until it goes off, a
    // crate until it burns, which is kNever if no blast reaches it.
    for (int i = 0; i < n; ++i)
    {
        Cell& c = cells[i];
        if (!tiles[i])
            continue;
        if (restingSource[i] >= 0)
            c.closedUntil = std::max(c.closedUntil, sources[restingSource[i]].tick);
        if (c.crate)
            c.closedUntil = std::max(c.closedUntil, c.crateBurns);
    }
}

// Counts the crates that a bomb placed here would newly burn, at most one per arm. Only negative
// indices are caught, so others must lie on the board of the last Build.
int BlastForecast::CratesInReach(int index, int range) const
{
    if (index < 0 || !tiles[index])
        return 0;
    int col = index % width, row = index / width;
    range = std::min(range, std::max(width, length));
    int n = 0;
    for (int d = 0; d < 4; ++d)
        for (int k = 1; k <= range; ++k)
        {
            int i = Index(col + stepCol[d] * k, row + stepRow[d] * k);
            if (i < 0 || !tiles[i] || restingSource[i] >= 0)
                break;
            if (cells[i].crate)
            {
                // A crate that some forecast blast already burns adds nothing, yet still ends the
                // arm.
                n += cells[i].crateBurns == kNever ? 1 : 0;
                break;
            }
        }
    return n;
}

bool BlastForecast::Reaches(int index, int range, int other) const
{
    if (index < 0 || other < 0 || !tiles[index])
        return false;
    if (index == other)
        return true;
    int col = index % width, row = index / width;
    int oc = other % width, orow = other / width;
    // Arms run straight, so the tiles must share a column or a row. From column 2 to column 5 in
    // one row, dc is 1 and the target is met at k = 3, given a range of at least 3.
    if (oc != col && orow != row)
        return false;
    int dc = oc > col ? 1 : oc < col ? -1 : 0;
    int dr = orow > row ? 1 : orow < row ? -1 : 0;
    range = std::min(range, std::max(width, length));
    for (int k = 1; k <= range; ++k)
    {
        int i = Index(col + dc * k, row + dr * k);
        // Comes before the target test, so another tile holding a resting bomb counts as out of
        // reach.
        if (i < 0 || !tiles[i] || restingSource[i] >= 0)
            return false;
        // Comes before the crate test, so a crate's own tile is reached and only those behind it
        // are not.
        if (i == other)
            return true;
        if (cells[i].crate)
            return false;
    }
    return false;
}
