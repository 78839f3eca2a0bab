#pragma once
#include "core/Array.h"
#include "game/actors/ZarnokController.h"

struct Tile;
class ZarnokCharacter;

// Drives a figure without a person: every tick it keeps or renews its wishes (the four
// directions and the bomb) from the four neighbouring tiles, the lines of the bombs in play, the
// nearest opponent and a few rand() draws. It has no path search and no look-ahead; the figure
// reads the wishes as it reads a keyboard, so it obeys the same movement rules as a person.
// Game thread only. The game deletes it together with its figure.
class ZarnokAIController : public ZarnokController
{
public:
    // What ClassifyTile answers for a tile, from the first actor on it that matters.
    enum TileClass : int
    {
        kFree = 0,
        kBomb = 1,
        kFigure = 2,
        kPickup = 4,
        kBlock = 240,
        kNothing = 255,
    };
    enum Mode : int
    {
        kRoam = 0,
        kWait = 1,
        kFlee = 2,
    };

    ZarnokAIController();
    ~ZarnokAIController() override = default;

    void Update(Character* character) override;
    bool IsHuman() override { return false; }
    bool IsLocalInput() override { return false; }
    bool IsDirectionHeld(int direction) override;
    bool IsActionPressed(int action) override;

    // Keeps the current target while it is still in the match, alive and on another team;
    // otherwise the nearest such figure of the game's list (the earlier of equals), or null.
    ZarnokCharacter* FindTarget(ZarnokCharacter* figure);
    bool ShouldDecide(ZarnokCharacter* figure);
    void Decide(ZarnokCharacter* figure);
    int ClassifyTile(const Tile* tile, const ZarnokCharacter* self) const;
    // Whether the flames of the first bomb in line with the tile (within its range) reach it.
    bool IsTileDangerous(const ZarnokCharacter* figure, const Tile* tile) const;
    bool EnemyInLine(const ZarnokCharacter* figure) const;
    int EscapeDirection(const Tile* tile, const ZarnokCharacter* figure) const;

    // State the tests and the debug drawing read or set.
    ZarnokCharacter* Target() const { return target; }
    void SetTarget(ZarnokCharacter* figure) { target = figure; }
    bool Wish(int i) const { return i >= 0 && i < wishes.count && wishes[i]; }
    void SetWish(int i, bool on);
    int GetMode() const { return mode; }
    void SetMode(int value) { mode = value; }
    int Coin() const { return coin; }
    void SetCoin(int value) { coin = value; }
    int CoinTimer() const { return coinTimer; }
    int Calm() const { return calm; }
    void SetCalm(int value) { calm = value; }

private:
    void SteerTowardTarget(ZarnokCharacter* figure, bool open[4]);
    bool AnyWish() const;

    // Only ever compared against the game's list before use: the figure it points at is deleted
    // when its player leaves.
    ZarnokCharacter* target = nullptr;
    Array<bool> wishes;
    int mode = kRoam;
    int coin = 0;
    int coinTimer = 0;
    int calm = 0;
};
