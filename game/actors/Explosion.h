#pragma once
#include "core/Array.h"
#include "engine/render/Mesh.h"
#include "game/world/Actor.h"

struct Tile;
class BlastMarks;

namespace Vantor
{
class Sound;
} // namespace Vantor

// The flames of one bomb chain: a flame piece on every tile the bombs covered, a growing shock
// ring on the first bomb's tile and one explosion sound. Harms nobody (the bombs did that when
// they went off). Visible for 8 ticks, alive until its sound has finished. ActorMgr layer 2
// owns it. Main thread only.
class Explosion : public Actor, public Vantor::Mesh::Callback
{
public:
    static constexpr int kVisibleTicks = 8;

    struct Piece
    {
        Vantor::Mesh* model = nullptr;
        Tile* tile = nullptr;
        int code = -1;
    };

    // Picks one of the three explosion sounds and plays it (a later blast of the same tick a
    // little later).
    explicit Explosion(int range);
    ~Explosion() override;

    bool Update() override;
    void SetColour(const float rgb[3]);
    // The piece of that code (Bomb::Piece) on the tile; the first piece also places the ring.
    // An unknown code adds nothing.
    void AddPiece(Tile* tile, int code);
    bool HasTile(const Tile* tile) const;

    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    const Array<Piece>& Pieces() const { return pieces; }
    // The tile the ring stands on, or null before the first piece.
    Tile* RingTile() const { return ringTile; }
    Vantor::Mesh* Ring() const { return ring; }
    float FlameAlpha() const { return flameAlpha; }
    float RingAlpha() const { return ringAlpha; }
    float RingScale() const { return ringScale; }
    int TicksLeft() const { return ticksLeft; }
    const float* Colour() const { return colour; }
    // Its blast sound, null when there is no sound system.
    const Vantor::Sound* SoundHandle() const { return sound; }
    // The yaw a piece code is shown with.
    static float PieceYaw(int code);

private:
    Array<Piece> pieces;
    Vantor::Mesh* ring = nullptr;
    Tile* ringTile = nullptr;
    bool ringPlaced = false;
    float ringAlpha = 0.0f;
    int ticksLeft = kVisibleTicks;
    // Ticks until the sound starts (a later blast of a volley waits its turn).
    static constexpr int kMaxSoundDelay = 3;
    int soundDelay = 0;
    float ringGrowth = 0.0f;
    float ringScale = 1.0f;
    float flameAlpha = 0.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    Vantor::Sound* sound = nullptr;
    // The floor marks of this blast while its pieces are being added; they outlive it.
    BlastMarks* marks = nullptr;
};
