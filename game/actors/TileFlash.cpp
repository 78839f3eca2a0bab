#include "game/actors/TileFlash.h"

#include "engine/math/Matrix4.h"
#include "engine/render/Effect.h"
#include "game/actors/ActorWorld.h"

template <class Look> TileFlash<Look>::TileFlash(Tile* tile_, const float colour_[3]) : tile(tile_)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = colour_[i];
    model = Vantor::LoadMesh(Look::kModel);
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
}

template <class Look> TileFlash<Look>::~TileFlash()
{
    HideMesh(model);
    Vantor::ReleaseMesh(model);
}

template <class Look> bool TileFlash<Look>::Update()
{
    if (Look::kFades)
        alpha = static_cast<float>(ticksLeft) / kLifeTicks + 0.5f;
    --ticksLeft;
    return ticksLeft > 0;
}

template <class Look> void TileFlash<Look>::OnDraw(Vantor::Mesh*, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    const float scroll[2] = {0.0f, -1.0f};
    effect->SetFloat(alphaParam, alpha);
    effect->SetFloats(colourParam, colour, 3);
    effect->SetFloats(texScrollParam, scroll, 2);
}

template class TileFlash<DeathLook>;
template class TileFlash<PickUpLook>;
