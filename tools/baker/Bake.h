#pragma once
// Shared pieces of the content baker: a mesh builder that writes the engine's chunked mesh files,
// an RGBA canvas that writes TGA pictures, and little-endian file helpers. Everything the baker
// makes is a pure function of its code (and the level files and fonts it is pointed at), so two
// bakes give byte-identical files.
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"
#include "engine/render/SpanReader.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Bake
{
using Vantor::Matrix4;
using Vantor::Vector3;

constexpr float kPi = 3.14159265358979f;

struct Colour
{
    float r = 1, g = 1, b = 1, a = 1;
};

Colour Mix(const Colour& a, const Colour& b, float t);

// ---------------------------------------------------------------- files
// Little-endian fields go through the engine's own appender, as in its file writers.
using Vantor::detail::SpanWriter;

// Writes the bytes to out/name, creating folders; false (and a message) on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);

// ---------------------------------------------------------------- meshes
struct Vertex
{
    Vector3 p;
    Vector3 n;
    float u = 0, v = 0;
    Colour c;
    int bone = -1; // rigid skinning: one bone per vertex, weight 1
};

class MeshBuilder
{
public:
    // Triangles added after this go into a subset drawn with the named material ("" = none).
    void BeginSubset(const std::string& material);
    int AddVertex(const Vertex& v);
    void AddTriangle(int a, int b, int c);
    // A flat quad a-b-c-d (counter-clockwise seen from the front) with uv corners (0,0)...(1,1).
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Colour& col,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

    // Primitives, built in local space and moved by xf (row-vector matrix, scale allowed).
    // Box of the given full size centred at the origin; uvs per face.
    void Box(const Matrix4& xf, const Vector3& size, const Colour& col);
    // Bevelled box: the edges are cut by bevel, which reads much better under lighting. Without
    // uprightEdges only the edges round the top and the bottom are cut (20 triangles fewer).
    void BevelBox(const Matrix4& xf, const Vector3& size, float bevel, const Colour& col,
                  bool uprightEdges = true);
    // Sphere of radius 1 at the origin (scale it with xf), smooth normals.
    void Sphere(const Matrix4& xf, int slices, int stacks, const Colour& col);
    // Cylinder along +y from y=0 to y=1 with radii r0 (bottom) and r1 (top); caps optional.
    void Cylinder(const Matrix4& xf, int slices, float r0, float r1, bool caps, const Colour& col,
                  bool smooth = true);
    // Ring in the xz plane between radii rIn and rOut at y=0, facing up, uv.x around, uv.y across.
    void Annulus(const Matrix4& xf, int slices, float rIn, float rOut, const Colour& col);
    // Torus around y: major radius R, minor r.
    void Torus(const Matrix4& xf, int slices, int sides, float R, float r, const Colour& col);

    // A soft shadow lying on the ground at height c.y: a rounded rectangle of half sizes hx, hz
    // centred at c with the given alpha, fading to nothing over `feather` past its edge. Its
    // vertex colours are black with that alpha, for a blended shadow material. A hole (a share
    // of the half sizes) leaves out the middle, where the object itself hides its shadow: no
    // pixels are spent there.
    void SoftShadow(const Vector3& c, float hx, float hz, float feather, float alpha, float hole = 0);

    // Decides, for a triangle's corners in the order the renderer winds them, whether it can
    // ever be seen; those it turns down are left out. Empty (the default) keeps every triangle.
    using Keep = std::function<bool(const Vector3& a, const Vector3& b, const Vector3& c)>;
    void SetKeep(Keep k) { keep = std::move(k); }
    // Drops the vertices no triangle uses (what SetKeep left out), keeping the order of the rest.
    void DropUnusedVertices();

    void SetBone(int b) { bone = b; }
    void SetUseColours(bool on) { useColours = on; }
    void SetUseUV(bool on) { useUV = on; }

    size_t TriangleCount() const;
    // Writes the engine's mesh file (chunk 31 subsets, chunk 30 geometry).
    bool Save(const std::string& path) const;

    std::vector<Vertex> vertices;

private:
    struct Subset
    {
        std::string material;
        std::vector<uint32_t> indices;
    };
    int Add(const Matrix4& xf, const Matrix4& nxf, Vector3 p, Vector3 n, float u, float v, const Colour& c);
    std::vector<Subset> subsets;
    Keep keep;
    int bone = -1;
    bool useColours = true;
    bool useUV = true;
};

// Filters for MeshBuilder::SetKeep.
// The game's fixed camera (eye (0, 120, -60), moved by its shake up to half a unit along +x, +y
// and +z; a unit of margin): keeps each triangle whose front can turn to that eye, for a model
// standing anywhere within `reach` of where it is baked along x and z, and with `turns` under
// any quarter turn about y. Everything else the game's renderer always culls.
MeshBuilder::Keep FacesGameCamera(float reach = 0, bool turns = false);
// Any camera that looks down on the board from 25 degrees or more: leaves out the triangles
// whose front looks more steeply down than that.
MeshBuilder::Keep FacesFromAbove();

// ---------------------------------------------------------------- pictures
class Image
{
public:
    Image(int w, int h, Colour fill = {0, 0, 0, 0});
    int width, height;
    std::vector<Colour> px; // top row first

    Colour& At(int x, int y) { return px[size_t(y) * width + x]; }
    const Colour& At(int x, int y) const { return px[size_t(y) * width + x]; }
    // Alpha-over blend of c with the given coverage.
    void Blend(int x, int y, const Colour& c, float coverage);

    // Shapes are antialiased by 4 x 4 supersampling of a coverage test.
    void FillCircle(float cx, float cy, float r, const Colour& c);
    void FillRing(float cx, float cy, float rIn, float rOut, const Colour& c);
    void FillRect(float x0, float y0, float x1, float y1, const Colour& c);
    void FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Colour& c);
    void FillPolygon(const std::vector<float>& xy, const Colour& c);
    void Line(float x0, float y0, float x1, float y1, float thickness, const Colour& c);
    // Vertical gradient over the whole picture.
    void Gradient(const Colour& top, const Colour& bottom);
    // Per-pixel deterministic noise in [-amount, amount] added to rgb.
    void Noise(float amount, uint32_t seed);
    void Draw(const Image& src, int x, int y);

    // 32-bit (with alpha) or 24-bit uncompressed TGA, stored bottom row first.
    bool SaveTGA(const std::string& path, bool alpha = true) const;

private:
    template <class F> void Coverage(float x0, float y0, float x1, float y1, const Colour& c, F inside);
};

// Deterministic pseudo-random numbers (the same sequence on every machine).
class Random
{
public:
    explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t Next();
    float Unit() { return (Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float a, float b) { return a + (b - a) * Unit(); }

private:
    uint32_t state;
};

// Tileable value noise, so scrolling textures wrap without a seam.
struct Noise
{
    explicit Noise(uint32_t seed)
    {
        Random r(seed);
        for (float& v : grid)
            v = r.Unit();
    }
    float Lattice(int x, int y) const { return grid[(y & 15) * 16 + (x & 15)]; }
    float At(float x, float y) const // x, y in lattice units, period 16
    {
        int ix = int(std::floor(x)), iy = int(std::floor(y));
        float fx = x - ix, fy = y - iy;
        fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
        float a = Lattice(ix, iy), b = Lattice(ix + 1, iy), c = Lattice(ix, iy + 1),
              d = Lattice(ix + 1, iy + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }
    float Fractal(float x, float y) const
    {
        return 0.5f * At(x, y) + 0.3f * At(x * 2, y * 2) + 0.2f * At(x * 4, y * 4);
    }
    float grid[256];
};

// ---------------------------------------------------------------- text
// Rasterises text with FreeType; the font folder is set once by the baker's command line.
void SetFontFolder(const std::string& dir);
const std::string& FontFolder();
// Draws text with its baseline at (x, y) in pixels; returns the pen advance.
float DrawText(Image& img, const std::string& fontFile, int pixelSize, float x, float y,
               const std::string& text, const Colour& c);
float MeasureText(const std::string& fontFile, int pixelSize, const std::string& text);

// ---------------------------------------------------------------- the bakes
struct Context
{
    std::string out;    // the data folder of the runnable tree
    std::string levels; // where the level files are read from
    int failures = 0;
    void Check(bool ok, const std::string& what);
};

void BakeFigure(Context& ctx);
void BakeBoard(Context& ctx);
void BakeEffects(Context& ctx);
void BakeFonts(Context& ctx);
void BakePictures(Context& ctx);
void BakeSounds(Context& ctx);
void BakeLevels(Context& ctx);
// The desktop icon at every icon-theme size: folder/<n>x<n>/apps/<kIconName>.png.
void BakeIcons(Context& ctx, const std::string& folder);
extern const char* const kIconName;

// Icons of the ten pickups, drawn into a square picture (also used by the help pictures).
// kind is the pickup kind code 0..9.
void DrawPickupIcon(Image& img, int kind, float x, float y, float size);
extern const char* const kPickupNames[10];
} // namespace Bake
