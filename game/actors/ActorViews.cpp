/*
 * Turns the state of bombs, explosions, effects, shields and pickups into meshes, shader values
 * and sounds. Constructors load the models and add them to the render layer, Follow methods place
 * them as their owners step, and destructors take them out of the layer again. Colours and alphas
 * travel separately: OnDraw reads them from the owner at the moment a mesh is drawn, so a fade
 * needs no call from the owner. All blasts share a small record of the current tick, which spreads
 * their sounds over samples and start times.
 */
#include "game/actors/ActorViews.h"

#include "engine/audio/Sound.h"
#include "engine/audio/SoundSystem.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/BlastMarks.h"
#include "game/actors/Explosion.h"
#include "game/actors/ShieldModifier.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// Indexed by the pick of 0 to 2; samplesInTick keeps one bit per entry, and the modulo 3 in the
// constructor depends on this length.
const char* const blastSounds[3] = {"explode01.wav", "explode02.wav", "explode03.wav"};

// Codes that share a model differ only by the yaw that Explosion::PieceYaw gives them. An unknown
// code yields null, and AddPiece then adds no piece.
const char* PieceModelName(int code)
{
    switch (code)
    {
    case 0:
    case 1:
        return "explosion_middle.MDL";
    case 2:
        return "explosion_center.MDL";
    case 3:
    case 4:
    case 5:
    case 6:
        return "explosion_end.MDL";
    default:
        return nullptr;
    }
}

// Hides before releasing, because the layer would otherwise still list a mesh that has been given
// back. The pointer is taken by reference so that the owner's copy becomes null too.
void Drop(Vantor::Mesh*& mesh)
{
    HideMesh(mesh);
    Vantor::ReleaseMesh(mesh);
    mesh = nullptr;
}
} // namespace

BombView::BombView() : model(Vantor::LoadMesh("bomb.mdl"))
{
    ShowMesh(model);
}

BombView::~BombView()
{
    Drop(model);
}

void BombView::Follow(const Vantor::Matrix4& transform)
{
    if (model)
        model->SetTransform(transform);
}

void BombView::DebugDraw(const Vantor::Vector3& at) const
{
    const float debugRadius = 30.0f;
    Vantor::DrawWireSphere(at, debugRadius, {1.0f, 1.0f, 1.0f, 1.0f});
}

ExplosionView::ExplosionView(const Explosion& explosion_, int pick) : explosion(explosion_)
{
    pieceModels.Reserve(2);
    // Made ahead of the early returns below, so a blast leaves its marks even without a sound
    // system.
    marks = BlastMarks::Create();
    // The blasts of one tick: how many there were and which samples they took.
    static unsigned int tick = 0;
    // Static, so shared by all explosions: each view sees what the earlier ones of the same tick
    // took.
    static int startedInTick = 0;
    static unsigned int samplesInTick = 0;
    Vantor::SoundSystem* system = Vantor::GetSoundSystem();
    if (!system)
        return;
    // The first blast of a new tick clears the record; the comma expression puts all three
    // assignments under the if.
    if (system->Tick() != tick)
        tick = system->Tick(), startedInTick = 0, samplesInTick = 0;
    // Blasts of one tick that share a sample add up in phase, twice as loud as one: another
    // sample while one is left, and always a slightly different pitch.
    int chosen = pick;
    // Tries the pick, then the next two in a circle. With pick 1 and samples 1 and 2 taken, k = 2
    // gives (1 + 2) % 3 = 0. When all three are taken, the pick itself stays chosen.
    for (int k = 0; k < 3; ++k)
        if (!(samplesInTick & (1u << ((pick + k) % 3))))
        {
            chosen = (pick + k) % 3;
            break;
        }
    // Marked before the sound is created, so a sample counts as taken even when its creation
    // fails.
    samplesInTick |= 1u << chosen;
    sound = Vantor::CreateSound(blastSounds[chosen]);
    if (!sound)
        return;
    // Its own stream: what is heard must never move the game's random numbers.
    static std::minstd_rand pitchRandom(0x5eed);
    sound->pitch = std::uniform_real_distribution<float>(0.96f, 1.04f)(pitchRandom);
    // Blasts of one tick start a tick apart: their bright first instants would otherwise stack
    // into a peak well over one blast's, and a volley reads as a rolling triple boom.
    soundDelay = std::min(startedInTick++, kMaxSoundDelay);
    // Blasts of one tick get delays 0, 1, 2, 3, and further ones stay at 3. Only the first plays
    // here; StepSound starts the others.
    if (soundDelay == 0)
        PlaySound(sound);
}

ExplosionView::~ExplosionView()
{
    for (Vantor::Mesh*& m : pieceModels)
        Drop(m);
    Drop(ring);
    Vantor::DeleteSound(sound);
}

void ExplosionView::AddPiece(const Tile* tile, int code)
{
    const Vantor::Vector3 at = TilePosition(tile);
    // A flag rather than a test of the ring pointer, so a ring that failed to load is not
    // requested again for each further piece.
    if (!ringPlaced)
    {
        ringPlaced = true;
        ring = Vantor::LoadMesh("explosion_ring.MDL");
        if (ring)
        {
            ring->SetCallback(this);
            ring->SetTransform(Vantor::Matrix4::Translation(at));
            ShowMesh(ring);
        }
    }
    const char* name = PieceModelName(code);
    if (!name)
        return;
    Vantor::Mesh* model = Vantor::LoadMesh(name);
    if (model)
    {
        model->SetCallback(this);
        // The rotation is built first and the position written into it afterwards, so the piece
        // turns about its own tile and not about the world origin.
        Vantor::Matrix4 m = Vantor::Matrix4::RotationY(Explosion::PieceYaw(code));
        m.SetTranslation(at);
        model->SetTransform(m);
        ShowMesh(model);
    }
    // Pushed even when null, so that one failed load does not shift the places of later pieces.
    pieceModels.Push(model);
    if (marks)
        marks->AddTile(at);
}

void ExplosionView::StepSound()
{
    // Every piece was added in the tick the bombs went off; the marks live on by themselves.
    marks = nullptr;
    // A delay of 2 starts the sound on the second call. At 0 the first test fails, so the sound is
    // started just once.
    if (soundDelay > 0 && --soundDelay == 0)
        PlaySound(sound);
}

void ExplosionView::Follow()
{
    if (!ring)
        return;
    // Overwrites the scale diagonal of the ring's present transform, which keeps the position set
    // by AddPiece. Since it assigns and does not multiply, repeated calls do not compound. It
    // relies on the ring having no rotation.
    const float s = explosion.RingScale();
    Vantor::Matrix4 m = ring->World();
    m[0] = s;
    m[5] = s;
    m[10] = s;
    ring->SetTransform(m);
}

bool ExplosionView::SoundPlaying() const
{
    // The :: reaches the free function of ActorWorld; without it the name would find this member,
    // which takes no argument.
    return ::SoundPlaying(sound);
}

void ExplosionView::OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int, uint32_t)
{
    // The flames and the ring have programs of their own, so the values go to whichever effect
    // is drawing; one without them is left alone.
    Vantor::Effect* effect = material ? material->GetEffect() : nullptr;
    if (!effect)
        return;
    // Looked up on each draw, since a parameter handle belongs to one effect and the effect
    // differs between meshes here.
    effect->SetFloats(EffectParameter(effect, "colour"), explosion.Colour(), 3);
    effect->SetFloat(EffectParameter(effect, "alpha"),
                     mesh == ring ? explosion.RingAlpha() : explosion.FlameAlpha());
}

ColumnView::ColumnView(const char* modelName, const Tile* tile, const float* colour_, const float* alpha_)
    : model(Vantor::LoadMesh(modelName)), colour(colour_), alpha(alpha_)
{
    if (!model)
        return;
    model->SetCallback(this);
    ShowMesh(model);
    model->SetTransform(Vantor::Matrix4::Translation(TilePosition(tile)));
    // The effect and its handles are fetched once, so the first subset must keep this material
    // while the view lives. If the model did not load, the effect stays null and OnDraw does
    // nothing.
    effect = SubsetEffect(model, 0);
    alphaParam = EffectParameter(effect, "alpha");
    colourParam = EffectParameter(effect, "colour");
    texScrollParam = EffectParameter(effect, "texScroll");
}

ColumnView::~ColumnView()
{
    Drop(model);
}

void ColumnView::OnDraw(Vantor::Mesh*, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    const float scroll[2] = {0.0f, -1.0f};
    effect->SetFloat(alphaParam, *alpha);
    effect->SetFloats(colourParam, colour, 3);
    effect->SetFloats(texScrollParam, scroll, 2);
}

namespace
{
// Builds one column with the view as its draw callback. Null, for a missing tile or model, is a
// normal result that Follow skips.
Vantor::Mesh* TeleportColumn(const Tile* tile, Vantor::Mesh::Callback* callback)
{
    if (!tile)
        return nullptr;
    Vantor::Mesh* m = Vantor::LoadMesh("fx_teleport.mdl");
    if (!m)
        return nullptr;
    m->SetCallback(callback);
    ShowMesh(m);
    m->SetTransform(Vantor::Matrix4::Translation(TilePosition(tile)));
    return m;
}
} // namespace

TeleportView::TeleportView(const Tile* tileA, const Tile* tileB, const float* colourA_, const float* colourB_,
                           const float* alpha_)
    : colourA(colourA_), colourB(colourB_), alpha(alpha_)
{
    sound = Vantor::CreateSound("teleport.wav");
    PlaySound(sound);
    modelA = TeleportColumn(tileA, this);
    modelB = TeleportColumn(tileB, this);
}

TeleportView::~TeleportView()
{
    Drop(modelA);
    Drop(modelB);
    Vantor::DeleteSound(sound);
}

void TeleportView::Follow(int ticksLeft)
{
    for (Vantor::Mesh* m : {modelA, modelB})
    {
        if (!m)
            continue;
        // The rise is added to the model's current position, so it depends on the number of calls:
        // ten calls lift a column by 4 units. Call it exactly once per step.
        Vantor::Vector3 p = m->World().GetTranslation() + Vantor::Vector3(0.0f, 0.4f, 0.0f);
        // The turn comes from the count itself, at 5 degrees a tick (0.01745 converts degrees to
        // radians), so 72 ticks make a full turn and a falling count unwinds it.
        Vantor::Matrix4 t = Vantor::Matrix4::RotationY(static_cast<float>(ticksLeft) * 5.0f * 0.01745f);
        t.SetTranslation(p);
        m->SetTransform(t);
        // Both columns store into the same fields, so the last loaded one supplies the effect for
        // OnDraw. Until the first Follow the effect is null and OnDraw sets nothing.
        effect = SubsetEffect(m, 0);
        alphaParam = EffectParameter(effect, "alpha");
        colourParam = EffectParameter(effect, "colour");
    }
}

bool TeleportView::SoundPlaying() const
{
    return ::SoundPlaying(sound);
}

void TeleportView::OnDraw(Vantor::Mesh* mesh, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    effect->SetFloat(alphaParam, *alpha);
    // Chosen anew for each draw, because one effect serves both columns and still holds the
    // other's colour.
    effect->SetFloats(colourParam, mesh == modelB ? colourB : colourA, 3);
}

ShieldView::ShieldView(const ShieldModifier& shield_)
    : shield(shield_), inner(Vantor::LoadMesh("fx_shield_inner.mdl")),
      outer(Vantor::LoadMesh("fx_shield_outter.mdl"))
{
    if (inner)
        inner->SetCallback(this);
    if (outer)
        outer->SetCallback(this);
    // Taken from the inner shell alone and used for both, so the two shells must share an effect.
    // Without an inner mesh it is null and OnDraw sets nothing.
    effect = SubsetEffect(inner, 0);
    alphaParam = EffectParameter(effect, "alpha");
    colourParam = EffectParameter(effect, "colour");
    ShowMesh(inner);
    ShowMesh(outer);
}

ShieldView::~ShieldView()
{
    Drop(inner);
    Drop(outer);
}

void ShieldView::Follow(const Vantor::Vector3& at, float innerYaw, float outerYaw)
{
    if (inner)
    {
        Vantor::Matrix4 m = Vantor::Matrix4::RotationY(innerYaw);
        m.SetTranslation(at);
        inner->SetTransform(m);
    }
    if (outer)
    {
        Vantor::Matrix4 m = Vantor::Matrix4::RotationY(outerYaw);
        m.SetTranslation(at);
        outer->SetTransform(m);
    }
}

void ShieldView::OnDraw(Vantor::Mesh*, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    effect->SetFloat(alphaParam, shield.Alpha());
    effect->SetFloats(colourParam, shield.Colour(), 3);
}

PickupView::PickupView(const char* modelName, const char* materialName, const Tile* tile_)
    : model(Vantor::LoadMesh(modelName)), tile(tile_)
{
    if (!model)
        return;
    if (model->SubsetCount() > 0)
    {
        // The model is common to the pickup kinds; the material on its first subset tells them
        // apart. The name is changed with it so that the two agree.
        model->Subset(0).material = Vantor::LoadMaterial(materialName);
        model->Subset(0).materialName = materialName;
    }
    model->SetTransform(Vantor::Matrix4::Translation(TilePosition(tile)));
    ShowMesh(model);
}

PickupView::~PickupView()
{
    Drop(model);
}

void PickupView::Follow(float scale)
{
    // popTicks runs from 0 to 10, so eleven calls move the model. After that the scale is ignored
    // and the model keeps the one from the eleventh call.
    if (!model || popTicks > kPopTicks)
        return;
    // While it grows it also hops up out of the broken crate and lands with a bounce: a pickup
    // appearing is seen. Only the model moves; the pickup lies on its tile throughout.
    const float k = static_cast<float>(popTicks) / kPopTicks;
    // Two half sine arcs, each starting and ending at the floor: one up to 1.8 over the first 70
    // percent, then a bounce up to 0.3. At tick 3, k = 0.3 gives a hop of about 1.75; at tick 7 it
    // is back to 0.
    const float hop =
        k < 0.7f ? 1.8f * std::sin(3.14159f * k / 0.7f) : 0.3f * std::sin(3.14159f * (k - 0.7f) / 0.3f);
    Vantor::Matrix4 m = Vantor::Matrix4::Scale(scale, scale, scale);
    m.SetTranslation(TilePosition(tile) + Vantor::Vector3(0.0f, hop, 0.0f));
    model->SetTransform(m);
    ++popTicks;
}
