// The baked and written game content, read back through the engine's own decoders: every asset
// the game names exists in the runnable data folder and parses by its format's rules.
#include "core/Log.h"
#include "engine/audio/SampleDecoder.h"
#include "engine/math/Matrix4.h"
#include "engine/render/Animation.h"
#include "engine/render/EffectParser.h"
#include "engine/render/Font.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"
#include "engine/render/TGA.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string kData = std::string(ZARNOK_RUN_DIR) + "/data/";

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bool(in);
}

enum class Kind
{
    Mesh,
    Skeleton,
    Animation,
    Picture,
    Font,
    Wav,
    Ogg,
    Material,
    Effect,
};

struct Asset
{
    const char* name;
    Kind kind;
};

// Everything the game asks for by name, plus what those files name in turn (checked below).
const Asset kAssets[] = {
    {"character.mdl", Kind::Mesh},
    {"teammarker.mdl", Kind::Mesh},
    {"blob_shadow.mdl", Kind::Mesh},
    {"dynamic_woodbox.mdl", Kind::Mesh},
    {"bomb.mdl", Kind::Mesh},
    {"pickup.mdl", Kind::Mesh},
    {"explosion_ring.MDL", Kind::Mesh},
    {"explosion_middle.MDL", Kind::Mesh},
    {"explosion_center.MDL", Kind::Mesh},
    {"explosion_end.MDL", Kind::Mesh},
    {"fx_death.mdl", Kind::Mesh},
    {"fx_pickup.mdl", Kind::Mesh},
    {"fx_teleport.mdl", Kind::Mesh},
    {"fx_shield_inner.mdl", Kind::Mesh},
    {"fx_shield_outter.mdl", Kind::Mesh},
    {"character.skl", Kind::Skeleton},
    {"walk.anm", Kind::Animation},
    {"idle.anm", Kind::Animation},
    {"pickup_fire.mat", Kind::Material},
    {"pickup_bomb.mat", Kind::Material},
    {"pickup_snail.mat", Kind::Material},
    {"pickup_teleport.mat", Kind::Material},
    {"pickup_shield.mat", Kind::Material},
    {"pickup_disease.mat", Kind::Material},
    {"pickup_kick.mat", Kind::Material},
    {"pickup_random.mat", Kind::Material},
    {"pickup_speed.mat", Kind::Material},
    {"pickup_reverse.mat", Kind::Material},
    {"arial.fnt", Kind::Font},
    {"five_cents.fnt", Kind::Font},
    {"five_cents_mouseover.fnt", Kind::Font},
    {"mouse_pointer.tga", Kind::Picture},
    {"character.tga", Kind::Picture},
    {"button_right.tga", Kind::Picture},
    {"button_generic.tga", Kind::Picture},
    {"Pickups1.tga", Kind::Picture},
    {"Pickups2.tga", Kind::Picture},
    {"LeftKeyboard.tga", Kind::Picture},
    {"RightKeyboard.tga", Kind::Picture},
    {"explode01.wav", Kind::Wav},
    {"explode02.wav", Kind::Wav},
    {"explode03.wav", Kind::Wav},
    {"pickup.wav", Kind::Wav},
    {"drop.wav", Kind::Wav},
    {"kick.wav", Kind::Wav},
    {"teleport.wav", Kind::Wav},
    {"Voice_InsaneLaugh.wav", Kind::Wav},
    {"Voice_EvilLaugh.wav", Kind::Wav},
    {"jingle.ogg", Kind::Ogg},
};

// The words of a material file that name other files: its effect and its textures.
void MaterialReferences(const std::string& text, std::string& effect, std::vector<std::string>& textures)
{
    size_t pos = 0;
    std::string prev;
    while (pos < text.size())
    {
        size_t start = text.find_first_not_of(" \t\r\n", pos);
        if (start == std::string::npos)
            break;
        if (text[start] == ';')
        {
            pos = text.find('\n', start);
            continue;
        }
        size_t end = text.find_first_of(" \t\r\n", start);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (prev == "effect")
            effect = word;
        else if (word.size() > 4 && word.compare(word.size() - 4, 4, ".tga") == 0)
            textures.push_back(word);
        prev = word;
        pos = end == std::string::npos ? text.size() : end;
    }
}

void CheckPicture(const std::string& name)
{
    std::vector<uint8_t> bytes = ReadAll(kData + name);
    Vantor::TGA tga;
    ASSERT_TRUE(tga.LoadFromMemory(bytes.data(), bytes.size())) << name;
    EXPECT_GT(tga.Width(), 0) << name;
    EXPECT_GE(tga.BytesPerPixel(), 3) << name;
}

void CheckMaterial(const std::string& name, std::set<std::string>& effects)
{
    std::vector<uint8_t> bytes = ReadAll(kData + name);
    ASSERT_FALSE(bytes.empty()) << name;
    std::string effect;
    std::vector<std::string> textures;
    MaterialReferences(std::string(bytes.begin(), bytes.end()), effect, textures);
    ASSERT_FALSE(effect.empty()) << name << " names no effect";
    effects.insert(effect);
    EXPECT_TRUE(Exists(kData + effect)) << name << " -> " << effect;
    for (const std::string& t : textures)
        CheckPicture(t);
}

void CheckEffect(const std::string& name)
{
    std::vector<uint8_t> bytes = ReadAll(kData + name);
    Vantor::EffectSource source;
    std::string error;
    EXPECT_TRUE(ParseEffectSource(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  name, source, error))
        << name << ": " << error;
}

void CheckMesh(const std::string& name, std::set<std::string>& materials)
{
    std::vector<uint8_t> bytes = ReadAll(kData + name);
    Array<Vantor::MeshFileSubset> subsets;
    Vantor::MeshGeometry geometry;
    uint32_t storage = 0;
    ASSERT_TRUE(Vantor::ParseMeshFile(bytes.data(), bytes.size(), name, subsets, geometry, storage)) << name;
    EXPECT_EQ(Vantor::CheckMeshData(subsets, geometry), "") << name;
    ASSERT_GT(subsets.count, 0) << name;
    EXPECT_GT(geometry.indices.count, 0) << name;
    EXPECT_EQ(geometry.normals.count, geometry.positions.count) << name << " is lit and needs normals";
    for (int i = 0; i < subsets.count; ++i)
    {
        ASSERT_FALSE(subsets[i].material.empty()) << name << " subset " << i << " has no material";
        materials.insert(subsets[i].material);
    }
}
} // namespace

TEST(GameContent, EveryNamedAssetParsesWithItsLoader)
{
    LogCapture log;
    std::set<std::string> materials, effects;
    for (const Asset& a : kAssets)
    {
        SCOPED_TRACE(a.name);
        std::string path = kData + a.name;
        ASSERT_TRUE(Exists(path)) << path;
        std::vector<uint8_t> bytes = ReadAll(path);
        switch (a.kind)
        {
        case Kind::Mesh:
            CheckMesh(a.name, materials);
            break;
        case Kind::Skeleton:
        {
            Vantor::Skeleton s;
            ASSERT_TRUE(s.Load(path));
            for (int i = 0; i < s.BoneCount(); ++i)
                EXPECT_LE(s.bones[i].parent, i) << "parents come before their children";
            break;
        }
        case Kind::Animation:
        {
            Vantor::Animation an;
            ASSERT_TRUE(an.Load(path));
            EXPECT_GT(an.Length(), 0);
            break;
        }
        case Kind::Picture:
            CheckPicture(a.name);
            break;
        case Kind::Font:
        {
            Vantor::FontDescriptor fd;
            EXPECT_EQ(
                Vantor::ParseFontDescriptor(reinterpret_cast<const char*>(bytes.data()), bytes.size(), fd),
                Vantor::FontParse::Ok);
            for (char c : std::string("AZaz09 .:!?"))
                EXPECT_TRUE(fd.glyphs[static_cast<unsigned char>(c)].defined) << "glyph " << c;
            // The page is the descriptor's name with "tga" for its extension.
            std::string page = std::string(a.name).substr(0, std::string(a.name).size() - 3) + "tga";
            CheckPicture(page);
            break;
        }
        case Kind::Wav:
            EXPECT_EQ(Vantor::detail::CheckWavFile(path), Vantor::detail::WavCheck::Ok);
            EXPECT_GT(bytes.size(), 2000u) << "too short to hear";
            break;
        case Kind::Ogg:
        {
            Vantor::detail::DecodedSamples out;
            ASSERT_TRUE(Vantor::detail::DecodeOggFile(path, out));
            EXPECT_GT(out.data.size(), 10000u);
            EXPECT_GT(out.frequency, 0);
            break;
        }
        case Kind::Material:
            CheckMaterial(a.name, effects);
            break;
        case Kind::Effect:
            CheckEffect(a.name);
            break;
        }
    }
    // What the meshes name must exist and parse too.
    for (const std::string& m : materials)
    {
        SCOPED_TRACE(m);
        CheckMaterial(m, effects);
    }
    for (const std::string& e : effects)
        CheckEffect(e);
    EXPECT_EQ(log.text, "");
}

TEST(GameContent, FigureSkinFitsSkeletonAndEffect)
{
    std::vector<uint8_t> skl = ReadAll(kData + "character.skl");
    Vantor::Skeleton skeleton;
    ASSERT_TRUE(skeleton.Parse(skl.data(), skl.size(), "character.skl"));
    EXPECT_GE(skeleton.BoneCount(), 10);
    EXPECT_LE(skeleton.BoneCount(), 20);

    std::vector<uint8_t> mdl = ReadAll(kData + "character.mdl");
    Array<Vantor::MeshFileSubset> subsets;
    Vantor::MeshGeometry g;
    uint32_t storage = 0;
    ASSERT_TRUE(Vantor::ParseMeshFile(mdl.data(), mdl.size(), "character.mdl", subsets, g, storage));
    int triangles = g.indices.count / 3;
    EXPECT_GE(triangles, 300);
    // Six figures are drawn in every frame on a software renderer.
    EXPECT_LE(triangles, 1000);
    ASSERT_EQ(g.weights.count, g.positions.count);
    ASSERT_EQ(g.boneIndices.count, g.positions.count);
    std::set<int> used;
    for (int v = 0; v < g.positions.count; ++v)
    {
        const float* w = &g.weights[v].x;
        const float* b = &g.boneIndices[v].x;
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-4f);
        // The figure's effect moves a vertex by its first bone alone.
        ASSERT_EQ(w[0], 1.0f) << "vertex " << v << " blends bones";
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_GE(b[k], 0.0f);
            ASSERT_LT(int(b[k]), skeleton.BoneCount());
            if (w[k] > 0)
                used.insert(int(b[k]));
        }
    }
    EXPECT_EQ(int(used.size()), skeleton.BoneCount()) << "every bone moves some part of the figure";

    // The first subset's effect is skinned, with room for every bone, and has the body colour.
    std::string matText;
    {
        std::vector<uint8_t> m = ReadAll(kData + subsets[0].material);
        matText.assign(m.begin(), m.end());
    }
    std::string effectName;
    std::vector<std::string> textures;
    MaterialReferences(matText, effectName, textures);
    std::vector<uint8_t> fx = ReadAll(kData + effectName);
    Vantor::EffectSource source;
    std::string error;
    ASSERT_TRUE(ParseEffectSource(std::string_view(reinterpret_cast<const char*>(fx.data()), fx.size()),
                                  effectName, source, error))
        << error;
    bool colour = false, bones = false;
    for (const Vantor::EffectParamDecl& p : source.params)
    {
        colour = colour || p.name == "colour";
        if (p.semantic == "Bones")
        {
            bones = true;
            EXPECT_GE(p.arraySize, skeleton.BoneCount());
        }
    }
    EXPECT_TRUE(colour);
    EXPECT_TRUE(bones);
}

// The figure and its marker are drawn with back faces culled: a triangle wound against its
// normals shows the inside of its piece, or leaves a hole. Six of each are drawn in every frame,
// so a vertex no triangle uses is work for nothing.
TEST(GameContent, FigureAndMarkerFaceOutwardAndUseEveryVertex)
{
    for (const char* name : {"character.mdl", "teammarker.mdl"})
    {
        SCOPED_TRACE(name);
        std::vector<uint8_t> mdl = ReadAll(kData + name);
        Array<Vantor::MeshFileSubset> subsets;
        Vantor::MeshGeometry g;
        uint32_t storage = 0;
        ASSERT_TRUE(Vantor::ParseMeshFile(mdl.data(), mdl.size(), name, subsets, g, storage));
        ASSERT_EQ(g.normals.count, g.positions.count);
        std::vector<bool> used(size_t(g.positions.count), false);
        int inward = 0;
        for (int t = 0; t + 2 < g.indices.count; t += 3)
        {
            const uint32_t* i = &g.indices[t];
            const Vantor::Vector3 &a = g.positions[i[0]], &b = g.positions[i[1]], &c = g.positions[i[2]];
            const Vantor::Vector3 n = g.normals[i[0]] + g.normals[i[1]] + g.normals[i[2]];
            inward += (b - a).Cross(c - a).Dot(n) < 0;
            used[i[0]] = used[i[1]] = used[i[2]] = true;
        }
        EXPECT_EQ(inward, 0) << "triangles wound against their normals";
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices no triangle uses";
    }
}

// The clock of every track advances by 5 per bone each game tick. Driven that way, each loop must
// close (the pose after one loop length equals the first) and no tick may jump.
TEST(GameContent, WalkAndIdleLoopSmoothlyAtTheFiguresPace)
{
    std::vector<uint8_t> skl = ReadAll(kData + "character.skl");
    Vantor::Skeleton skeleton;
    ASSERT_TRUE(skeleton.Parse(skl.data(), skl.size(), "character.skl"));
    const int perTick = 5 * skeleton.BoneCount();
    struct Case
    {
        const char* file;
        int minTicks, maxTicks; // loop length in ticks
        float maxJointMove;     // how far a joint may move in one tick, in figure heights
    };
    const Case cases[] = {{"walk.anm", 6, 16, 0.3f}, {"idle.anm", 30, 120, 0.03f}};
    float height = 0;
    for (int b = 0; b < skeleton.BoneCount(); ++b)
        height = std::fmax(height, skeleton.bones[b].offset.Inverse().GetTranslation().y);
    ASSERT_GT(height, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadAll(kData + c.file);
        Vantor::Animation an;
        ASSERT_TRUE(an.Parse(bytes.data(), bytes.size(), c.file));
        ASSERT_EQ(an.tracks.count, skeleton.BoneCount());
        int length = an.Length();
        ASSERT_EQ(length % perTick, 0) << "a loop of whole ticks starts every cycle on the same poses";
        int ticks = length / perTick;
        EXPECT_GE(ticks, c.minTicks);
        EXPECT_LE(ticks, c.maxTicks);
        for (int b = 0; b < an.tracks.count; ++b)
        {
            const auto& t = an.tracks[b];
            ASSERT_GT(t.rotationKeys.count, 0);
            EXPECT_EQ(t.rotationKeys[0].time, 0);
            EXPECT_EQ(t.rotationKeys[t.rotationKeys.count - 1].time, length) << "bone " << b;
        }

        Vantor::SkeletonInstance inst;
        inst.SetSkeleton(&skeleton);
        inst.AddTrack(&an, 1.0f, 0);
        auto joints = [&]
        {
            std::vector<Vantor::Vector3> j;
            for (int b = 0; b < skeleton.BoneCount(); ++b)
                j.push_back(inst.Pose(b).GetTranslation());
            return j;
        };
        inst.Update(5);
        std::vector<Vantor::Vector3> first = joints(), prev = first;
        for (int tick = 1; tick <= ticks; ++tick)
        {
            inst.Update(5);
            std::vector<Vantor::Vector3> now = joints();
            for (size_t b = 0; b < now.size(); ++b)
                EXPECT_LT((now[b] - prev[b]).Length(), c.maxJointMove * height)
                    << "tick " << tick << " bone " << b;
            prev = now;
        }
        for (size_t b = 0; b < first.size(); ++b)
            EXPECT_LT((prev[b] - first[b]).Length(), 1e-3f) << "bone " << b << " after one loop";
    }
}

// Within one update bone i is read (i + 1) * 5 later than bone 0. The walk must still show every
// bone at one instant of the stride: the right leg and arm do exactly what the left ones did half
// a loop earlier. Keys that ignore the lag put the right leg a sixth of a tick ahead of the left.
TEST(GameContent, WalkShowsEveryBoneAtTheSameInstant)
{
    std::vector<uint8_t> skl = ReadAll(kData + "character.skl");
    Vantor::Skeleton skeleton;
    ASSERT_TRUE(skeleton.Parse(skl.data(), skl.size(), "character.skl"));
    std::vector<uint8_t> bytes = ReadAll(kData + "walk.anm");
    Vantor::Animation walk;
    ASSERT_TRUE(walk.Parse(bytes.data(), bytes.size(), "walk.anm"));
    auto bone = [&](const char* name)
    {
        for (int b = 0; b < skeleton.BoneCount(); ++b)
            if (skeleton.bones[b].name == name)
                return b;
        ADD_FAILURE() << "no bone " << name;
        return 0;
    };
    const int pairs[3][2] = {{bone("l_hip"), bone("r_hip")},
                             {bone("l_knee"), bone("r_knee")},
                             {bone("l_shoulder"), bone("r_shoulder")}};

    Vantor::SkeletonInstance inst;
    inst.SetSkeleton(&skeleton);
    // The figure starts its walk track at a random time; any start must do.
    inst.AddTrack(&walk, 1.0f, 123);
    // How far a hanging limb swings forward (+x), relative to its parent.
    auto swing = [&](int b)
    {
        const Vantor::Matrix4 local = inst.Pose(b) * inst.Pose(skeleton.bones[b].parent).Inverse();
        return local.TransformVector({0, -1, 0}).x;
    };
    const int ticks = walk.Length() / (5 * skeleton.BoneCount());
    ASSERT_EQ(ticks % 2, 0) << "two steps of whole ticks";
    std::vector<std::vector<float>> left(3), right(3);
    for (int tick = 0; tick < 2 * ticks; ++tick)
    {
        inst.Update(5);
        for (int p = 0; p < 3; ++p)
            left[p].push_back(swing(pairs[p][0])), right[p].push_back(swing(pairs[p][1]));
    }
    float largest = 0;
    for (int p = 0; p < 3; ++p)
        for (int tick = ticks / 2; tick < 2 * ticks; ++tick)
        {
            EXPECT_NEAR(right[p][tick], left[p][tick - ticks / 2], 0.02f) << "tick " << tick << " pair " << p;
            largest = std::fmax(largest, std::fabs(left[p][tick]));
        }
    EXPECT_GT(largest, 0.3f) << "the limbs swing";
}

// The figure walks 0.4 units a tick at its respawn speed, 0.8 units of its own model x (the game
// scales x by 0.5). A foot on the ground must move back under the body at that pace, or it
// slides over the floor.
TEST(GameContent, PlantedFootKeepsPaceWithTheFigure)
{
    std::vector<uint8_t> skl = ReadAll(kData + "character.skl");
    Vantor::Skeleton skeleton;
    ASSERT_TRUE(skeleton.Parse(skl.data(), skl.size(), "character.skl"));
    std::vector<uint8_t> bytes = ReadAll(kData + "walk.anm");
    Vantor::Animation walk;
    ASSERT_TRUE(walk.Parse(bytes.data(), bytes.size(), "walk.anm"));
    int ankles[2] = {-1, -1};
    for (int b = 0; b < skeleton.BoneCount(); ++b)
        if (skeleton.bones[b].name == "l_ankle" || skeleton.bones[b].name == "r_ankle")
            ankles[skeleton.bones[b].name[0] == 'r'] = b;
    ASSERT_GE(ankles[0], 0);
    ASSERT_GE(ankles[1], 0);
    const float ground = skeleton.bones[ankles[0]].offset.Inverse().GetTranslation().y;

    Vantor::SkeletonInstance inst;
    inst.SetSkeleton(&skeleton);
    inst.AddTrack(&walk, 1.0f, 0);
    const int ticks = walk.Length() / (5 * skeleton.BoneCount());
    inst.Update(5);
    Vantor::Vector3 prev[2] = {inst.Pose(ankles[0]).GetTranslation(), inst.Pose(ankles[1]).GetTranslation()};
    int planted = 0;
    for (int tick = 0; tick < ticks; ++tick)
    {
        inst.Update(5);
        for (int f = 0; f < 2; ++f)
        {
            Vantor::Vector3 now = inst.Pose(ankles[f]).GetTranslation();
            // On the ground at both ends of the tick: it must have moved back by the body's step.
            if (std::fabs(now.y - ground) < 0.05f && std::fabs(prev[f].y - ground) < 0.05f)
            {
                ++planted;
                EXPECT_NEAR(prev[f].x - now.x, 0.8f, 0.15f) << "tick " << tick << " foot " << f;
                EXPECT_NEAR(now.z, prev[f].z, 0.1f);
            }
            prev[f] = now;
        }
    }
    EXPECT_GE(planted, 2) << "each foot is on the ground for part of the loop";
}

TEST(GameContent, BakeIsDeterministic)
{
    const std::string baker = std::string(ZARNOK_RUN_DIR) + "/../tools/zarnok_baker";
    ASSERT_TRUE(Exists(baker)) << baker;
    const std::string levels = std::string(ZARNOK_SOURCE_DIR) + "/data/levels";
    for (const char* dir : {"bake_a", "bake_b"})
    {
        std::string cmd = "rm -rf " + std::string(dir) + " && '" + baker + "' --out " + dir + " --levels '" +
                          levels + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    for (const Asset& a : kAssets)
    {
        if (a.kind == Kind::Material)
            continue; // text assets are not baked
        std::vector<uint8_t> x = ReadAll(std::string("bake_a/") + a.name);
        EXPECT_FALSE(x.empty()) << a.name;
        EXPECT_TRUE(x == ReadAll(std::string("bake_b/") + a.name)) << a.name << " differs between two bakes";
    }
}

namespace
{
// The effect file of a mesh's subset, by way of its material.
std::string SubsetEffect(const std::string& mesh, int subset)
{
    std::vector<uint8_t> bytes = ReadAll(kData + mesh);
    Array<Vantor::MeshFileSubset> subsets;
    Vantor::MeshGeometry g;
    uint32_t storage = 0;
    if (!Vantor::ParseMeshFile(bytes.data(), bytes.size(), mesh, subsets, g, storage) ||
        subset >= subsets.count)
        return "";
    std::vector<uint8_t> mat = ReadAll(kData + subsets[subset].material);
    std::string effect;
    std::vector<std::string> textures;
    MaterialReferences(std::string(mat.begin(), mat.end()), effect, textures);
    return effect;
}
} // namespace

// The actors find these parameters by name in the effects of a model's subsets and set them every
// draw; a missing one would leave that part of the model unfaded or uncoloured.
TEST(GameContent, EffectsCarryTheParametersTheActorsSet)
{
    struct Case
    {
        const char* mesh;
        std::vector<std::string> params;
        // The actor sets the values through the first subset's effect only (the explosion sets
        // them on whichever effect draws).
        bool oneEffect = false;
    };
    const Case cases[] = {
        {"character.mdl", {"colour"}},
        {"teammarker.mdl", {"colour", "alpha"}},
        {"explosion_ring.MDL", {"colour", "alpha"}},
        {"explosion_middle.MDL", {"colour", "alpha"}},
        {"explosion_center.MDL", {"colour", "alpha"}},
        {"explosion_end.MDL", {"colour", "alpha"}},
        {"fx_death.mdl", {"colour", "alpha", "texScroll"}, true},
        {"fx_pickup.mdl", {"colour", "alpha", "texScroll"}, true},
        {"fx_teleport.mdl", {"colour", "alpha"}, true},
        {"fx_shield_inner.mdl", {"colour", "alpha"}, true},
        {"fx_shield_outter.mdl", {"colour", "alpha"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        ASSERT_FALSE(SubsetEffect(c.mesh, 0).empty());
        for (int subset = 0; !SubsetEffect(c.mesh, subset).empty(); ++subset)
        {
            std::string effect = SubsetEffect(c.mesh, subset);
            if (c.oneEffect)
            {
                EXPECT_EQ(effect, SubsetEffect(c.mesh, 0)) << "subset " << subset;
            }
            std::vector<uint8_t> fx = ReadAll(kData + effect);
            Vantor::EffectSource source;
            std::string error;
            ASSERT_TRUE(ParseEffectSource(
                std::string_view(reinterpret_cast<const char*>(fx.data()), fx.size()), effect, source, error))
                << error;
            for (const std::string& want : c.params)
            {
                bool found = false;
                for (const Vantor::EffectParamDecl& p : source.params)
                    found = found || p.name == want;
                EXPECT_TRUE(found) << effect << " (subset " << subset << ") lacks " << want;
            }
        }
    }
    // The shield sets both shells through the inner one's handles: they share one effect.
    EXPECT_EQ(SubsetEffect("fx_shield_inner.mdl", 0), SubsetEffect("fx_shield_outter.mdl", 0));
}

// The explosion lays its pieces out by yaw alone: at yaw 0 a middle piece joins the tiles on both
// sides along z, an end piece comes in from the -z neighbour and ends in a tip towards +z, and the
// centre opens to all four neighbours. A piece built the other way round leaves gaps in the cross.
TEST(GameContent, FlamePiecesMeetTheirNeighbours)
{
    const float edge = 2.54f / 2 - 0.25f;
    struct Case
    {
        const char* mesh;
        bool open[4]; // full width where it meets the tile edge at -z, +z, -x, +x
    };
    const Case cases[] = {
        {"explosion_middle.MDL", {true, true, false, false}},
        {"explosion_end.MDL", {true, false, false, false}},
        {"explosion_center.MDL", {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        std::vector<uint8_t> bytes = ReadAll(kData + c.mesh);
        Array<Vantor::MeshFileSubset> subsets;
        Vantor::MeshGeometry g;
        uint32_t storage = 0;
        ASSERT_TRUE(Vantor::ParseMeshFile(bytes.data(), bytes.size(), c.mesh, subsets, g, storage));
        // How wide the flame is near each edge: the largest sideways reach of the vertices there
        // (above the floor).
        float width[4] = {0, 0, 0, 0};
        for (const Vantor::Vector3& p : g.positions)
        {
            if (p.y < 0.2f)
                continue;
            if (p.z <= -edge)
                width[0] = std::fmax(width[0], std::fabs(p.x));
            if (p.z >= edge)
                width[1] = std::fmax(width[1], std::fabs(p.x));
            if (p.x <= -edge)
                width[2] = std::fmax(width[2], std::fabs(p.z));
            if (p.x >= edge)
                width[3] = std::fmax(width[3], std::fabs(p.z));
        }
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(width[e] > 0.6f, c.open[e]) << "edge " << e << " width " << width[e];
    }
}
