// The level files shipped with the game, read with the game's own INI rules: each one is
// well-formed, balanced for six players and fits the fixed camera at 1024 x 768.
#include "core/IniFile.h"
#include "core/Log.h"
#include "engine/math/Matrix4.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFile.h"
#include "engine/render/TGA.h"
#include "tests/support/LogCapture.h"
#include "tools/viewer/ArenaStage.h"

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const std::string kSourceLevels = std::string(ZARNOK_SOURCE_DIR) + "/data/levels/";
const std::string kRunData = std::string(ZARNOK_RUN_DIR) + "/data/";
const float kTile = 2.54f;

std::vector<std::string> LevelNames()
{
    std::vector<std::string> names;
    if (DIR* d = opendir(kSourceLevels.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".ini") == 0)
                names.push_back(f.substr(0, f.size() - 4));
        }
        closedir(d);
    }
    return names;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the named source level and its board size; a level file loads without a log line.
void LoadLevel(const std::string& name, IniFile& ini, int& width, int& length)
{
    LogCapture log;
    ASSERT_TRUE(ini.Load(kSourceLevels + name + ".ini"));
    EXPECT_EQ(log.text, "");
    ini.GetInt("info", "width", width);
    ini.GetInt("info", "length", length);
}

// The section's keyless lines in file order.
std::vector<std::string> Lines(const IniFile& ini, const char* section)
{
    std::vector<std::string> out;
    const Array<IniEntry>* s = ini.GetSection(section);
    if (!s)
        return out;
    for (int i = 0;; ++i)
    {
        bool found = false;
        for (int k = 0; k < s->count; ++k)
            if ((*s)[k].key == std::to_string(i))
            {
                out.push_back((*s)[k].value);
                found = true;
            }
        if (!found)
            return out;
    }
}
} // namespace

TEST(LevelFiles, EachLevelKeepsTheFormatRules)
{
    std::vector<std::string> names = LevelNames();
    ASSERT_GE(names.size(), 4u);
    std::vector<std::string> sceneries;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        IniFile ini;
        int width = 0, length = 0, pcnt = 0;
        ASSERT_NO_FATAL_FAILURE(LoadLevel(name, ini, width, length));
        ini.GetInt("info", "pickuppcnt", pcnt);
        EXPECT_GT(width, 2);
        EXPECT_GT(length, 2);
        EXPECT_GT(pcnt, 0);
        EXPECT_LE(pcnt, 100);

        float rgb[3] = {-1, -1, -1};
        ASSERT_EQ(
            std::sscanf(ini.GetString("info", "bgcolour").c_str(), "%f %f %f", &rgb[0], &rgb[1], &rgb[2]), 3);
        for (float c : rgb)
            EXPECT_TRUE(c >= 0 && c <= 1);

        int total = 0;
        for (const char* k :
             {"teleport", "kick", "bomb", "fire", "disease", "snail", "speed", "shield", "reverse", "random"})
        {
            int v = -1;
            ini.GetInt("pickups", k, v);
            EXPECT_GT(v, 0) << k << " never appears";
            total += v;
        }
        EXPECT_EQ(total, 100);

        EXPECT_FALSE(Lines(ini, "description").empty());
        std::vector<std::string> rows = Lines(ini, "data");
        ASSERT_EQ(int(rows.size()), length) << "the loader logs \"error with map length\"";
        int spawns = 0;
        for (int r = 0; r < length; ++r)
        {
            EXPECT_EQ(int(rows[r].size()), width) << "row " << r;
            for (int c = 0; c < int(rows[r].size()); ++c)
            {
                char ch = rows[r][c];
                EXPECT_TRUE(ch == '0' || ch == '+' || ch == 'd' || ch == 'r' || ch == '.')
                    << "row " << r << " has '" << ch << "'";
                if (ch != '+')
                    continue;
                ++spawns;
                // A figure must be able to step away from its first bomb.
                int open = 0;
                const int d[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
                for (const auto& o : d)
                {
                    int rr = r + o[0], cc = c + o[1];
                    if (rr >= 0 && rr < length && cc >= 0 && cc < int(rows[rr].size()) &&
                        (rows[rr][cc] == '.' || rows[rr][cc] == '+'))
                        ++open;
                }
                EXPECT_GE(open, 1) << "spawn at row " << r << " column " << c << " is boxed in";
            }
        }
        EXPECT_EQ(spawns, 6);

        // Its own scenery model and thumbnail, baked into the data folder.
        std::string scenery = ini.GetString("info", "path"), thumb = ini.GetString("info", "thumbnail");
        for (const std::string& other : sceneries)
            EXPECT_NE(other, scenery) << "each level has its own scenery";
        sceneries.push_back(scenery);
        std::vector<uint8_t> mdl = ReadAll(kRunData + scenery);
        Array<Vantor::MeshFileSubset> subsets;
        Vantor::MeshGeometry g;
        uint32_t storage = 0;
        EXPECT_TRUE(Vantor::ParseMeshFile(mdl.data(), mdl.size(), scenery, subsets, g, storage)) << scenery;
        std::vector<uint8_t> tga = ReadAll(kRunData + thumb);
        Vantor::TGA picture;
        EXPECT_TRUE(picture.LoadFromMemory(tga.data(), tga.size())) << thumb;
    }
}

// The game's camera: LookAt((0, 120, -60), (0, 0, -1)), 20 degrees, aspect 1.33, far 500, near
// 10. Every tile, with a block or a figure standing on it, must be on screen.
TEST(LevelFiles, WholeBoardIsInViewOfTheFixedCamera)
{
    Vantor::Camera camera;
    camera.SetFreeFlight(false);
    camera.LookAt({0, 120, -60}, {0, 0, -1});
    camera.SetPerspective(20, 1.33f, 500, 10);
    camera.Update();
    Vantor::Matrix4 vp = camera.View() * camera.Projection();
    for (const std::string& name : LevelNames())
    {
        SCOPED_TRACE(name);
        IniFile ini;
        int width = 0, length = 0;
        ASSERT_NO_FATAL_FAILURE(LoadLevel(name, ini, width, length));
        float maxX = 0, maxY = 0;
        for (int col : {0, width - 1})
            for (int row : {0, length - 1})
                for (float dx : {-kTile / 2, kTile / 2})
                    for (float dz : {-kTile / 2, kTile / 2})
                        for (float h : {0.0f, 2.6f})
                        {
                            float x = -(width / 2.0f) * kTile + col * kTile + dx;
                            float z = -(length / 2.0f) * kTile + row * kTile + dz;
                            const float* m = vp.m;
                            float cx = x * m[0] + h * m[4] + z * m[8] + m[12];
                            float cy = x * m[1] + h * m[5] + z * m[9] + m[13];
                            float cw = x * m[3] + h * m[7] + z * m[11] + m[15];
                            ASSERT_GT(cw, 0);
                            maxX = std::fmax(maxX, std::fabs(cx / cw));
                            maxY = std::fmax(maxY, std::fabs(cy / cw));
                        }
        EXPECT_LT(maxX, 1.0f);
        EXPECT_LT(maxY, 1.0f);
        // ... and not lost in the middle of the screen either.
        EXPECT_GT(std::fmax(maxX, maxY), 0.55f);
    }
}

// The scenery is built from the grid: a solid block on every "0" cell and floor under every other
// one. Mirroring the grid while baking would let figures walk through pillars.
TEST(LevelFiles, SceneryMatchesTheGrid)
{
    for (const std::string& name : LevelNames())
    {
        SCOPED_TRACE(name);
        IniFile ini;
        int width = 0, length = 0;
        ASSERT_NO_FATAL_FAILURE(LoadLevel(name, ini, width, length));
        std::vector<std::string> rows = Lines(ini, "data");
        ASSERT_EQ(int(rows.size()), length);
        std::string scenery = ini.GetString("info", "path");
        std::vector<uint8_t> mdl = ReadAll(kRunData + scenery);
        Array<Vantor::MeshFileSubset> subsets;
        Vantor::MeshGeometry g;
        uint32_t storage = 0;
        ASSERT_TRUE(Vantor::ParseMeshFile(mdl.data(), mdl.size(), scenery, subsets, g, storage));
        // Cells whose centre area holds the top of a floor tile (y = 0) or of a block (y > 1.5).
        std::vector<int> floorTop(width * length, 0), blockTop(width * length, 0);
        for (int s = 0; s < subsets.count; ++s)
            for (uint32_t i = subsets[s].firstIndex; i + 2 < subsets[s].firstIndex + subsets[s].indexCount;
                 i += 3)
            {
                const Vantor::Vector3& a = g.positions[g.indices[i]];
                const Vantor::Vector3& b = g.positions[g.indices[i + 1]];
                const Vantor::Vector3& c = g.positions[g.indices[i + 2]];
                Vantor::Vector3 m = (a + b + c) * (1.0f / 3);
                int col = int(std::floor((m.x + (width / 2.0f) * kTile) / kTile + 0.5f));
                int row = int(std::floor((m.z + (length / 2.0f) * kTile) / kTile + 0.5f));
                if (col < 0 || col >= width || row < 0 || row >= length)
                    continue;
                bool flat = std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.y - c.y) < 1e-3f;
                if (flat && std::fabs(a.y) < 1e-3f)
                    floorTop[row * width + col] = 1;
                if (flat && a.y > 1.5f && a.y < 3.0f)
                    blockTop[row * width + col] = 1;
            }
        for (int row = 0; row < length; ++row)
            for (int col = 0; col < width; ++col)
            {
                // Row 0 is the last line; column 0 the last character.
                char code = rows[length - 1 - row][width - 1 - col];
                EXPECT_EQ(blockTop[row * width + col], code == '0' ? 1 : 0)
                    << "column " << col << " row " << row;
                EXPECT_EQ(floorTop[row * width + col], code == '0' ? 0 : 1)
                    << "column " << col << " row " << row;
            }
    }
}

// The viewer's composed round is the first picture people see of a level: on every level it
// must stand things where a round could have them.
TEST(LevelFiles, ComposedRoundPutsEverythingWhereARoundCould)
{
    for (const std::string& name : LevelNames())
    {
        SCOPED_TRACE(name);
        IniFile ini;
        int width = 0, length = 0;
        LoadLevel(name, ini, width, length);
        const ContentView::Stage s = ContentView::PlanRound(width, length, Lines(ini, "data"));
        using Tile = ContentView::StageTile;
        auto open = [&](const Tile& t) { return s.Code(t.col, t.row) != '0'; };
        ASSERT_EQ(s.figures.size(), 6u);
        EXPECT_EQ(s.pickups.size(), 10u);
        EXPECT_EQ(s.bombs.size(), 3u);
        EXPECT_GE(s.pieces.size(), 3u);
        std::vector<Tile> taken; // tiles holding a pickup or a bomb: one thing each
        for (const auto& p : s.pickups)
            taken.push_back(p.tile);
        for (const Tile& b : s.bombs)
            taken.push_back(b);
        for (size_t i = 0; i < taken.size(); ++i)
        {
            EXPECT_TRUE(open(taken[i]));
            EXPECT_FALSE(s.HasCrate(taken[i]));
            EXPECT_FALSE(s.HasFlame(taken[i]));
            for (size_t j = i + 1; j < taken.size(); ++j)
                EXPECT_FALSE(taken[i] == taken[j]) << taken[i].col << "," << taken[i].row;
        }
        const int dc[4] = {0, 0, 1, -1}, dr[4] = {1, -1, 0, 0};
        for (const auto& f : s.figures)
        {
            EXPECT_EQ(s.Code(f.tile.col, f.tile.row), '+');
            EXPECT_FALSE(s.HasCrate(f.tile));
            EXPECT_FALSE(s.HasFlame(f.tile)) << "a figure in the flames is out of the round";
            if (f.dir < 0)
                continue;
            // Still on its own tile, walking into an open one.
            EXPECT_LT(f.along, 2.54f / 2);
            Tile ahead = {f.tile.col + dc[f.dir], f.tile.row + dr[f.dir]};
            EXPECT_TRUE(open(ahead));
            EXPECT_FALSE(s.HasCrate(ahead));
        }
        for (const auto& p : s.pieces)
        {
            EXPECT_TRUE(open(p.tile));
            EXPECT_FALSE(s.HasCrate(p.tile)) << "a crate in the flames was destroyed by them";
        }
        EXPECT_TRUE(s.HasFlame(s.blast));
        // The effects: a figure died in the flames, one took a pickup on an empty tile, and the
        // teleported one stands on its tile.
        EXPECT_TRUE(s.HasFlame(s.death));
        EXPECT_TRUE(open(s.pickupEffect));
        EXPECT_FALSE(s.HasCrate(s.pickupEffect));
        for (const Tile& t : taken)
            EXPECT_FALSE(t == s.pickupEffect || t == s.teleport || t == s.death);
        bool onFigure = false;
        for (const auto& f : s.figures)
            onFigure = onFigure || f.tile == s.teleport;
        EXPECT_TRUE(onFigure);
    }
}
