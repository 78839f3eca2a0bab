#include "game/actors/PickUpEffect.h"

#include "engine/math/Matrix4.h"
#include "engine/render/Effect.h"
#include "game/world/ActorMgr.h"
#include "game/actors/ActorWorld.h"

PickUpEffect::PickUpEffect(Tile* tile, const float colour_[3])
{
    for (int i = 0; i < 3; ++i)
        colour[i] = colour_[i];
    model = Vantor::LoadMesh("fx_pickup.mdl");
    if (model)
    {
        model->SetCallback(this);
        ShowMesh(model);
        model->SetTransform(Vantor::Matrix4::Translation(TilePosition(tile)));
        effect = SubsetEffect(model, 0);
        alphaParam = EffectParameter(effect, "alpha");
        colourParam = EffectParameter(effect, "colour");
        texScrollParam = EffectParameter(effect, "texScroll");
    }
    if (ActorMgr* actors = GetActorMgr())
        actors->Add(this, ActorMgr::kEffects);
}

PickUpEffect::~PickUpEffect()
{
    HideMesh(model);
    Vantor::ReleaseMesh(model);
}

bool PickUpEffect::Update()
{
    --ticksLeft;
    return ticksLeft > 0;
}

void PickUpEffect::OnDraw(Vantor::Mesh*, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    const float scroll[2] = {0.0f, -1.0f};
    effect->SetFloat(alphaParam, alpha);
    effect->SetFloats(colourParam, colour, 3);
    effect->SetFloats(texScrollParam, scroll, 2);
}
