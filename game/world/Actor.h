#pragma once

// What stands on a tile, told apart by Kind(). Code that walks a tile's actors compares these.
enum ActorKind : int
{
    kKindOther = -1,
    kKindBlock = 1,
    kKindBomb = 2,
    kKindCharacter = 3,
    kKindPickup = 4,
};

// Anything ActorMgr updates once per game step. Characters, bombs, effects, pickups and blocks
// derive from it. Main thread only.
class Actor
{
public:
    virtual ~Actor() = default;
    // One game step; false when the actor is finished and its list should delete it.
    virtual bool Update() = 0;
    // Debug lines (the game's debug switches); nothing by default.
    virtual void DebugDraw() {}
    // An ActorKind; effects and explosions, which never stand on a tile, answer kKindOther.
    virtual int Kind() const { return kKindOther; }
    // Leaves the board before its tiles go (the board calls it on every actor of the characters'
    // layer before it deletes the grid); nothing by default.
    virtual void Detach() {}
};
