/*
 * Turns a figure's events into model, shadow, marker, animation and sound. The constructor loads
 * the resources and then replays the events the figure has already been through, since it
 * respawned before it had a view. From then on Stepped advances the animation and moves shadow and
 * marker, Moved places the model, and the other events show, hide or play something. Colours are
 * not pushed by events: OnDraw reads them from the figure while a mesh is being drawn.
 */
#include "game/actors/FigureView.h"

#include "engine/audio/Sound.h"
#include "engine/render/Animation.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Skeleton.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/ZarnokCharacter.h"

namespace
{
// Undoes the figure's model scale, so the shadow stays full size.
Vantor::Matrix4 ShadowScale()
{
    return Vantor::Matrix4::Scale(0.5f, 0.5f, 0.45f).Inverse();
}

// Animation time the cycles advance by in one game step.
const int stepTime = 5;
} // namespace

FigureView::FigureView(const ZarnokCharacter& f) : figure(f)
{
    model = Vantor::LoadMesh(figure.modelName);
    marker = Vantor::LoadMesh("teammarker.mdl");
    if (marker)
    {
        // Makes drawing the marker come back to OnDraw, which sets its colour and alpha through
        // the parameters looked up here.
        marker->SetCallback(this);
        markerEffect = SubsetEffect(marker, 0);
        markerColourParam = EffectParameter(markerEffect, "colour");
        markerAlphaParam = EffectParameter(markerEffect, "alpha");
    }
    if (model)
    {
        model->SetCallback(this);
        effect = SubsetEffect(model, 0);
        colourParam = EffectParameter(effect, "colour");
    }

    if (Vantor::Skeleton* skeleton = Vantor::LoadSkeleton("character.skl"))
        animation.SetSkeleton(skeleton);
    Vantor::Animation* walk = Vantor::LoadAnimation("walk.anm");
    Vantor::Animation* idle = Vantor::LoadAnimation("idle.anm");
    // Both start phases wrap at the length of the walk cycle, the idle one too. With a length of
    // 100, a phase of 130 starts at 30; without a walk cycle the length is 0 and both start at 0,
    // which avoids a modulo by zero.
    int length = walk ? walk->Length() : 0;
    // The walk starts with weight 0 and the idle with weight 1, so the figure stands until the
    // first Stepped brings its own weights.
    walkTrack = animation.AddTrack(walk, 0.0f, length > 0 ? figure.StridePhase(0) % length : 0);
    idleTrack = animation.AddTrack(idle, 1.0f, length > 0 ? figure.StridePhase(1) % length : 0);
    if (model)
        model->SetSkeletonInstance(&animation);

    shadow = Vantor::LoadMesh("blob_shadow.mdl");
    // Made with its figure: the first respawn showed it.
    if (!figure.IsDead())
        Respawned();
    // A marker that came up before the view existed sent its event to nobody, so it is caught up
    // here.
    if (figure.teamTag.Shown())
        MarkerShown(true);
    Moved();

    pickupSound = Vantor::CreateSound("pickup.wav");
    dropSound = Vantor::CreateSound("drop.wav");
    kickSound = Vantor::CreateSound("kick.wav");
}

FigureView::~FigureView()
{
    Vantor::DeleteSound(pickupSound);
    Vantor::DeleteSound(voiceSound);
    Vantor::DeleteSound(dropSound);
    Vantor::DeleteSound(kickSound);
    if (shadow)
    {
        HideMesh(shadow);
        Vantor::ReleaseMesh(shadow);
    }
    if (model)
    {
        HideMesh(model);
        // The skeleton instance is a member of this view and the callback is the view itself, so
        // both are taken off the model before they are destroyed.
        model->SetSkeletonInstance(nullptr);
        model->SetCallback(nullptr);
        Vantor::ReleaseMesh(model);
    }
    if (marker)
    {
        HideMesh(marker);
        Vantor::ReleaseMesh(marker);
    }
}

void FigureView::Stepped()
{
    // The weights go in before Update and the skinning comes after it, so the skin shows this
    // step's blend and pose. The animation advances even when nothing is presented, which keeps
    // the cycles running.
    animation.Track(walkTrack).weight = figure.WalkWeight();
    animation.Track(idleTrack).weight = figure.IdleWeight();
    animation.Update(stepTime);
    // Skinning only serves the picture; without one it would be most of the step's work.
    if (model && IsPresenting())
        model->UpdateSkin();
    // The shadow is placed here and not in Moved, so it follows the figure once per finished step.
    if (shadow)
        shadow->SetTransform(ShadowScale() * figure.Transform());
    if (marker)
    {
        // Only the translation is replaced; the marker keeps its own rotation and scale and does
        // not turn with the figure.
        Vantor::Matrix4 m = marker->World();
        m.SetTranslation(figure.Position());
        marker->SetTransform(m);
    }
}

void FigureView::Moved()
{
    if (model)
        model->SetTransform(figure.Transform());
}

void FigureView::Respawned()
{
    // A laugh still playing is cut off by the respawn. The pointer is cleared because Voice and
    // the destructor read it later.
    Vantor::DeleteSound(voiceSound);
    voiceSound = nullptr;
    ShowMesh(shadow);
    ShowMesh(model);
}

void FigureView::Detached()
{
    // The marker is left alone here; it goes away through its own MarkerShown event.
    HideMesh(model);
    HideMesh(shadow);
}

void FigureView::MarkerShown(bool shown)
{
    if (shown)
        ShowMesh(marker);
    else
        HideMesh(marker);
}

void FigureView::BombDropped()
{
    PlaySound(dropSound);
}

void FigureView::Kicked()
{
    // A kick during the previous kick's sound lets that one play out instead of starting it again.
    if (!SoundPlaying(kickSound))
        PlaySound(kickSound);
}

void FigureView::PickedUp()
{
    PlaySound(pickupSound);
}

void FigureView::Died(int voice)
{
    // The previous laugh is dropped first, so a roll other than 0 or 1 leaves voiceSound null and
    // the figure goes out silently.
    Vantor::DeleteSound(voiceSound);
    voiceSound = nullptr;
    if (voice == 0)
        voiceSound = Vantor::CreateSound("Voice_InsaneLaugh.wav");
    else if (voice == 1)
        voiceSound = Vantor::CreateSound("Voice_EvilLaugh.wav");
    PlaySound(voiceSound);
}

// Serves both meshes, so the marker is sorted out first. The model's colour is set only for
// materials using the effect found on its subset 0, because colourParam was looked up in that
// effect.
void FigureView::OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int, uint32_t)
{
    if (mesh == marker)
    {
        if (!markerEffect)
            return;
        markerEffect->SetFloats(markerColourParam, figure.teamTag.Colour(), 3);
        markerEffect->SetFloat(markerAlphaParam, 0.8f);
        return;
    }
    if (effect && material && material->GetEffect() == effect)
        effect->SetFloats(colourParam, figure.colour, 3);
}

void FigureView::DrawDebug()
{
    if (figure.IsDead() || !model)
        return;
    // Axes of 50 units from the figure: x red, y green, z blue. The yellow box is the next tile,
    // the cyan one the tile it is on.
    const Vantor::Vector3 p = figure.Position();
    const float axis = 50.0f;
    Vantor::DrawLine(p, p + Vantor::Vector3(axis, 0.0f, 0.0f), {1.0f, 0.0f, 0.0f, 0.5f});
    Vantor::DrawLine(p, p + Vantor::Vector3(0.0f, axis, 0.0f), {0.0f, 1.0f, 0.0f, 0.5f});
    Vantor::DrawLine(p, p + Vantor::Vector3(0.0f, 0.0f, axis), {0.0f, 0.0f, 1.0f, 0.5f});
    if (Tile* next = figure.NextTile())
        Vantor::DrawWireBox(TilePosition(next), 1.5f, {1.0f, 1.0f, 0.0f, 1.0f});
    if (Tile* tile = figure.GetTile())
        Vantor::DrawWireBox(TilePosition(tile), 1.5f, {0.0f, 1.0f, 1.0f, 1.0f});
    animation.DrawDebug(figure.Transform());
}
