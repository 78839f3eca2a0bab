/*
 * Checks material files from text to pixels: parsing and its messages, the values and textures of
 * a pass, their effect on drawing, and the cache. The fixture writes one effect and seven small
 * images into a temporary folder and points the material, effect and texture roots there. Those
 * roots and caches outlive a single test, so teardown empties them and restores the default
 * folder. The parsing and drawing tests feed text straight to a Material, while the cache test
 * goes through files. The last test does without the fixture and loads the effects and materials
 * of the source data folder.
 */
#include "engine/render/Material.h"

#include "core/Log.h"
#include "engine/render/Effect.h"
#include "engine/render/TGA.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCube.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using Vantor::Material;

namespace
{
// Empties the material, effect and texture caches and points them at "data/" again.
void ReleaseAndResetCaches()
{
    // Materials go first: their values point at effect parameters and at textures, which the later
    // calls release.
    Vantor::MaterialCache().ReleaseAll();
    Vantor::EffectCache().ReleaseAll();
    Vantor::ReleaseTextures();
    Vantor::MaterialCache().SetRoot("data/");
    Vantor::EffectCache().SetRoot("data/");
    Vantor::SetTextureRoot("data/");
}

// The parameter type decides what a material may write after the name: float to float4 take one to
// four numbers, samplers take a texture, and the matrix takes nothing. Env, marked as a cube,
// wants six face names, while PlainCube lacks the mark and takes one.
const char kEffect[] = "param float4x4 WorldViewProjection : WorldViewProjection\n"
                       "param float Scale\n"
                       "param float2 Offset\n"
                       "param float3 Dir\n"
                       "param float4 Colour = 1 1 1 1\n"
                       "param sampler2D DiffuseMap\n"
                       "param samplerCUBE Env @ResourceType \"cube\"\n"
                       "param samplerCUBE PlainCube\n"
                       "param samplerRECT Screen\n"
                       "technique T\n{\n    pass\n    {\n"
                       "        vertex <<<\n"
                       "        void main() { gl_Position = WorldViewProjection * gl_Vertex; }\n"
                       "        >>>\n"
                       "        fragment <<<\n"
                       "        void main() { gl_FragColor = texture2D(DiffuseMap, vec2(0.5)) * Colour; }\n"
                       "        >>>\n"
                       "    }\n}\n";

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLogSink([this](const std::string& line) { log += line; });
        ASSERT_TRUE(folder.Ok());
        // File names are appended without a separator, so the path has to end in one.
        dir = folder.Path();
        Write("m.fx", kEffect);
        // One white 24-bit pixel: the shader multiplies it by Colour, so the drawn colour equals
        // the parameter.
        const uint8_t white[3] = {255, 255, 255};
        for (const char* n : {"white.tga", "f0.tga", "f1.tga", "f2.tga", "f3.tga", "f4.tga", "f5.tga"})
            ASSERT_TRUE(Vantor::TGA::Write(dir + n, white, 1, 1, 24));
        Vantor::EffectCache().SetRoot(dir);
        Vantor::MaterialCache().SetRoot(dir);
        Vantor::SetTextureRoot(dir);
    }
    void TearDown() override
    {
        // The lambda holds this, so the sink is removed before the fixture goes away. The caches
        // are emptied here because the context, a member, still exists at this point.
        SetLogSink(nullptr);
        ReleaseAndResetCaches();
    }
    void Write(const std::string& file, const std::string& text) { ASSERT_TRUE(folder.Write(file, text)); }

    GLTestContext ctx;
    std::string log;
    TempFolder folder{"material"};
    std::string dir;
};

TEST_F(MaterialTest, ParsesFilesAsATableOfCases)
{
    REQUIRE_GL(ctx);
    struct Case
    {
        const char* what;
        std::string text;
        bool ok;
        std::vector<std::string> logged; // each must appear in the log
        // Counts unexpected-parameter warnings exactly; other warnings, such as the one about a
        // number suffix, belong in logged.
        int warnings = 0;
        int renderOrder = 0;
        // One entry per pass, and kinds needs as many, since both are indexed by the pass number
        // below.
        std::vector<uint32_t> formats;            // vertex format of each pass record
        // A kind is the number of floats, 1 to 4, or 0 for a texture.
        std::vector<std::vector<int>> kinds = {}; // value kinds of each pass record
    };
    // If the parser lost the comment partway through, the word pass at its end would be read as a
    // keyword before the effect line, which is an error.
    const std::string longComment = "; " + std::string(300, 'x') + " pass\n";
    // Orders are read with C prefixes: 0x10 is 16 and 010 is 8. A pass without a vertexformat line
    // gets 255; one whose names are not recognised gets 0, as with the capital in Position. In the
    // crlf case position alone gives 1, so binormal adds 2 and 8, in total 11. The matrix name is
    // accepted but its two numbers are then taken as parameter names, giving two warnings; Bogus 1
    // 2 3 gives four. 0x100000000 is 2 to the power 32, one more than 32 bits hold.
    const Case cases[] = {
        {"comments",
         "; header\neffect m.fx ; rest of line\nrenderorder 0x10\npass\n{\n ;Colour 9 9 9 9\n Colour 1 0.5 "
         "0.25 1\n}\n",
         true,
         {},
         0,
         16,
         {255},
         {{4}}},
        {"defaults", "effect m.fx\npass {\n}\n", true, {}, 0, 0, {255}, {{}}},
        {"octal order", "effect m.fx\nrenderorder 010\n", true, {}, 0, 8, {}, {}},
        {"negative order", "renderorder -3\neffect m.fx\n", true, {}, 0, -3, {}, {}},
        {"vertex formats",
         "effect m.fx\npass {\n vertexformat position binormal\n}\npass {\n vertexformat uvcoord1 uvcoord2 "
         "weights "
         "bones tangent colour\n}\npass {\n vertexformat Position\n}\n",
         true,
         {},
         0,
         0,
         {1 | 2 | 8, 128 | 256 | 32 | 64 | 16 | 4, 0},
         {{}, {}, {}}},
        {"typed values",
         "effect m.fx\npass {\n Scale 2\n Offset 1 2\n Dir 1 2 3\n Colour 1 2 3 4\n}\n",
         true,
         {},
         0,
         0,
         {255},
         {{1, 2, 3, 4}}},
        {"textures",
         "effect m.fx\npass {\n DiffuseMap white.tga\n Screen <RenderTarget>\n Env f0.tga f1.tga f2.tga "
         "f3.tga f4.tga "
         "f5.tga\n PlainCube white.tga\n DiffuseMap missing.tga\n}\n",
         true,
         {"Failed to load texture: " + std::string()},
         0,
         0,
         {255},
         {{0, 0, 0, 0}}},
        {"matrix takes no value",
         "effect m.fx\npass {\n WorldViewProjection 1 2\n}\n",
         true,
         {"WARNING: unexpected parameter 1 in material t.mat\n",
          "WARNING: unexpected parameter 2 in material t.mat\n"},
         2,
         0,
         {255},
         {{}}},
        {"unknown name warns per token",
         "effect m.fx\npass {\n Bogus 1 2 3\n Colour 0 0 0 1\n}\n",
         true,
         {"WARNING: unexpected parameter Bogus in material t.mat\n"},
         4,
         0,
         {255},
         {{4}}},
        {"last token at the very end", "effect m.fx\nbogus", true, {}, 0, 0, {}, {}},
        {"long comment", longComment + "effect m.fx\n", true, {}, 0, 0, {}, {}},
        {"crlf",
         "effect m.fx\r\npass {\r\n vertexformat position\r\n Scale 1\r\n}\r\n",
         true,
         {},
         0,
         0,
         {1},
         {{1}}},
        {"pass without brace",
         "effect m.fx\npass\nColour 1 1 1 1\n",
         false,
         {"ERROR: expected { after pass in material t.mat not found\n"},
         0,
         0,
         {},
         {}},
        {"unknown keyword",
         "effect m.fx\nshiny\n",
         false,
         {"ERROR: expected pass in material t.mat not found. Found 'shiny'.\n"},
         0,
         0,
         {},
         {}},
        {"end inside pass",
         "effect m.fx\npass {\n Colour 1 0 0 1\n",
         false,
         {"ERROR: expected } in material t.mat not found\n"},
         0,
         0,
         {},
         {}},
        {"end inside values",
         "effect m.fx\npass {\n Colour 1 0\n",
         false,
         {"ERROR: expected } in material t.mat not found\n"},
         0,
         0,
         {},
         {}},
        {"end inside cube faces",
         "effect m.fx\npass {\n Env f0.tga f1.tga\n",
         false,
         {"ERROR: expected } in material t.mat not found\n"},
         0,
         0,
         {},
         {}},
        {"missing effect",
         "effect missing.fx\npass {\n}\n",
         false,
         {"Loading effect: ", "missing.fx"},
         0,
         0,
         {},
         {}},
        {"pass before effect",
         "pass {\n}\neffect m.fx\n",
         false,
         {"ERROR: expected effect in material t.mat not found. Found 'pass'.\n"},
         0,
         0,
         {},
         {}},
        {"bad render order",
         "effect m.fx\nrenderorder ten\n",
         false,
         {"ERROR: expected integer after renderorder in material t.mat not found\n"},
         0,
         0,
         {},
         {}},
        {"render order too large",
         "renderorder 0x100000000\n",
         false,
         {"expected integer after renderorder"},
         0,
         0,
         {},
         {}},
        {"number with a suffix",
         "effect m.fx\npass {\n Colour 1.0f 0 0 1\n}\n",
         true,
         {"WARNING: ignoring 'f' after the number in 1.0f of parameter Colour in material t.mat\n"},
         0,
         0,
         {255},
         {{4}}},
        {"bad number",
         "effect m.fx\npass {\n Colour 1 zz 0 1\n}\n",
         false,
         {"ERROR: expected number after Colour in material t.mat not found\n"},
         0,
         0,
         {},
         {}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        Material m;
        EXPECT_EQ(m.LoadFromText("t.mat", c.text), c.ok) << c.what << "\n" << log;
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << c.what << " lacks " << line << "\n" << log;
        EXPECT_EQ(Occurrences(log, "WARNING: unexpected parameter"), c.warnings) << c.what << "\n" << log;
        if (!c.ok)
            continue;
        EXPECT_EQ(m.RenderOrder(), c.renderOrder) << c.what;
        // ASSERT, not EXPECT: the loop indexes formats and kinds by the material's own pass count.
        ASSERT_EQ(m.PassCount(), static_cast<int>(c.formats.size())) << c.what;
        for (int p = 0; p < m.PassCount(); ++p)
        {
            EXPECT_EQ(m.VertexFormat(p), c.formats[p]) << c.what << " pass " << p;
            if (std::string(c.what) == "number with a suffix")
            {
                EXPECT_EQ(m.Pass(p).values[0]->values[0], 1.0f) << "the number before the suffix";
            }
            std::vector<int> kinds;
            for (const Vantor::MaterialValue* v : m.Pass(p).values)
                kinds.push_back(v->kind);
            EXPECT_EQ(kinds, c.kinds[p]) << c.what << " pass " << p;
        }
    }
}

TEST_F(MaterialTest, ValuesCarryNumbersAndTextures)
{
    REQUIRE_GL(ctx);
    Material m;
    ASSERT_TRUE(m.LoadFromText("v.mat",
                               "effect m.fx\npass {\n Offset 1.5 -2\n DiffuseMap white.tga\n Screen "
                               "<rendertarget>\n Env f0.tga f1.tga f2.tga f3.tga f4.tga f5.tga\n}\n"))
        << log;
    // Values keep the order of the lines in the pass, which the indexes below rely on.
    ASSERT_EQ(m.Pass(0).values.count, 4);
    const Vantor::MaterialValue* offset = m.Pass(0).values[0];
    // The value points at the effect's own parameter object, so it depends on that effect staying
    // loaded.
    EXPECT_EQ(offset->parameter, m.GetEffect()->GetParameter("Offset"));
    EXPECT_FLOAT_EQ(offset->values[0], 1.5f);
    EXPECT_FLOAT_EQ(offset->values[1], -2.0f);
    // Offset is a float2; the slot after its two numbers reads zero.
    EXPECT_FLOAT_EQ(offset->values[2], 0.0f);
    EXPECT_EQ(m.Pass(0).values[1]->texture, Vantor::LoadTexture("white.tga", 0));
    EXPECT_EQ(m.Pass(0).values[2]->texture, nullptr);
    EXPECT_EQ(m.Pass(0).values[3]->texture,
              Vantor::LoadTextureCube("f0.tga", "f1.tga", "f2.tga", "f3.tga", "f4.tga", "f5.tga"));
    // A pass the file has no block for asks for the default arrays and sets nothing.
    EXPECT_EQ(m.VertexFormat(3), 255u);
    m.SetPassParameters(3);
}

TEST_F(MaterialTest, PassParametersReachThePixels)
{
    REQUIRE_GL(ctx);
    Material m;
    ASSERT_TRUE(m.LoadFromText("p.mat", "effect m.fx\npass {\n DiffuseMap white.tga\n Colour 1 0 1 1\n}\n"))
        << log;
    Vantor::Effect* e = m.GetEffect();
    // The matrix has to come from the drawing code, as a material gives it no value.
    e->SetMatrix("WorldViewProjection", Vantor::Matrix4());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    int k = 0;
    // NextPass hands out pass numbers and a negative one at the end; the number also picks the
    // material's pass block. Parameters go in before SetPassState, and the state is reset before
    // the next pass is asked for.
    while ((k = e->NextPass()) >= 0)
    {
        m.SetPassParameters(k);
        e->SetPassState();
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        m.ResetPassState();
    }
    glFinish();
    // White times Colour 1 0 1 1 gives 255, 0, 255, 255; the effect's own default of 1 1 1 1 would
    // have left green at 255.
    EXPECT_EQ(ctx.Pixel(32, 32), (std::vector<uint8_t>{255, 0, 255, 255}));
}

TEST_F(MaterialTest, CacheSharesOneObject)
{
    REQUIRE_GL(ctx);
    Write("c.mat", "effect m.fx\nrenderorder 2\npass {\n}\n");
    // Both loads run under one capture, so loading the file a second time would show as a second
    // loading line.
    testing::internal::CaptureStdout();
    Material* first = Vantor::LoadMaterial("c.mat");
    Material* second = Vantor::LoadMaterial("c.mat");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(first, nullptr) << log;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Name(), dir + "c.mat");
    EXPECT_EQ(first->RenderOrder(), 2);
    // The loading line goes to standard output only.
    EXPECT_EQ(Occurrences(out, "Loading material: " + dir + "c.mat\n"), 1);
    EXPECT_EQ(log.find("Loading material"), std::string::npos);

    EXPECT_EQ(Vantor::LoadMaterial("nope.mat"), nullptr);
    EXPECT_NE(log.find("ERROR: Failed to load material " + dir + "nope.mat\n"), std::string::npos);
    // A file past the size limit is refused unread, with its own message.
    Write("huge.mat", std::string((1 << 20) + 1, ' '));
    EXPECT_EQ(Vantor::LoadMaterial("huge.mat"), nullptr);
    EXPECT_NE(log.find("ERROR: material " + dir + "huge.mat is larger than 1048576 bytes\n"),
              std::string::npos);
    // Neither failed load leaves an entry behind; c.mat is the one material held.
    EXPECT_EQ(Vantor::MaterialCache().Count(), 1);
}
} // namespace

namespace
{
// Every effect and material the game ships loads on this GL: each effect has a technique that
// compiles, each material names parameters its effect has.
TEST(ShippedMaterialTest, EveryEffectAndMaterialLoads)
{
    GLTestContext ctx;
    REQUIRE_GL(ctx);
    std::string log;
    // The lambda refers to the local log, so the sink has to be removed before this function
    // returns. The loops below use EXPECT, which lets the test reach that line after a failed
    // check.
    SetLogSink([&log](const std::string& line) { log += line; });
    const std::string data = std::string(ZARNOK_SOURCE_DIR) + "/data/";
    Vantor::EffectCache().SetRoot(data);
    Vantor::MaterialCache().SetRoot(data);
    Vantor::SetTextureRoot(std::string(ZARNOK_RUN_DIR) + "/data/");
    std::vector<std::string> effects;
    std::vector<std::string> materials;
    for (const auto& entry : std::filesystem::directory_iterator(data))
    {
        const std::string n = entry.path().filename().string();
        // The size test keeps n.size() - 3 from wrapping below zero and skips a file named just
        // .fx; for m.fx the compare starts at 1.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".fx") == 0)
            effects.push_back(n);
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".mat") == 0)
            materials.push_back(n);
    }
    for (const std::string& n : effects)
    {
        log.clear();
        // Every technique compiles here, not only the first usable one.
        EXPECT_NE(Vantor::LoadEffect(n), nullptr) << n << "\n" << log;
        EXPECT_EQ(log.find("did not validate"), std::string::npos) << n << "\n" << log;
    }
    for (const std::string& n : materials)
    {
        // An unknown parameter name in a material gives a warning and the load still succeeds, so
        // the pointer check is not enough and the log is searched as well.
        log.clear();
        EXPECT_NE(Vantor::LoadMaterial(n), nullptr) << n << "\n" << log;
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << n << "\n" << log;
    }
    SetLogSink(nullptr);
    // Runs while ctx still exists, since the cached effects and textures hold GL objects.
    ReleaseAndResetCaches();
}
} // namespace
