#pragma once

// Anything ActorMgr updates once per game step. Characters, bombs, effects and pickups derive
// from it.
class Actor
{
public:
    virtual ~Actor() = default;
    // One game step; false when the actor is finished and its list should delete it.
    virtual bool Update() = 0;
};
