#pragma once
// Puts the game's content on screen the way the game does, for the content viewer and the GL
// asset tests: models through the mesh cache into a render layer, figures posed by their
// skeleton, and effect values ("colour", "alpha", "texScroll") set by a render callback as the
// game's actors set them. Needs a current GL context and the runnable folder as the working
// directory (the caches read "data/"). Header only: tools and tests include it.
#include "engine/math/Matrix4.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ContentView
{
using Vantor::Matrix4;
using Vantor::Vector3;

// Sets the values the game's actors set during a draw, on whatever effect is drawn.
class Values : public Vantor::Mesh::Callback
{
public:
    float colour[3] = {1, 1, 1};
    float alpha = 1;
    float texScroll[2] = {0, -1};

    void OnDraw(Vantor::Mesh*, Vantor::Material* material, int, uint32_t) override
    {
        Vantor::Effect* e = material ? material->GetEffect() : nullptr;
        if (!e)
            return;
        e->SetFloats(e->GetParameter("colour"), colour, 3);
        e->SetFloats(e->GetParameter("alpha"), &alpha, 1);
        e->SetFloats(e->GetParameter("texScroll"), texScroll, 2);
    }
};

// A figure of the game: its model, animation state and the values its callback sets.
struct Figure
{
    Vantor::Mesh* mesh = nullptr;
    Vantor::SkeletonInstance skeleton;
    Values values;
};

// Loads a figure posed `ticks` game ticks into its walk (or idle) loop.
inline std::unique_ptr<Figure> MakeFigure(const float colour[3], bool walking, int ticks)
{
    auto f = std::make_unique<Figure>();
    f->mesh = Vantor::LoadMesh("character.mdl");
    Vantor::Skeleton* s = Vantor::LoadSkeleton("character.skl");
    Vantor::Animation* walk = Vantor::LoadAnimation("walk.anm");
    Vantor::Animation* idle = Vantor::LoadAnimation("idle.anm");
    if (!f->mesh || !s || !walk || !idle)
        return nullptr;
    f->skeleton.SetSkeleton(s);
    // The first track's weight blends it against the second: 1 shows the walk alone.
    f->skeleton.AddTrack(walk, walking ? 1.0f : 0.0f, 0);
    f->skeleton.AddTrack(idle, walking ? 0.0f : 1.0f, 0);
    for (int i = 0; i <= ticks; ++i)
        f->skeleton.Update(5);
    f->mesh->SetSkeletonInstance(&f->skeleton);
    f->mesh->UpdateSkin();
    for (int i = 0; i < 3; ++i)
        f->values.colour[i] = colour[i];
    f->mesh->SetCallback(&f->values);
    return f;
}

// The figure's transform as the game builds it: scale, turn about y, then the position.
inline Matrix4 FigureTransform(float yaw, const Vector3& at)
{
    Matrix4 m = Matrix4::Scale(0.5f, 0.5f, 0.45f) * Matrix4::RotationY(yaw);
    m.SetTranslation(at);
    return m;
}

inline Matrix4 Placed(float yaw, const Vector3& at, float scale = 1)
{
    Matrix4 m = Matrix4::Scale(scale, scale, scale) * Matrix4::RotationY(yaw);
    m.SetTranslation(at);
    return m;
}

// A camera looking at a model from the front-left and above, framing its bounds.
inline void FrameModel(Vantor::Camera& camera, const Vector3& centre, float radius, float aspect)
{
    camera.SetFreeFlight(false);
    float d = radius * 3.2f + 1;
    camera.LookAt(centre + Vector3(d * 0.75f, d * 0.55f, -d * 0.6f), centre);
    camera.SetPerspective(40, aspect, d * 4 + 10, 0.1f);
    camera.Update();
}

// Every subset of the mesh got its material (and so its effect and textures).
inline bool AllMaterialsLoaded(Vantor::Mesh* mesh)
{
    if (!mesh || mesh->SubsetCount() == 0)
        return false;
    for (int i = 0; i < mesh->SubsetCount(); ++i)
        if (!mesh->Subset(i).material)
            return false;
    return true;
}

// Centre and radius of a mesh's positions (in its own space).
inline void Bounds(Vantor::Mesh* mesh, Vector3& centre, float& radius)
{
    Vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    const auto& p = mesh->Geometry()->positions;
    for (int i = 0; i < p.count; ++i)
    {
        lo = {std::fmin(lo.x, p[i].x), std::fmin(lo.y, p[i].y), std::fmin(lo.z, p[i].z)};
        hi = {std::fmax(hi.x, p[i].x), std::fmax(hi.y, p[i].y), std::fmax(hi.z, p[i].z)};
    }
    centre = (lo + hi) * 0.5f;
    radius = (hi - lo).Length() * 0.5f;
}
} // namespace ContentView
