#include "game/actors/ShieldModifier.h"

#include "engine/math/Matrix4.h"
#include "engine/render/Effect.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/ZarnokCharacter.h"

#include <cstdlib>

ShieldModifier::ShieldModifier(ZarnokCharacter* figure) : Modifier(figure)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = figure->colour[i];
    figure->AddModifier(this);
    inner = Vantor::LoadMesh("fx_shield_inner.mdl");
    outer = Vantor::LoadMesh("fx_shield_outter.mdl");
    if (inner)
        inner->SetCallback(this);
    if (outer)
        outer->SetCallback(this);
    effect = SubsetEffect(inner, 0);
    alphaParam = EffectParameter(effect, "alpha");
    colourParam = EffectParameter(effect, "colour");
    ShowMesh(inner);
    ShowMesh(outer);
}

ShieldModifier::~ShieldModifier()
{
    HideMesh(inner);
    HideMesh(outer);
    Vantor::ReleaseMesh(inner);
    Vantor::ReleaseMesh(outer);
}

bool ShieldModifier::Update()
{
    --duration;
    --flickerTicks;
    if (flickerTicks < 1)
    {
        flickerTicks = 10;
        alpha = static_cast<float>(std::rand() % 1000) / 2000.0f + 0.5f;
    }
    innerYaw += 0.1f;
    outerYaw -= 0.13f;
    const Vantor::Vector3 p = character->Position();
    if (inner)
    {
        Vantor::Matrix4 m = Vantor::Matrix4::RotationY(innerYaw);
        m.SetTranslation(p);
        inner->SetTransform(m);
    }
    if (outer)
    {
        Vantor::Matrix4 m = Vantor::Matrix4::RotationY(outerYaw);
        m.SetTranslation(p);
        outer->SetTransform(m);
    }
    return duration > 0;
}

void ShieldModifier::OnDraw(Vantor::Mesh*, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    effect->SetFloat(alphaParam, alpha);
    effect->SetFloats(colourParam, colour, 3);
}
