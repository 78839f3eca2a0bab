#include "game/actors/Explosion.h"

#include "game/actors/ActorViews.h"
#include "game/world/Presentation.h"

#include <cstdlib>

Explosion::Explosion(int range) : ringGrowth(static_cast<float>(range))
{
    pieces.Reserve(2);
    // Drawn shown or not: the game's random numbers must run the same in a headless match.
    const int pick = std::rand() % 3;
    if (PresentationOn())
        view = std::make_unique<ExplosionView>(*this, pick);
}

Explosion::~Explosion() = default;

const Vantor::Sound* Explosion::SoundHandle() const
{
    return view ? view->SoundHandle() : nullptr;
}

float Explosion::PieceYaw(int code)
{
    // Degrees converted with the game's own factor, as the figure's facing is.
    switch (code)
    {
    case 1:
    case 6:
        return -90.0f * 0.01745f;
    case 3:
        return 180.0f * 0.01745f;
    case 5:
        return 90.0f * 0.01745f;
    default:
        return 0.0f;
    }
}

void Explosion::SetColour(const float rgb[3])
{
    for (int i = 0; i < 3; ++i)
        colour[i] = rgb[i];
}

bool Explosion::HasTile(const Tile* tile) const
{
    for (const Piece& p : pieces)
        if (p.tile == tile)
            return true;
    return false;
}

void Explosion::AddPiece(Tile* tile, int code)
{
    if (!ringPlaced)
    {
        ringPlaced = true;
        ringTile = tile;
    }
    if (view)
        view->AddPiece(tile, code);
    // Bomb::Piece's codes run from 0 to 6.
    if (code < 0 || code > 6)
        return;
    Piece piece;
    piece.tile = tile;
    piece.code = code;
    pieces.Push(piece);
}

bool Explosion::Update()
{
    if (view)
        view->StepSound();
    // The flames are gone; only the sound is still playing out.
    if (ticksLeft < 1)
        return view && (view->SoundDelayed() || view->SoundPlaying());
    const int k = kVisibleTicks - ticksLeft;
    if (k < 4)
        flameAlpha = static_cast<float>(k) / 4.0f;
    else
        flameAlpha = 1.0f - static_cast<float>(4 - ticksLeft) / 4.0f;
    flameAlpha *= 2.0f;
    ringAlpha = static_cast<float>(ticksLeft) / 2.0f / 8.0f + 0.1f;
    ringGrowth /= 1.5f;
    ringScale += ringGrowth;
    if (view)
        view->Follow();
    --ticksLeft;
    return ticksLeft >= 1 || (view && view->SoundPlaying());
}
