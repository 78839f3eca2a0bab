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

// Builds the arena of "data/levels/<level>.ini"; null when the level cannot be read.
inline std::unique_ptr<Arena> ComposeArena(const std::string& level)
{
    const float kTile = 2.54f;
    struct Cell
    {
        int col, row;
        char code;
    };
    IniFile ini;
    if (!ini.Load("data/levels/" + level + ".ini"))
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
    auto pos = [&](int c, int r)
    { return Vector3(-(width / 2.0f) * kTile + c * kTile, 0, -(length / 2.0f) * kTile + r * kTile); };
    std::vector<Cell> cells;
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < width; ++c)
        {
            const std::string& line = rows[rows.size() - 1 - r];
            int i = width - 1 - c;
            cells.push_back({c, r, i < int(line.size()) ? line[i] : '.'});
        }
    auto code = [&](int c, int r)
    {
        for (const Cell& k : cells)
            if (k.col == c && k.row == r)
                return k.code;
        return '0';
    };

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
    srand(5);
    // Crates on every "d" and three in four "r" cells, except where the picture shows a blast.
    int bombCol = width / 2 + 2, bombRow = (length / 2 + 2) | 1;
    // Move the blast off any solid cell, so it is not hidden inside a pillar.
    for (int step = 0; step < width && code(bombCol, bombRow) == '0'; ++step)
        bombCol = (bombCol + 1) % width;
    auto inBlast = [&](int c, int r)
    { return (c == bombCol && std::abs(r - bombRow) <= 2) || (r == bombRow && std::abs(c - bombCol) <= 2); };
    std::vector<Cell> free;
    for (const Cell& k : cells)
    {
        if (k.code == '0')
            continue;
        bool crate = k.code == 'd' || (k.code == 'r' && rand() % 4 != 0);
        if (inBlast(k.col, k.row))
            crate = false;
        if (crate)
            add("dynamic_woodbox.mdl", Placed((rand() % 4) * 1.5705f, pos(k.col, k.row)));
        else if (k.code != '+' && !inBlast(k.col, k.row))
            free.push_back(k);
    }
    // An explosion of range 2: the centre, two middles and an end on each arm.
    Values* flame = value(colours[4], 1.5f);
    add("explosion_center.MDL", Placed(0, pos(bombCol, bombRow)), flame);
    add("explosion_ring.MDL", Placed(0, pos(bombCol, bombRow), 2.5f), value(colours[4], 0.4f));
    struct Arm
    {
        int dc, dr;
        int midCode, endCode;
    };
    const float yaw[7] = {0, -1.5705f, 0, 3.1410f, 0, 1.5705f, -1.5705f};
    const char* model[7] = {"explosion_middle.MDL", "explosion_middle.MDL", "explosion_center.MDL",
                            "explosion_end.MDL",    "explosion_end.MDL",    "explosion_end.MDL",
                            "explosion_end.MDL"};
    const Arm arms[4] = {{0, 1, 0, 4}, {0, -1, 0, 3}, {1, 0, 1, 5}, {-1, 0, 1, 6}};
    for (const Arm& arm : arms)
        for (int k = 1; k <= 2; ++k)
        {
            int c = bombCol + arm.dc * k, r = bombRow + arm.dr * k;
            if (code(c, r) == '0')
                break;
            int piece = k == 2 ? arm.endCode : arm.midCode;
            add(model[piece], Placed(yaw[piece], pos(c, r)), flame);
        }
    // Pickups and bombs on free tiles.
    size_t next = 0;
    for (int k = 0; k < 10 && next < free.size(); ++k, next += 3)
    {
        add("pickup.mdl", Placed(0, pos(free[next].col, free[next].row)), nullptr,
            std::string("pickup_") + pickups[k] + ".mat");
    }
    for (int k = 0; k < 3 && next + 1 < free.size(); ++k, next += 4)
        add("bomb.mdl", Placed(0, pos(free[next + 1].col, free[next + 1].row)));
    // Six figures on the spawn points, walking and turned different ways.
    int n = 0;
    const float facing[4] = {-1.5705f, 1.5705f, 0, 3.1410f};
    for (const Cell& k : cells)
        if (k.code == '+' && n < 6)
        {
            auto f = MakeFigure(colours[n], n != 3, n * 3);
            if (!f)
                break;
            Vector3 p = pos(k.col, k.row) + Vector3(n % 2 ? 0.6f : -0.4f, 0, 0.3f);
            f->mesh->SetTransform(FigureTransform(facing[n % 4], p));
            a.layer.Add(f->mesh);
            add("blob_shadow.mdl", Placed(0, p));
            if (n == 1)
                add("fx_shield_inner.mdl", Placed(0.7f, p), value(colours[n], 0.8f)),
                    add("fx_shield_outter.mdl", Placed(-0.4f, p), value(colours[n], 0.8f));
            if (n == 2 || n == 4)
                add("teammarker.mdl", Placed(0, p), value(colours[n], 0.8f));
            a.figures.push_back(std::move(f));
            ++n;
        }
    if (free.size() > 40)
    {
        add("fx_death.mdl", Placed(0, pos(free[31].col, free[31].row)), value(colours[5], 1.0f));
        add("fx_pickup.mdl", Placed(0, pos(free[35].col, free[35].row)), value(colours[0], 1.0f));
        add("fx_teleport.mdl", Placed(0.5f, pos(free[39].col, free[39].row) + Vector3(0, 1.2f, 0)),
            value(colours[3], 1.0f));
    }

    return arena;
}
} // namespace ContentView
