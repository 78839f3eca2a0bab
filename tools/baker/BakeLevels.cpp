// Level scenery and thumbnails, made from the level files themselves: the scenery model draws
// a floor tile under every cell that has one, a solid block on every empty ("0") cell, a ground
// plane around the board and some decoration outside it; the thumbnail is a map of the grid.
#include "tools/baker/Bake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>

namespace Bake
{
namespace
{
const float kTile = 2.54f;

struct Level
{
    std::string name;
    std::map<std::string, std::string> info;
    std::vector<std::string> rows;
    int width = 0, length = 0;
};

bool ReadLevel(const std::string& path, Level& lv)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line, section;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '[')
        {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find(" = ");
        if (section == "info" && eq != std::string::npos)
            lv.info[line.substr(0, eq)] = line.substr(eq + 3);
        else if (section == "data")
            lv.rows.push_back(line);
    }
    lv.width = std::atoi(lv.info["width"].c_str());
    lv.length = std::atoi(lv.info["length"].c_str());
    // The names become files under the data folder: nothing may point outside it.
    for (const char* key : {"path", "thumbnail"})
    {
        const std::string& f = lv.info[key];
        if (!f.empty() &&
            (f[0] == '/' || f.find("..") != std::string::npos || f.find('\\') != std::string::npos))
        {
            std::fprintf(stderr, "baker: %s: %s \"%s\" leaves the data folder\n", path.c_str(), key,
                         f.c_str());
            return false;
        }
    }
    return lv.width > 0 && lv.length > 0 && lv.width <= 256 && lv.length <= 256 && !lv.info["path"].empty();
}

// The cell of (col, row) as the game reads it: row 0 is the last line, column 0 the last
// character within the width. Missing characters are plain floor.
char Cell(const Level& lv, int col, int row)
{
    int line = int(lv.rows.size()) - 1 - row;
    if (line < 0 || line >= int(lv.rows.size()))
        return '0';
    const std::string& s = lv.rows[line];
    int i = lv.width - 1 - col;
    return i < int(s.size()) ? s[i] : '.';
}

Vector3 TilePos(const Level& lv, int col, int row)
{
    return {-(lv.width / 2.0f) * kTile + col * kTile, 0, -(lv.length / 2.0f) * kTile + row * kTile};
}

struct Theme
{
    std::string name;
    Colour floorA, floorB, grout, wall, wallLine, ground, deco1, deco2;
};

// Each level keeps its floor, its walls and the (shared, brown) crates apart in brightness or
// hue, and none of them is the colour of fire, so the flames read the same everywhere.
Theme ThemeFor(const std::string& level)
{
    if (level == "desert")
        // Bleached sand tiles, red sandstone walls: the brown crates sit well below both.
        return {"desert",
                {1.0f, 0.97f, 0.88f, 1},
                {0.97f, 0.93f, 0.81f, 1},
                {0.7f, 0.6f, 0.44f, 1},
                {0.82f, 0.48f, 0.35f, 1},
                {0.45f, 0.24f, 0.16f, 1},
                {0.86f, 0.72f, 0.48f, 1},
                {0.3f, 0.55f, 0.25f, 1},
                {0.55f, 0.4f, 0.25f, 1}};
    if (level == "ice")
        // Deep blue ice underfoot, pale blue-grey walls that keep their texture in the sun.
        return {"ice",
                {0.5f, 0.68f, 0.9f, 1},
                {0.44f, 0.62f, 0.86f, 1},
                {0.24f, 0.38f, 0.58f, 1},
                {0.66f, 0.77f, 0.88f, 1},
                {0.42f, 0.54f, 0.68f, 1},
                {0.84f, 0.89f, 0.95f, 1},
                {0.55f, 0.8f, 0.98f, 1},
                {0.2f, 0.4f, 0.3f, 1}};
    if (level == "lava")
        // Pale grey slate tiles over the brown crates, black basalt walls above a dark crust
        // with a few glowing veins: floor, crate and wall a clear step apart in lightness.
        return {"lava",
                {0.8f, 0.8f, 0.83f, 1},
                {0.72f, 0.72f, 0.75f, 1},
                {0.2f, 0.14f, 0.11f, 1},
                {0.13f, 0.11f, 0.1f, 1},
                {1.0f, 0.45f, 0.05f, 1},
                {0.2f, 0.11f, 0.08f, 1},
                {0.25f, 0.2f, 0.18f, 1},
                {1.0f, 0.6f, 0.1f, 1}};
    // A deep mown lawn in two greens under the brown crates, pale grey stone walls.
    return {"classic",
            {0.2f, 0.35f, 0.155f, 1},
            {0.17f, 0.3f, 0.135f, 1},
            {0.25f, 0.4f, 0.2f, 1},
            {0.62f, 0.62f, 0.64f, 1},
            {0.35f, 0.35f, 0.38f, 1},
            {0.3f, 0.52f, 0.25f, 1},
            {0.2f, 0.5f, 0.2f, 1},
            {0.45f, 0.3f, 0.18f, 1}};
}

// The game's camera shows a tile about 38 pixels across, so a 128-pixel texture is read through
// its mipmaps on every pixel. Baked at 128 and averaged down to 32, it is the level its mipmaps
// would show anyway, and the camera magnifies it: one bilinear read a pixel.
const int kSurfaceSize = 32;

// Averages blocks of the picture down to size x size. A shift moves the blocks by that many
// pixels to the right or down (wrapping round), so lines that straddle block edges can fall
// inside one block.
Image Shrunk(const Image& img, int size, int shiftX = 0, int shiftY = 0)
{
    const int k = img.width / size, n = img.width;
    Image out(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            Colour sum{0, 0, 0, 0};
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i)
                {
                    // The file stores what is in range; average what the file would have held.
                    const Colour& c = img.At((x * k + i - shiftX + n) % n, (y * k + j - shiftY + n) % n);
                    sum.r += std::clamp(c.r, 0.0f, 1.0f), sum.g += std::clamp(c.g, 0.0f, 1.0f);
                    sum.b += std::clamp(c.b, 0.0f, 1.0f), sum.a += std::clamp(c.a, 0.0f, 1.0f);
                }
            const float w = 1.0f / float(k * k);
            out.At(x, y) = {sum.r * w, sum.g * w, sum.b * w, sum.a * w};
        }
    return out;
}

Image FloorTexture(const Theme& th, uint32_t seed)
{
    const int n = 128;
    Image img(n, n);
    Noise noise(seed);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float f = noise.Fractal(x * 16.0f / n, y * 16.0f / n);
            img.At(x, y) = Mix(th.floorB, th.floorA, f);
        }
    // A bevelled rim so every tile reads as one tile.
    img.FillRect(0, 0, n, 5, Mix(th.floorA, {1, 1, 1, 1}, 0.25f));
    img.FillRect(0, 0, 5, n, Mix(th.floorA, {1, 1, 1, 1}, 0.2f));
    img.FillRect(0, n - 5, n, n, Mix(th.floorB, {0, 0, 0, 1}, 0.25f));
    img.FillRect(n - 5, 0, n, n, Mix(th.floorB, {0, 0, 0, 1}, 0.2f));
    if (th.name == "ice")
    {
        Random r(seed);
        for (int i = 0; i < 5; ++i)
            img.Line(r.Range(0, n), r.Range(0, n), r.Range(0, n), r.Range(0, n), 1.2f, {1, 1, 1, 0.6f});
    }
    if (th.name == "lava")
    {
        Random r(seed);
        for (int i = 0; i < 3; ++i)
            img.Line(r.Range(10, n - 10), r.Range(10, n - 10), r.Range(10, n - 10), r.Range(10, n - 10), 1.5f,
                     {1, 0.4f, 0.05f, 0.8f});
    }
    return img;
}

Image WallTexture(const Theme& th, uint32_t seed)
{
    // Bricks in four courses. The joints lie 2 pixels either side of every 32nd line, so the
    // texture is shrunk 2 pixels off: each joint then fills one texel instead of two halves.
    const int n = 128;
    Image img(n, n, th.wallLine);
    Noise noise(seed);
    Random r(seed);
    for (int course = 0; course < 4; ++course)
    {
        float y0 = course * n / 4.0f;
        float off = (course & 1) ? n / 4.0f : 0;
        for (int b = -1; b < 3; ++b)
        {
            float x0 = off + b * n / 2.0f;
            Colour c = Mix(th.wall, {1, 1, 1, 1}, r.Range(-0.05f, 0.15f));
            img.FillRoundRect(x0 + 2, y0 + 2, x0 + n / 2.0f - 2, y0 + n / 4.0f - 2, 3, c);
        }
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float f = noise.Fractal(x * 16.0f / n, y * 16.0f / n) - 0.5f;
            Colour& c = img.At(x, y);
            c.r += f * 0.15f, c.g += f * 0.15f, c.b += f * 0.15f;
        }
    return img;
}

// The tops of the blocks: the wall texture with the bevel round the top painted in. A bevel
// 0.1 deep was lit as the top is on the strips that face the sun (+x, +z) and at about 0.63 of
// that on those that face away (-x, towards screen right, and -z, towards the camera). The
// strips along x showed the joint row of the bricks, those along z the top's own edge. The rims
// take those colours over as many texels as the bevel is wide; u runs along +x from the left
// column, v along +z from the bottom row.
Image WallTopTexture(const Theme& th, const Image& wall)
{
    Image img = wall;
    const float width = 0.1f / kTile * img.width;
    const int n = img.width;
    auto cover = [&](int d) { return std::clamp(width - float(d), 0.0f, 1.0f); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            Colour& c = img.At(x, y);
            // The strongest rim wins where two meet at a corner.
            struct Rim
            {
                float cover, light;
                bool joint;
            };
            const Rim rims[4] = {{cover(x), 0.63f, true},
                                 {cover(n - 1 - x), 1.0f, true},
                                 {cover(n - 1 - y), 0.65f, false},
                                 {cover(y), 0.96f, false}};
            const Rim* rim = nullptr;
            for (const Rim& r : rims)
                if (r.cover > 0 && (!rim || r.cover > rim->cover))
                    rim = &r;
            if (!rim)
                continue;
            Colour edge = rim->joint ? th.wallLine : c;
            edge.r *= rim->light, edge.g *= rim->light, edge.b *= rim->light;
            c = Mix(c, edge, rim->cover);
        }
    return img;
}

Image GroundTexture(const Theme& th, uint32_t seed)
{
    const int n = 128;
    Image img(n, n);
    Noise noise(seed);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float f = noise.Fractal(x * 16.0f / n, y * 16.0f / n);
            Colour c = Mix(Mix(th.ground, {0, 0, 0, 1}, 0.25f), th.ground, f);
            if (th.name == "lava")
            {
                // Dark crust with thin glowing veins where the slow noise crosses its middle, so
                // the ground glows without competing with the board.
                float coarse = noise.At(x * 4.0f / n, y * 4.0f / n);
                float patch =
                    std::clamp((noise.At(x * 2.0f / n + 5, y * 2.0f / n + 9) - 0.55f) * 6, 0.0f, 1.0f);
                float vein = std::exp(-std::pow((coarse - 0.5f) / 0.03f, 2.0f)) * patch;
                c = Mix(Mix({0.07f, 0.04f, 0.035f, 1}, th.ground, f), {1.0f, 0.45f, 0.08f, 1}, vein * 0.8f);
            }
            img.At(x, y) = c;
        }
    return img;
}

// An ellipsoid and whether a triangle lies wholly inside what a faceted sphere of its size
// encloses (its facets come no nearer the middle than 0.89 of the radius at 8 x 6).
struct Blob
{
    Vector3 centre, radii;

    bool Holds(const Vector3& a, const Vector3& b, const Vector3& c) const
    {
        auto in = [&](const Vector3& p)
        {
            Vector3 d((p.x - centre.x) / radii.x, (p.y - centre.y) / radii.y, (p.z - centre.z) / radii.z);
            return d.Dot(d) < 0.85f * 0.85f;
        };
        return in(a) && in(b) && in(c);
    }
};

// Decoration at (x, z); faces keeps what the camera can see.
void Decorate(MeshBuilder& m, const Theme& th, float x, float z, Random& r, const MeshBuilder::Keep& faces)
{
    Matrix4 at = Matrix4::Translation(x, 0, z);
    float s = r.Range(0.8f, 1.3f);
    if (th.name == "classic")
    {
        // A round tree: trunk and two blobs of leaves. Where one blob lies inside the other, its
        // triangles are never seen and are left out.
        m.Cylinder(Matrix4::Scale(0.35f * s, 2.0f * s, 0.35f * s) * at, 8, 1, 0.8f, false, th.deco2);
        const Blob big{{x, 2.6f * s, z}, {1.5f * s, 1.3f * s, 1.5f * s}};
        const Blob small{{x + 0.4f, 3.6f * s, z - 0.3f}, {1.0f * s, 0.9f * s, 1.0f * s}};
        auto outside = [&](const Blob& other)
        {
            return [&faces, other](const Vector3& a, const Vector3& b, const Vector3& c)
            { return (!faces || faces(a, b, c)) && !other.Holds(a, b, c); };
        };
        m.SetKeep(outside(small));
        m.Sphere(Matrix4::Scale(big.radii.x, big.radii.y, big.radii.z) * Matrix4::Translation(big.centre), 10,
                 7, th.deco1);
        m.SetKeep(outside(big));
        m.Sphere(Matrix4::Scale(small.radii.x, small.radii.y, small.radii.z) *
                     Matrix4::Translation(small.centre),
                 8, 6, Mix(th.deco1, {1, 1, 0.5f, 1}, 0.2f));
        m.SetKeep(faces);
    }
    else if (th.name == "desert")
    {
        // A cactus with two arms.
        Colour g = th.deco1;
        m.Cylinder(Matrix4::Scale(0.4f * s, 3.0f * s, 0.4f * s) * at, 8, 1, 0.9f, true, g);
        m.Cylinder(Matrix4::Scale(0.25f * s, 1.0f * s, 0.25f * s) *
                       Matrix4::Translation(x + 0.7f * s, 1.4f * s, z),
                   6, 1, 0.9f, true, g);
        m.Cylinder(Matrix4::Scale(0.25f * s, 0.9f * s, 0.25f * s) *
                       Matrix4::Translation(x - 0.7f * s, 1.9f * s, z),
                   6, 1, 0.9f, true, g);
        m.Box(Matrix4::Translation(x, 1.5f * s, z), {1.5f * s, 0.3f * s, 0.35f * s}, g);
        m.Box(Matrix4::Translation(x, 2.0f * s, z), {1.5f * s, 0.3f * s, 0.35f * s}, g);
    }
    else if (th.name == "ice")
    {
        // A cluster of ice crystals.
        for (int i = 0; i < 3; ++i)
        {
            float a = r.Range(-0.4f, 0.4f);
            Matrix4 xf = Matrix4::Scale(0.5f * s, r.Range(1.5f, 3.5f) * s, 0.5f * s) * Matrix4::RotationZ(a) *
                         Matrix4::Translation(x + r.Range(-0.6f, 0.6f), 0, z + r.Range(-0.6f, 0.6f));
            m.Cylinder(xf, 6, 1, 0.0f, false, th.deco1, false);
        }
    }
    else
    {
        // A rock with a glowing crack of lava at its foot.
        m.Sphere(Matrix4::Scale(1.2f * s, 0.9f * s, 1.0f * s) * Matrix4::RotationY(r.Range(0, 3)) * at, 7, 5,
                 th.deco1);
        m.Annulus(Matrix4::Translation(x, 0.05f, z), 12, 1.1f * s, 1.5f * s, th.deco2);
    }
}

// How much of the sky a point of the floor sees past the solid cells around it, 0 (open) to 1:
// dark along the foot of a wall and darkest in its corners, and a little more on the side away
// from the sun, where the wall's shadow falls.
float FloorOcclusion(const Level& lv, float x, float z)
{
    const Vector3 shadow(-0.35f, 0, -0.28f); // towards screen right and down, away from the sun
    float open = 1;
    for (int row = -2; row <= lv.length + 1; ++row)
        for (int col = -2; col <= lv.width + 1; ++col)
        {
            bool outside = row < 0 || col < 0 || row >= lv.length || col >= lv.width;
            if (!outside && Cell(lv, col, row) != '0')
                continue;
            Vector3 c = TilePos(lv, col, row) + shadow;
            float dx = std::fmax(0.0f, std::fabs(x - c.x) - kTile / 2);
            float dz = std::fmax(0.0f, std::fabs(z - c.z) - kTile / 2);
            float d = std::sqrt(dx * dx + dz * dz);
            if (d < 1.4f)
                open *= 1 - 0.55f * (1 - d / 1.4f) * (1 - d / 1.4f);
        }
    return 1 - open;
}

// The game's fixed camera (placed at (0, 120, -60) looking at (0, 0, -1), 20 degrees, aspect
// 1.33), widened by a margin that covers its shake. Scenery it never sees is not baked: every
// triangle costs the renderer, seen or not.
struct GameView
{
    Vector3 eye{0, 120, -60};
    Vector3 forward, right, up;
    float tanY = std::tan(0.5f * 24.0f * 0.01745f); // 20 degrees and a margin
    float tanX = tanY * 1.33f;

    GameView()
    {
        forward = (Vector3(0, 0, -1) - eye).Normalised();
        right = forward.Cross(Vector3(0, 1, 0)).Normalised();
        up = right.Cross(forward);
    }

    // Whether the triangle a-b-c (wound as the renderer winds its front) can turn its front to
    // the eye anywhere the shake takes it; a triangle that never does is always culled.
    MeshBuilder::Keep faces = FacesGameCamera();

    // Whether any part of the box from lo to hi can be on screen.
    bool Sees(const Vector3& lo, const Vector3& hi) const
    {
        int outside[4] = {0, 0, 0, 0};
        for (int i = 0; i < 8; ++i)
        {
            Vector3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
            Vector3 d = c - eye;
            float z = d.Dot(forward), x = d.Dot(right), y = d.Dot(up);
            outside[0] += x > z * tanX;
            outside[1] += x < -z * tanX;
            outside[2] += y > z * tanY;
            outside[3] += y < -z * tanY;
        }
        for (int k : outside)
            if (k == 8)
                return false;
        return true;
    }

    // Where the edges of the view meet the plane at height y, as a rectangle in x and z.
    void Footprint(float y, float& x0, float& x1, float& z0, float& z1) const
    {
        x0 = z0 = 1e9f;
        x1 = z1 = -1e9f;
        for (int i = 0; i < 4; ++i)
        {
            Vector3 ray = forward + right * ((i & 1) ? tanX : -tanX) + up * ((i & 2) ? tanY : -tanY);
            float t = ray.y < -1e-4f ? (y - eye.y) / ray.y : 1e4f;
            Vector3 p = eye + ray * t;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z);
            z1 = std::max(z1, p.z);
        }
    }
};

bool BakeScenery(const Context& ctx, const Level& lv, const Theme& th)
{
    const GameView view;
    MeshBuilder m;
    // Floor tiles, alternating shades like a board: only their tops can be seen (walls stand
    // beside them), and the texture's rim marks each tile.
    m.BeginSubset(th.name + "_floor.mat");
    const float half = kTile / 2;
    for (int row = 0; row < lv.length; ++row)
        for (int col = 0; col < lv.width; ++col)
            if (Cell(lv, col, row) != '0')
            {
                Vector3 p = TilePos(lv, col, row);
                float shade = ((col + row) & 1) ? 0.9f : 1.0f;
                int ids[2][2];
                for (int j = 0; j <= 1; ++j)
                    for (int i = 0; i <= 1; ++i)
                    {
                        Vertex v;
                        v.p = {p.x - half + kTile * i, 0, p.z - half + kTile * j};
                        v.n = {0, 1, 0};
                        v.u = float(i), v.v = float(j);
                        float k = shade * (1 - 0.5f * FloorOcclusion(lv, v.p.x, v.p.z));
                        v.c = {k, k, k, 1};
                        ids[j][i] = m.AddVertex(v);
                    }
                m.AddTriangle(ids[0][1], ids[0][0], ids[1][0]);
                m.AddTriangle(ids[0][1], ids[1][0], ids[1][1]);
            }
    // Solid blocks where nothing can stand, and a wall one tile outside the grid. Of each block
    // only what can face the camera is kept, and nothing that lies flat against a neighbour at
    // least as tall: bottoms, backs and the faces between blocks are never seen. The blocks are
    // plain boxes: the bevel round their tops is painted into the tops' texture, where it costs
    // no thin triangles. Tops and sides are two subsets, so each gets its texture.
    struct Block
    {
        Vector3 at;
        float h = 0;
    };
    std::vector<Block> blocks;
    for (int row = -1; row <= lv.length; ++row)
        for (int col = -1; col <= lv.width; ++col)
        {
            bool outside = row < 0 || col < 0 || row >= lv.length || col >= lv.width;
            if (outside || Cell(lv, col, row) == '0')
                blocks.push_back({TilePos(lv, col, row), outside ? 1.6f : 2.4f});
        }
    for (bool tops : {true, false})
    {
        m.BeginSubset(th.name + (tops ? "_walltop.mat" : "_wall.mat"));
        for (size_t k = 0; k < blocks.size(); ++k)
        {
            auto within = [&](const Block& o, const Vector3& q)
            {
                const float e = 1e-3f;
                return std::fabs(q.x - o.at.x) <= half + e && std::fabs(q.z - o.at.z) <= half + e &&
                       q.y >= -0.3f - e && q.y <= o.h - 0.3f + e;
            };
            m.SetKeep(
                [&](const Vector3& a, const Vector3& b, const Vector3& c)
                {
                    const Vector3 n = (b - a).Cross(c - a);
                    bool up = n.y > 0.99f * n.Length();
                    if (up != tops || !view.faces(a, b, c))
                        return false;
                    for (size_t o = 0; o < blocks.size(); ++o)
                        if (o != k && within(blocks[o], a) && within(blocks[o], b) && within(blocks[o], c))
                            return false;
                    return true;
                });
            const Vector3 p = blocks[k].at;
            const float h = blocks[k].h;
            size_t first = m.vertices.size();
            m.BevelBox(Matrix4::Translation(p.x, h / 2 - 0.3f, p.z), {kTile, h, kTile}, 0, {1, 1, 1, 1});
            // The foot of a wall is darker than its top: the floor and its neighbours hide the sky.
            for (size_t i = first; i < m.vertices.size(); ++i)
                if (m.vertices[i].p.y < 0.5f)
                    m.vertices[i].c = {0.62f, 0.62f, 0.64f, 1};
        }
    }
    m.SetKeep(nullptr);
    // The ground around the board, as far as the camera sees: nothing under the board and its
    // walls, where it would only be drawn over. Its texture repeats every 15 / 4 units from the
    // world's origin, whatever the pieces.
    m.BeginSubset(th.name + "_ground.mat");
    const float y = -0.3f, ext = 90.0f / 2, repeat = 4.0f / 15.0f;
    float gx0, gx1, gz0, gz1;
    view.Footprint(y, gx0, gx1, gz0, gz1);
    gx0 = std::max(gx0, -ext), gx1 = std::min(gx1, ext), gz0 = std::max(gz0, -ext), gz1 = std::min(gz1, ext);
    const Vector3 first = TilePos(lv, -1, -1), last = TilePos(lv, lv.width, lv.length);
    // It reaches in a little under the outer blocks, so no crack opens along their foot.
    const float in = 0.15f;
    const float hx0 = first.x - half + in, hx1 = last.x + half - in, hz0 = first.z - half + in,
                hz1 = last.z + half - in;
    auto ground = [&](float x0, float x1, float z0, float z1)
    {
        if (x1 <= x0 || z1 <= z0)
            return;
        m.Quad({x1, y, z0}, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {1, 1, 1, 1}, -x1 * repeat, z0 * repeat,
               -x0 * repeat, z1 * repeat);
    };
    ground(gx0, gx1, gz0, std::min(hz0, gz1));
    ground(gx0, gx1, std::max(hz1, gz0), gz1);
    ground(gx0, std::min(hx0, gx1), std::max(hz0, gz0), std::min(hz1, gz1));
    ground(std::max(hx1, gx0), gx1, std::max(hz0, gz0), std::min(hz1, gz1));
    // Decoration outside the walls, placed the same way on every bake; what the camera cannot
    // see is made and dropped, so the rest stays as it was.
    // Seen from above, half of every round thing faces away: those triangles are left out.
    m.BeginSubset("scenery_deco.mat");
    m.SetKeep(view.faces);
    MeshBuilder unseen;
    unseen.BeginSubset("scenery_deco.mat");
    Random r(uint32_t(lv.width * 131 + lv.length * 7 + th.name.size()));
    float hx = (lv.width / 2.0f + 1.5f) * kTile, hz = (lv.length / 2.0f + 1.5f) * kTile;
    for (int i = 0; i < 40; ++i)
    {
        float x = r.Range(-hx - 16, hx + 16), z = r.Range(-hz - 10, hz + 14);
        if (std::fabs(x + kTile / 2) < hx + 1 && std::fabs(z + kTile / 2) < hz + 1)
            continue;
        const float reach = 3.0f;
        bool seen = view.Sees({x - reach, y, z - reach}, {x + reach, 7.0f, z + reach});
        Decorate(seen ? m : unseen, th, x, z, r, seen ? view.faces : MeshBuilder::Keep());
    }
    m.DropUnusedVertices();
    return m.Save(ctx.out + lv.info.at("path"));
}

bool BakeThumbnail(const Context& ctx, const Level& lv, const Theme& th)
{
    const int n = 256;
    Image img(n, n, Mix(th.ground, {0, 0, 0, 1}, 0.3f));
    float cell = std::min(float(n - 16) / lv.width, float(n - 16) / lv.length);
    float ox = (n - cell * lv.width) / 2, oy = (n - cell * lv.length) / 2;
    // Drawn as the camera sees it: the first character of the first line at the top left.
    for (int line = 0; line < lv.length; ++line)
        for (int i = 0; i < lv.width; ++i)
        {
            int col = lv.width - 1 - i, row = lv.length - 1 - line;
            char c = Cell(lv, col, row);
            float x = ox + i * cell, y = oy + line * cell;
            if (c == '0')
            {
                img.FillRect(x, y, x + cell, y + cell, Mix(th.wall, {0, 0, 0, 1}, 0.35f));
                img.FillRect(x, y + cell * 0.75f, x + cell, y + cell, Mix(th.wallLine, {0, 0, 0, 1}, 0.3f));
                continue;
            }
            img.FillRect(x, y, x + cell, y + cell, ((col + row) & 1) ? th.floorB : th.floorA);
            if (c == 'd' || c == 'r')
            {
                // Sure crates solid, likely ones ("r") a little smaller and lighter.
                Colour wood = c == 'd' ? Colour{0.5f, 0.3f, 0.12f, 1} : Colour{0.62f, 0.4f, 0.2f, 1};
                float in = c == 'd' ? 0.08f : 0.16f;
                img.FillRect(x + cell * in, y + cell * in, x + cell * (1 - in), y + cell * (1 - in),
                             {0.2f, 0.12f, 0.05f, 1});
                img.FillRect(x + cell * (in + 0.06f), y + cell * (in + 0.06f), x + cell * (0.94f - in),
                             y + cell * (0.94f - in), wood);
                img.Line(x + cell * 0.15f, y + cell * 0.15f, x + cell * 0.85f, y + cell * 0.85f, cell * 0.1f,
                         {0.4f, 0.25f, 0.1f, 1});
            }
            else if (c == '+')
            {
                img.FillCircle(x + cell / 2, y + cell / 2, cell * 0.38f, {0.05f, 0.05f, 0.08f, 1});
                img.FillCircle(x + cell / 2, y + cell / 2, cell * 0.3f, {1, 1, 1, 1});
            }
        }
    return img.SaveTGA(ctx.out + lv.info.at("thumbnail"), false);
}
} // namespace

void BakeLevels(Context& ctx)
{
    std::vector<std::string> files;
    if (DIR* d = opendir(ctx.levels.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".ini") == 0)
                files.push_back(f);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::map<std::string, bool> themesDone;
    for (const std::string& f : files)
    {
        Level lv;
        lv.name = f.substr(0, f.size() - 4);
        if (!ReadLevel(ctx.levels + f, lv))
        {
            ctx.Check(false, "level " + f + " (unreadable info)");
            continue;
        }
        Theme th = ThemeFor(lv.name);
        if (!themesDone[th.name])
        {
            themesDone[th.name] = true;
            uint32_t seed = uint32_t(th.name.size() * 977 + th.name[0]);
            ctx.Check(
                Shrunk(FloorTexture(th, seed), kSurfaceSize).SaveTGA(ctx.out + th.name + "_floor.tga", false),
                th.name + "_floor");
            // The sides keep the joint row that wraps round at their foot, under the floor, and
            // the tops at their far edge.
            const Image wall = WallTexture(th, seed + 1);
            ctx.Check(Shrunk(wall, kSurfaceSize, 2, -2).SaveTGA(ctx.out + th.name + "_wall.tga", false),
                      th.name + "_wall");
            ctx.Check(WallTopTexture(th, Shrunk(wall, kSurfaceSize, 2, 2))
                          .SaveTGA(ctx.out + th.name + "_walltop.tga", false),
                      th.name + "_walltop");
            ctx.Check(Shrunk(GroundTexture(th, seed + 2), kSurfaceSize)
                          .SaveTGA(ctx.out + th.name + "_ground.tga", false),
                      th.name + "_ground");
        }
        ctx.Check(BakeScenery(ctx, lv, th), lv.info["path"]);
        if (!lv.info["thumbnail"].empty())
            ctx.Check(BakeThumbnail(ctx, lv, th), lv.info["thumbnail"]);
    }
    if (files.empty())
        ctx.Check(false, "levels (none found in " + ctx.levels + ")");
}
} // namespace Bake
