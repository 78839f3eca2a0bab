/*
 * Loads small pictures through the texture, cube map and render target code on a real GL context,
 * then checks the result by reading back window pixels or texels. The helpers write TGA, DDS and
 * HDR files into one fixture folder, and the loader finds them because SetUp makes that folder the
 * texture root. Log lines collect in a string the tests compare with. Textures are cached between
 * loads, so TearDown releases them while the context still exists.
 */
#include "engine/render/Texture.h"

#include "core/Log.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/TGA.h"
#include "engine/render/TextureCube.h"
#include "tests/support/GLTestContext.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Vantor;

namespace
{
using Bytes = std::vector<uint8_t>;
using RGB = std::vector<uint8_t>;

// The closing slash is needed: names are appended to it as they are.
const std::string kDir = "texture_fixtures/";

// A TGA of w x h from R, G, B[, A] pixels given bottom row first.
void WriteImage(const std::string& name, int w, int h, int bpp, Bytes pixels)
{
    // TGA::Write takes B, G, R order, so red and blue change places in this function's own copy of
    // the pixels. The bound i + 2 keeps the swap inside the last pixel.
    for (size_t i = 0; i + 2 < pixels.size(); i += bpp)
        std::swap(pixels[i], pixels[i + 2]);
    // bpp counts bytes here, the writer wants bits: 3 becomes 24.
    ASSERT_TRUE(TGA::Write(kDir + name, pixels.data(), w, h, bpp * 8));
}

void WriteSolid(const std::string& name, uint8_t r, uint8_t g, uint8_t b, int size = 4)
{
    Bytes p;
    for (int i = 0; i < size * size; ++i)
        p.insert(p.end(), {r, g, b, 255});
    WriteImage(name, size, size, 4, p);
}

void WriteBytes(const std::string& name, const Bytes& bytes)
{
    FILE* f = std::fopen((kDir + name).c_str(), "wb");
    // A failed ASSERT leaves only this helper; the calling test runs on and fails later at its
    // load.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A 4 x 4 DXT1 file of one colour (5:6:5).
Bytes SolidDxt1(uint16_t colour)
{
    // Four bytes of magic and a 124-byte header make 128; fields not set below stay zero.
    Bytes b(128, 0);
    auto put = [&b](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    // Written low byte first, this gives the characters "DDS ", and the word at 84 gives "DXT1".
    put(0, 0x20534444);
    put(4, 124);
    put(12, 4);
    put(16, 4);
    put(80, 4);
    put(84, 0x31545844);
    // One 8-byte block covers all 4 x 4 texels: the first colour, a second colour of 0, then index
    // bits that are all zero and so pick the first colour everywhere.
    b.insert(b.end(), {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0});
    return b;
}

class TextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::mkdir(kDir.c_str(), 0755);
        SetTextureRoot(kDir);
        // The sink writes into this object, so TearDown has to remove it before the string is
        // destroyed.
        SetLogSink([this](const std::string& line) { log += line; });
    }
    void TearDown() override
    {
        // Members are destroyed after TearDown, so ctx is still there for the textures to be
        // deleted in.
        ReleaseTextures();
        SetTextureRoot("data/");
        SetLogSink(nullptr);
    }

    // Clears to black, draws the texture over the whole virtual screen and returns the RGB of
    // window pixel (x, y), y from the bottom.
    void DrawFull(Texture* t)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The quad is given in 800 x 600 virtual units and fills the 64 x 64 window.
        t->DrawScreenQuad(0, 0, 800, 600);
        glFinish();
    }
    RGB At(int x, int y)
    {
        std::vector<uint8_t> p = ctx.Pixel(x, y);
        return RGB(p.begin(), p.begin() + 3);
    }

    GLTestContext ctx{64, 64};
    std::string log;
};
} // namespace

// The image's top row shows at the top of the screen; columns keep their order.
TEST_F(TextureTest, DrawScreenQuadShowsTheTexture)
{
    REQUIRE_GL(ctx);
    WriteSolid("red.tga", 255, 0, 0);
    // The upper-case extension must still select the TGA reader, since an unknown one is tried as
    // a Radiance picture.
    WriteSolid("green.TGA", 0, 255, 0);
    // 3 x 2 RGB, bottom row first: rows of 3-byte pixels are not 4-byte aligned.
    WriteImage("rows.tga", 3, 2, 3, {255, 255, 255, 0, 0, 0, 255, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    // 0x07E0 sets all six green bits, 63; the expected 8-bit value is 63 * 4 = 252, not 255.
    WriteBytes("green.dds", SolidDxt1(0x07E0));
    struct Probe
    {
        int x, y;
        RGB rgb;
    };
    struct Case
    {
        const char* name;
        int flags;
        std::vector<Probe> probes;
    };
    // For rows.tga a texel covers about 21 x 32 window pixels, so x = 10, 32, 53 and y = 16, 48
    // lie near the texel centres. The file's first row, white, black, yellow, is expected at y =
    // 16, the lower half.
    const Case cases[] = {
        {"red.tga", 0, {{32, 32, {255, 0, 0}}}},
        {"green.TGA", Texture::kNoMipmaps, {{32, 32, {0, 255, 0}}}},
        {"green.dds", 0, {{32, 32, {0, 252, 0}}}},
        {"rows.tga",
         2,
         {{10, 48, {255, 0, 0}},
          {32, 48, {0, 255, 0}},
          {53, 48, {0, 0, 255}},
          {10, 16, {255, 255, 255}},
          {32, 16, {0, 0, 0}},
          {53, 16, {255, 255, 0}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture* t = LoadTexture(c.name, c.flags);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Target(), unsigned(GL_TEXTURE_2D));
        DrawFull(t);
        for (const Probe& p : c.probes)
            EXPECT_EQ(At(p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, CacheKeepsOneObjectAndTheFirstFlags)
{
    REQUIRE_GL(ctx);
    WriteSolid("a.tga", 1, 2, 3);
    Texture* kept = LoadTexture("a.tga", Texture::kKeepImage);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Path(), kDir + "a.tga");
    EXPECT_EQ(kept->ImageHeight(), 4);
    EXPECT_EQ(kept->ImageBytesPerPixel(), 4);
    // Emptied so that the second load can be shown to log nothing: it is answered from the cache,
    // and its different flags are ignored.
    log.clear();
    EXPECT_EQ(LoadTexture("a.tga", 2), kept);
    EXPECT_EQ(kept->Flags(), Texture::kKeepImage);
    EXPECT_EQ(log, "");

    // Keys are the full path: the same name under another root is another texture.
    ::mkdir((kDir + "other/").c_str(), 0755);
    SetTextureRoot(kDir + "other/");
    // WriteSolid goes by kDir and not by the texture root, so the subfolder is part of this name,
    // while LoadTexture below gets the bare one.
    WriteSolid("other/a.tga", 9, 9, 9);
    Texture* other = LoadTexture("a.tga", 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, kept);
    // Loaded without kKeepImage, the texture has no image to report on and answers -1.
    EXPECT_EQ(other->ImageHeight(), -1);
    EXPECT_EQ(other->ImageBytesPerPixel(), -1);
}

TEST_F(TextureTest, FailedLoadsAreLoggedAndNotCached)
{
    REQUIRE_GL(ctx);
    const std::string missing = kDir + "missing.tga";
    EXPECT_EQ(LoadTexture("missing.tga", 0), nullptr);
    EXPECT_EQ(log, "Loading texture: " + missing + "\nFailed to load texture: " + missing + "\n");
    log.clear();
    EXPECT_EQ(LoadTexture("missing.tga", 0), nullptr);
    // The file is tried again, which shows the failure left no entry behind.
    EXPECT_NE(log.find("Loading texture"), std::string::npos);

    // An unknown extension is tried as a Radiance picture.
    WriteSolid("picture.png", 1, 2, 3);
    // The contents are a good TGA; only the extension sends it to the Radiance reader, which
    // complains on stderr rather than in the log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexture("picture.png", 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("RGBE"), std::string::npos);
    EXPECT_NE(log.find("Failed to load texture: " + kDir + "picture.png\n"), std::string::npos);
}

TEST_F(TextureTest, HdrBecomesAFloatRectangleTexture)
{
    REQUIRE_GL(ctx);
    std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    Bytes file(text.begin(), text.end());
    file.insert(file.end(), {128, 64, 32, 129, 1, 2, 3, 0}); // 2^(129 - 136) = 1/128
    WriteBytes("sky.hdr", file);
    Texture* t = LoadTexture("sky.hdr", Texture::kKeepImage);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Target(), 0x84F5u);
    EXPECT_EQ(t->Flags(), 12);
    // kKeepImage was asked for, yet this kind of texture reports no kept image.
    EXPECT_EQ(t->ImageHeight(), -1);
    glBindTexture(0x84F5, t->TextureName());
    float texels[6] = {};
    glGetTexImage(0x84F5, 0, GL_RGB, GL_FLOAT, texels);
    // The first pixel is 128, 64 and 32 times 1/128. The second has exponent 0, which means black
    // whatever its other bytes 1, 2, 3 say.
    EXPECT_FLOAT_EQ(texels[0], 1.0f);
    EXPECT_FLOAT_EQ(texels[1], 0.5f);
    EXPECT_FLOAT_EQ(texels[2], 0.25f);
    EXPECT_FLOAT_EQ(texels[3], 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, CubeMapKeepsItsGoodFaces)
{
    REQUIRE_GL(ctx);
    const char* names[6] = {"px.tga", "nx.tga", "py.tga", "missing.tga", "pz.dds", "nz.tga"};
    const RGB colours[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {}, {0, 252, 0}, {255, 255, 0}};
    // Face 3 gets no file at all and face 4 is written as DXT1 below, so one cube mixes both
    // formats and a gap.
    for (int i = 0; i < 6; ++i)
        if (i != 3 && i != 4)
            WriteSolid(names[i], colours[i][0], colours[i][1], colours[i][2]);
    WriteBytes("pz.dds", SolidDxt1(0x07E0));

    TextureCube* cube = LoadTextureCube(names[0], names[1], names[2], names[3], names[4], names[5]);
    ASSERT_NE(cube, nullptr);
    // The cube's path is its six face paths joined by "#", with the missing one included.
    std::string joined;
    for (int i = 0; i < 6; ++i)
        joined += (i ? "#" : "") + kDir + names[i];
    EXPECT_EQ(cube->Path(), joined);
    EXPECT_NE(log.find("Loading cube texture: " + joined + "\n"), std::string::npos);
    EXPECT_NE(log.find("Failed to load texture: " + kDir + "missing.tga\n"), std::string::npos);
    const std::string same[6] = {names[0], names[1], names[2], names[3], names[4], names[5]};
    // The array form must arrive at the same cache entry as the six separate names.
    EXPECT_EQ(LoadTextureCube(same), cube);

    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->TextureName());
    for (int i = 0; i < 6; ++i)
    {
        if (i == 3)
            continue;
        uint8_t texels[4 * 4 * 4] = {};
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        EXPECT_EQ(RGB(texels, texels + 3), colours[i]) << "face " << i;
    }
    cube->Bind(0);
    // A cube map is looked up by a direction, so Bind has to switch on generation of all three
    // coordinates.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T) &&
                glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
}

TEST_F(TextureTest, RenderTargetPassesDrawIntoItsTexture)
{
    REQUIRE_GL(ctx);
    RenderTarget target;
    ASSERT_TRUE(target.Create(16, 16, false));
    target.SetClearColour(0, 0, 1, 1);
    // Switched on first, so that Begin can be seen to switch it off.
    glEnable(GL_TEXTURE_GEN_S);
    EXPECT_EQ(target.Begin(), 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    target.BeginPass(0, true);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    target.End();
    glGetIntegerv(GL_VIEWPORT, viewport);
    // End gives the window its own 64 x 64 viewport back.
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 64);

    // Nothing was drawn into the target, so the blue comes from the clear in BeginPass alone.
    DrawFull(target.GetTexture());
    EXPECT_EQ(At(32, 32), (RGB{0, 0, 255}));

    // A cube target clears the face each pass names.
    RenderTarget cube;
    ASSERT_TRUE(cube.Create(8, 8, true));
    cube.SetClearColour(1, 0, 0, 1);
    cube.Begin();
    for (int face = 0; face < 6; ++face)
    {
        // Set after Begin, this colour replaces the red from SetClearColour. Face 5 gets red 5/5
        // and full green, 255,255,0; a clear that landed on face 4 only would leave 5 without it.
        glClearColor(face / 5.0f, 1, 0, 1);
        cube.BeginPass(face, true);
    }
    cube.End();
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube.GetTexture()->TextureName());
    uint8_t texels[8 * 8 * 4] = {};
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(RGB(texels, texels + 3), (RGB{255, 255, 0}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    target.Release();
    cube.Release();
}
