#pragma once
#include "core/Array.h"
#include "game/world/Actor.h"

#include <memory>

struct Tile;
class ExplosionView;

namespace Vantor
{
class Sound;
} // namespace Vantor

// The flames of one bomb chain: a flame piece on every tile the bombs covered, a growing shock
// ring on the first bomb's tile and one explosion sound. Harms nobody (the bombs did that when
// they went off). Visible for 8 ticks, alive until its sound has finished. ActorMgr layer 2
// owns it. What is seen and heard of it is its view's. Main thread only.
class Explosion : public Actor
{
public:
    static constexpr int kVisibleTicks = 8;

    struct Piece
    {
        Tile* tile = nullptr;
        int code = -1;
    };

    // Picks one of the three explosion sounds; its view plays it (a later blast of the same tick
    // a little later).
    explicit Explosion(int range);
    ~Explosion() override;

    bool Update() override;
    void SetColour(const float rgb[3]);
    // The piece of that code (Bomb::Piece) on the tile; the first piece also places the ring.
    // An unknown code adds nothing.
    void AddPiece(Tile* tile, int code);
    bool HasTile(const Tile* tile) const;

    const Array<Piece>& Pieces() const { return pieces; }
    // The tile the ring stands on, or null before the first piece.
    Tile* RingTile() const { return ringTile; }
    float FlameAlpha() const { return flameAlpha; }
    float RingAlpha() const { return ringAlpha; }
    float RingScale() const { return ringScale; }
    int TicksLeft() const { return ticksLeft; }
    const float* Colour() const { return colour; }
    // Its blast sound, null when there is no sound system or the match is not shown.
    const Vantor::Sound* SoundHandle() const;
    // Null where the match is not shown.
    ExplosionView* View() const { return view.get(); }
    // The yaw a piece code is shown with.
    static float PieceYaw(int code);

private:
    Array<Piece> pieces;
    Tile* ringTile = nullptr;
    bool ringPlaced = false;
    float ringAlpha = 0.0f;
    int ticksLeft = kVisibleTicks;
    float ringGrowth = 0.0f;
    float ringScale = 1.0f;
    float flameAlpha = 0.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    std::unique_ptr<ExplosionView> view;
};
