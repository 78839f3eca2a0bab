// The game content on a real GL context: every model's materials, effects and textures load
// through the engine's caches without a complaint, and each model really puts pixels on screen.
#include "core/Log.h"
#include "engine/render/Effect.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Texture.h"
#include "game/actors/ActorViews.h"
#include "game/actors/Explosion.h"
#include "game/world/Tile.h"
#include "tests/support/GLTestContext.h"
#include "tools/viewer/ContentScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int kSize = 96;

// One context for the whole program: the engine's caches keep GL objects for the life of the
// process, so a second context would find them dead.
GLTestContext& Context()
{
    static GLTestContext* ctx = new GLTestContext(kSize, kSize);
    return *ctx;
}

// Runs in the runnable folder, where the caches find "data/", and collects the log.
class ContentGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(getcwd(previous, sizeof previous));
        ASSERT_EQ(chdir(ZARNOK_RUN_DIR), 0);
        SetLogSink([this](const std::string& l) { log += l; });
    }
    void TearDown() override
    {
        SetLogSink(nullptr);
        EXPECT_EQ(chdir(previous), 0);
    }

    // Draws the mesh alone, framed by the camera, and returns the picture.
    std::vector<uint8_t> Draw(Vantor::Mesh* mesh, const Vantor::Vector3& centre, float radius)
    {
        Vantor::Camera camera;
        ContentView::FrameModel(camera, centre, radius, 1.0f);
        Vantor::RenderLayer layer(&camera);
        layer.SetTime(0.5f);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        layer.Add(mesh);
        layer.Draw();
        layer.Remove(mesh);
        std::vector<uint8_t> px(kSize * kSize * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static int Lit(const std::vector<uint8_t>& px)
    {
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            n += (px[i] + px[i + 1] + px[i + 2]) > 24 ? 1 : 0;
        return n;
    }

    char previous[4096] = {};
    std::string log;
};

const char* const kModels[] = {"dynamic_woodbox.mdl",  "bomb.mdl",
                               "pickup.mdl",           "blob_shadow.mdl",
                               "teammarker.mdl",       "explosion_ring.MDL",
                               "explosion_middle.MDL", "explosion_center.MDL",
                               "explosion_end.MDL",    "fx_death.mdl",
                               "fx_pickup.mdl",        "fx_teleport.mdl",
                               "fx_shield_inner.mdl",  "fx_shield_outter.mdl",
                               "scenery_classic.mdl",  "scenery_desert.mdl",
                               "scenery_ice.mdl",      "scenery_lava.mdl"};

// The game's camera, moved by the shake as the game moves it.
void GameCamera(Vantor::Camera& camera, const Vantor::Vector3& shake)
{
    camera.SetFreeFlight(false);
    camera.LookAt({0, 120, -60}, {0, 0, -1});
    camera.SetPerspective(20, 1.33f, 500, 10);
    camera.SetPosition(Vantor::Vector3(0, 120, -60) + shake);
    camera.Update();
}

// Draws the mesh alone into the target through the camera, on the target's clear colour, and
// reads the picture back (bottom row first).
void Shoot(Vantor::RenderTarget& target, Vantor::Camera& camera, Vantor::Mesh* mesh, std::vector<uint8_t>& px)
{
    Vantor::RenderLayer layer(&camera);
    layer.SetTarget(&target, true);
    layer.Add(mesh);
    layer.Draw();
    layer.Remove(mesh);
    px.resize(size_t(target.Width()) * target.Height() * 4);
    glBindTexture(GL_TEXTURE_2D, target.GetTexture()->TextureName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool Magenta(const uint8_t* p)
{
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
}
} // namespace

TEST_F(ContentGL, EveryModelDrawsWithItsMaterials)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    glEnable(GL_DEPTH_TEST);
    const float yellow[3] = {1, 1, 0};
    for (const char* name : kModels)
    {
        SCOPED_TRACE(name);
        Vantor::Mesh* mesh = Vantor::LoadMesh(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(ContentView::AllMaterialsLoaded(mesh));
        ContentView::Values values;
        values.alpha = 1.5f;
        for (int i = 0; i < 3; ++i)
            values.colour[i] = yellow[i];
        mesh->SetCallback(&values);
        Vantor::Vector3 centre;
        float radius = 0;
        ContentView::Bounds(mesh, centre, radius);
        // The blob shadow darkens the floor it lies on; drawn alone on black it shows nothing.
        if (std::string(name) != "blob_shadow.mdl")
        {
            EXPECT_GT(Lit(Draw(mesh, centre, radius)), kSize * kSize / 50);
        }
        mesh->SetCallback(nullptr);
    }
    // The figure, skinned by its skeleton mid-walk.
    auto figure = ContentView::MakeFigure(yellow, true, 3);
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(ContentView::AllMaterialsLoaded(figure->mesh));
    EXPECT_TRUE(figure->mesh->GpuSkinned());
    figure->mesh->SetTransform(ContentView::FigureTransform(0, {0, 0, 0}));
    std::vector<uint8_t> px = Draw(figure->mesh, {0, 1.8f, 0}, 1.8f);
    EXPECT_GT(Lit(px), kSize * kSize / 30);
    // The suit takes the body colour: yellow shows (red and green high, blue low).
    int yellowish = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        yellowish += (px[i] > 120 && px[i + 1] > 120 && px[i + 2] < px[i] / 2) ? 1 : 0;
    EXPECT_GT(yellowish, kSize * kSize / 80);
    for (const char* bad : {"did not validate", "ERROR", "WARNING", "Failed", "error"})
        EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

// The flames and the ring of an explosion draw with programs of their own: the explosion's fade
// and its owner's colour must reach each part as it draws, the ring's fade the ring and the
// flames' fade the flames.
TEST_F(ContentGL, TheExplosionFadesAndTintsEveryPartItDraws)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    Tile tiles[3];
    Explosion e(2);
    const float rgb[3] = {0.2f, 0.4f, 0.6f};
    e.SetColour(rgb);
    for (int code : {2, 0, 3})
        e.AddPiece(&tiles[code % 3], code);
    for (int i = 0; i < 3; ++i)
        e.Update();
    ExplosionView* view = e.View();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Ring(), nullptr);
    ASSERT_EQ(e.Pieces().count, 3);
    ASSERT_NE(e.FlameAlpha(), e.RingAlpha());
    std::vector<std::pair<Vantor::Mesh*, float>> parts = {{view->Ring(), e.RingAlpha()}};
    ASSERT_EQ(view->PieceModels().count, 3);
    for (Vantor::Mesh* model : view->PieceModels())
    {
        ASSERT_NE(model, nullptr);
        parts.push_back({model, e.FlameAlpha()});
    }
    for (const auto& [mesh, alpha] : parts)
        for (int i = 0; i < mesh->SubsetCount(); ++i)
        {
            SCOPED_TRACE(mesh->Geometry()->name + " subset " + std::to_string(i));
            Vantor::Material* material = mesh->Subset(i).material;
            ASSERT_NE(material, nullptr);
            Vantor::Effect* effect = material->GetEffect();
            ASSERT_NE(effect, nullptr);
            const int a = effect->GetParameter("alpha"), c = effect->GetParameter("colour");
            ASSERT_GE(a, 0);
            ASSERT_GE(c, 0);
            const float unset[3] = {-1, -1, -1};
            effect->SetFloats(a, unset, 1);
            effect->SetFloats(c, unset, 3);
            view->OnDraw(mesh, material, i, 0);
            EXPECT_FLOAT_EQ(effect->ParameterValue(a)[0], alpha);
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(effect->ParameterValue(c)[k], rgb[k]) << k;
        }
}

// Each pickup kind swaps its own material onto the pickup's first subset; the ten must look
// different from each other.
// The figure's effect moves each vertex on the graphics card; without it the engine moves the
// positions on the processor from the same bones and weights. Mid-stride both must cover the
// same pixels: an effect that reads the bone numbers from the wrong coordinate set, or blends
// influences the mesh does not have, bends the limbs elsewhere.
TEST_F(ContentGL, FigureSkinnedOnTheCardMatchesTheProcessorSkin)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    glEnable(GL_DEPTH_TEST);
    const float white[3] = {1, 1, 1};
    auto card = ContentView::MakeFigure(white, true, 4);
    auto processor = ContentView::MakeFigure(white, true, 4);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(processor, nullptr);
    // An unskinned material turns the engine's processor skinning on for this copy only.
    Vantor::Material* plain = Vantor::LoadMaterial("teammarker.mat");
    ASSERT_NE(plain, nullptr);
    for (int i = 0; i < processor->mesh->SubsetCount(); ++i)
        processor->mesh->Subset(i).material = plain;
    processor->mesh->SetSkeletonInstance(&processor->skeleton);
    ASSERT_TRUE(card->mesh->GpuSkinned());
    ASSERT_FALSE(processor->mesh->GpuSkinned());
    ASSERT_NE(processor->mesh->SkinnedGeometry(), nullptr);

    std::vector<std::vector<uint8_t>> shots;
    for (ContentView::Figure* f : {card.get(), processor.get()})
    {
        f->values.alpha = 1;
        // Seen from the side, where the legs and arms of the stride spread apart.
        f->mesh->SetTransform(ContentView::FigureTransform(-1.2f, {0, 0, 0}));
        shots.push_back(Draw(f->mesh, {0, 1.8f, 0}, 1.8f));
    }
    int covered = 0, differ = 0;
    for (size_t i = 0; i < shots[0].size(); i += 4)
    {
        const bool a = shots[0][i] + shots[0][i + 1] + shots[0][i + 2] > 0;
        const bool b = shots[1][i] + shots[1][i + 1] + shots[1][i + 2] > 0;
        covered += a || b;
        differ += a != b;
    }
    EXPECT_GT(covered, kSize * kSize / 30);
    EXPECT_LT(differ, covered / 50) << differ << " of " << covered << " pixels";
    for (ContentView::Figure* f : {card.get(), processor.get()})
        f->mesh->SetSkeletonInstance(nullptr);
}

TEST_F(ContentGL, TenPickupsShowTenDifferentIcons)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    glEnable(GL_DEPTH_TEST);
    const char* kinds[10] = {"fire",    "bomb", "snail",  "teleport", "shield",
                             "disease", "kick", "random", "speed",    "reverse"};
    std::vector<std::vector<uint8_t>> shots;
    for (const char* k : kinds)
    {
        Vantor::Mesh* mesh = Vantor::LoadMesh("pickup.mdl");
        ASSERT_NE(mesh, nullptr);
        Vantor::Material* m = Vantor::LoadMaterial(std::string("pickup_") + k + ".mat");
        ASSERT_NE(m, nullptr) << k;
        mesh->Subset(0).material = m;
        shots.push_back(Draw(mesh, {0, 0.8f, 0.2f}, 1.0f));
        Vantor::ReleaseMesh(mesh);
    }
    for (size_t a = 0; a < shots.size(); ++a)
        for (size_t b = a + 1; b < shots.size(); ++b)
        {
            int differ = 0;
            for (size_t i = 0; i < shots[a].size(); i += 4)
                differ += std::abs(shots[a][i] - shots[b][i]) + std::abs(shots[a][i + 1] - shots[b][i + 1]) +
                                      std::abs(shots[a][i + 2] - shots[b][i + 2]) >
                                  60
                              ? 1
                              : 0;
            EXPECT_GT(differ, 150) << kinds[a] << " and " << kinds[b] << " look alike";
        }
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// The scenery holds only what the game's fixed camera can see: faces turned away from it and
// faces pressed against a neighbouring block are left out. Wherever the shake moves the camera,
// nothing it sees may be missing. There is no ground under the board, so a face left out by
// mistake shows the clear colour through the hole.
TEST_F(ContentGL, GameCameraSeesNoHoleInTheScenery)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    const int w = 1024, h = 768;
    Vantor::RenderTarget target;
    ASSERT_TRUE(target.Create(w, h, false));
    target.SetClearColour(1, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    std::vector<uint8_t> px;
    for (const char* name :
         {"scenery_classic.mdl", "scenery_desert.mdl", "scenery_ice.mdl", "scenery_lava.mdl"})
    {
        Vantor::Mesh* mesh = Vantor::LoadMesh(name);
        ASSERT_NE(mesh, nullptr) << name;
        // At rest, and at the far corners of the shake (up to half a unit along +x, +y and +z).
        for (const Vantor::Vector3& shake : {Vantor::Vector3(0, 0, 0), Vantor::Vector3(0.5f, 0.5f, 0.5f),
                                             Vantor::Vector3(0.5f, 0, 0), Vantor::Vector3(0, 0.5f, 0.5f)})
        {
            SCOPED_TRACE(std::string(name) + " shaken by " + std::to_string(shake.x) + " " +
                         std::to_string(shake.y) + " " + std::to_string(shake.z));
            Vantor::Camera camera;
            GameCamera(camera, shake);
            Shoot(target, camera, mesh, px);
            int holes = 0, first = -1;
            for (int i = 0; i < w * h; ++i)
                if (Magenta(&px[size_t(i) * 4]))
                    first = first < 0 ? i : first, ++holes;
            EXPECT_EQ(holes, 0) << "first at x " << first % w << " y " << first / w << " (from the bottom)";
        }
        Vantor::ReleaseMesh(mesh);
    }
    target.Release();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// Crates, bombs and pickups keep only what the game's camera can see of them from any tile (a
// crate under any quarter turn). The solid parts of each, a crate, the ball of a bomb and the
// plinth of a pickup, must then show no hole from anywhere on the board: every pixel inside
// the outline of their corners is covered.
TEST_F(ContentGL, BoardModelsShowNoHoleFromAnyTile)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    const int w = 1024, h = 768;
    Vantor::RenderTarget target;
    ASSERT_TRUE(target.Create(w, h, false));
    target.SetClearColour(1, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    struct Model
    {
        const char* name;
        bool turns;
        std::function<bool(const Vantor::Vector3&)> solid; // the corners of its solid part
    };
    const Model models[] = {
        {"dynamic_woodbox.mdl", true, [](const Vantor::Vector3&) { return true; }},
        {"bomb.mdl", false,
         [](const Vantor::Vector3& p)
         { return p.y > 0.1f && (p - Vantor::Vector3(0, 0.95f, 0)).Length() < 0.97f; }},
        {"pickup.mdl", false,
         [](const Vantor::Vector3& p)
         { return p.y < 0.37f && std::fabs(p.x) < 1.01f && std::fabs(p.z) < 1.01f; }},
    };
    // The corners and the middle of the largest board, and a quarter turn each way.
    const Vantor::Vector3 spots[] = {{0, 0, 0}, {-24, 0, -19}, {24, 0, -19}, {-24, 0, 19}, {24, 0, 19}};
    Vantor::Camera camera;
    GameCamera(camera, {0, 0, 0});
    const Vantor::Matrix4 vp = camera.View() * camera.Projection();
    std::vector<uint8_t> px;
    for (const Model& model : models)
    {
        Vantor::Mesh* mesh = Vantor::LoadMesh(model.name);
        ASSERT_NE(mesh, nullptr) << model.name;
        const auto& positions = mesh->Geometry()->positions;
        for (const Vantor::Vector3& spot : spots)
            for (int turn = 0; turn < (model.turns ? 4 : 1); ++turn)
            {
                SCOPED_TRACE(std::string(model.name) + " at " + std::to_string(spot.x) + " " +
                             std::to_string(spot.z) + " turned " + std::to_string(turn));
                const Vantor::Matrix4 world = ContentView::Placed(turn * 1.5705f, spot);
                mesh->SetTransform(world);
                Shoot(target, camera, mesh, px);
                // The outline: the convex hull of the solid part's corners on screen.
                std::vector<std::pair<float, float>> pts;
                for (int i = 0; i < positions.count; ++i)
                    if (model.solid(positions[i]))
                    {
                        const float* m = vp.m;
                        Vantor::Vector3 q = world.TransformPoint(positions[i]);
                        float cx = q.x * m[0] + q.y * m[4] + q.z * m[8] + m[12];
                        float cy = q.x * m[1] + q.y * m[5] + q.z * m[9] + m[13];
                        float cw = q.x * m[3] + q.y * m[7] + q.z * m[11] + m[15];
                        pts.push_back({(cx / cw * 0.5f + 0.5f) * w, (cy / cw * 0.5f + 0.5f) * h});
                    }
                ASSERT_GT(pts.size(), 3u);
                std::sort(pts.begin(), pts.end());
                auto cross = [](const std::pair<float, float>& o, const std::pair<float, float>& a,
                                const std::pair<float, float>& b) {
                    return (a.first - o.first) * (b.second - o.second) -
                           (a.second - o.second) * (b.first - o.first);
                };
                std::vector<std::pair<float, float>> hull(2 * pts.size());
                size_t k = 0;
                for (size_t i = 0; i < pts.size(); ++i)
                {
                    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
                        --k;
                    hull[k++] = pts[i];
                }
                for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i)
                {
                    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
                        --k;
                    hull[k++] = pts[i - 1];
                }
                hull.resize(k - 1);
                // Pixels whose centre lies more than a pixel and a half inside the outline.
                int holes = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        std::pair<float, float> c(x + 0.5f, y + 0.5f);
                        bool inside = true;
                        for (size_t i = 0; i < hull.size() && inside; ++i)
                        {
                            const auto& a = hull[i];
                            const auto& b = hull[(i + 1) % hull.size()];
                            float len = std::hypot(b.first - a.first, b.second - a.second);
                            inside = cross(a, b, c) > 1.5f * len;
                        }
                        holes += inside && Magenta(&px[(size_t(y) * w + x) * 4]);
                    }
                EXPECT_EQ(holes, 0);
            }
        Vantor::ReleaseMesh(mesh);
    }
    target.Release();
}

TEST_F(ContentGL, FontsAndPicturesLoadThroughTheirCaches)
{
    GLTestContext& ctx = Context();
    REQUIRE_GL(ctx);
    for (const char* f : {"arial.fnt", "five_cents.fnt", "five_cents_mouseover.fnt"})
    {
        Vantor::Font* font = Vantor::LoadFont(f);
        ASSERT_NE(font, nullptr) << f;
        EXPECT_GT(font->LineAdvance(), 20) << f;
        EXPECT_GT(font->GetGlyph('W').xadvance, 10) << f;
    }
    // Normal and mouse-over fonts share their metrics, so text does not move when it lights up.
    Vantor::Font* normal = Vantor::LoadFont("five_cents.fnt");
    Vantor::Font* over = Vantor::LoadFont("five_cents_mouseover.fnt");
    for (unsigned char c = 32; c < 127; ++c)
        EXPECT_EQ(normal->GetGlyph(c).xadvance, over->GetGlyph(c).xadvance) << c;
    EXPECT_EQ(normal->LineAdvance(), over->LineAdvance());
    for (const char* t : {"mouse_pointer.tga", "character.tga", "button_right.tga", "button_generic.tga",
                          "Pickups1.tga", "Pickups2.tga", "LeftKeyboard.tga", "RightKeyboard.tga"})
        EXPECT_NE(Vantor::LoadTexture(t, 0), nullptr) << t;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

// Parameters live on the effect, and a material sets only what it names: two materials of one
// effect that set different parameters would leak values into each other. Every material must
// therefore name each parameter that any other material of its effect sets.
TEST(ContentMaterials, MaterialsOfOneEffectSetTheSameParameters)
{
    std::map<std::string, std::set<std::string>> byEffect;
    std::map<std::string, std::pair<std::string, std::set<std::string>>> byMaterial;
    std::string dir = std::string(ZARNOK_SOURCE_DIR) + "/data/";
    std::ifstream list;
    FILE* p = popen(("ls '" + dir + "' | grep '\\.mat$'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (fgets(buf, sizeof buf, p))
    {
        std::string name(buf);
        name.erase(name.find_last_not_of("\r\n") + 1);
        std::ifstream in(dir + name);
        std::string line, effect;
        std::set<std::string> params;
        bool inPass = false;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::string first;
            if (!(words >> first) || first[0] == ';')
                continue;
            if (first == "effect")
                words >> effect;
            else if (first == "{")
                inPass = true;
            else if (first == "}")
                inPass = false;
            else if (inPass && first != "vertexformat")
                params.insert(first);
        }
        byEffect[effect].insert(params.begin(), params.end());
        byMaterial[name] = {effect, params};
    }
    pclose(p);
    ASSERT_GT(byMaterial.size(), 20u);
    for (const auto& [name, m] : byMaterial)
        for (const std::string& param : byEffect[m.first])
        {
            // Samplers always get their own texture; only numbers can leak.
            bool sampler = param.find("Map") != std::string::npos;
            EXPECT_TRUE(sampler || m.second.count(param)) << name << " leaves " << param << " of " << m.first;
        }
}
