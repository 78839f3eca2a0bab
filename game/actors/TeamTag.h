#pragma once
#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"

namespace Vantor
{
class Effect;
}

// The marker over a figure in team games. The marker model keeps the colour the figure had when
// the tag was made; the team number is what the game modes and the computer player compare.
// The tag is shown only while enabled and the figure is in the round. Main thread only.
class TeamTag : public Vantor::Mesh::Callback
{
public:
    // Loads "teammarker.mdl" (a missing model leaves a tag that draws nothing).
    TeamTag();
    ~TeamTag() override;
    TeamTag(const TeamTag&) = delete;
    TeamTag& operator=(const TeamTag&) = delete;

    // Off hides the marker; on shows it unless it is shown already.
    void SetEnabled(bool on);
    // Shows the marker when enabled and not shown yet.
    void SetTeam(int t);
    // The figure left the round.
    void Hide();
    void SetPosition(const Vantor::Vector3& p);
    void SetColour(const float rgb[3]);

    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    bool Enabled() const { return enabled; }
    bool Shown() const { return shown; }
    int Team() const { return team; }
    const float* Colour() const { return colour; }

private:
    void Show();

    bool enabled = false;
    int team = 0;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    Vantor::Mesh* marker = nullptr;
    Vantor::Effect* effect = nullptr;
    int colourParam = -1;
    int alphaParam = -1;
    bool shown = false;
};
