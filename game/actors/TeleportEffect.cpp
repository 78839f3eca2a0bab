/*
 * Counts a teleport's columns down over 20 updates, passes the remaining ticks to the view, and
 * then stays alive only while the view's sound plays.
 */
#include "game/actors/TeleportEffect.h"

#include "game/actors/ActorViews.h"
#include "game/world/Presentation.h"

TeleportEffect::TeleportEffect(Tile* tileA_, Tile* tileB_, const float colourA_[3], const float colourB_[3])
    : tileA(tileA_), tileB(tileB_)
{
    for (int i = 0; i < 3; ++i)
    {
        colourA[i] = colourA_[i];
        colourB[i] = colourB_[i];
    }
    if (PresentationOn())
        view = std::make_unique<TeleportView>(tileA, tileB, colourA, colourB, &alpha);
}

TeleportEffect::~TeleportEffect() = default;

bool TeleportEffect::Update()
{
    // The columns stand still once they have unwound; only the sound plays out.
    if (ticksLeft < 1)
        return view && view->SoundPlaying();
    // Uses the count before the decrement, so alpha runs from 20 / 20 + 0.5 = 1.5 down to 1 / 20 +
    // 0.5 = 0.55.
    alpha = static_cast<float>(ticksLeft) / kLifeTicks + 0.5f;
    --ticksLeft;
    if (view)
        view->Follow(ticksLeft);
    return ticksLeft >= 1 || (view && view->SoundPlaying());
}
