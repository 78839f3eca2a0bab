#include "game/world/ActorMgr.h"

#include "core/Log.h"
#include "game/world/Actor.h"

#include <cassert>

namespace
{
ActorMgr* theActorMgr = nullptr;
// Returned for a layer that does not exist, so a caller's mistake cannot reach other memory.
Array<Actor*> noLayer;
} // namespace

void ActorMgr::NoLayer(int layer)
{
    assert(!"no such actor layer");
    WriteLog("ActorMgr: no layer %i\n", layer);
}

void ActorMgr::Add(Actor* actor, int layer)
{
    if (!ValidLayer(layer))
    {
        NoLayer(layer);
        return;
    }
    layers[layer].Push(actor);
}

Array<Actor*>& ActorMgr::Layer(int i)
{
    assert(ValidLayer(i));
    if (!ValidLayer(i))
    {
        noLayer.count = 0;
        return noLayer;
    }
    return layers[i];
}

void ActorMgr::Remove(Actor* actor, int layer, bool force)
{
    if (updating && !force)
        return;
    if (!ValidLayer(layer))
        return;
    Array<Actor*>& list = layers[layer];
    for (int i = list.Find(actor); i >= 0; i = list.Find(actor))
        list.RemoveAt(i);
}

void ActorMgr::ClearLayer(int i)
{
    if (ValidLayer(i))
        layers[i].count = 0;
}

void ActorMgr::DeleteLayer(int i)
{
    if (!ValidLayer(i))
        return;
    Array<Actor*>& list = layers[i];
    while (list.count > 0)
    {
        Actor* actor = list[0];
        list.RemoveAt(0);
        delete actor;
    }
}

void ActorMgr::Update(int skipLayer)
{
    updating = true;
    for (int l = 0; l < kLayerCount; ++l)
    {
        if (l == skipLayer)
            continue;
        Array<Actor*>& list = layers[l];
        for (int j = 0; j < list.count; ++j)
        {
            Actor* actor = list[j];
            if (actor->Update())
                continue;
            // The actor's update may have removed others by force and so moved it to an
            // earlier slot; take it off where it really is. When it already left by itself, the
            // actor moved into its slot has not been updated yet either.
            int at = j < list.count && list[j] == actor ? j : list.Find(actor);
            if (at >= 0)
                list.RemoveAt(at);
            delete actor;
            if (at == j || at < 0)
                --j;
        }
    }
    updating = false;
}

ActorMgr* CreateActorMgr()
{
    if (!theActorMgr)
        theActorMgr = new ActorMgr();
    return theActorMgr;
}

void DestroyActorMgr()
{
    delete theActorMgr;
    theActorMgr = nullptr;
}

ActorMgr* GetActorMgr()
{
    return theActorMgr;
}
