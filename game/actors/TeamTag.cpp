#include "game/actors/TeamTag.h"

#include "engine/render/Effect.h"
#include "game/actors/ActorWorld.h"

TeamTag::TeamTag()
{
    marker = Vantor::LoadMesh("teammarker.mdl");
    if (!marker)
        return;
    marker->SetCallback(this);
    effect = SubsetEffect(marker, 0);
    colourParam = EffectParameter(effect, "colour");
    alphaParam = EffectParameter(effect, "alpha");
}

TeamTag::~TeamTag()
{
    if (!marker)
        return;
    HideMesh(marker);
    Vantor::ReleaseMesh(marker);
}

void TeamTag::Show()
{
    if (shown)
        return;
    ShowMesh(marker);
    shown = true;
}

void TeamTag::SetEnabled(bool on)
{
    if (!on)
    {
        shown = false;
        HideMesh(marker);
    }
    else
    {
        Show();
    }
    enabled = on;
}

void TeamTag::SetTeam(int t)
{
    team = t;
    if (enabled)
        Show();
}

void TeamTag::Hide()
{
    shown = false;
    HideMesh(marker);
}

void TeamTag::SetPosition(const Vantor::Vector3& p)
{
    if (!marker)
        return;
    Vantor::Matrix4 m = marker->World();
    m.SetTranslation(p);
    marker->SetTransform(m);
}

void TeamTag::SetColour(const float rgb[3])
{
    for (int i = 0; i < 3; ++i)
        colour[i] = rgb[i];
}

void TeamTag::OnDraw(Vantor::Mesh*, Vantor::Material*, int, uint32_t)
{
    if (!effect)
        return;
    effect->SetFloats(colourParam, colour, 3);
    effect->SetFloat(alphaParam, 0.8f);
}
