#pragma once
#include "game/actors/ZarnokPickup.h"

// The ten pickups. Each Collect runs the base part first (ZarnokPickup::Collect) and returns
// true; the ones that count call the figure's OnPickup.

// One more tile of flame, up to 500; counted only when it raised the range.
class BombExpandPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupFire; }
};

// One more bomb in play, up to 500; counted only when it raised the count.
class BombCountPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupBomb; }
};

// Slower for 300 ticks; a second one restarts the time.
class SnailPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupSnail; }
};

// Swaps places with a figure in the round drawn at random (maybe the collector itself). Not
// counted.
class TeleportPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupTeleport; }
};

// Absorbs one hit within 1000 ticks.
class ShieldPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupShield; }
};

// Drops a bomb whenever it may for 300 ticks.
class DiseasePickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupDisease; }
};

// Kicks bombs until the next respawn. Not counted.
class BombKickPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupKick; }
};

// Turns into one of the nine others on the spot and is taken as that one.
class RandomPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupRandom; }
    // The kind code of rand() % 9's outcome.
    static int Outcome(int r);
};

// Faster for 300 ticks.
class SpeedPickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupSpeed; }
};

// A person's directions are swapped for 200 ticks.
class ReversePickUp : public ZarnokPickup
{
public:
    using ZarnokPickup::ZarnokPickup;
    bool Collect(Character* character) override;
    int PickupKind() const override { return kPickupReverse; }
};
