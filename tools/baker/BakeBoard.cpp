// What stands on the board: the wooden crate, the bomb and the pickup with its ten icons.
#include "tools/baker/Bake.h"

#include <cmath>

namespace Bake
{
const char* const kPickupNames[10] = {"fire",    "bomb", "snail",  "teleport", "shield",
                                      "disease", "kick", "random", "speed",    "reverse"};

namespace
{
Matrix4 At(const Vector3& p)
{
    return Matrix4::Translation(p);
}

// Planks with a frame and a cross brace, the classic crate face.
Image CrateTexture()
{
    const int n = 128;
    Image img(n, n, {0.62f, 0.42f, 0.22f, 1});
    Random rnd(7);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Grain: stretched sine bands broken up by a little noise.
            float g = 0.5f + 0.5f * std::sin(y * 0.9f + std::sin(x * 0.07f) * 3.0f);
            float v = 0.85f + 0.15f * g + rnd.Range(-0.04f, 0.04f);
            Colour& c = img.At(x, y);
            c = {0.66f * v, 0.45f * v, 0.24f * v, 1};
        }
    Colour seam = {0.3f, 0.18f, 0.08f, 1};
    for (int k = 1; k < 4; ++k)
        img.FillRect(0, k * n / 4.0f - 1, n, k * n / 4.0f + 1, seam);
    Colour frame = {0.48f, 0.3f, 0.14f, 1};
    img.FillRect(0, 0, n, 14, frame);
    img.FillRect(0, n - 14, n, n, frame);
    img.FillRect(0, 0, 14, n, frame);
    img.FillRect(n - 14, 0, n, n, frame);
    img.Line(10, 10, n - 10, n - 10, 14, frame);
    img.Line(14, 14, n - 14, n - 14, 2, {0.36f, 0.22f, 0.1f, 1});
    for (float p : {7.0f, n - 7.0f})
        for (float q : {7.0f, n - 7.0f})
            img.FillCircle(p, q, 3, {0.25f, 0.25f, 0.28f, 1}); // nails
    img.FillRect(0, 0, n, 2, seam);
    img.FillRect(0, n - 2, n, n, seam);
    img.FillRect(0, 0, 2, n, seam);
    img.FillRect(n - 2, 0, n, n, seam);
    return img;
}

// Contact shadows lie just above the floor and lean away from the sun (towards screen right and
// down, the -x and -z side); the part under the object is hidden by the object itself.
const Vector3 kShadowLean(-0.3f, 0.03f, -0.24f);

// How far from the middle of the board a crate or a pickup can stand and still be seen: as far
// as the camera's view reaches on the floor. The camera looks at each from where it stands.
const float kBoardReach = 36;

void BuildCrate(MeshBuilder& m)
{
    // A crate stands on any tile, turned by any quarter turn: it keeps every face but its bottom.
    // A plain box: its texture's frame and seams mark its edges, and a bevel's strips, a pixel
    // wide on the board, cost a third of a board's worth of crate pixels.
    m.BeginSubset("woodbox.mat");
    m.SetKeep(FacesGameCamera(kBoardReach, true));
    size_t first = m.vertices.size();
    m.BevelBox(At({0, 1.1f, 0}), {2.36f, 2.2f, 2.36f}, 0, {1, 1, 1, 1});
    // Darker towards the floor, as the walls are: a board holds a hundred crates, so they carry
    // their contact shadow in their own colours rather than in a blended shadow of their own.
    for (size_t i = first; i < m.vertices.size(); ++i)
        if (m.vertices[i].p.y < 0.5f)
            m.vertices[i].c = {0.55f, 0.55f, 0.55f, 1};
    m.SetKeep(nullptr);
    m.DropUnusedVertices();
}

void BuildBomb(MeshBuilder& m)
{
    // A bomb is about 30 pixels across on the board: a dozen slices keep it round there. The
    // viewer shows it from lower down than the game, so only what looks steeply down goes (the
    // bottom, and the collar's underside inside the ball).
    m.BeginSubset("bomb.mat");
    m.SetKeep(FacesFromAbove());
    const Colour body = {0.12f, 0.12f, 0.18f, 1}, metal = {0.55f, 0.55f, 0.6f, 1};
    m.Sphere(Matrix4::Scale(0.95f, 0.92f, 0.95f) * At({0, 0.95f, 0}), 14, 10, body);
    m.Cylinder(Matrix4::Scale(1, 0.28f, 1) * At({0, 1.7f, 0}), 10, 0.34f, 0.3f, true, metal);
    // The fuse: three short pieces bending away, with a glowing spark at the end.
    const Colour rope = {0.85f, 0.75f, 0.5f, 1};
    Vector3 p(0, 1.95f, 0);
    for (int i = 0; i < 3; ++i)
    {
        float a = 0.35f + i * 0.35f;
        Matrix4 seg = Matrix4::Scale(1, 0.22f, 1) * Matrix4::RotationZ(-a) * At(p);
        m.Cylinder(seg, 4, 0.06f, 0.06f, false, rope);
        p = seg.TransformPoint({0, 1, 0});
    }
    m.Sphere(Matrix4::Scale(0.16f, 0.16f, 0.16f) * At(p), 6, 4, {1.0f, 0.85f, 0.3f, 1});
    m.Sphere(Matrix4::Scale(0.1f, 0.1f, 0.1f) * At(p + Vector3(0.05f, 0.1f, 0)), 4, 3, {1, 1, 0.9f, 1});
    // A highlight band so the round shape reads from above.
    m.Torus(At({0, 0.95f, 0}), 16, 3, 0.94f, 0.04f, {0.3f, 0.3f, 0.4f, 1});
    m.SetKeep(nullptr);
    m.DropUnusedVertices();
    m.BeginSubset("blob_shadow.mat");
    m.SoftShadow(kShadowLean * 0.8f + Vector3(0, 0.01f, 0), 0.75f, 0.75f, 0.5f, 0.55f);
}

// The pickup: a low plinth with an icon card leaning back towards the camera. The card's icon is
// the first subset, so each pickup kind swaps in its own material there.
void BuildPickup(MeshBuilder& m)
{
    const float tilt = 35.0f * kPi / 180.0f;
    Vector3 t(0, std::sin(tilt), std::cos(tilt)); // up along the card
    Vector3 nrm(0, std::cos(tilt), -std::sin(tilt));
    Vector3 base(0, 0.45f, -0.55f);
    float half = 0.85f;
    // Screen right is world -x under the game's camera, so u runs towards -x.
    Vector3 left(half, 0, 0), right(-half, 0, 0);
    Vector3 front = nrm * 0.07f;
    m.BeginSubset("pickup_fire.mat");
    m.Quad(base + left + front, base + right + front, base + right + t * 2 * half + front,
           base + left + t * 2 * half + front, {1, 1, 1, 1});
    // The frame and the plinth keep what the camera can see of them from any tile: not the
    // card's back, the bottoms or the foot of the stand inside the plinth.
    m.BeginSubset("pickup_base.mat");
    const Vector3 plinth(2.0f, 0.36f, 2.0f);
    const MeshBuilder::Keep faces = FacesGameCamera(kBoardReach);
    m.SetKeep(faces);
    Matrix4 card = Matrix4::RotationX(-tilt);
    card.SetTranslation(base + t * half);
    // RotationX(-tilt) turns +z into t and +y into nrm, so the card's thin side faces the camera.
    // The card's frame and the stand behind it are plain boxes: a bevel of theirs would be less
    // than a pixel on the board.
    m.BevelBox(card, {2 * half + 0.16f, 0.12f, 2 * half + 0.16f}, 0, {0.95f, 0.85f, 0.3f, 1});
    m.BevelBox(At({0, plinth.y / 2, 0}), plinth, 0.1f, {0.3f, 0.3f, 0.38f, 1}, false);
    m.SetKeep(
        [&](const Vector3& a, const Vector3& b, const Vector3& c)
        {
            auto inside = [&](const Vector3& p)
            { return std::fabs(p.x) <= plinth.x / 2 && std::fabs(p.z) <= plinth.z / 2 && p.y <= plinth.y; };
            return faces(a, b, c) && !(inside(a) && inside(b) && inside(c));
        });
    m.BevelBox(At({0, 0.3f, 0.35f}), {1.6f, 0.4f, 0.5f}, 0, {0.3f, 0.3f, 0.38f, 1}); // stand
    m.SetKeep(nullptr);
    m.DropUnusedVertices();
    m.BeginSubset("blob_shadow.mat");
    m.SoftShadow(kShadowLean * 0.6f, 1.0f, 1.0f, 0.4f, 0.45f);
}
} // namespace

// ---------------------------------------------------------------- icons
static void Flame(Image& img, float cx, float cy, float s, const Colour& c)
{
    std::vector<float> p;
    for (int i = 0; i <= 40; ++i)
    {
        float a = 2 * kPi * i / 40;
        float r = s * (0.55f + 0.12f * std::sin(3 * a));
        float x = std::cos(a) * r * 0.75f, y = std::sin(a) * r;
        if (y < 0) // pull the top into a point
            x *= 1.0f + y / (s * 0.7f), y *= 1.6f;
        p.push_back(cx + x);
        p.push_back(cy + y);
    }
    img.FillPolygon(p, c);
}

void DrawPickupIcon(Image& img, int kind, float x, float y, float size)
{
    const float s = size;
    auto X = [&](float f) { return x + f * s; };
    auto Y = [&](float f) { return y + f * s; };
    // Good things on warm and blue backgrounds, bad things on purple and sick green.
    const Colour backs[10] = {{0.9f, 0.35f, 0.1f, 1}, {0.2f, 0.45f, 0.9f, 1}, {0.45f, 0.2f, 0.5f, 1},
                              {0.1f, 0.6f, 0.7f, 1},  {0.2f, 0.6f, 0.25f, 1}, {0.35f, 0.45f, 0.15f, 1},
                              {0.85f, 0.6f, 0.1f, 1}, {0.5f, 0.5f, 0.55f, 1}, {0.15f, 0.35f, 0.8f, 1},
                              {0.6f, 0.15f, 0.35f, 1}};
    Colour back = backs[kind];
    img.FillRoundRect(X(0.02f), Y(0.02f), X(0.98f), Y(0.98f), s * 0.16f, {0.1f, 0.1f, 0.1f, 1});
    img.FillRoundRect(X(0.06f), Y(0.06f), X(0.94f), Y(0.94f), s * 0.13f, back);
    img.FillRoundRect(X(0.06f), Y(0.06f), X(0.94f), Y(0.4f), s * 0.13f, Mix(back, {1, 1, 1, 1}, 0.25f));
    const Colour white = {1, 1, 1, 1}, black = {0.05f, 0.05f, 0.08f, 1};
    switch (kind)
    {
    case 0: // fire
        Flame(img, X(0.5f), Y(0.58f), s * 0.42f, {0.85f, 0.1f, 0.0f, 1});
        Flame(img, X(0.5f), Y(0.62f), s * 0.3f, {1.0f, 0.6f, 0.0f, 1});
        Flame(img, X(0.5f), Y(0.68f), s * 0.16f, {1.0f, 0.95f, 0.5f, 1});
        break;
    case 1: // bomb
        img.FillCircle(X(0.47f), Y(0.58f), s * 0.27f, black);
        img.FillCircle(X(0.39f), Y(0.5f), s * 0.07f, {0.5f, 0.5f, 0.6f, 1});
        img.FillRect(X(0.52f), Y(0.26f), X(0.66f), Y(0.36f), {0.5f, 0.5f, 0.55f, 1});
        img.Line(X(0.6f), Y(0.27f), X(0.72f), Y(0.17f), s * 0.04f, {0.9f, 0.8f, 0.5f, 1});
        img.FillCircle(X(0.74f), Y(0.15f), s * 0.07f, {1, 0.8f, 0.1f, 1});
        img.FillCircle(X(0.74f), Y(0.15f), s * 0.035f, white);
        break;
    case 2: // snail
        img.FillRoundRect(X(0.12f), Y(0.66f), X(0.88f), Y(0.8f), s * 0.07f, {0.85f, 0.8f, 0.55f, 1});
        img.FillCircle(X(0.5f), Y(0.5f), s * 0.25f, {0.7f, 0.4f, 0.15f, 1});
        for (int i = 0; i < 3; ++i)
            img.FillRing(X(0.5f + 0.02f * i), Y(0.5f + 0.01f * i), s * (0.2f - 0.06f * i),
                         s * (0.23f - 0.06f * i), {0.4f, 0.2f, 0.05f, 1});
        img.Line(X(0.8f), Y(0.68f), X(0.86f), Y(0.42f), s * 0.035f, {0.85f, 0.8f, 0.55f, 1});
        img.Line(X(0.74f), Y(0.68f), X(0.74f), Y(0.44f), s * 0.035f, {0.85f, 0.8f, 0.55f, 1});
        img.FillCircle(X(0.86f), Y(0.42f), s * 0.04f, black);
        img.FillCircle(X(0.74f), Y(0.44f), s * 0.04f, black);
        break;
    case 3: // teleport: two portals with arrows between them
        img.FillRing(X(0.3f), Y(0.5f), s * 0.12f, s * 0.2f, {0.6f, 0.9f, 1, 1});
        img.FillRing(X(0.7f), Y(0.5f), s * 0.12f, s * 0.2f, {1, 0.7f, 1, 1});
        img.FillPolygon({X(0.38f), Y(0.28f), X(0.62f), Y(0.28f), X(0.62f), Y(0.2f), X(0.78f), Y(0.33f),
                         X(0.62f), Y(0.46f) - s * 0.08f, X(0.62f), Y(0.38f), X(0.38f), Y(0.38f)},
                        white);
        img.FillPolygon({X(0.62f), Y(0.62f), X(0.38f), Y(0.62f), X(0.38f), Y(0.54f) + s * 0.08f - s * 0.08f,
                         X(0.22f), Y(0.72f), X(0.38f), Y(0.85f), X(0.38f), Y(0.77f), X(0.62f), Y(0.77f)},
                        white);
        break;
    case 4: // shield
        img.FillPolygon({X(0.5f), Y(0.15f), X(0.82f), Y(0.25f), X(0.78f), Y(0.6f), X(0.5f), Y(0.88f),
                         X(0.22f), Y(0.6f), X(0.18f), Y(0.25f)},
                        {0.85f, 0.85f, 0.9f, 1});
        img.FillPolygon({X(0.5f), Y(0.22f), X(0.74f), Y(0.3f), X(0.71f), Y(0.58f), X(0.5f), Y(0.8f), X(0.29f),
                         Y(0.58f), X(0.26f), Y(0.3f)},
                        {0.15f, 0.35f, 0.85f, 1});
        img.FillRect(X(0.46f), Y(0.28f), X(0.54f), Y(0.74f), {1, 0.85f, 0.2f, 1});
        img.FillRect(X(0.32f), Y(0.42f), X(0.68f), Y(0.5f), {1, 0.85f, 0.2f, 1});
        break;
    case 5: // disease: a skull
        img.FillCircle(X(0.5f), Y(0.45f), s * 0.28f, {0.9f, 0.95f, 0.8f, 1});
        img.FillRoundRect(X(0.36f), Y(0.55f), X(0.64f), Y(0.84f), s * 0.06f, {0.9f, 0.95f, 0.8f, 1});
        img.FillCircle(X(0.4f), Y(0.47f), s * 0.08f, black);
        img.FillCircle(X(0.6f), Y(0.47f), s * 0.08f, black);
        img.FillPolygon({X(0.5f), Y(0.56f), X(0.45f), Y(0.65f), X(0.55f), Y(0.65f)}, black);
        for (int i = 0; i < 3; ++i)
            img.FillRect(X(0.42f + 0.06f * i), Y(0.72f), X(0.44f + 0.06f * i), Y(0.84f), black);
        break;
    case 6: // kick: a boot
        img.FillPolygon({X(0.3f), Y(0.14f), X(0.55f), Y(0.14f), X(0.55f), Y(0.55f), X(0.85f), Y(0.62f),
                         X(0.88f), Y(0.8f), X(0.28f), Y(0.8f)},
                        {0.5f, 0.25f, 0.1f, 1});
        img.FillRect(X(0.28f), Y(0.74f), X(0.88f), Y(0.84f), black);
        img.FillRect(X(0.3f), Y(0.14f), X(0.55f), Y(0.22f), {0.75f, 0.5f, 0.25f, 1});
        for (int i = 0; i < 3; ++i)
            img.Line(X(0.08f), Y(0.45f + 0.1f * i), X(0.22f), Y(0.45f + 0.1f * i), s * 0.035f, white);
        break;
    case 7: // random
    {
        float w = MeasureText("DejaVuSans-Bold.ttf", int(s * 0.7f), "?");
        DrawText(img, "DejaVuSans-Bold.ttf", int(s * 0.7f), X(0.5f) - w / 2 + s * 0.03f, Y(0.78f) + s * 0.03f,
                 "?", black);
        DrawText(img, "DejaVuSans-Bold.ttf", int(s * 0.7f), X(0.5f) - w / 2, Y(0.78f), "?",
                 {1, 0.9f, 0.2f, 1});
        break;
    }
    case 8: // speed: a lightning bolt
        img.FillPolygon({X(0.58f), Y(0.1f), X(0.28f), Y(0.55f), X(0.48f), Y(0.55f), X(0.38f), Y(0.9f),
                         X(0.74f), Y(0.42f), X(0.53f), Y(0.42f)},
                        {1, 0.9f, 0.15f, 1});
        break;
    case 9: // reverse: arrows left and right
        img.FillPolygon({X(0.15f), Y(0.35f), X(0.35f), Y(0.18f), X(0.35f), Y(0.29f), X(0.82f), Y(0.29f),
                         X(0.82f), Y(0.41f), X(0.35f), Y(0.41f), X(0.35f), Y(0.52f)},
                        white);
        img.FillPolygon({X(0.85f), Y(0.67f), X(0.65f), Y(0.5f), X(0.65f), Y(0.61f), X(0.18f), Y(0.61f),
                         X(0.18f), Y(0.73f), X(0.65f), Y(0.73f), X(0.65f), Y(0.84f)},
                        {1, 0.4f, 0.4f, 1});
        break;
    }
}

void BakeBoard(Context& ctx)
{
    Image white(4, 4, {1, 1, 1, 1});
    ctx.Check(white.SaveTGA(ctx.out + "white.tga"), "white.tga");
    ctx.Check(CrateTexture().SaveTGA(ctx.out + "woodbox.tga", false), "woodbox.tga");

    MeshBuilder crate;
    BuildCrate(crate);
    ctx.Check(crate.Save(ctx.out + "dynamic_woodbox.mdl"), "dynamic_woodbox.mdl");
    MeshBuilder bomb;
    BuildBomb(bomb);
    ctx.Check(bomb.Save(ctx.out + "bomb.mdl"), "bomb.mdl");
    MeshBuilder pickup;
    BuildPickup(pickup);
    ctx.Check(pickup.Save(ctx.out + "pickup.mdl"), "pickup.mdl");

    for (int k = 0; k < 10; ++k)
    {
        Image icon(128, 128);
        DrawPickupIcon(icon, k, 0, 0, 128);
        std::string name = std::string("pickup_") + kPickupNames[k] + ".tga";
        ctx.Check(icon.SaveTGA(ctx.out + name), name);
    }
}
} // namespace Bake
