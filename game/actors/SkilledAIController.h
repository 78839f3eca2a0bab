#pragma once
#include "game/actors/BlastForecast.h"
#include "game/actors/SafeRoutes.h"
#include "game/actors/ZarnokController.h"

#include <vector>

class ZarnokCharacter;

// A computer player that looks ahead: every tick it forecasts when the bombs in play will reach
// each tile (chains and sliding bombs included), finds where its figure can still stand for good
// and how to get there, and picks among those places the one worth most: a pickup it wants, a
// spot whose bomb burns crates or traps an opponent, or one nearer the nearest opponent. It only
// drops a bomb where it can still get away afterwards, without taking a team mate's last way out,
// and it kicks bombs at opponents when it has learned to. It sees what a person sees (the board,
// the bombs, the figures) and drives its figure through the same held directions and bomb key,
// one decision a tick. Random choices come from rand(), the game's one stream.
// Game thread only. The game deletes it together with its figure.
class SkilledAIController : public ZarnokController
{
public:
    // 1 careless and slow to react, 2 fair, 3 strong (the default).
    static constexpr int kWeakest = 1;
    static constexpr int kStrongest = 3;

    explicit SkilledAIController(int level = kStrongest);

    void Update(Character* character) override;
    bool IsHuman() override { return false; }
    bool IsDirectionHeld(int direction) override { return direction >= 0 && direction == held; }
    // The bomb wish lasts the tick it was made in.
    bool IsActionPressed(int action) override { return action == kActionBomb && bomb; }

    int Level() const { return level; }
    // What it decided last: the direction held (-1 none), whether it drops a bomb this tick, and
    // the tile it is heading for (-1 none; row * width + col).
    int HeldDirection() const { return held; }
    bool DropsBomb() const { return bomb; }
    int Goal() const { return goal; }

private:
    struct Figure
    {
        ZarnokCharacter* figure = nullptr;
        int index = -1;
    };
    void Decide(ZarnokCharacter* me);
    void ReadFigures(ZarnokCharacter* me);
    // Value of standing on the tile (pickups, what a bomb there would do, the chase).
    float TileValue(ZarnokCharacter* me, int index, bool canBomb) const;
    float BombValue(ZarnokCharacter* me, int index) const;
    float PickupValue(ZarnokCharacter* me, int index) const;
    // Whether a bomb dropped on the own tile now leaves the figure and every team mate a way
    // out; adds what it would do to opponents (trapped ones count most) to value.
    bool BombIsSafe(ZarnokCharacter* me, float& value);
    // Tile to head for among those the routes can reach for good, or -1.
    int ChooseGoal(ZarnokCharacter* me, const SafeRoutes& r, bool canBomb);
    void HeadFor(ZarnokCharacter* me, const SafeRoutes& r, int index);
    // Holds towards the own tile's centre when it stands off it.
    void Settle(ZarnokCharacter* me);
    // A kick that sends a resting bomb along a clear line towards an opponent, or -1.
    int KickDirection(ZarnokCharacter* me) const;
    // No way to stay safe: the neighbour whose first blast comes last (kicking if it can).
    void LastResort(ZarnokCharacter* me);
    SafeRoutes::Walker WalkerOf(const ZarnokCharacter* f) const;
    int IndexOf(const ZarnokCharacter* f) const;
    float Noise(float amount) const;

    int level = kStrongest;
    int held = -1;
    bool bomb = false;
    int goal = -1;
    // The goal is only passed through (a pickup on a tile flames reach later).
    bool goalPassing = false;
    int tick = 0;
    int nextDecision = 0;
    BlastForecast forecast;
    BlastForecast trial;
    SafeRoutes routes;
    SafeRoutes trialRoutes;
    SafeRoutes other;
    std::vector<char> avoid;
    std::vector<char> fleeAvoid;
    // Ticks until which a tile is no bomb spot (dropping there proved unsafe).
    std::vector<int> refused;
    std::vector<Figure> opponents;
    std::vector<Figure> mates;
};
