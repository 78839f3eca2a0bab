// The player figure: a jointed low-poly body rigidly skinned to a 16-bone skeleton, its walk and
// idle loops, the blob shadow under it and the team marker over it.
//
// Model space: y up, feet on y = 0, facing +x (the facing yaw 0 of the figure), right hand at +z.
// The game scales the figure by (0.5, 0.5, 0.45), so it stands about 4.6 units tall on a tile of
// 2.54: seen from the game's steep camera, about 0.8 of a tile from its feet to its antenna.
#include "engine/math/Quaternion.h"
#include "engine/render/Animation.h"
#include "engine/render/Skeleton.h"
#include "tools/baker/Bake.h"

#include <algorithm>
#include <cmath>

namespace Bake
{
namespace
{
using Vantor::Quaternion;

enum Bone
{
    Pelvis,
    Spine,
    Chest,
    Head,
    LShoulder,
    LElbow,
    LHand,
    RShoulder,
    RElbow,
    RHand,
    LHip,
    LKnee,
    LAnkle,
    RHip,
    RKnee,
    RAnkle,
    Ground, // a second root that never moves: the ring on the floor around the figure
    BoneCount
};

struct BoneDef
{
    const char* name;
    int parent;
    Vector3 bind; // joint position in model space
};

const BoneDef kBones[BoneCount] = {
    {"pelvis", Pelvis, {0, 2.0f, 0}},
    {"spine", Pelvis, {0, 2.3f, 0}},
    {"chest", Spine, {0, 2.9f, 0}},
    {"head", Chest, {0, 3.45f, 0}},
    {"l_shoulder", Chest, {0, 3.2f, -1.0f}},
    {"l_elbow", LShoulder, {0, 2.6f, -1.05f}},
    {"l_hand", LElbow, {0, 2.05f, -1.05f}},
    {"r_shoulder", Chest, {0, 3.2f, 1.0f}},
    {"r_elbow", RShoulder, {0, 2.6f, 1.05f}},
    {"r_hand", RElbow, {0, 2.05f, 1.05f}},
    {"l_hip", Pelvis, {0, 1.9f, -0.42f}},
    {"l_knee", LHip, {0, 1.05f, -0.42f}},
    {"l_ankle", LKnee, {0, 0.3f, -0.42f}},
    {"r_hip", Pelvis, {0, 1.9f, 0.42f}},
    {"r_knee", RHip, {0, 1.05f, 0.42f}},
    {"r_ankle", RKnee, {0, 0.3f, 0.42f}},
    {"ground", Ground, {0, 0, 0}},
};

// Vertex colours: rgb is the base colour, alpha says how much of the body colour ("colour" of
// the effect) tints it, so the suit takes the player's colour and face, gloves and boots do not.
const Colour kSuit = {0.95f, 0.95f, 0.95f, 1.0f};
const Colour kSuitDark = {0.7f, 0.7f, 0.7f, 1.0f};
const Colour kSkin = {1.0f, 0.86f, 0.72f, 0.0f};
const Colour kEye = {0.05f, 0.05f, 0.1f, 0.0f};
const Colour kGlove = {0.97f, 0.97f, 0.97f, 0.0f};
const Colour kBoot = {0.35f, 0.22f, 0.15f, 0.0f};
const Colour kBelt = {0.2f, 0.2f, 0.22f, 0.0f};
const Colour kBuckle = {1.0f, 0.85f, 0.2f, 0.0f};

// The figure is modelled at this size; the game's scale of (0.5, 0.5, 0.45) then makes it stand
// about 4.6 units tall and 0.8 of a tile wide at the shoulders. The figures in the first look
// were modelled at 1.35 and read as half a tile on the board; kFirstScale keeps what stands
// on the floor (the ring) at the size it had there.
const float kFigureScale = 1.75f;
const float kFirstScale = 1.35f;

Vector3 Bind(int i)
{
    return kBones[i].bind * kFigureScale;
}

Matrix4 At(const Vector3& p)
{
    return Matrix4::Translation(p);
}

// ---------------------------------------------------------------- the figure's pieces
// Six figures are drawn in every frame at about 30 pixels tall, and bigger in the viewer's
// sheets: few segments with smooth normals keep them round at both sizes. Each piece shares its
// vertices between its triangles, and a triangle that lies wholly inside a closed piece moving
// with the same bone is left out, since nothing can see it.
struct Piece
{
    int bone = -1;
    bool solid = false; // closed and convex: it hides what of its bone lies inside it
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

// One ring of a surface turned about y: its height, its radius (0 is a pole: one vertex) and the
// outward normal in the (radius, height) plane.
struct Ring
{
    float y = 0, r = 0, nr = 0, ny = 0;
};

// A ring on a sphere of radius R centred at height yc, phi degrees down from its top.
Ring OnBall(float yc, float R, float phi)
{
    if (phi <= 0 || phi >= 180)
        return {yc + (phi <= 0 ? R : -R), 0, 0, phi <= 0 ? 1.0f : -1.0f};
    float a = phi * kPi / 180, s = std::sin(a), c = std::cos(a);
    return {yc + R * c, R * s, s, c};
}

// A ring where a tube runs down from (y0, r0) to (y1, r1); its normal is square to that slope.
Ring OnTube(float y, float r, float y0, float r0, float y1, float r1)
{
    float dr = r1 - r0, dy = y1 - y0, l = std::sqrt(dr * dr + dy * dy);
    return {y, r, -dy / l, dr / l};
}

// A ring joining two parts (a ball and a tube): the normal is the mean of both sides' normals.
Ring Joint(const Ring& a, const Ring& b)
{
    float nr = a.nr + b.nr, ny = a.ny + b.ny, l = std::sqrt(nr * nr + ny * ny);
    return {a.y, a.r, nr / l, ny / l};
}

Matrix4 NormalMatrix(const Matrix4& xf)
{
    Matrix4 n = xf.Inverse().Transposed();
    n.m[12] = n.m[13] = n.m[14] = 0;
    return n;
}

// Rings from the top down, each joined to the next by a band of `slices` quads.
Piece Lathe(int bone, const Matrix4& xf, int slices, const std::vector<Ring>& rings, const Colour& c,
            bool solid)
{
    Piece piece;
    piece.bone = bone;
    piece.solid = solid;
    const Matrix4 nxf = NormalMatrix(xf);
    std::vector<int> first;
    for (const Ring& ring : rings)
    {
        first.push_back(int(piece.vertices.size()));
        for (int i = 0; i < (ring.r > 0 ? slices : 1); ++i)
        {
            float a = 2 * kPi * i / slices, ca = std::cos(a), sa = std::sin(a);
            Vertex v;
            v.p = xf.TransformPoint({ring.r * ca, ring.y, ring.r * sa});
            v.n = nxf.TransformVector({ring.nr * ca, ring.ny, ring.nr * sa}).Normalised();
            v.c = c;
            v.bone = bone;
            piece.vertices.push_back(v);
        }
    }
    auto& idx = piece.indices;
    for (size_t k = 0; k + 1 < rings.size(); ++k)
    {
        const bool topPole = rings[k].r <= 0, bottomPole = rings[k + 1].r <= 0;
        for (int i = 0; i < slices; ++i)
        {
            int j = (i + 1) % slices;
            int a = first[k] + (topPole ? 0 : i), b = first[k] + (topPole ? 0 : j);
            int cc = first[k + 1] + (bottomPole ? 0 : i), d = first[k + 1] + (bottomPole ? 0 : j);
            if (!topPole)
                idx.insert(idx.end(), {a, b, cc});
            if (!bottomPole)
                idx.insert(idx.end(), {b, d, cc});
        }
    }
    return piece;
}

// An ellipsoid of the given radii: a ball of `stacks` bands of `slices`, turned about y or, for a
// piece half sunk into another from the front or back, about x, so that its buried bands lie
// wholly inside and are left out.
Piece Ball(int bone, const Vector3& radii, const Vector3& at, int slices, int stacks, const Colour& c,
           bool aboutX = false)
{
    std::vector<Ring> rings;
    for (int j = 0; j <= stacks; ++j)
        rings.push_back(OnBall(0, 1, 180.0f * j / stacks));
    const Matrix4 turn = aboutX ? Matrix4::RotationZ(-kPi / 2) : Matrix4();
    return Lathe(bone, turn * Matrix4::Scale(radii.x, radii.y, radii.z) * At(at), slices, rings, c, true);
}

// A box of the given full size with flat faces.
Piece Block(int bone, const Vector3& at, const Vector3& size, const Colour& c)
{
    Piece piece;
    piece.bone = bone;
    piece.solid = true;
    struct Face
    {
        Vector3 n, u, v;
    };
    const Face faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    auto mul = [](const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); };
    const Vector3 h = size * 0.5f;
    for (const Face& f : faces)
    {
        const Vector3 centre = at + mul(f.n, h), u = mul(f.u, h), v = mul(f.v, h);
        const int base = int(piece.vertices.size());
        for (const Vector3& corner : {centre - u - v, centre + u - v, centre + u + v, centre - u + v})
        {
            Vertex vx;
            vx.p = corner;
            vx.n = f.n;
            vx.c = c;
            vx.bone = bone;
            piece.vertices.push_back(vx);
        }
        piece.indices.insert(piece.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return piece;
}

// A box of the given full size with the four edges along z cut off by `bevel`: seen from the side
// it has the round corners of a shoe.
Piece Shoe(int bone, const Vector3& at, const Vector3& size, float bevel, const Colour& c)
{
    Piece piece;
    piece.bone = bone;
    piece.solid = true;
    const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2, b = bevel;
    // The outline counter-clockwise seen from +z.
    const float outline[8][2] = {{hx, hy - b},   {hx - b, hy},   {-hx + b, hy}, {-hx, hy - b},
                                 {-hx, -hy + b}, {-hx + b, -hy}, {hx - b, -hy}, {hx, -hy + b}};
    auto add = [&](float x, float y, float z, const Vector3& n)
    {
        Vertex v;
        v.p = at + Vector3(x, y, z);
        v.n = n;
        v.c = c;
        v.bone = bone;
        piece.vertices.push_back(v);
        return int(piece.vertices.size()) - 1;
    };
    for (int i = 0; i < 8; ++i)
    {
        const float* p0 = outline[i];
        const float* p1 = outline[(i + 1) % 8];
        const Vector3 n = Vector3(p1[1] - p0[1], p0[0] - p1[0], 0).Normalised();
        int a = add(p0[0], p0[1], hz, n), bb = add(p0[0], p0[1], -hz, n), cc = add(p1[0], p1[1], -hz, n),
            d = add(p1[0], p1[1], hz, n);
        piece.indices.insert(piece.indices.end(), {a, bb, cc, a, cc, d});
    }
    for (float side : {1.0f, -1.0f})
    {
        const int base = int(piece.vertices.size());
        // The flat sides shade as if their edges were rounded too.
        for (int i = 0; i < 8; ++i)
            add(outline[i][0], outline[i][1], side * hz,
                Vector3(outline[i][0] / hx, outline[i][1] / hy, side).Normalised());
        for (int i = 1; i + 1 < 8; ++i)
            if (side > 0)
                piece.indices.insert(piece.indices.end(), {base, base + i, base + i + 1});
            else
                piece.indices.insert(piece.indices.end(), {base, base + i + 1, base + i});
    }
    return piece;
}

// Whether p lies inside the closed convex piece, clear of its faces by a margin.
bool Inside(const Piece& solid, const Vector3& p)
{
    Vector3 centre;
    for (const Vertex& v : solid.vertices)
        centre += v.p;
    centre = centre * (1.0f / float(solid.vertices.size()));
    for (size_t t = 0; t < solid.indices.size(); t += 3)
    {
        const Vector3& a = solid.vertices[solid.indices[t]].p;
        Vector3 n =
            (solid.vertices[solid.indices[t + 1]].p - a).Cross(solid.vertices[solid.indices[t + 2]].p - a);
        if (n.Length() < 1e-9f)
            continue;
        n = n.Normalised();
        if (n.Dot(centre - a) > 0)
            n = -n;
        if (n.Dot(p - a) > -1e-3f)
            return false;
    }
    return true;
}

// Adds the pieces' triangles but those hidden inside a solid of the same bone, and only the
// vertices the rest use.
void AddPieces(MeshBuilder& m, const std::vector<Piece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const Piece& piece = pieces[i];
        std::vector<int> added(piece.vertices.size(), -1);
        for (size_t t = 0; t < piece.indices.size(); t += 3)
        {
            const int* tri = &piece.indices[t];
            bool hidden = false;
            for (size_t s = 0; s < pieces.size() && !hidden; ++s)
                hidden = s != i && pieces[s].solid && pieces[s].bone == piece.bone &&
                         Inside(pieces[s], piece.vertices[tri[0]].p) &&
                         Inside(pieces[s], piece.vertices[tri[1]].p) &&
                         Inside(pieces[s], piece.vertices[tri[2]].p);
            if (hidden)
                continue;
            for (int k = 0; k < 3; ++k)
                if (added[tri[k]] < 0)
                    added[tri[k]] = m.AddVertex(piece.vertices[tri[k]]);
            m.AddTriangle(added[tri[0]], added[tri[1]], added[tri[2]]);
        }
    }
}

void BuildFigure(MeshBuilder& m)
{
    m.BeginSubset("character.mat");
    m.SetUseUV(false); // the figure's effect reads no texture
    const BoneDef* B = kBones;
    std::vector<Piece> p;
    // Pelvis, and the belt that turns with the spine above the hips.
    p.push_back(Ball(Pelvis, {0.55f, 0.4f, 0.72f}, {0, 2.0f, 0}, 6, 4, kSuitDark));
    p.push_back(Block(Spine, {0, 2.3f, 0}, {1.05f, 0.2f, 1.35f}, kBelt));
    p.push_back(Block(Spine, {0.53f, 2.3f, 0}, {0.1f, 0.26f, 0.34f}, kBuckle));
    // Torso with a round badge on the chest.
    p.push_back(Ball(Chest, {0.58f, 0.62f, 0.82f}, {0, 2.85f, 0}, 8, 5, kSuit));
    p.push_back(Ball(Chest, {0.06f, 0.22f, 0.22f}, {0.55f, 2.95f, 0}, 5, 3, kBuckle, true));
    // Head: a big round face, two tall eyes and an antenna with a ball in the body colour, which
    // is what identifies a player from the camera above.
    p.push_back(Ball(Head, {0.72f, 0.66f, 0.72f}, {0, 3.98f, 0}, 10, 6, kSkin));
    p.push_back(Ball(Head, {0.3f, 0.66f, 0.74f}, {-0.45f, 4.02f, 0}, 8, 4, kSuit, true)); // hood
    for (float z : {-0.24f, 0.24f})
        p.push_back(Ball(Head, {0.08f, 0.2f, 0.1f}, {0.66f, 4.05f, z}, 4, 3, kEye, true));
    // A cap in the body colour over the crown: from the camera above, the head reads as the
    // player's colour instead of a pale blob; it stays inside the head at the height of the face.
    p.push_back(Ball(Head, {0.74f, 0.5f, 0.76f}, {-0.15f, 4.25f, 0}, 10, 5, kSuit));
    p.push_back(
        Lathe(Head, At({0, 4.55f, 0}), 4,
              {OnTube(0.45f, 0.05f, 0.45f, 0.05f, 0, 0.06f), OnTube(0, 0.06f, 0.45f, 0.05f, 0, 0.06f)},
              kSuitDark, false));
    p.push_back(Ball(Head, {0.2f, 0.2f, 0.2f}, {0, 5.08f, 0}, 5, 3, kSuit));
    // Arms: a ball at the shoulder narrowing into the sleeve, whose open end stays inside the
    // forearm's round elbow; the forearm ends inside the glove. The shoulder's top is a low point
    // that its normals round off.
    for (int side = 0; side < 2; ++side)
    {
        const int s = side == 0 ? LShoulder : RShoulder;
        const Vector3 shoulder = B[s].bind, elbow = B[s + 1].bind, hand = B[s + 2].bind;
        const float e = elbow.y - shoulder.y, h = hand.y - elbow.y;
        const Ring sleeve = OnTube(-0.166f, 0.2f, -0.166f, 0.2f, e, 0.17f);
        p.push_back(Lathe(s, At(shoulder), 5,
                          {Ring{0.21f, 0, 0, 1}, OnBall(0, 0.26f, 90), Joint(sleeve, OnBall(0, 0.26f, 140)),
                           OnTube(e, 0.17f, -0.166f, 0.2f, e, 0.17f)},
                          kSuit, false));
        p.push_back(Lathe(
            s + 1, At(elbow), 5,
            {OnBall(0, 0.17f, 0), OnTube(0, 0.17f, 0, 0.17f, h, 0.15f), OnTube(h, 0.15f, 0, 0.17f, h, 0.15f)},
            kSuitDark, false));
        p.push_back(Ball(s + 2, {0.26f, 0.24f, 0.24f}, hand - Vector3(0, 0.08f, 0), 6, 4, kGlove));
    }
    // Legs and boots. Round hips and knees: the joints bend far in the run and must not crease.
    // The top of the hip's ball stays inside the pelvis, so a point does for it.
    for (int side = 0; side < 2; ++side)
    {
        const int h = side == 0 ? LHip : RHip;
        const Vector3 hip = B[h].bind, knee = B[h + 1].bind, a = B[h + 2].bind;
        const float k = knee.y - hip.y, f = a.y + 0.04f - knee.y;
        p.push_back(
            Lathe(h, At(hip), 5,
                  {OnBall(0, 0.3f, 0), Joint(OnBall(0, 0.28f, 90), OnTube(0, 0.28f, 0, 0.28f, k, 0.22f)),
                   OnTube(k, 0.22f, 0, 0.28f, k, 0.22f)},
                  kSuit, false));
        p.push_back(
            Lathe(h + 1, At(knee), 5,
                  {OnBall(0, 0.235f, 0), Joint(OnBall(0, 0.225f, 90), OnTube(0, 0.225f, 0, 0.225f, f, 0.19f)),
                   OnTube(f, 0.19f, 0, 0.225f, f, 0.19f)},
                  kSuitDark, false));
        p.push_back(Shoe(h + 2, {0.16f, 0.17f, a.z}, {0.85f, 0.34f, 0.52f}, 0.1f, kBoot));
        p.push_back(Ball(h + 2, {0.22f, 0.2f, 0.22f}, {0, 0.34f, a.z}, 6, 3, kBoot));
    }
    // The ring on the floor in the body colour, the player's mark on any floor.
    const float ring = kFirstScale / kFigureScale;
    p.push_back(Lathe(Ground, Matrix4(), 16, {{0.04f, 1.3f * ring, 0, 1}, {0.04f, 1.65f * ring, 0, 1}}, kSuit,
                      false));
    AddPieces(m, p);
    for (Vertex& v : m.vertices)
        v.p *= kFigureScale;
}

struct Pose
{
    Quaternion rot[BoneCount];
    Vector3 pos[BoneCount];
};

Vector3 LocalBind(int i)
{
    return i == kBones[i].parent ? Bind(i) : Bind(i) - Bind(kBones[i].parent);
}

Quaternion Rot(float ax, float ay, float az, float degrees)
{
    return Quaternion::FromAxisAngle(ax, ay, az, degrees * kPi / 180.0f);
}

Quaternion Mul(const Quaternion& a, const Quaternion& b) // a then b
{
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Pose RestPose()
{
    Pose p;
    for (int i = 0; i < BoneCount; ++i)
        p.pos[i] = LocalBind(i);
    // Arms hang a little away from the body.
    p.rot[LShoulder] = Rot(1, 0, 0, 6);
    p.rot[RShoulder] = Rot(1, 0, 0, -6);
    return p;
}

// The run. The figure covers speed = 0.4 units a tick (the respawn speed), 0.8 units of the
// model's own x since the game scales x by 0.5. One loop of kRunTicks ticks is two steps; each
// foot is planted for kStance of the loop and sweeps back under the body by exactly the ground
// covered meanwhile, so it does not slide:
//   stride (one loop) = 0.4 x 12 = 4.8 units, about two tiles; a foot's sweep = 2.4 model units.
const int kRunTicks = 12;
const float kStance = 0.25f;
const float kModelPerTick = 0.4f / 0.5f;
const float kSweep = kModelPerTick * kStance * kRunTicks;

// Hip and knee angles (about z) that put the ankle at (dx, dy) from the hip, knee forward.
void LegIK(float dx, float dy, float& hip, float& knee)
{
    const float l1 = (kBones[LHip].bind.y - kBones[LKnee].bind.y) * kFigureScale;
    const float l2 = (kBones[LKnee].bind.y - kBones[LAnkle].bind.y) * kFigureScale;
    float d = std::fmin(std::sqrt(dx * dx + dy * dy), (l1 + l2) * 0.995f);
    float base = std::atan2(dx, -dy);
    float a = std::acos(std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f));
    float b = std::acos(std::clamp((l2 * l2 + d * d - l1 * l1) / (2 * l2 * d), -1.0f, 1.0f));
    hip = base + a;
    knee = -(a + b);
}

// Where one foot's ankle is, relative to the pelvis's point on the ground, at phase u of its
// own cycle (0 = it touches down ahead of the body), and the foot's pitch.
void Foot(float u, float& x, float& y, float& pitch)
{
    const float ankle = kBones[LAnkle].bind.y * kFigureScale;
    if (u < kStance)
    {
        x = kSweep / 2 - kSweep * (u / kStance);
        y = ankle;
        pitch = 0;
        return;
    }
    float k = (u - kStance) / (1 - kStance);
    // The heel kicks up behind first, then the knee drives the foot forward to land.
    x = -kSweep / 2 + kSweep * (0.5f - 0.5f * std::cos(kPi * std::pow(k, 1.3f)));
    y = ankle + 0.95f * std::sin(kPi * k) * (1.1f - 0.3f * k);
    pitch = -25 * std::sin(kPi * k);
}

Pose WalkPose(float t)
{
    Pose p = RestPose();
    const float deg = 180 / kPi;
    // The run is lower than standing (2.0 model units up the pelvis): the planted leg must reach
    // the ends of its sweep, the ground covered while it is down, which the figure's size does
    // not change.
    // Lowest in the middle of each stance, highest in the flight between them.
    const float k = kFigureScale / kFirstScale;
    float pelvisY = (2.26f - 0.1f * std::cos(4 * kPi * (t - kStance / 2))) * k;
    p.pos[Pelvis] = {0, pelvisY, 0};
    const float hipDrop = (kBones[Pelvis].bind.y - kBones[LHip].bind.y) * kFigureScale;
    for (int side = 0; side < 2; ++side)
    {
        float u = t + side * 0.5f;
        u -= std::floor(u);
        float x, y, pitch, hip, knee;
        Foot(u, x, y, pitch);
        LegIK(x, y - (pelvisY - hipDrop), hip, knee);
        int h = side ? RHip : LHip;
        p.rot[h] = Rot(0, 0, 1, hip * deg);
        p.rot[h + 1] = Rot(0, 0, 1, knee * deg);
        p.rot[h + 2] = Rot(0, 0, 1, pitch - (hip + knee) * deg);
    }
    // Arms swing against the legs, elbows bent as a runner's; the upper body leans into the run
    // and twists against the hips.
    float c = std::cos(2 * kPi * t);
    p.rot[LShoulder] = Mul(Rot(0, 0, 1, -38 * c), Rot(1, 0, 0, 10));
    p.rot[RShoulder] = Mul(Rot(0, 0, 1, 38 * c), Rot(1, 0, 0, -10));
    p.rot[LElbow] = Rot(0, 0, 1, 70 + 18 * std::fmax(0.0f, -c));
    p.rot[RElbow] = Rot(0, 0, 1, 70 + 18 * std::fmax(0.0f, c));
    p.rot[Pelvis] = Rot(0, 1, 0, 6 * c);
    p.rot[Spine] = Mul(Rot(0, 0, 1, -11), Rot(0, 1, 0, -12 * c));
    p.rot[Head] = Rot(0, 0, 1, 7 + 3 * std::cos(4 * kPi * t));
    return p;
}

// Idle loop (3 s): one slow breath that lifts the chest and shoulders, a shift of weight, and a
// look to each side.
Pose IdlePose(float t)
{
    Pose p = RestPose();
    float breath = 0.5f - 0.5f * std::cos(2 * kPi * t), s = std::sin(2 * kPi * t);
    p.pos[Chest] = LocalBind(Chest) + Vector3(0, 0.05f * kFigureScale * breath, 0);
    p.rot[Chest] = Rot(0, 0, 1, 3.5f * breath);
    p.rot[Spine] = Rot(1, 0, 0, 2.5f * s);
    p.rot[Head] =
        Mul(Rot(0, 0, 1, -2.5f * breath), Rot(0, 1, 0, 20 * std::sin(4 * kPi * t) * (0.6f + 0.4f * s)));
    p.pos[LShoulder] = LocalBind(LShoulder) + Vector3(0, 0.04f * kFigureScale * breath, 0);
    p.pos[RShoulder] = LocalBind(RShoulder) + Vector3(0, 0.04f * kFigureScale * breath, 0);
    p.rot[LShoulder] = Mul(Rot(0, 0, 1, 5 * s), Rot(1, 0, 0, 7 + 3 * breath));
    p.rot[RShoulder] = Mul(Rot(0, 0, 1, -5 * s), Rot(1, 0, 0, -7 - 3 * breath));
    p.rot[LElbow] = Rot(0, 0, 1, 14 + 4 * breath);
    p.rot[RElbow] = Rot(0, 0, 1, 14 + 4 * breath);
    p.rot[LKnee] = Rot(0, 0, 1, -4 - 2 * s);
    p.rot[RKnee] = Rot(0, 0, 1, -4 + 2 * s);
    p.rot[LHip] = Rot(0, 0, 1, 2 + 1 * s);
    p.rot[RHip] = Rot(0, 0, 1, 2 - 1 * s);
    p.pos[Pelvis] =
        Bind(Pelvis) + Vector3(0, -0.04f * kFigureScale * (1 + 0.5f * s), 0.05f * kFigureScale * s);
    p.rot[Pelvis] = Rot(1, 0, 0, -2 * s);
    return p;
}

bool SaveSkeleton(const std::string& path)
{
    Vantor::Skeleton skeleton;
    for (int i = 0; i < BoneCount; ++i)
    {
        Vantor::Bone b;
        b.name = kBones[i].name;
        b.parent = kBones[i].parent;
        // Matrix A: the bind pose in model space; matrix B: the bind pose relative to the parent.
        b.matrixA = Matrix4::Translation(Bind(i));
        b.matrixB = Matrix4::Translation(LocalBind(i));
        b.offset = Matrix4::Translation(-Bind(i));
        skeleton.bones.Push(b);
    }
    std::vector<uint8_t> bytes;
    return skeleton.Write(bytes) && WriteFile(path, bytes);
}

// One track per bone, keys every `step` time units over `length`; the last key repeats the first
// so the loop closes without a jump. Within one update the clock moves by `step` before each
// bone, so bone i is read (i + 1) * step later than the update's start: its keys hold the pose
// that much earlier in the cycle, and every bone shows the same instant of the motion.
template <class F> bool SaveAnimation(const std::string& path, int length, int keys, int step, F pose)
{
    Vantor::Animation animation;
    for (int i = 0; i < BoneCount; ++i)
    {
        const float lag = float((i + 1) * step) / float(length);
        Vantor::AnimationBoneTrack track;
        for (int k = 0; k <= keys; ++k)
        {
            float phase = float(k % keys) / keys - lag;
            Pose p = pose(phase - std::floor(phase));
            Quaternion q = p.rot[i].Normalised();
            const Vector3& v = p.pos[i];
            const int32_t time = length * k / keys;
            track.rotationKeys.Push({q.x, q.y, q.z, q.w, time});
            track.positionKeys.Push({v.x, v.y, v.z, time});
        }
        animation.tracks.Push(track);
    }
    std::vector<uint8_t> bytes;
    animation.Write(bytes);
    return WriteFile(path, bytes);
}

void BuildShadow(MeshBuilder& m)
{
    // A soft dark disc just above the ground: alpha falls off towards the rim.
    m.BeginSubset("blob_shadow.mat");
    // Few points: its edge fades to nothing, which hides the facets.
    const int n = 16;
    const float r = 1.2f, y = 0.03f;
    Vertex centre;
    centre.p = {0, y, 0};
    centre.n = {0, 1, 0};
    centre.u = centre.v = 0.5f;
    centre.c = {0, 0, 0, 0.55f};
    int c = m.AddVertex(centre);
    int ring[2][n];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < n; ++i)
        {
            float a = 2 * kPi * i / n, rr = k == 0 ? r * 0.6f : r;
            Vertex v;
            v.p = {rr * std::cos(a), y, rr * std::sin(a)};
            v.n = {0, 1, 0};
            v.u = 0.5f + 0.5f * v.p.x / r;
            v.v = 0.5f + 0.5f * v.p.z / r;
            v.c = {0, 0, 0, k == 0 ? 0.4f : 0.0f};
            ring[k][i] = m.AddVertex(v);
        }
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        m.AddTriangle(c, ring[0][j], ring[0][i]);
        m.AddTriangle(ring[0][i], ring[0][j], ring[1][j]);
        m.AddTriangle(ring[0][i], ring[1][j], ring[1][i]);
    }
}

void BuildTeamMarker(MeshBuilder& m)
{
    // An arrow head pointing down at the figure from above its antenna (world units: the marker
    // is not scaled with the figure), with a flat ring around it so it reads from above.
    m.BeginSubset("teammarker.mat");
    const Colour white = {1, 1, 1, 1};
    // The cone's point gives triangles without area, and the top's underside lies on the cone's
    // base, inside the arrow: neither can be seen.
    const float lift = 5.28f * 0.5f * (kFigureScale - kFirstScale); // the antenna's tip rose by this
    const float tip = 4.2f + lift, base = 4.75f + lift;
    m.SetKeep(
        [base](const Vector3& a, const Vector3& b, const Vector3& c)
        {
            auto onBase = [base](const Vector3& p) { return std::fabs(p.y - base) < 1e-4f; };
            const Vector3 n = (b - a).Cross(c - a);
            return n.Length() > 1e-6f && !(n.y < 0 && onBase(a) && onBase(b) && onBase(c));
        });
    m.Cylinder(Matrix4::Scale(1, base - tip, 1) * At({0, tip, 0}), 12, 0.0f, 0.42f, true, white, false);
    m.Cylinder(Matrix4::Scale(1, 0.18f, 1) * At({0, base, 0}), 12, 0.42f, 0.3f, true, white, false);
    // The ring is thin (a pixel or two in a round): a few sides round it off.
    m.Torus(At({0, 4.45f + lift, 0}), 16, 4, 0.62f, 0.06f, white);
    m.SetKeep(nullptr);
    m.DropUnusedVertices();
}
} // namespace

void BakeFigure(Context& ctx)
{
    MeshBuilder figure;
    BuildFigure(figure);
    ctx.Check(figure.Save(ctx.out + "character.mdl"), "character.mdl");
    ctx.Check(SaveSkeleton(ctx.out + "character.skl"), "character.skl");
    // The figure advances every track by 5 per bone per tick. The run loops in kRunTicks (a
    // stride of two tiles at the figure's speed), the idle loop in 3 seconds.
    const int step = 5, perTick = step * BoneCount;
    ctx.Check(SaveAnimation(ctx.out + "walk.anm", kRunTicks * perTick, 4 * kRunTicks, step, WalkPose),
              "walk.anm");
    ctx.Check(SaveAnimation(ctx.out + "idle.anm", 90 * perTick, 30, step, IdlePose), "idle.anm");

    MeshBuilder shadow;
    BuildShadow(shadow);
    ctx.Check(shadow.Save(ctx.out + "blob_shadow.mdl"), "blob_shadow.mdl");
    MeshBuilder marker;
    BuildTeamMarker(marker);
    ctx.Check(marker.Save(ctx.out + "teammarker.mdl"), "teammarker.mdl");
}
} // namespace Bake
