/*
 * Builds triangle meshes in memory, shape by shape, and writes the result as one binary file.
 * Shapes compute plain points, place them with a transform where they take one, and append them
 * through AddVertex and AddTriangle to a vertex list that the subsets share, so indices count from
 * the start of that list. BeginSubset decides which material the following triangles belong to. A
 * keep filter is asked as each triangle arrives, so it must be set before the shapes are added.
 * Vertices of refused triangles stay behind until DropUnusedVertices, which belongs after the last
 * shape and before Save.
 */
#include "tools/baker/Bake.h"

#include <cmath>

namespace Bake
{
// Repeating an earlier material does not reopen its subset: each call makes one more entry in the
// saved table.
void MeshBuilder::BeginSubset(const std::string& material)
{
    subsets.push_back({material, {}});
}

// A vertex that names its own bone keeps it; a negative bone takes the builder's current one, so a
// whole shape can be tied to a bone by setting that first. Returns the index AddTriangle expects.
int MeshBuilder::AddVertex(const Vertex& v)
{
    vertices.push_back(v);
    vertices.back().bone = v.bone >= 0 ? v.bone : bone;
    return int(vertices.size()) - 1;
}

// The corner order defines the front: (b - a) x (c - a) points out of the visible side, and the
// keep filters judge by that, not by the stored normals.
void MeshBuilder::AddTriangle(int a, int b, int c)
{
    if (subsets.empty())
        BeginSubset("");
    // The test sees final, transformed positions. A refused triangle leaves its vertices in the
    // list, so indices already handed out stay valid.
    if (keep && !keep(vertices[size_t(a)].p, vertices[size_t(b)].p, vertices[size_t(c)].p))
        return;
    auto& idx = subsets.back().indices;
    idx.push_back(uint32_t(a));
    idx.push_back(uint32_t(b));
    idx.push_back(uint32_t(c));
}

// Positions go through xf and normals through nxf, the matching NormalMatrix; the normal is
// rescaled to length 1 because a scaling transform changes its length.
int MeshBuilder::Add(const Matrix4& xf, const Matrix4& nxf, Vector3 p, Vector3 n, float u, float v,
                     const Colour& c)
{
    Vertex vx;
    vx.p = xf.TransformPoint(p);
    vx.n = nxf.TransformVector(n).Normalised();
    vx.u = u;
    vx.v = v;
    vx.c = c;
    return AddVertex(vx);
}

// Takes final positions in order around the edge. The one flat normal comes from a, b and d, so c
// must lie in their plane. (u0, v0) lands on a and (u1, v1) on c.
void MeshBuilder::Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                       const Colour& col, float u0, float v0, float u1, float v1)
{
    Vector3 n = (b - a).Cross(d - a).Normalised();
    Matrix4 id;
    int ia = Add(id, id, a, n, u0, v0, col);
    int ib = Add(id, id, b, n, u1, v0, col);
    int ic = Add(id, id, c, n, u1, v1, col);
    int iD = Add(id, id, d, n, u0, v1, col);
    AddTriangle(ia, ib, ic);
    AddTriangle(ia, ic, iD);
}

// The inverse transpose keeps normals perpendicular under uneven scaling. Stretching x by 2 turns
// the normal (1, 1, 0) into (0.5, 1, 0), still at right angles to the stretched surface direction
// (2, -1, 0). The transform must be invertible, so no axis may be scaled to zero.
static Matrix4 NormalMatrix(const Matrix4& xf)
{
    Matrix4 n = xf.Inverse().Transposed();
    n.m[12] = n.m[13] = n.m[14] = 0;
    return n;
}

// Size is the full extent, centred on the origin of xf. Faces share no vertices, since each needs
// its own normal and its own 0 to 1 uvs: 24 vertices for 12 triangles.
void MeshBuilder::Box(const Matrix4& xf, const Vector3& size, const Colour& col)
{
    Matrix4 nxf = NormalMatrix(xf);
    Vector3 h = size * 0.5f;
    struct Face
    {
        Vector3 n, u, v;
    };
    // In each row u x v equals n, which makes the corner order below run counter-clockwise seen
    // from outside. A changed row must keep that.
    const Face faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    auto mul = [](const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); };
    for (const Face& f : faces)
    {
        // For size (2, 4, 6) the first face has c = (1, 0, 0), u = (0, 0, -3) and v = (0, 2, 0),
        // so its first corner is (1, -2, 3).
        Vector3 c = mul(f.n, h), u = mul(f.u, h), v = mul(f.v, h);
        int a = Add(xf, nxf, c - u - v, f.n, 0, 0, col);
        int b = Add(xf, nxf, c + u - v, f.n, 1, 0, col);
        int cc = Add(xf, nxf, c + u + v, f.n, 1, 1, col);
        int d = Add(xf, nxf, c - u + v, f.n, 0, 1, col);
        AddTriangle(a, b, cc);
        AddTriangle(a, cc, d);
    }
}

// Makes flat-shaded polygons around the origin and leaves their orientation to poly. The bevel
// must stay below half the smallest side, or the pulled-in points cross over. With uprightEdges a
// positive bevel gives 6 faces, 8 corner triangles and 12 edge strips.
void MeshBuilder::BevelBox(const Matrix4& xf, const Vector3& size, float bevel, const Colour& col,
                           bool uprightEdges)
{
    Matrix4 nxf = NormalMatrix(xf);
    Vector3 h = size * 0.5f;
    float b = bevel;
    // The three points of each corner: one on each face plane, pulled in by the bevel.
    auto P = [&](int axis, float sx, float sy, float sz)
    {
        Vector3 p(sx * (h.x - b), sy * (h.y - b), sz * (h.z - b));
        if (axis == 0)
            p.x = sx * h.x;
        else if (axis == 1)
            p.y = sy * h.y;
        else
            p.z = sz * h.z;
        return p;
    };
    // Takes a convex polygon as a loop in either direction and emits it facing outwards. The
    // summed cross products give a vector along the normal, whichever point the loop starts from.
    auto poly = [&](std::vector<Vector3> pts)
    {
        Vector3 n, centre;
        for (size_t i = 0; i < pts.size(); ++i)
        {
            n += pts[i].Cross(pts[(i + 1) % pts.size()]);
            centre += pts[i];
        }
        // The box surrounds the origin, so an outward normal points the same way as the polygon's
        // centre. Only the sign matters, which is why the sum of the points serves undivided.
        if (n.Dot(centre) < 0)
        {
            std::vector<Vector3> r(pts.rbegin(), pts.rend());
            pts = r;
            n = -n;
        }
        n = n.Normalised();
        std::vector<int> ids;
        for (const Vector3& p : pts)
        {
            // Planar uvs from the dominant axis, scaled to the box so textures fit each face.
            float u, v;
            // On the +x side u runs from 0 to -1 instead of 1 to 0, which is the same picture on a
            // repeating texture; the -z side does likewise. Equal components favour x, then z.
            if (std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z))
                u = (p.z / size.z + 0.5f) * (n.x > 0 ? -1.0f : 1.0f), v = p.y / size.y + 0.5f;
            else if (std::fabs(n.z) >= std::fabs(n.y))
                u = (p.x / size.x + 0.5f) * (n.z > 0 ? 1.0f : -1.0f), v = p.y / size.y + 0.5f;
            else
                u = p.x / size.x + 0.5f, v = p.z / size.z + 0.5f;
            ids.push_back(Add(xf, nxf, p, n, u, v, col));
        }
        // A fan from the first point, which is right only for convex loops.
        for (size_t i = 2; i < ids.size(); ++i)
            AddTriangle(ids[0], ids[i - 1], ids[i]);
    };
    const float s[2] = {-1, 1};
    if (!uprightEdges && b > 0)
    {
        // Sharp upright edges: the sides reach the corners, and the bevels along the top and the
        // bottom meet each other in mitres there.
        Vector3 i = h - Vector3(b, b, b);
        for (float sa : s)
        {
            poly(
                {{sa * h.x, -i.y, -h.z}, {sa * h.x, -i.y, h.z}, {sa * h.x, i.y, h.z}, {sa * h.x, i.y, -h.z}});
            poly(
                {{-h.x, -i.y, sa * h.z}, {h.x, -i.y, sa * h.z}, {h.x, i.y, sa * h.z}, {-h.x, i.y, sa * h.z}});
            poly(
                {{-i.x, sa * h.y, -i.z}, {i.x, sa * h.y, -i.z}, {i.x, sa * h.y, i.z}, {-i.x, sa * h.y, i.z}});
        }
        for (float sy : s)
            for (float sa : s)
            {
                poly({{sa * h.x, sy * i.y, -h.z},
                      {sa * h.x, sy * i.y, h.z},
                      {sa * i.x, sy * h.y, i.z},
                      {sa * i.x, sy * h.y, -i.z}});
                poly({{-h.x, sy * i.y, sa * h.z},
                      {h.x, sy * i.y, sa * h.z},
                      {i.x, sy * h.y, sa * i.z},
                      {-i.x, sy * h.y, sa * i.z}});
            }
        return;
    }
    for (int axis = 0; axis < 3; ++axis)
        for (float sa : s)
        {
            std::vector<Vector3> q;
            for (float s1 : s)
                for (float s2 : s)
                {
                    // The pairs come out as (-1, 1), (-1, -1), (1, -1), (1, 1). Using s2 directly
                    // would jump across a diagonal and give poly a bow tie.
                    float t2 = s1 > 0 ? s2 : -s2; // walk the square, not across it
                    if (axis == 0)
                        q.push_back(P(0, sa, s1, t2));
                    else if (axis == 1)
                        q.push_back(P(1, s1, sa, t2));
                    else
                        q.push_back(P(2, s1, t2, sa));
                }
            poly(q);
        }
    // Without a bevel the three points of a corner coincide, so the six faces already close the
    // box and the corners and strips would have no area.
    if (b <= 0)
        return;
    for (float sx : s)
        for (float sy : s)
            for (float sz : s)
                poly({P(0, sx, sy, sz), P(1, sx, sy, sz), P(2, sx, sy, sz)});
    // Edge strips between each pair of faces.
    for (float s1 : s)
        for (float s2 : s)
        {
            // These three lines make the strips that run along z, y and x in turn.
            poly({P(0, s1, s2, -1), P(1, s1, s2, -1), P(1, s1, s2, 1), P(0, s1, s2, 1)});
            poly({P(0, s1, -1, s2), P(2, s1, -1, s2), P(2, s1, 1, s2), P(0, s1, 1, s2)});
            poly({P(1, -1, s1, s2), P(2, -1, s1, s2), P(2, 1, s1, s2), P(1, 1, s1, s2)});
        }
}

// Unit radius about the origin, so a point doubles as its own normal. Rows go from the +y pole (v
// = 1) down to the -y pole (v = 0).
void MeshBuilder::Sphere(const Matrix4& xf, int slices, int stacks, const Colour& col)
{
    Matrix4 nxf = NormalMatrix(xf);
    // The builder may already hold other shapes, so grid indices start from here. This relies on
    // AddVertex handing out consecutive indices.
    int base = int(vertices.size());
    for (int j = 0; j <= stacks; ++j)
    {
        float phi = kPi * j / stacks;
        // The last column repeats the first position with u = 1; sharing the vertices would
        // squeeze the whole texture backwards into the final slice.
        for (int i = 0; i <= slices; ++i)
        {
            float th = 2 * kPi * i / slices;
            Vector3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            Add(xf, nxf, n, n, float(i) / slices, 1.0f - float(j) / stacks, col);
        }
    }
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i)
        {
            int a = base + j * (slices + 1) + i, b = a + 1, c = a + slices + 1, d = c + 1;
            // In the top row a and b both sit on the pole, and in the bottom row c and d do, so
            // one triangle of each quad there would have no area.
            if (j > 0)
                AddTriangle(a, b, c);
            if (j < stacks - 1)
                AddTriangle(b, d, c);
        }
}

// Stands on y = 0 and reaches y = 1, with r0 at the bottom and r1 at the top; xf supplies the real
// height. Slices share no vertices, which lets the same code shade smoothly or in facets. It needs
// at least three slices to enclose a volume.
void MeshBuilder::Cylinder(const Matrix4& xf, int slices, float r0, float r1, bool caps, const Colour& col,
                           bool smooth)
{
    Matrix4 nxf = NormalMatrix(xf);
    float slope = r0 - r1; // normal tilts up when the top is narrower
    for (int i = 0; i < slices; ++i)
    {
        float a0 = 2 * kPi * i / slices, a1 = 2 * kPi * (i + 1) / slices;
        Vector3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        // Height is 1, so the radius difference is the slope itself: r0 = 1 and r1 = 0 give a
        // normal tilted up by 45 degrees.
        Vector3 n0 = Vector3(d0.x, slope, d0.z).Normalised(), n1 = Vector3(d1.x, slope, d1.z).Normalised();
        if (!smooth)
        {
            // Both edges take the direction of the facet's middle, so the light breaks at each
            // edge.
            Vector3 dm = (d0 + d1).Normalised();
            n0 = n1 = Vector3(dm.x, slope, dm.z).Normalised();
        }
        float u0 = float(i) / slices, u1 = float(i + 1) / slices;
        int a = Add(xf, nxf, d0 * r0, n0, u0, 0, col);
        int b = Add(xf, nxf, d1 * r0, n1, u1, 0, col);
        int c = Add(xf, nxf, d1 * r1 + Vector3(0, 1, 0), n1, u1, 1, col);
        int d = Add(xf, nxf, d0 * r1 + Vector3(0, 1, 0), n0, u0, 1, col);
        AddTriangle(a, c, b);
        AddTriangle(a, d, c);
        if (caps)
        {
            // A radius of zero is a cone's tip and needs no cap. Caps have vertices of their own
            // because their normals point along y, and their uvs map the disc into the unit
            // square.
            if (r1 > 0)
            {
                int t = Add(xf, nxf, {0, 1, 0}, {0, 1, 0}, 0.5f, 0.5f, col);
                int p = Add(xf, nxf, d0 * r1 + Vector3(0, 1, 0), {0, 1, 0}, 0.5f + d0.x * 0.5f,
                            0.5f + d0.z * 0.5f, col);
                int q = Add(xf, nxf, d1 * r1 + Vector3(0, 1, 0), {0, 1, 0}, 0.5f + d1.x * 0.5f,
                            0.5f + d1.z * 0.5f, col);
                AddTriangle(t, q, p);
            }
            if (r0 > 0)
            {
                int t = Add(xf, nxf, {0, 0, 0}, {0, -1, 0}, 0.5f, 0.5f, col);
                int p = Add(xf, nxf, d0 * r0, {0, -1, 0}, 0.5f + d0.x * 0.5f, 0.5f + d0.z * 0.5f, col);
                int q = Add(xf, nxf, d1 * r0, {0, -1, 0}, 0.5f + d1.x * 0.5f, 0.5f + d1.z * 0.5f, col);
                AddTriangle(t, p, q);
            }
        }
    }
}

// A flat ring at y = 0 with upward normals; u goes round it and v goes from the inner edge (0) to
// the outer edge (1).
void MeshBuilder::Annulus(const Matrix4& xf, int slices, float rIn, float rOut, const Colour& col)
{
    Matrix4 nxf = NormalMatrix(xf);
    for (int i = 0; i < slices; ++i)
    {
        float a0 = 2 * kPi * i / slices, a1 = 2 * kPi * (i + 1) / slices;
        Vector3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        float u0 = float(i) / slices, u1 = float(i + 1) / slices;
        Vector3 up(0, 1, 0);
        int a = Add(xf, nxf, d0 * rIn, up, u0, 0, col);
        int b = Add(xf, nxf, d1 * rIn, up, u1, 0, col);
        int c = Add(xf, nxf, d1 * rOut, up, u1, 1, col);
        int d = Add(xf, nxf, d0 * rOut, up, u0, 1, col);
        AddTriangle(a, c, b);
        AddTriangle(a, d, c);
    }
}

// R is the distance from the centre to the middle of the tube and r the tube's radius. The extra
// row and column repeat the start, so both uvs can reach 1 at the seams.
void MeshBuilder::Torus(const Matrix4& xf, int slices, int sides, float R, float r, const Colour& col)
{
    Matrix4 nxf = NormalMatrix(xf);
    int base = int(vertices.size());
    for (int i = 0; i <= slices; ++i)
    {
        float a = 2 * kPi * i / slices;
        Vector3 d(std::cos(a), 0, std::sin(a));
        for (int j = 0; j <= sides; ++j)
        {
            float b = 2 * kPi * j / sides;
            Vector3 n = d * std::cos(b) + Vector3(0, std::sin(b), 0);
            Add(xf, nxf, d * R + n * r, n, float(i) / slices, float(j) / sides, col);
        }
    }
    for (int i = 0; i < slices; ++i)
        for (int j = 0; j < sides; ++j)
        {
            int a = base + i * (sides + 1) + j, b = a + 1, c = a + sides + 1, d = c + 1;
            AddTriangle(a, b, c);
            AddTriangle(b, d, c);
        }
}

// A flat, black, upward-facing patch whose darkness is carried by vertex alpha: constant up to hx
// and hz, then fading to 0 across the feather. A positive hole leaves out the middle, given as a
// fraction of the size.
void MeshBuilder::SoftShadow(const Vector3& c, float hx, float hz, float feather, float alpha, float hole)
{
    // Few points: a soft edge hides the facets, and there is one of these under every crate.
    const int n = 16;
    Vertex centre;
    centre.p = c;
    centre.n = {0, 1, 0};
    centre.c = {0, 0, 0, alpha};
    // With a hole there is no centre vertex. Without one, ring 0 is never filled, so the loops
    // below start at ring 1.
    int mid = hole > 0 ? -1 : AddVertex(centre);
    // Rings from the inside out: the hole's edge (when there is one), the shadow's edge, the
    // end of the feather.
    const float scale[3] = {hole, 1, 1};
    int ring[3][n];
    for (int k = hole > 0 ? 0 : 1; k < 3; ++k)
        for (int i = 0; i < n; ++i)
        {
            // A superellipse: square enough for a crate, with its corners rounded off.
            float a = 2 * kPi * i / n, ca = std::cos(a), sa = std::sin(a);
            // The square roots push the diagonals out: at 45 degrees both factors are 0.84, where
            // a circle has 0.71.
            float ex = std::copysign(std::sqrt(std::fabs(ca)), ca),
                  ez = std::copysign(std::sqrt(std::fabs(sa)), sa);
            float f = k == 2 ? feather : 0;
            Vertex v;
            v.p = c + Vector3(ex * (hx * scale[k] + f), 0, ez * (hz * scale[k] + f));
            v.n = {0, 1, 0};
            v.c = {0, 0, 0, k == 2 ? 0.0f : alpha};
            ring[k][i] = AddVertex(v);
        }
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        if (mid >= 0)
            AddTriangle(mid, ring[1][j], ring[1][i]);
        for (int k = mid >= 0 ? 1 : 0; k < 2; ++k)
        {
            AddTriangle(ring[k][i], ring[k][j], ring[k + 1][j]);
            AddTriangle(ring[k][i], ring[k + 1][j], ring[k + 1][i]);
        }
    }
}

// Moves the used vertices forward and rewrites the indices. If only 0, 2 and 4 of five are used,
// they become 0, 1 and 2. Indices kept by a caller from before no longer hold afterwards.
void MeshBuilder::DropUnusedVertices()
{
    std::vector<int> renumber(vertices.size(), -1);
    for (const Subset& s : subsets)
        for (uint32_t i : s.indices)
            renumber[i] = 0;
    size_t used = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
        if (renumber[i] >= 0)
        {
            renumber[i] = int(used);
            // Writing in place works because used never runs ahead of i, so no unread vertex is
            // overwritten.
            vertices[used++] = vertices[i];
        }
    vertices.resize(used);
    for (Subset& s : subsets)
        for (uint32_t& i : s.indices)
            i = uint32_t(renumber[i]);
}

// Keeps a triangle if its front can be seen from at least one of the tested eye positions. With
// turns, the model is also tried in its other three quarter turns, for things that may stand
// either way.
MeshBuilder::Keep FacesGameCamera(float reach, bool turns)
{
    return [reach, turns](const Vector3& a, const Vector3& b, const Vector3& c)
    {
        for (int turn = 0; turn < (turns ? 4 : 1); ++turn)
        {
            // A quarter turn about y maps (x, z) to (z, -x).
            auto at = [turn](Vector3 p)
            {
                for (int k = 0; k < turn; ++k)
                    p = {p.z, p.y, -p.x};
                return p;
            };
            const Vector3 ta = at(a), n = (at(b) - ta).Cross(at(c) - ta);
            // The five bits of i pick the corners of a box of eye positions. The side test is
            // linear in the eye, so a triangle that faces away from all the corners faces away
            // from every point between them too.
            for (int i = 0; i < 32; ++i)
            {
                Vector3 eye(0, 120, -60);
                eye += Vector3((i & 1) ? 1.5f : -1.0f, (i & 2) ? 1.5f : -1.0f, (i & 4) ? 1.5f : -1.0f);
                // The model moved by (dx, dz) sees the eye moved by (-dx, -dz).
                eye += Vector3((i & 8) ? reach : -reach, 0, (i & 16) ? reach : -reach);
                // Strictly greater, so triangles seen edge-on and those without area are dropped.
                if (n.Dot(eye - ta) > 0)
                    return true;
            }
        }
        return false;
    };
}

// Drops only what points nearly straight down, within 25 degrees. Walls (n.y = 0) stay, and so
// does a face 30 degrees off straight down, since -0.87 is above the limit of -0.91.
MeshBuilder::Keep FacesFromAbove()
{
    return [](const Vector3& a, const Vector3& b, const Vector3& c)
    {
        Vector3 n = (b - a).Cross(c - a);
        // Scaling the limit by the length avoids a division, so a triangle without area passes
        // instead of dividing by zero.
        return n.y >= -std::cos(25.0f * kPi / 180) * n.Length();
    };
}

size_t MeshBuilder::TriangleCount() const
{
    size_t n = 0;
    for (const Subset& s : subsets)
        n += s.indices.size() / 3;
    return n;
}

// Writes two chunks, first the subset table and then the geometry. Each vertex stream is preceded
// by its count, and 0 marks an absent stream, so the order of the writes is the format.
bool MeshBuilder::Save(const std::string& path) const
{
    std::vector<uint8_t> bytes;
    SpanWriter w(bytes);
    // Each chunk header's second word holds the file offset at which that word stands.
    w.U32(31);
    w.U32(uint32_t(w.Size()));
    w.U32(uint32_t(subsets.size()));
    // Running start of each subset in the joined index list. It ends up as the total index count,
    // which the second chunk writes before the indices in the same subset order.
    uint32_t first = 0;
    for (const Subset& s : subsets)
    {
        w.U32(first);
        w.U32(uint32_t(s.indices.size()));
        w.U32(0);
        if (s.material.empty())
            w.U32(0);
        else
        {
            // The stored length includes the closing zero byte; an unnamed subset stores length 0
            // and no bytes.
            w.U32(uint32_t(s.material.size() + 1));
            w.Bytes(s.material.c_str(), s.material.size() + 1);
        }
        first += uint32_t(s.indices.size());
    }
    w.U32(30);
    // With a single unnamed subset this chunk begins at byte 28, so the word holds 32.
    w.U32(uint32_t(w.Size()));
    w.U32(4); // let the loader put it into buffer objects
    w.U32(first);
    for (const Subset& s : subsets)
        for (uint32_t i : s.indices)
            w.U32(i);
    uint32_t n = uint32_t(vertices.size());
    // One vertex with a bone is enough to give all of them weights and bones, since the streams
    // are all or nothing.
    bool skinned = false;
    for (const Vertex& v : vertices)
        skinned = skinned || v.bone >= 0;
    w.U32(n);
    for (const Vertex& v : vertices)
        w.F32(v.p.x), w.F32(v.p.y), w.F32(v.p.z);
    w.U32(useUV ? n : 0);
    if (useUV)
        for (const Vertex& v : vertices)
            w.F32(v.u), w.F32(v.v);
    w.U32(0); // uv2
    w.U32(n);
    for (const Vertex& v : vertices)
        w.F32(v.n.x), w.F32(v.n.y), w.F32(v.n.z);
    w.U32(useColours ? n : 0);
    if (useColours)
        for (const Vertex& v : vertices)
            w.F32(v.c.r), w.F32(v.c.g), w.F32(v.c.b), w.F32(v.c.a);
    w.U32(skinned ? n : 0);
    // Each vertex follows a single bone, so the first of its four weights is 1.
    if (skinned)
        for (size_t i = 0; i < n; ++i)
            w.F32(1), w.F32(0), w.F32(0), w.F32(0);
    w.U32(skinned ? n : 0);
    if (skinned)
        for (const Vertex& v : vertices)
            w.F32(float(v.bone < 0 ? 0 : v.bone)), w.F32(0), w.F32(0), w.F32(0);
    w.U32(0); // tangents
    w.U32(0); // binormals
    return WriteFile(path, bytes);
}
} // namespace Bake
