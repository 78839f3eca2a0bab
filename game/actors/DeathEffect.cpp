/*
 * Counts down the life of a coloured column on a tile and fades it, with a view only where the
 * match is shown.
 */
#include "game/actors/DeathEffect.h"

#include "game/world/ActorMgr.h"
#include "game/actors/ActorViews.h"
#include "game/world/Presentation.h"

DeathEffect::DeathEffect(Tile* tile_, const float colour_[3]) : tile(tile_)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = colour_[i];
    if (PresentationOn())
        view = std::make_unique<ColumnView>("fx_death.mdl", tile, colour, &alpha);
    if (ActorMgr* actors = GetActorMgr())
        actors->Add(this, ActorMgr::kEffects);
}

// Defined here because unique_ptr needs the complete ColumnView to delete it.
DeathEffect::~DeathEffect() = default;

bool DeathEffect::Update()
{
    // Falls from 1.5 on the first step to 0.52 on the fiftieth, when Update returns false.
    alpha = static_cast<float>(ticksLeft) / kLifeTicks + 0.5f;
    --ticksLeft;
    return ticksLeft >= 1;
}
