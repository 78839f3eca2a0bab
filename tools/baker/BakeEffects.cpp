// Flames, the shock ring and the glowing effect models, with their textures. They are drawn
// additively, so their textures hold brightness in rgb and a soft mask in alpha.
#include "tools/baker/Bake.h"

#include <cmath>

namespace Bake
{
namespace
{
Matrix4 At(const Vector3& p)
{
    return Matrix4::Translation(p);
}

// Flame texture: u runs around the tube, v along it. Bright turbulent core across u.
Image FlameTexture()
{
    const int n = 128;
    Image img(n, n);
    Noise noise(11);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float f = noise.Fractal(x * 16.0f / n, y * 16.0f / n);
            float heat = std::fmin(1.0f, 0.35f + 0.9f * f * f);
            Colour& c = img.At(x, y);
            // White-yellow where hot, orange, then red.
            c.r = std::fmin(1.0f, heat * 1.4f);
            c.g = std::fmin(1.0f, heat * heat * 1.2f);
            c.b = std::fmin(1.0f, heat * heat * heat * 0.8f);
            c.a = heat;
        }
    return img;
}

// Shock ring: v across the ring (0 inner, 1 outer); bright band fading both ways.
Image RingTexture()
{
    const int n = 64;
    Image img(n, n);
    Noise noise(5);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float v = 1.0f - float(y) / (n - 1); // image bottom is v = 0
            float band = std::exp(-std::pow((v - 0.7f) / 0.22f, 2.0f));
            float f = 0.7f + 0.3f * noise.At(x * 16.0f / n, y * 4.0f / n);
            float k = band * f;
            img.At(x, y) = {std::fmin(1.0f, k * 1.3f), k * 0.9f, k * 0.6f, k};
        }
    return img;
}

// Column texture: vertical streaks that fade out towards the top of the column.
Image ColumnTexture()
{
    const int n = 64;
    Image img(n, n);
    Noise noise(23);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float f = noise.Fractal(x * 16.0f / n, y * 2.0f / n);
            float streak = std::pow(f, 1.5f) * 1.6f;
            float k = std::fmin(1.0f, streak);
            img.At(x, y) = {k, k, k, k};
        }
    return img;
}

// Shield texture: a honeycomb of bright cell edges.
Image HexTexture()
{
    const int n = 128;
    Image img(n, n);
    const float cell = n / 8.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Distance to the nearest hex centre on a staggered grid, as edge brightness.
            float best = 1e9f, second = 1e9f;
            for (int j = -1; j <= 9; ++j)
                for (int i = -1; i <= 9; ++i)
                {
                    float cx = (i + (j & 1) * 0.5f) * cell, cy = j * cell * 0.866f * 1.1547f;
                    float d = std::hypot(x - cx, y - cy);
                    if (d < best)
                        second = best, best = d;
                    else if (d < second)
                        second = d;
                }
            float edge = std::exp(-std::pow((second - best) / 2.0f, 2.0f));
            float k = 0.18f + 0.82f * edge;
            img.At(x, y) = {k, k, k, k};
        }
    return img;
}

// Soft radial spot, for the teleport column's sparkles and general glows.
Image GlowTexture()
{
    const int n = 64;
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
            float k = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) * 2.0f);
            k = k * k;
            img.At(x, y) = {k, k, k, k};
        }
    return img;
}

const Colour kWhite = {1, 1, 1, 1};
const float kTile = 2.54f;
const float kFlameY = 1.0f;

// A flame tube along z from z0 to z1: an inner core and an outer shell, both open.
void FlameTube(MeshBuilder& m, float z0, float z1, float r)
{
    for (float k : {1.0f, 0.6f})
    {
        Matrix4 xf = Matrix4::Scale(r * k, z1 - z0, r * k * 0.85f) * Matrix4::RotationX(kPi / 2) *
                     At({0, kFlameY, z0});
        // RotationX(pi/2) sends +y to +z: the cylinder runs from z0 to z1.
        m.Cylinder(xf, 12, 1, 1, false, kWhite);
    }
}

void FlameBall(MeshBuilder& m, const Vector3& c, float r)
{
    m.Sphere(Matrix4::Scale(r, r * 0.9f, r) * At(c), 14, 10, kWhite);
    m.Sphere(Matrix4::Scale(r * 0.6f, r * 0.55f, r * 0.6f) * At(c), 10, 8, kWhite);
}

void BuildMiddle(MeshBuilder& m)
{
    m.BeginSubset("explosion.mat");
    FlameTube(m, -kTile / 2 - 0.1f, kTile / 2 + 0.1f, 0.95f);
}

void BuildCentre(MeshBuilder& m)
{
    m.BeginSubset("explosion.mat");
    FlameBall(m, {0, kFlameY, 0}, 1.3f);
    FlameTube(m, -kTile / 2, kTile / 2, 0.95f);
    Matrix4 turn = Matrix4::RotationY(kPi / 2);
    Matrix4 xf = Matrix4::Scale(0.95f, kTile, 0.8f) * Matrix4::RotationX(kPi / 2) *
                 At({0, kFlameY, -kTile / 2}) * turn;
    m.Cylinder(xf, 12, 1, 1, false, kWhite);
}

void BuildEnd(MeshBuilder& m)
{
    // From the tile edge towards the neighbour (-z) to a rounded tip pointing at +z.
    m.BeginSubset("explosion.mat");
    FlameTube(m, -kTile / 2 - 0.1f, 0.2f, 0.95f);
    m.Sphere(Matrix4::Scale(0.95f, 0.85f, 1.1f) * At({0, kFlameY, 0.2f}), 12, 8, kWhite);
    m.Sphere(Matrix4::Scale(0.45f, 0.4f, 0.65f) * At({0, kFlameY, 0.45f}), 10, 6, kWhite);
}

void BuildRing(MeshBuilder& m)
{
    m.BeginSubset("explosion_ring.mat");
    m.Annulus(At({0, 0.25f, 0}), 32, 0.4f, 1.2f, kWhite);
}

// An open column of height h and radius r on the ground, with a faint disc at its foot.
void Column(MeshBuilder& m, const std::string& material, float r, float h)
{
    m.BeginSubset(material);
    m.Cylinder(Matrix4::Scale(r, h, r), 16, 1.0f, 0.8f, false, kWhite);
    m.Cylinder(Matrix4::Scale(r * 0.6f, h * 0.8f, r * 0.6f), 12, 1.0f, 0.7f, false, {1, 1, 1, 0.6f});
    m.Annulus(At({0, 0.05f, 0}), 24, 0.0f, r * 1.2f, {1, 1, 1, 0.5f});
}

void BuildTeleport(MeshBuilder& m)
{
    // A spiral of glowing sparks around a thin column: its turning shows as it unwinds.
    m.BeginSubset("fx_teleport.mat");
    m.Cylinder(Matrix4::Scale(0.9f, 3.2f, 0.9f), 16, 1.0f, 0.6f, false, {1, 1, 1, 0.7f});
    for (int i = 0; i < 24; ++i)
    {
        float a = i * 0.7f, y = 0.1f + i * 0.14f, r = 1.1f - i * 0.02f;
        m.Sphere(Matrix4::Scale(0.16f, 0.16f, 0.16f) * At({r * std::cos(a), y, r * std::sin(a)}), 6, 4,
                 kWhite);
    }
    m.Torus(At({0, 0.1f, 0}), 24, 6, 1.1f, 0.08f, kWhite);
}
} // namespace

void BakeEffects(Context& ctx)
{
    ctx.Check(FlameTexture().SaveTGA(ctx.out + "flame.tga"), "flame.tga");
    ctx.Check(RingTexture().SaveTGA(ctx.out + "shockring.tga"), "shockring.tga");
    ctx.Check(ColumnTexture().SaveTGA(ctx.out + "column.tga"), "column.tga");
    ctx.Check(HexTexture().SaveTGA(ctx.out + "shield.tga"), "shield.tga");
    ctx.Check(GlowTexture().SaveTGA(ctx.out + "glow.tga"), "glow.tga");

    struct Piece
    {
        const char* name;
        void (*build)(MeshBuilder&);
    };
    const Piece pieces[] = {{"explosion_middle.MDL", BuildMiddle},
                            {"explosion_center.MDL", BuildCentre},
                            {"explosion_end.MDL", BuildEnd},
                            {"explosion_ring.MDL", BuildRing},
                            {"fx_teleport.mdl", BuildTeleport}};
    for (const Piece& p : pieces)
    {
        MeshBuilder m;
        p.build(m);
        ctx.Check(m.Save(ctx.out + p.name), p.name);
    }

    MeshBuilder death;
    Column(death, "fx_death.mat", 1.1f, 7.0f);
    ctx.Check(death.Save(ctx.out + "fx_death.mdl"), "fx_death.mdl");
    MeshBuilder pick;
    Column(pick, "fx_pickup.mat", 1.2f, 2.6f);
    ctx.Check(pick.Save(ctx.out + "fx_pickup.mdl"), "fx_pickup.mdl");

    // The shield shells sit around the figure's middle (its position is at its feet).
    MeshBuilder inner;
    inner.BeginSubset("fx_shield_inner.mat");
    inner.Sphere(Matrix4::Scale(1.45f, 1.9f, 1.45f) * At({0, 1.8f, 0}), 16, 12, kWhite);
    ctx.Check(inner.Save(ctx.out + "fx_shield_inner.mdl"), "fx_shield_inner.mdl");
    MeshBuilder outer;
    outer.BeginSubset("fx_shield_outter.mat");
    outer.Sphere(Matrix4::Scale(1.7f, 2.15f, 1.7f) * At({0, 1.8f, 0}), 12, 8, kWhite);
    ctx.Check(outer.Save(ctx.out + "fx_shield_outter.mdl"), "fx_shield_outter.mdl");
}
} // namespace Bake
