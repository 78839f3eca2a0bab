// Flames, the shock ring and the glowing effect models, with their textures. They are drawn
// additively, so their textures hold brightness in rgb and a soft mask in alpha.
#include "tools/baker/Bake.h"

#include <algorithm>
#include <cmath>

namespace Bake
{
namespace
{
Matrix4 At(const Vector3& p)
{
    return Matrix4::Translation(p);
}

// Box-filters the image down by fx across and fy up (each dividing its side).
Image Reduced(const Image& src, int fx, int fy)
{
    Image img(src.width / fx, src.height / fy);
    const float k = 1.0f / float(fx * fy);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
        {
            Colour sum = {0, 0, 0, 0};
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i)
                {
                    const Colour& c = src.At(x * fx + i, y * fy + j);
                    sum.r += c.r, sum.g += c.g, sum.b += c.b, sum.a += c.a;
                }
            img.At(x, y) = {sum.r * k, sum.g * k, sum.b * k, sum.a * k};
        }
    return img;
}

// Flame noise: tileable fractal noise the flame shader reads in world space, `cells` cells
// across, its contrast stretched (flames are mostly body with sharp bright licks), in every
// channel. Made at 128 px and reduced to `size`: the shader reads the coarse billows about 27
// texels and the finer licks about 26 texels to a tile's 38 pixels, so at 64 and 32 px both are
// magnified on screen and read with one bilinear fetch, showing what the 128 px field's mipmaps
// showed there.
Image FlameNoise(uint32_t seed, float cells, int size)
{
    const int n = 128;
    Image img(n, n);
    Noise noise(seed);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float f = std::clamp((noise.Fractal(x * cells / n, y * cells / n) - 0.2f) * 1.7f, 0.0f, 1.0f);
            img.At(x, y) = {f, f, f, 1};
        }
    return Reduced(img, n / size, n / size);
}

// Shock ring: u around the ring, v across it (0 inner, 1 outer). A thin white-hot front near the
// outer edge and a faint warm glow inside it, where the blast lights the floor, broken up by the
// same profile and noise at 1.9 times the frequency: the ring's program reads it once.
Image RingTexture()
{
    const int w = 64, h = 32;
    Image img(w, h);
    Noise noise(5);
    // The profile at (u, v), both wrapping; its noise has 16 cells around and 4 across.
    auto profile = [&](float u, float v)
    {
        u -= std::floor(u), v -= std::floor(v);
        float front = std::exp(-std::pow((v - 0.8f) / 0.09f, 2.0f));
        float inner = 0.22f * std::exp(-std::pow((v - 0.45f) / 0.3f, 2.0f));
        return (front + inner) * (0.75f + 0.25f * noise.At(u * 16.0f, (1.0f - v) * 4.0f));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float u = (x + 0.5f) / w, v = 1.0f - (y + 0.5f) / h; // image bottom is v = 0
            float k = profile(u, v) * (0.75f + 0.5f * std::fmin(1.0f, profile(u * 1.9f, v * 1.9f) * 0.85f));
            img.At(x, y) = {std::fmin(1.0f, k * 1.1f), std::fmin(1.0f, k * 0.85f), std::fmin(1.0f, k * 0.55f),
                            1};
        }
    return img;
}

// Column texture: vertical streaks (the columns and the teleport's spiral scroll them upwards).
// The streaks barely change along v, so 16 rows hold them: u runs around a column and v up it, and
// at 64 x 16 both are magnified on screen (one bilinear fetch) on every column the game shows.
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
    return Reduced(img, 1, 4);
}

// Shield texture: a honeycomb of bright cell edges, eight cells across. Drawn at 128 px and
// reduced to 64: a shell about 45 px across shows it magnified but near its silhouette.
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
    return Reduced(img, 2, 2);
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
// Vertex colour tags read by the flame shader: r the size of the hot core inside a body (as a
// part of the body's, 0 for none), b a tube's axis (0.5 x, 1 z, 0 a round body), g ember (b then
// its phase), a body shape.
Colour Body(float core, float axis = 0)
{
    return {core, 0, axis, 1};
}
// Sides of a flame tube. Its pixels run the dearest program of the game, in blocks of 4 x 4 that
// any triangle edge splits: fewer, wider strips leave fewer blocks half used.
const int kTubeSlices = 8;

// A flame tube along z from z0 to z1, with its hot core half its size inside (the shader finds the
// core from the body's outline, so the core costs no layer of its own). Tubes of neighbouring
// pieces have the same section and meet end to end, so an arm reads as one flame. Turned, it runs
// along x, about the vertical through the tile's middle.
void FlameTube(MeshBuilder& m, float z0, float z1, float r, bool turned = false)
{
    Matrix4 xf = Matrix4::Scale(r, z1 - z0, r * 0.85f) * Matrix4::RotationX(kPi / 2) * At({0, kFlameY, z0});
    if (turned)
        xf = xf * Matrix4::RotationY(kPi / 2);
    // RotationX(pi/2) sends +y to +z: the cylinder runs from z0 to z1 (turned: along x).
    m.Cylinder(xf, kTubeSlices, 1, 1, false, Body(0.5f, turned ? 0.5f : 1.0f));
}

// Embers: small quads inside the fire, turned towards the game's camera, that the shader lifts
// out of it over and over.
void Embers(MeshBuilder& m, int count, float halfLength, uint32_t seed)
{
    Random r(seed);
    // The camera looks down from the -z side, 0.46 rad off the vertical; the quads face it, and
    // screen right is world -x.
    const float tilt = 0.46f;
    Vector3 up(0, std::sin(tilt), std::cos(tilt)), side(-1, 0, 0);
    for (int i = 0; i < count; ++i)
    {
        Vector3 c(r.Range(-0.6f, 0.6f), kFlameY + r.Range(-0.2f, 0.5f), r.Range(-halfLength, halfLength));
        float s = r.Range(0.14f, 0.24f);
        Colour tag = {0, 1, r.Unit(), 1};
        m.Quad(c - side * s - up * s, c + side * s - up * s, c + side * s + up * s, c - side * s + up * s,
               tag);
    }
}

void BuildMiddle(MeshBuilder& m)
{
    m.BeginSubset("explosion.mat");
    FlameTube(m, -kTile / 2, kTile / 2, 0.95f);
    Embers(m, 4, kTile / 2, 31);
}

void BuildCentre(MeshBuilder& m)
{
    m.BeginSubset("explosion.mat");
    // The blast's heart bulges over the arms.
    m.Sphere(Matrix4::Scale(1.35f, 1.15f, 1.35f) * At({0, kFlameY, 0}), 10, 7, Body(0.6f));
    FlameTube(m, -kTile / 2, kTile / 2, 0.95f);
    FlameTube(m, -kTile / 2, kTile / 2, 0.95f, true);
    Embers(m, 10, 1.0f, 37);
}

void BuildEnd(MeshBuilder& m)
{
    // From the tile edge towards the neighbour (-z) to a rounded tip pointing at +z.
    m.BeginSubset("explosion.mat");
    FlameTube(m, -kTile / 2, 0.2f, 0.95f);
    m.Sphere(Matrix4::Scale(0.95f, 0.81f, 1.0f) * At({0, kFlameY, 0.2f}), 10, 6, Body(0.55f));
    Embers(m, 3, 0.8f, 41);
}

void BuildRing(MeshBuilder& m)
{
    m.BeginSubset("explosion_ring.mat");
    // Mirrored along z, so the side the camera sees is the front one.
    m.Annulus(Matrix4::Scale(1, 1, -1) * At({0, 0.06f, 0}), 40, 0.3f, 1.2f, kWhite);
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
        m.Sphere(Matrix4::Scale(0.2f, 0.2f, 0.2f) * At({r * std::cos(a), y, r * std::sin(a)}), 4, 2, kWhite);
    }
    m.Torus(At({0, 0.1f, 0}), 16, 4, 1.1f, 0.08f, kWhite);
}
} // namespace

void BakeEffects(Context& ctx)
{
    ctx.Check(FlameNoise(11, 16, 64).SaveTGA(ctx.out + "flame.tga"), "flame.tga");
    ctx.Check(FlameNoise(12, 32, 32).SaveTGA(ctx.out + "flame_licks.tga"), "flame_licks.tga");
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

    // The shield shells sit around the figure's middle (its position is at its feet; it stands
    // about 4.6 units tall).
    MeshBuilder inner;
    inner.BeginSubset("fx_shield_inner.mat");
    inner.Sphere(Matrix4::Scale(1.6f, 2.4f, 1.6f) * At({0, 2.3f, 0}), 12, 8, kWhite);
    ctx.Check(inner.Save(ctx.out + "fx_shield_inner.mdl"), "fx_shield_inner.mdl");
    MeshBuilder outer;
    outer.BeginSubset("fx_shield_outter.mat");
    outer.Sphere(Matrix4::Scale(1.85f, 2.65f, 1.85f) * At({0, 2.3f, 0}), 12, 8, kWhite);
    ctx.Check(outer.Save(ctx.out + "fx_shield_outter.mdl"), "fx_shield_outter.mdl");
}
} // namespace Bake
