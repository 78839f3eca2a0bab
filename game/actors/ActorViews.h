#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "engine/render/Mesh.h"

struct Tile;
class BlastMarks;
class Explosion;
class ShieldModifier;

namespace Vantor
{
class Effect;
class Sound;
} // namespace Vantor

// What the eye gets of the bombs, the flames, the effects and the pickups: the models, their
// materials' parameters and the sounds. Each view belongs to one game object, which makes it
// only where the match is shown (PresentationOn) and hands it its state as it changes; the view
// never changes that state, so a headless match plays the same without any. Main thread only.

// A bomb's model, placed and pulsing where the bomb says.
class BombView
{
public:
    BombView();
    ~BombView();
    BombView(const BombView&) = delete;
    BombView& operator=(const BombView&) = delete;

    void Follow(const Vantor::Matrix4& transform);
    // A wire sphere round the bomb (the debug switches' lines).
    void DebugDraw(const Vantor::Vector3& at) const;
    Vantor::Mesh* Model() const { return model; }

private:
    Vantor::Mesh* model = nullptr;
};

// An explosion's flame pieces, its shock ring, the floor marks it leaves and its blast sound.
class ExplosionView : public Vantor::Mesh::Callback
{
public:
    // pick (0-2): the blast sample the explosion drew; the sound takes another one when a blast
    // of the same tick has it already.
    ExplosionView(const Explosion& explosion, int pick);
    ~ExplosionView() override;
    ExplosionView(const ExplosionView&) = delete;
    ExplosionView& operator=(const ExplosionView&) = delete;

    // A piece of that code was added on the tile; the first one also places the ring.
    void AddPiece(const Tile* tile, int code);
    // Once per game step, before the explosion's own: a delayed sound's turn.
    void StepSound();
    // After the explosion's step: the ring at its new size.
    void Follow();
    // Whether the blast sound waits for its turn or is still playing.
    bool SoundDelayed() const { return soundDelay > 0; }
    bool SoundPlaying() const;

    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    Vantor::Mesh* Ring() const { return ring; }
    // The models of the pieces, in the order they were added (null where one did not load).
    const Array<Vantor::Mesh*>& PieceModels() const { return pieceModels; }
    // Null when there is no sound system.
    const Vantor::Sound* SoundHandle() const { return sound; }

private:
    // Ticks until the sound starts (a later blast of a volley waits its turn).
    static constexpr int kMaxSoundDelay = 3;

    const Explosion& explosion;
    Array<Vantor::Mesh*> pieceModels;
    Vantor::Mesh* ring = nullptr;
    bool ringPlaced = false;
    int soundDelay = 0;
    Vantor::Sound* sound = nullptr;
    // The floor marks of this blast while its pieces are being added; they outlive it.
    BlastMarks* marks = nullptr;
};

// A column standing on a tile in a colour, faded by an alpha its owner sets: where a figure was
// hit, where a pickup was taken.
class ColumnView : public Vantor::Mesh::Callback
{
public:
    // colour and alpha are the owner's and must outlive the view.
    ColumnView(const char* modelName, const Tile* tile, const float* colour, const float* alpha);
    ~ColumnView() override;
    ColumnView(const ColumnView&) = delete;
    ColumnView& operator=(const ColumnView&) = delete;

    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

private:
    Vantor::Mesh* model = nullptr;
    const float* colour = nullptr;
    const float* alpha = nullptr;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
    int texScrollParam = -1;
};

// The rising, unwinding columns of a teleport and its sound.
class TeleportView : public Vantor::Mesh::Callback
{
public:
    // Either tile may be null (no column there). The colours and alpha are the owner's.
    TeleportView(const Tile* tileA, const Tile* tileB, const float* colourA, const float* colourB,
                 const float* alpha);
    ~TeleportView() override;
    TeleportView(const TeleportView&) = delete;
    TeleportView& operator=(const TeleportView&) = delete;

    // One step of the columns' rise and turn, ticksLeft after the owner's count.
    void Follow(int ticksLeft);
    bool SoundPlaying() const;
    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    Vantor::Mesh* ModelA() const { return modelA; }
    Vantor::Mesh* ModelB() const { return modelB; }

private:
    Vantor::Sound* sound = nullptr;
    const float* colourA = nullptr;
    const float* colourB = nullptr;
    const float* alpha = nullptr;
    Vantor::Mesh* modelA = nullptr;
    Vantor::Mesh* modelB = nullptr;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
};

// A shield's two shells around its figure.
class ShieldView : public Vantor::Mesh::Callback
{
public:
    explicit ShieldView(const ShieldModifier& shield);
    ~ShieldView() override;
    ShieldView(const ShieldView&) = delete;
    ShieldView& operator=(const ShieldView&) = delete;

    void Follow(const Vantor::Vector3& at, float innerYaw, float outerYaw);
    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

private:
    const ShieldModifier& shield;
    Vantor::Mesh* inner = nullptr;
    Vantor::Mesh* outer = nullptr;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
};

// A pickup's model with the material of its kind.
class PickupView
{
public:
    PickupView(const char* modelName, const char* materialName, const Tile* tile);
    ~PickupView();
    PickupView(const PickupView&) = delete;
    PickupView& operator=(const PickupView&) = delete;

    // The pickup's scale this step; the model hops out of the floor while it appears.
    void Follow(float scale);
    Vantor::Mesh* Model() const { return model; }

private:
    static constexpr int kPopTicks = 10;
    Vantor::Mesh* model = nullptr;
    const Tile* tile = nullptr;
    int popTicks = 0;
};
