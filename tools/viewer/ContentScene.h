#pragma once
// Puts the game's content on screen the way the game does, for the content viewer and the GL
// asset tests: models through the mesh cache into a render layer, figures posed by their
// skeleton, and effect values ("colour", "alpha", "texScroll") set by a render callback as the
// game's actors set them. Needs a current GL context and the runnable folder as the working
// directory (the caches read "data/"). Header only: tools and tests include it.
#include "core/IniFile.h"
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
#include "tools/viewer/ArenaStage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// A composed round on one of the shipped levels: scenery, crates, bombs, an explosion, six
// figures mid-walk, pickups and the effects, seen through the game's own fixed camera. Owns
// what it put into its layer and takes it out again when it goes.
struct Arena
{
    Vantor::Camera camera;
    Vantor::RenderLayer layer{&camera};
    float background[3] = {0, 0, 0};
    std::vector<Vantor::Mesh*> meshes;
    std::vector<std::unique_ptr<Values>> values;
    std::vector<std::unique_ptr<Figure>> figures;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena()
    {
        for (auto& f : figures)
            layer.Remove(f->mesh);
        for (Vantor::Mesh* m : meshes)
        {
            layer.Remove(m);
            m->SetCallback(nullptr);
        }
    }
};

// Builds the arena of "<data>levels/<level>.ini" (data: the data folder with its trailing
// slash); null when the level cannot be read. The round is shown a few ticks into one bomb's
// blast, with the flame and ring values the explosion has at that tick.
inline std::unique_ptr<Arena> ComposeArena(const std::string& level, const std::string& data = "data/")
{
    const float kTile = 2.54f;
    IniFile ini;
    if (!ini.Load(data + "levels/" + level + ".ini"))
        return nullptr;
    auto arena = std::make_unique<Arena>();
    Arena& a = *arena;
    int width = 0, length = 0;
    ini.GetInt("info", "width", width);
    ini.GetInt("info", "length", length);
    float* bg = a.background;
    std::sscanf(ini.GetString("info", "bgcolour").c_str(), "%f %f %f", &bg[0], &bg[1], &bg[2]);
    std::vector<std::string> rows;
    if (const Array<IniEntry>* d = ini.GetSection("data"))
        for (int i = 0; i < d->count; ++i)
            rows.push_back((*d)[i].value);
    const Stage stage = PlanRound(width, length, rows);
    auto pos = [&](const StageTile& t)
    { return Vector3(-(width / 2.0f) * kTile + t.col * kTile, 0, -(length / 2.0f) * kTile + t.row * kTile); };

    a.camera.SetFreeFlight(false);
    a.camera.LookAt({0, 120, -60}, {0, 0, -1});
    a.camera.SetPerspective(20, 1.33f, 500, 10);
    a.camera.Update();
    a.layer.SetTime(1.3f);
    auto add = [&](const char* name, const Matrix4& m, Values* v = nullptr, const std::string& material = "")
    {
        Vantor::Mesh* mesh = Vantor::LoadMesh(name);
        if (!mesh)
            return (Vantor::Mesh*)nullptr;
        // As a pickup does: its own material on the first subset before it joins the layer.
        if (!material.empty())
            mesh->Subset(0).material = Vantor::LoadMaterial(material);
        mesh->SetTransform(m);
        if (v)
            mesh->SetCallback(v);
        a.layer.Add(mesh);
        a.meshes.push_back(mesh);
        return mesh;
    };
    auto value = [&](const float* c, float alpha)
    {
        a.values.push_back(std::make_unique<Values>());
        for (int k = 0; k < 3; ++k)
            a.values.back()->colour[k] = c[k];
        a.values.back()->alpha = alpha;
        return a.values.back().get();
    };
    add(ini.GetString("info", "path").c_str(), Matrix4());
    const float colours[6][3] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 0.5f, 0}};
    const char* pickups[10] = {"fire",    "bomb", "snail",  "teleport", "shield",
                               "disease", "kick", "random", "speed",    "reverse"};
    uint32_t turn = 7;
    for (const StageTile& t : stage.crates)
    {
        turn = turn * 1103515245u + 12345u;
        add("dynamic_woodbox.mdl", Placed(((turn >> 16) % 4) * 1.5705f, pos(t)));
    }

    // The explosion after its fourth update: flames at alpha 1.5 on their way down from the
    // peak, the ring at 0.41 and grown to 4.2 times its size (range 2).
    Values* flame = value(colours[4], 1.5f);
    const float yaw[7] = {0, -1.5705f, 0, 3.1410f, 0, 1.5705f, -1.5705f};
    const char* model[7] = {"explosion_middle.MDL", "explosion_middle.MDL", "explosion_center.MDL",
                            "explosion_end.MDL",    "explosion_end.MDL",    "explosion_end.MDL",
                            "explosion_end.MDL"};
    add("explosion_ring.MDL", Placed(0, pos(stage.blast), 4.21f), value(colours[4], 0.41f));
    for (const StagedPiece& p : stage.pieces)
        add(model[p.code], Placed(yaw[p.code], pos(p.tile)), flame);

    for (const StagedPickup& p : stage.pickups)
        add("pickup.mdl", Placed(0, pos(p.tile)), nullptr, std::string("pickup_") + pickups[p.kind] + ".mat");
    // Bombs pulse between 0.625 and 0.875 of their size.
    for (const StageTile& t : stage.bombs)
        add("bomb.mdl", Placed(0, pos(t), 0.8f));

    const float facing[4] = {-1.5705f, 1.5705f, 0, 3.1410f};
    const Vector3 step[4] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    for (const StagedFigure& sf : stage.figures)
    {
        auto f = MakeFigure(colours[sf.colour], sf.dir >= 0, sf.colour * 3);
        if (!f)
            break;
        Vector3 p = pos(sf.tile) + (sf.dir >= 0 ? step[sf.dir] * sf.along : Vector3());
        f->mesh->SetTransform(FigureTransform(facing[sf.dir >= 0 ? sf.dir : 1], p));
        a.layer.Add(f->mesh);
        add("blob_shadow.mdl", Placed(0, p));
        if (sf.shield)
            add("fx_shield_inner.mdl", Placed(0.7f, p), value(colours[sf.colour], 0.8f)),
                add("fx_shield_outter.mdl", Placed(-0.4f, p), value(colours[sf.colour], 0.8f));
        if (sf.marker)
            add("teammarker.mdl", Placed(0, p), value(colours[sf.colour], 0.8f));
        a.figures.push_back(std::move(f));
    }
    // A death column at 1.1 of its alpha, a pickup's flash, and a teleport column half-way up.
    add("fx_death.mdl", Placed(0, pos(stage.death)), value(colours[5], 1.1f));
    add("fx_pickup.mdl", Placed(0, pos(stage.pickupEffect)), value(colours[0], 1.0f));
    add("fx_teleport.mdl", Placed(0.5f, pos(stage.teleport) + Vector3(0, 1.2f, 0)), value(colours[3], 1.0f));
    return arena;
}
} // namespace ContentView
