/*
 * Counts down a short coloured flash that is held in the actor manager's effects layer.
 */
#include "game/actors/PickUpEffect.h"

#include "game/world/ActorMgr.h"
#include "game/actors/ActorViews.h"
#include "game/world/Presentation.h"

PickUpEffect::PickUpEffect(Tile* tile, const float colour_[3])
{
    for (int i = 0; i < 3; ++i)
        colour[i] = colour_[i];
    if (PresentationOn())
        view = std::make_unique<ColumnView>("fx_pickup.mdl", tile, colour, &alpha);
    if (ActorMgr* actors = GetActorMgr())
        actors->Add(this, ActorMgr::kEffects);
}

PickUpEffect::~PickUpEffect() = default;

bool PickUpEffect::Update()
{
    // Starting from 20, the first 19 calls return true and the twentieth returns false.
    --ticksLeft;
    return ticksLeft > 0;
}
