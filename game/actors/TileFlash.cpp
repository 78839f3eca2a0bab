/*
 * Counts a coloured column's life down once per update, fading it if its look asks for that.
 */
#include "game/actors/TileFlash.h"

#include "game/actors/ActorViews.h"
#include "game/world/Presentation.h"

template <class Look> TileFlash<Look>::TileFlash(Tile* tile_, const float colour_[3]) : tile(tile_)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = colour_[i];
    if (PresentationOn())
        view = std::make_unique<ColumnView>(Look::kModel, tile, colour, &alpha);
}

template <class Look> TileFlash<Look>::~TileFlash() = default;

template <class Look> bool TileFlash<Look>::Update()
{
    if (Look::kFades)
        alpha = static_cast<float>(ticksLeft) / kLifeTicks + 0.5f;
    --ticksLeft;
    return ticksLeft > 0;
}

// The member bodies are in this source file, so a new look needs its own line here or its users
// fail to link.
template class TileFlash<DeathLook>;
template class TileFlash<PickUpLook>;
