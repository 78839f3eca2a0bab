#pragma once
#include "core/Array.h"

#include <utility>

class Actor;

// Every live actor in its layer: 0 characters, 1 bombs, 2 effects, 3 pickups. Bombs and effects
// are made here (Make) and owned while listed; characters belong to the game, which is why the
// frame only empties layer 0; pickups belong to their tile. Main thread only. The game creates
// the one instance with CreateActorMgr.
class ActorMgr
{
public:
    static constexpr int kCharacters = 0;
    static constexpr int kBombs = 1;
    static constexpr int kEffects = 2;
    static constexpr int kPickups = 3;
    static constexpr int kLayerCount = 4;

    ActorMgr() = default;
    ActorMgr(const ActorMgr&) = delete;
    ActorMgr& operator=(const ActorMgr&) = delete;
    // Deletes nothing: whoever owns the actors still listed deletes them.
    ~ActorMgr() = default;

    // Makes the actor and lists it in the layer, which owns it from then on. Makes nothing for a
    // layer that does not exist (null), so nothing is left without an owner.
    template <class T, class... Args> T* Make(int layer, Args&&... args)
    {
        if (!ValidLayer(layer))
        {
            NoLayer(layer);
            return nullptr;
        }
        T* actor = new T(std::forward<Args>(args)...);
        layers[layer].Push(actor);
        return actor;
    }
    // Lists an actor made elsewhere; the layer's owner rules above hold for it.
    void Add(Actor* actor, int layer);
    // The layer's list itself; callers iterate it, empty it or remove entries from it.
    Array<Actor*>& Layer(int i);
    int LayerCount() const { return kLayerCount; }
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
    bool ValidLayer(int i) const { return i >= 0 && i < kLayerCount; }
    // Logs (and asserts) a caller's layer that does not exist.
    static void NoLayer(int layer);

    Array<Actor*> layers[kLayerCount];
    bool updating = false;
};

// The process-wide instance. Create does nothing when one exists; Destroy deletes it (not its
// actors) and clears the pointer.
ActorMgr* CreateActorMgr();
void DestroyActorMgr();
ActorMgr* GetActorMgr();
