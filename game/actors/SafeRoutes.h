#pragma once
#include "engine/math/Vector3.h"

#include <vector>

class BlastForecast;
struct Tile;

// Where a walking figure can get to without being on a tile at the tick flames reach it, and how
// soon: a search over (tile, stretch of time between two blasts on it), earliest arrival first,
// with waiting allowed. The figure walks centre to centre at its speed and stands on a tile from
// the midpoint before it to the midpoint after it; blasts keep a margin of ticks either side.
// A tile counts as safe to stay on when the figure can reach it after its last blast. Game
// thread only.
class SafeRoutes
{
public:
    static constexpr float kUnreachable = 1e9f;

    struct Walker
    {
        const Tile* tile = nullptr;
        Vantor::Vector3 position;
        float speed = 0.4f;
    };

    // avoid (optional, indexed like the forecast) marks tiles the walker will not step onto.
    // The search ends once enough tiles to stay on are found (they come soonest first); the
    // answers then cover only those.
    void Plan(const BlastForecast& forecast, const Walker& walker, float margin,
              const std::vector<char>* avoid = nullptr, int enough = 1 << 30);

    // Ticks until the walker can stand on the tile for good (kUnreachable when it cannot; 0 for
    // its own tile when nothing will reach it).
    float SafeArrival(int index) const { return index < 0 ? kUnreachable : arrival[index]; }
    bool SafeToStay(int index) const { return SafeArrival(index) < kUnreachable; }
    // The first step towards the tile: its direction (-1 stay where it is), and how long to wait
    // before taking it.
    int FirstDirection(int index) const { return index < 0 ? -1 : firstDir[index]; }
    float FirstWait(int index) const { return index < 0 ? 0.0f : firstWait[index]; }
    // The soonest the walker can stand on the tile at all (kUnreachable when never), until when
    // it must be gone again (kNever-like when it may stay), and the first step of that route.
    float PassArrival(int index) const { return index < 0 ? kUnreachable : passArrival[index]; }
    float PassUntil(int index) const { return index < 0 ? 0.0f : passUntil[index]; }
    int PassDirection(int index) const { return index < 0 ? -1 : passDir[index]; }
    float PassWait(int index) const { return index < 0 ? 0.0f : passWait[index]; }
    // Tiles it can stay on for good.
    int SafeCount() const { return safeCount; }
    // Ticks a tile-to-tile walk takes.
    float StepTicks() const { return stepTicks; }

private:
    struct State
    {
        float g = kUnreachable;
        int dir = -1;
        float wait = 0.0f;
    };
    struct Open
    {
        float g;
        int state;
    };
    static constexpr int kStretches = 5;
    // The tile's stretches between blasts, each [from, to] (to infinite after the last).
    void MakeStretches(const BlastForecast& f, float margin);
    int StretchCount(int index) const { return stretchCount[index]; }
    float From(int index, int k) const { return from[index * kStretches + k]; }
    float To(int index, int k) const { return to[index * kStretches + k]; }
    void Push(int state, float g, int dir, float wait);

    std::vector<State> states;
    std::vector<float> from;
    std::vector<float> to;
    std::vector<int> stretchCount;
    std::vector<Open> open;
    std::vector<float> arrival;
    std::vector<int> firstDir;
    std::vector<float> firstWait;
    std::vector<float> passArrival;
    std::vector<float> passUntil;
    std::vector<int> passDir;
    std::vector<float> passWait;
    int safeCount = 0;
    float stepTicks = 6.35f;
    // The soonest tile to stay on, -1 none.
    int soonest = -1;

public:
    int Soonest() const { return soonest; }
};
