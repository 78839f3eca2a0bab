// The player figure: a jointed low-poly body rigidly skinned to a 16-bone skeleton, its walk and
// idle loops, the blob shadow under it and the team marker over it.
//
// Model space: y up, feet on y = 0, facing +x (the facing yaw 0 of the figure), right hand at +z.
// The game scales the figure by (0.5, 0.5, 0.45), so it stands about 2.3 units tall on a tile of
// 2.54.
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
    {"pelvis", Pelvis, {0, 2.0f, 0}},         {"spine", Pelvis, {0, 2.3f, 0}},
    {"chest", Spine, {0, 2.9f, 0}},           {"head", Chest, {0, 3.45f, 0}},
    {"l_shoulder", Chest, {0, 3.2f, -1.0f}},  {"l_elbow", LShoulder, {0, 2.6f, -1.05f}},
    {"l_hand", LElbow, {0, 2.05f, -1.05f}},   {"r_shoulder", Chest, {0, 3.2f, 1.0f}},
    {"r_elbow", RShoulder, {0, 2.6f, 1.05f}}, {"r_hand", RElbow, {0, 2.05f, 1.05f}},
    {"l_hip", Pelvis, {0, 1.9f, -0.42f}},     {"l_knee", LHip, {0, 1.05f, -0.42f}},
    {"l_ankle", LKnee, {0, 0.3f, -0.42f}},    {"r_hip", Pelvis, {0, 1.9f, 0.42f}},
    {"r_knee", RHip, {0, 1.05f, 0.42f}},      {"r_ankle", RKnee, {0, 0.3f, 0.42f}},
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
// about 3.6 units tall and half a tile wide.
const float kFigureScale = 1.35f;

Vector3 Bind(int i)
{
    return kBones[i].bind * kFigureScale;
}

Matrix4 At(const Vector3& p)
{
    return Matrix4::Translation(p);
}

// A limb hanging from top down to bottom (both on one vertical line).
void Limb(MeshBuilder& m, Vector3 top, Vector3 bottom, float rTop, float rBottom, const Colour& c)
{
    float len = top.y - bottom.y;
    m.Cylinder(Matrix4::Scale(1, len, 1) * At(bottom), 10, rBottom, rTop, true, c);
}

void BuildFigure(MeshBuilder& m)
{
    m.BeginSubset("character.mat");
    const BoneDef* B = kBones;
    // Pelvis and belt.
    m.SetBone(Pelvis);
    m.Sphere(Matrix4::Scale(0.55f, 0.4f, 0.72f) * At({0, 2.0f, 0}), 12, 8, kSuitDark);
    // The belt turns with the spine, above the hips.
    m.SetBone(Spine);
    m.BevelBox(At({0, 2.3f, 0}), {1.05f, 0.2f, 1.35f}, 0.05f, kBelt);
    m.BevelBox(At({0.53f, 2.3f, 0}), {0.1f, 0.26f, 0.34f}, 0.03f, kBuckle);
    // Torso with a round badge on the chest.
    m.SetBone(Chest);
    m.Sphere(Matrix4::Scale(0.58f, 0.62f, 0.82f) * At({0, 2.85f, 0}), 14, 10, kSuit);
    m.Sphere(Matrix4::Scale(0.06f, 0.22f, 0.22f) * At({0.55f, 2.95f, 0}), 10, 6, kBuckle);
    // Head: a big round face, two tall eyes and an antenna with a ball in the body colour, which
    // is what identifies a player from the camera above.
    m.SetBone(Head);
    m.Sphere(Matrix4::Scale(0.72f, 0.66f, 0.72f) * At({0, 3.98f, 0}), 16, 12, kSkin);
    m.Sphere(Matrix4::Scale(0.3f, 0.66f, 0.74f) * At({-0.45f, 4.02f, 0}), 12, 8, kSuit); // hood
    for (float z : {-0.24f, 0.24f})
        m.Sphere(Matrix4::Scale(0.08f, 0.2f, 0.1f) * At({0.66f, 4.05f, z}), 8, 6, kEye);
    // A cap in the body colour over the crown: from the camera above, the head reads as the
    // player's colour instead of a pale blob; it stays inside the head at the height of the face.
    m.Sphere(Matrix4::Scale(0.74f, 0.5f, 0.76f) * At({-0.15f, 4.25f, 0}), 10, 6, kSuit);
    m.Cylinder(Matrix4::Scale(1, 0.45f, 1) * At({0, 4.55f, 0}), 6, 0.06f, 0.05f, false, kSuitDark);
    m.Sphere(Matrix4::Scale(0.2f, 0.2f, 0.2f) * At({0, 5.08f, 0}), 10, 8, kSuit);
    // Arms.
    for (int side = 0; side < 2; ++side)
    {
        int s = side == 0 ? LShoulder : RShoulder;
        m.SetBone(s);
        m.Sphere(Matrix4::Scale(0.26f, 0.26f, 0.26f) * At(B[s].bind), 10, 8, kSuit);
        Limb(m, B[s].bind, B[s + 1].bind, 0.2f, 0.17f, kSuit);
        m.SetBone(s + 1);
        Limb(m, B[s + 1].bind, B[s + 2].bind + Vector3(0, 0.1f, 0), 0.17f, 0.15f, kSuitDark);
        m.SetBone(s + 2);
        m.Sphere(Matrix4::Scale(0.26f, 0.24f, 0.24f) * At(B[s + 2].bind - Vector3(0, 0.08f, 0)), 10, 8,
                 kGlove);
    }
    // Legs and boots.
    for (int side = 0; side < 2; ++side)
    {
        int h = side == 0 ? LHip : RHip;
        m.SetBone(h);
        // Round hips and knees: the joints bend far in the run and must not crease.
        m.Sphere(Matrix4::Scale(0.3f, 0.3f, 0.3f) * At(B[h].bind), 6, 4, kSuit);
        Limb(m, B[h].bind + Vector3(0, 0.1f, 0), B[h + 1].bind, 0.27f, 0.22f, kSuit);
        m.SetBone(h + 1);
        m.Sphere(Matrix4::Scale(0.235f, 0.235f, 0.235f) * At(B[h + 1].bind), 6, 4, kSuitDark);
        Limb(m, B[h + 1].bind + Vector3(0, 0.08f, 0), B[h + 2].bind, 0.22f, 0.19f, kSuitDark);
        m.SetBone(h + 2);
        Vector3 a = B[h + 2].bind;
        m.BevelBox(At({0.16f, 0.17f, a.z}), {0.85f, 0.34f, 0.52f}, 0.1f, kBoot);
        m.Sphere(Matrix4::Scale(0.22f, 0.2f, 0.22f) * At({0, 0.34f, a.z}), 8, 6, kBoot);
    }
    // The ring on the floor in the body colour, the player's mark on any floor. Mirrored along
    // z so its upper side is the front one.
    m.SetBone(Ground);
    m.Annulus(Matrix4::Scale(1, 1, -1) * At({0, 0.04f, 0}), 20, 1.3f, 1.65f, kSuit);
    m.SetBone(-1);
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
    // The run is lower than standing (2.7): the planted leg must reach the ends of its sweep.
    // Lowest in the middle of each stance, highest in the flight between them.
    float pelvisY = 2.26f - 0.1f * std::cos(4 * kPi * (t - kStance / 2));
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
    p.rot[Head] = Mul(Rot(0, 0, 1, -2.5f * breath), Rot(0, 1, 0, 20 * std::sin(4 * kPi * t) * (0.6f + 0.4f * s)));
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
    p.pos[Pelvis] = Bind(Pelvis) + Vector3(0, -0.04f * kFigureScale * (1 + 0.5f * s), 0.05f * kFigureScale * s);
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
    const int n = 24;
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
    m.Cylinder(Matrix4::Scale(1, 0.55f, 1) * At({0, 4.2f, 0}), 12, 0.0f, 0.42f, true, white, false);
    m.Cylinder(Matrix4::Scale(1, 0.18f, 1) * At({0, 4.75f, 0}), 12, 0.42f, 0.3f, true, white, false);
    m.Torus(At({0, 4.45f, 0}), 20, 6, 0.62f, 0.06f, white);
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
    ctx.Check(SaveAnimation(ctx.out + "walk.anm", kRunTicks * perTick, 4 * kRunTicks, step, WalkPose), "walk.anm");
    ctx.Check(SaveAnimation(ctx.out + "idle.anm", 90 * perTick, 30, step, IdlePose), "idle.anm");

    MeshBuilder shadow;
    BuildShadow(shadow);
    ctx.Check(shadow.Save(ctx.out + "blob_shadow.mdl"), "blob_shadow.mdl");
    MeshBuilder marker;
    BuildTeamMarker(marker);
    ctx.Check(marker.Save(ctx.out + "teammarker.mdl"), "teammarker.mdl");
}
} // namespace Bake
