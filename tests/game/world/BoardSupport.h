#pragma once
// Doubles and fixtures for the board's tests: pickups and figures that count their deletions,
// and level files written into a scratch folder.
#include "game/world/Actor.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"

#include <string>

// A pickup that answers its kind and, when asked, refuses to be taken.
class FakePickup : public PickUp
{
public:
    FakePickup(int pickupKind, Tile* tile) : kind(pickupKind)
    {
        if (tile)
            tile->actors.Push(this);
        ++alive;
    }
    ~FakePickup() override { --alive; }
    bool Update() override { return true; }
    int Kind() const override { return kKindPickup; }
    bool Collect(Character*) override
    {
        ++offers;
        return takeable;
    }
    int PickupKind() const override { return kind; }

    static Actor* Make(int kind, Tile* tile) { return new FakePickup(kind, tile); }

    int kind = 0;
    int offers = 0;
    bool takeable = true;
    static inline int alive = 0;
};

// Something standing on a tile that the board does not own (a figure or a bomb).
class Bystander : public Actor
{
public:
    explicit Bystander(int k) : kind(k) {}
    bool Update() override { return true; }
    int Kind() const override { return kind; }
    int kind = kKindCharacter;
};

// A level file: size, pickup chance and percentages, then the grid lines.
inline std::string LevelText(int width, int length, const std::string& data, int pickupPercent = 40,
                             const std::string& pickups = "fire = 100\n")
{
    return "[info]\npath = none.mdl\nbgcolour = 0.1 0.2 0.3\nwidth = " + std::to_string(width) +
           "\nlength = " + std::to_string(length) + "\npickuppcnt = " + std::to_string(pickupPercent) +
           "\n\n[pickups]\n" + pickups + "\n[data]\n" + data;
}
