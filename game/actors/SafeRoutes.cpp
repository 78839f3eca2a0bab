/*
 * Computes the earliest blast-free arrival of a walker on the tiles of a forecast. MakeStretches
 * cuts each tile's time at its blasts; Plan then seeds the start's neighbours and runs a Dijkstra
 * search over pairs of tile and stretch, with Push keeping the best time of each pair. Queued
 * times are arrivals at a tile's centre. The results stay in per-tile arrays until the next Plan.
 */
#include "game/actors/SafeRoutes.h"

#include "game/actors/BlastForecast.h"
#include "game/world/Tile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Directions 0 to 3 are +row, -row, +col and -col. Plan takes the axis from d < 2 and the sign
// from d, so this order must stay.
const int stepCol[4] = {0, 0, 1, -1};
const int stepRow[4] = {1, -1, 0, 0};
const float kInfinity = 1e8f;
} // namespace

void SafeRoutes::MakeStretches(const BlastForecast& f, float margin)
{
    // Standing on the tile at the blast's own tick is death: even without a margin the
    // stretches around it stay apart.
    margin = std::max(margin, 0.5f);
    int n = f.Width() * f.Length();
    from.resize(static_cast<size_t>(n) * kStretches);
    to.resize(static_cast<size_t>(n) * kStretches);
    stretchCount.assign(n, 0);
    for (int i = 0; i < n; ++i)
    {
        int blasts = f.BlastCount(i);
        int c = 0;
        // With blasts at 100 and 130 and a margin of 1, the stretches end at 99, run from 101 to
        // 129, and start at 131. Five or more blasts use up the slots before the open-ended last
        // stretch, so such a tile never counts as safe to stay on.
        for (int k = 0; k <= blasts && k < kStretches; ++k)
        {
            float a = k == 0 ? -kInfinity : static_cast<float>(f.Blast(i, k - 1)) + margin;
            float b = k == blasts ? kInfinity : static_cast<float>(f.Blast(i, k)) - margin;
            if (a > b)
                continue;
            from[i * kStretches + c] = a;
            to[i * kStretches + c] = b;
            ++c;
        }
        stretchCount[i] = c;
    }
}

void SafeRoutes::Push(int state, float g, int dir, float wait)
{
    State& s = states[state];
    if (g >= s.g)
        return;
    s.g = g;
    s.dir = dir;
    s.wait = wait;
    // An older, slower entry for the same state stays in the heap, and Plan skips it when popped.
    // The reversed comparison puts the smallest g on top.
    open.push_back(Open{g, state});
    std::push_heap(open.begin(), open.end(), [](const Open& a, const Open& b) { return a.g > b.g; });
}

void SafeRoutes::Plan(const BlastForecast& f, const Walker& walker, float margin,
                      const std::vector<char>* avoid, int enough)
{
    int n = f.Width() * f.Length();
    soonest = -1;
    margin = std::max(margin, 0.5f);
    MakeStretches(f, margin);
    states.assign(static_cast<size_t>(n) * kStretches, State());
    arrival.assign(n, kUnreachable);
    firstDir.assign(n, -1);
    firstWait.assign(n, 0.0f);
    passArrival.assign(n, kUnreachable);
    passUntil.assign(n, 0.0f);
    passDir.assign(n, -1);
    passWait.assign(n, 0.0f);
    open.clear();
    safeCount = 0;
    const Tile* start = walker.tile;
    int s = start ? f.Index(start->col, start->row) : -1;
    if (s < 0 || f.At(s) != start)
        return;
    float v = std::max(0.05f, walker.speed);
    float spacing = 2.54f;
    // Spacing comes from a neighbouring tile, and 2.54 serves if there is none. At speed 0.4 that
    // gives 2.54 / 0.4 = 6.35 ticks a step.
    for (int d = 0; d < 4 && spacing == 2.54f; ++d)
        if (const Tile* t = f.At(f.Index(start->col + stepCol[d], start->row + stepRow[d])))
            spacing = std::max(0.1f, (t->position - start->position).Length());
    stepTicks = spacing / v;
    float half = stepTicks * 0.5f;
    auto closed = [&](int i)
    {
        if (i < 0 || !f.At(i) || (avoid && (*avoid)[i]))
            return static_cast<float>(BlastForecast::kNever);
        int c = f.ClosedUntil(i);
        return c <= -BlastForecast::kNever ? -kInfinity : static_cast<float>(c) + margin;
    };

    // Standing here: safe for good when nothing reaches the tile; otherwise it must be left
    // before its first blast (exactly: the figure moves before the bombs count down).
    float leaveBy = static_cast<float>(f.FirstBlast(s));
    passArrival[s] = 0.0f;
    passUntil[s] = leaveBy < BlastForecast::kNever ? leaveBy : kInfinity;
    if (f.BlastCount(s) == 0)
    {
        arrival[s] = 0.0f;
        soonest = s;
        if (++safeCount >= enough)
            return;
    }

    // The first step starts from where the figure stands, not from a centre.
    const Vantor::Vector3& p = walker.position;
    for (int d = 0; d < 4; ++d)
    {
        int b = f.Index(start->col + stepCol[d], start->row + stepRow[d]);
        const Tile* bt = f.At(b);
        float shut = closed(b);
        if (!bt || shut >= BlastForecast::kNever)
            continue;
        bool alongZ = d < 2;
        float sign = d == 0 || d == 2 ? 1.0f : -1.0f;
        // Negative once the figure is past the centre in this direction, which shortens the way to
        // the midpoint.
        float toCentre = ((alongZ ? start->position.z - p.z : start->position.x - p.x)) * sign;
        float off = std::fabs(alongZ ? p.x - bt->position.x : p.z - bt->position.z);
        float align = off > v ? std::ceil((off - v) / v) : 0.0f;
        // From the centre at speed 0.4, half of 2.54 takes 3.175 ticks, rounded up to 4; standing
        // off the line sideways adds its own ticks.
        float enter = std::max(1.0f, align + std::ceil(std::max(0.0f, toCentre + spacing * 0.5f) / v));
        for (int k = 0; k < StretchCount(b); ++k)
        {
            float te = std::max(enter, std::max(From(b, k), shut));
            if (te > leaveBy || te + half > To(b, k))
                continue;
            Push(b * kStretches + k, te + half, d, te - enter);
        }
    }

    while (!open.empty())
    {
        std::pop_heap(open.begin(), open.end(), [](const Open& a, const Open& b) { return a.g > b.g; });
        Open o = open.back();
        open.pop_back();
        State cur = states[o.state];
        if (o.g > cur.g)
            continue;
        int x = o.state / kStretches;
        int xk = o.state % kStretches;
        float xTo = To(x, xk);
        // Entries come out soonest first, so the first one popped for a tile is its earliest
        // arrival.
        if (passArrival[x] >= kUnreachable)
        {
            passArrival[x] = cur.g;
            passUntil[x] = xTo;
            passDir[x] = cur.dir;
            passWait[x] = cur.wait;
        }
        if (xTo >= kInfinity && arrival[x] >= kUnreachable)
        {
            arrival[x] = cur.g;
            firstDir[x] = cur.dir;
            firstWait[x] = cur.wait;
            if (soonest < 0)
                soonest = x;
            if (++safeCount >= enough)
                return;
        }
        int col = x % f.Width(), row = x / f.Width();
        for (int d = 0; d < 4; ++d)
        {
            int y = f.Index(col + stepCol[d], row + stepRow[d]);
            float shut = closed(y);
            if (y < 0 || !f.At(y) || shut >= BlastForecast::kNever)
                continue;
            for (int k = 0; k < StretchCount(y); ++k)
            {
                float yTo = To(y, k);
                if (yTo < cur.g + half)
                    continue;
                // Waiting is done on x, so the crossing must fall within x's stretch. With g 7.175
                // and half 3.175 it comes at 10.35 at the earliest, and the next centre at 13.525.
                float te = std::max(cur.g + half, std::max(From(y, k), shut));
                if (te > xTo || te + half > yTo)
                    continue;
                // The first step's direction and wait are passed on unchanged, since callers are
                // told only how the route begins.
                Push(y * kStretches + k, te + half, cur.dir, cur.wait);
            }
        }
    }
}
