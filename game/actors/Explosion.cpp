#include "game/actors/Explosion.h"

#include "engine/audio/Sound.h"
#include "engine/audio/SoundSystem.h"
#include "engine/math/Matrix4.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/BlastMarks.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace
{
const char* const sounds[3] = {"explode01.wav", "explode02.wav", "explode03.wav"};

const char* PieceModel(int code)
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
} // namespace

Explosion::Explosion(int range) : ringGrowth(static_cast<float>(range))
{
    pieces.Reserve(2);
    const int pick = std::rand() % 3;
    marks = BlastMarks::Create();
    // The blasts of one tick: how many there were and which samples they took.
    static unsigned int tick = 0;
    static int startedInTick = 0;
    static unsigned int samplesInTick = 0;
    Vantor::SoundSystem* system = Vantor::GetSoundSystem();
    if (!system)
        return;
    if (system->Tick() != tick)
        tick = system->Tick(), startedInTick = 0, samplesInTick = 0;
    // Blasts of one tick that share a sample add up in phase, twice as loud as one: another
    // sample while one is left, and always a slightly different pitch.
    int chosen = pick;
    for (int k = 0; k < 3; ++k)
        if (!(samplesInTick & (1u << ((pick + k) % 3))))
        {
            chosen = (pick + k) % 3;
            break;
        }
    samplesInTick |= 1u << chosen;
    sound = Vantor::CreateSound(sounds[chosen]);
    if (!sound)
        return;
    // Its own stream: what is heard must never move the game's random numbers.
    static std::minstd_rand pitchRandom(0x5eed);
    sound->pitch = std::uniform_real_distribution<float>(0.96f, 1.04f)(pitchRandom);
    // Blasts of one tick start a tick apart: their bright first instants would otherwise stack
    // into a peak well over one blast's, and a volley reads as a rolling triple boom.
    soundDelay = std::min(startedInTick++, kMaxSoundDelay);
    if (soundDelay == 0)
        PlaySound(sound);
}

Explosion::~Explosion()
{
    for (Piece& p : pieces)
    {
        HideMesh(p.model);
        Vantor::ReleaseMesh(p.model);
    }
    HideMesh(ring);
    Vantor::ReleaseMesh(ring);
    Vantor::DeleteSound(sound);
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
    const Vantor::Vector3 at = TilePosition(tile);
    if (!ringPlaced)
    {
        ringPlaced = true;
        ringTile = tile;
        ring = Vantor::LoadMesh("explosion_ring.MDL");
        if (ring)
        {
            ring->SetCallback(this);
            ring->SetTransform(Vantor::Matrix4::Translation(at));
            ShowMesh(ring);
        }
    }
    const char* name = PieceModel(code);
    if (!name)
        return;
    Piece piece;
    piece.tile = tile;
    piece.code = code;
    piece.model = Vantor::LoadMesh(name);
    if (piece.model)
    {
        piece.model->SetCallback(this);
        Vantor::Matrix4 m = Vantor::Matrix4::RotationY(PieceYaw(code));
        m.SetTranslation(at);
        piece.model->SetTransform(m);
        ShowMesh(piece.model);
    }
    pieces.Push(piece);
    if (marks)
        marks->AddTile(at);
}

bool Explosion::Update()
{
    // Every piece was added in the tick the bombs went off; the marks live on by themselves.
    marks = nullptr;
    if (soundDelay > 0 && --soundDelay == 0)
        PlaySound(sound);
    // The flames are gone; only the sound is still playing out.
    if (ticksLeft < 1)
        return soundDelay > 0 || SoundPlaying(sound);
    const int k = kVisibleTicks - ticksLeft;
    if (k < 4)
        flameAlpha = static_cast<float>(k) / 4.0f;
    else
        flameAlpha = 1.0f - static_cast<float>(4 - ticksLeft) / 4.0f;
    flameAlpha *= 2.0f;
    ringAlpha = static_cast<float>(ticksLeft) / 2.0f / 8.0f + 0.1f;
    ringGrowth /= 1.5f;
    ringScale += ringGrowth;
    if (ring)
    {
        Vantor::Matrix4 m = ring->World();
        m[0] = ringScale;
        m[5] = ringScale;
        m[10] = ringScale;
        ring->SetTransform(m);
    }
    --ticksLeft;
    return ticksLeft >= 1 || SoundPlaying(sound);
}

void Explosion::OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int, uint32_t)
{
    // The flames and the ring have programs of their own, so the values go to whichever effect
    // is drawing; one without them is left alone.
    Vantor::Effect* effect = material ? material->GetEffect() : nullptr;
    if (!effect)
        return;
    effect->SetFloats(EffectParameter(effect, "colour"), colour, 3);
    effect->SetFloat(EffectParameter(effect, "alpha"), mesh == ring ? ringAlpha : flameAlpha);
}
