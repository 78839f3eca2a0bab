#pragma once
#include "core/Array.h"

class Actor;

// Every live actor in its layer: 0 characters, 1 bombs, 2 effects, 3 pickups. Actors of layers
// 1-3 are owned while listed; characters belong to the game, which is why the frame only empties
// layer 0. Main thread only. The game creates the one instance with CreateActorMgr.
class ActorMgr
{
public:
    static constexpr int kCharacters = 0;
    static constexpr int kBombs = 1;
    static constexpr int kEffects = 2;
    static constexpr int kPickups = 3;

    ActorMgr() = default;
    ActorMgr(const ActorMgr&) = delete;
    ActorMgr& operator=(const ActorMgr&) = delete;
    // Deletes nothing: whoever owns the actors still listed deletes them.
    ~ActorMgr() = default;

    // Appends n empty layers.
    void SetLayerCount(int n);
    void Add(Actor* actor, int layer);
    // The layer's list itself; callers iterate it, empty it or remove entries from it.
    Array<Actor*>& Layer(int i);
    int LayerCount() const { return layers.count; }
    // Removes every entry of the actor from the layer (the last entry moves into the hole).
    // While Update runs only a forced removal acts; otherwise the running update drops the
    // actor itself when its Update returns false.
    void Remove(Actor* actor, int layer, bool force);
    // Forgets all entries of the layer without deleting them.
    void ClearLayer(int i);
    // Takes each actor off the layer, then deletes it (so its destructor finds it gone).
    void DeleteLayer(int i);

    // Layers in order: each actor's Update; one that returns false is taken off its layer and
    // deleted, and the actor moved into its slot is updated in the same pass. Actors appended
    // during the pass are updated in it while their layer is not yet done.
    // Every layer but `skipLayer` (-1: every layer).
    void Update(int skipLayer = -1);
    bool Updating() const { return updating; }

private:
    bool ValidLayer(int i) const { return i >= 0 && i < layers.count; }

    Array<Array<Actor*>> layers;
    bool updating = false;
};

// The process-wide instance with the given number of layers (the game uses four). Create does
// nothing when one exists; Destroy deletes it (not its actors) and clears the pointer.
ActorMgr* CreateActorMgr(int layerCount = 4);
void DestroyActorMgr();
ActorMgr* GetActorMgr();
