#include "game/actors/TeleportEffect.h"

#include "engine/audio/Sound.h"
#include "engine/math/Matrix4.h"
#include "engine/render/Effect.h"
#include "game/actors/ActorWorld.h"

namespace
{
Vantor::Mesh* Column(Tile* tile, Vantor::Mesh::Callback* callback)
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

TeleportEffect::TeleportEffect(Tile* tileA_, Tile* tileB_, const float colourA_[3], const float colourB_[3])
    : tileA(tileA_), tileB(tileB_)
{
    for (int i = 0; i < 3; ++i)
    {
        colourA[i] = colourA_[i];
        colourB[i] = colourB_[i];
    }
    sound = Vantor::CreateSound("teleport.wav");
    PlaySound(sound);
    modelA = Column(tileA, this);
    modelB = Column(tileB, this);
}

TeleportEffect::~TeleportEffect()
{
    HideMesh(modelA);
    HideMesh(modelB);
    Vantor::ReleaseMesh(modelA);
    Vantor::ReleaseMesh(modelB);
    Vantor::DeleteSound(sound);
}

bool TeleportEffect::Update()
{
    // The columns stand still once they have unwound; only the sound plays out.
    if (ticksLeft < 1)
        return SoundPlaying(sound);
    alpha = static_cast<float>(ticksLeft) / kLifeTicks + 0.5f;
    --ticksLeft;
    for (Vantor::Mesh* m : {modelA, modelB})
    {
        if (!m)
            continue;
        Vantor::Vector3 p = m->World().GetTranslation() + Vantor::Vector3(0.0f, 0.4f, 0.0f);
        Vantor::Matrix4 t = Vantor::Matrix4::RotationY(static_cast<float>(ticksLeft) * 5.0f * 0.01745f);
        t.SetTranslation(p);
        m->SetTransform(t);
        effect = SubsetEffect(m, 0);
        alphaParam = EffectParameter(effect, "alpha");
        colourParam = EffectParameter(effect, "colour");
    }
    return ticksLeft >= 1 || SoundPlaying(sound);
}

void TeleportEffect::OnDraw(Vantor::Mesh* mesh, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    effect->SetFloat(alphaParam, alpha);
    effect->SetFloats(colourParam, mesh == modelB ? colourB : colourA, 3);
}
