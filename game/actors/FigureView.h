#pragma once
#include "engine/render/Mesh.h"
#include "engine/render/SkeletonInstance.h"
#include "game/actors/FigureObserver.h"

class ZarnokCharacter;

namespace Vantor
{
class Effect;
class Sound;
} // namespace Vantor

// How a figure looks and sounds: its model in its colour, skinned by the walk and idle cycles
// blended as the figure's gait says, the blob shadow under it, the team marker over it, its
// drop, kick, pickup and laugh sounds, and its debug lines. Made for a figure in a match that is
// shown (the game gives one to every figure while PresentationOn) and owned by that figure,
// whose events it follows. Loads from the engine's caches; what is missing is left out. Main thread,
// with the GL context current when there is one.
class FigureView : public FigureObserver, public Vantor::Mesh::Callback
{
public:
    // Made right after the figure (the figure then owns it, ZarnokCharacter::SetView): shows it
    // as its first respawn left it.
    explicit FigureView(const ZarnokCharacter& figure);
    ~FigureView() override;
    FigureView(const FigureView&) = delete;
    FigureView& operator=(const FigureView&) = delete;

    void Stepped() override;
    void Moved() override;
    void Respawned() override;
    void Detached() override;
    void MarkerShown(bool shown) override;
    void BombDropped() override;
    void Kicked() override;
    void PickedUp() override;
    void Died(int voice) override;
    void DrawDebug() override;

    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    Vantor::Mesh* Model() const { return model; }
    Vantor::Mesh* Shadow() const { return shadow; }
    Vantor::Mesh* Marker() const { return marker; }
    // The laugh of the last time the figure went out; null after a respawn or a silent roll.
    const Vantor::Sound* Voice() const { return voiceSound; }

private:
    const ZarnokCharacter& figure;
    Vantor::Mesh* model = nullptr;
    Vantor::Effect* effect = nullptr;
    int colourParam = -1;
    Vantor::SkeletonInstance animation;
    int walkTrack = -1;
    int idleTrack = -1;
    Vantor::Mesh* shadow = nullptr;
    Vantor::Mesh* marker = nullptr;
    Vantor::Effect* markerEffect = nullptr;
    int markerColourParam = -1;
    int markerAlphaParam = -1;
    Vantor::Sound* pickupSound = nullptr;
    Vantor::Sound* voiceSound = nullptr;
    Vantor::Sound* dropSound = nullptr;
    Vantor::Sound* kickSound = nullptr;
};
