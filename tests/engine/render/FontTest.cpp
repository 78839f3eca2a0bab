/*
 * Checks bitmap font loading, text drawing and descriptor parsing by reading back pixels of an 800
 * x 600 GL context and by comparing parsed fields with tables of cases. The fixture writes a tiny
 * font into a test folder, collects log lines in one string and frees fonts and textures after
 * each test while the context still exists. A drawing test clears the screen, prints text or draws
 * the queue, then probes pixels. The descriptor test at the end needs neither context nor files:
 * it hands text straight to the parser.
 */
#include "engine/render/Font.h"

#include "core/Log.h"
#include "engine/render/TGA.h"
#include "engine/render/Texture.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDir.h"
#include "tests/support/TinyFont.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Vantor;

namespace
{
// ASSERT_TRUE returns from this helper alone, so after a failed write the calling test is marked
// failed but runs on.
void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(tinyfont::WriteText(path, text)) << path;
}

void WritePage(const std::string& path)
{
    ASSERT_TRUE(tinyfont::WritePage(path)) << path;
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        ASSERT_TRUE(tinyfont::Write("tinyfont"));
        SetLogSink([this](const std::string& line) { log += line; });
    }
    void TearDown() override
    {
        // The sink's lambda holds this, so it goes first; the release calls after it run while the
        // GL context, a member, is still alive.
        SetLogSink(nullptr);
        ReleaseFonts();
        ReleaseTextures();
    }

    // RGB at (x, y) of the 800 x 600 virtual screen, y down.
    std::vector<int> At(int x, int y)
    {
        // GL counts rows from the bottom: y 104 in text coordinates is row 599 - 104 = 495.
        std::vector<uint8_t> p = ctx.Pixel(x, 599 - y);
        return {p[0], p[1], p[2]};
    }

    void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    ScopedTestDir testDir;
    GLTestContext ctx{800, 600};
    std::string log;
};

const std::vector<int> kWhite = {255, 255, 255};
const std::vector<int> kRed = {255, 0, 0};
const std::vector<int> kBlack = {0, 0, 0};
} // namespace

TEST_F(FontTest, StringsDrawTheirGlyphsWhereThePenIs)
{
    Font* font = LoadFont("tinyfont.fnt");
    ASSERT_NE(font, nullptr) << log;
    EXPECT_EQ(LoadFont("tinyfont.fnt"), font);
    EXPECT_EQ(font->LineAdvance(), 20);
    EXPECT_EQ(font->GetGlyph('A').xadvance, 10);

    struct Probe
    {
        int x, y;
        std::vector<int> rgb;
    };
    // At scale 1 'A' covers x 100 to 107 and the advance of 10 puts 'B' at 110, so 109 is in the
    // gap. At scale 2 the line feed puts 'B' at y 140 to 155; (128, 108) is where 'B' would be
    // without it. In the last case 'B' stays at 110, and 124 would be red if the undefined
    // character advanced by 10 as well. Its literal is split because \x01B would be read as one
    // hex escape.
    struct Case
    {
        const char* text;
        float scale;
        std::vector<Probe> probes;
    } cases[] = {
        // Glyph cells are 8 x 8 at (100, 100); 'B' shows the red page cell.
        {"AB", 1.0f, {{104, 104, kWhite}, {114, 104, kRed}, {109, 104, kBlack}, {104, 112, kBlack}}},
        // A line feed moves down by scale * lineAdvance = 40 and back to x.
        {"A\nB", 2.0f, {{108, 108, kWhite}, {108, 148, kRed}, {108, 128, kBlack}, {128, 108, kBlack}}},
        // An undefined character neither draws nor moves the pen.
        {"A\x01"
         "B",
         1.0f,
         {{104, 104, kWhite}, {114, 104, kRed}, {124, 104, kBlack}}},
    };
    for (const Case& c : cases)
    {
        Clear();
        EXPECT_TRUE(font->PrintText(100, 100, c.scale, "%s", c.text));
        for (const Probe& p : c.probes)
            EXPECT_EQ(At(p.x, p.y), p.rgb) << c.text << " at " << p.x << "," << p.y;
    }
    EXPECT_FALSE(font->PrintText(0, 0, 1, nullptr));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontTest, QueuedTextIsCutAndDrawnInOrderUntilCleared)
{
    Font* font = LoadFont("tinyfont.fnt");
    ASSERT_NE(font, nullptr) << log;
    // Of these 300 characters 255 are kept. They run along the top 8 rows, so they cannot cover
    // the 'B' at y 200.
    std::string longText(300, 'A');
    EXPECT_TRUE(font->QueueText(0, 0, 1, "%s", longText.c_str()));
    EXPECT_TRUE(font->QueueText(300, 200, 1, "B"));
    EXPECT_FALSE(font->QueueText(0, 0, 1, nullptr));
    ASSERT_EQ(font->Queue().count, 2);
    EXPECT_EQ(std::string(font->Queue()[0].text), std::string(255, 'A'));

    Clear();
    font->DrawQueue();
    EXPECT_EQ(At(4, 4), kWhite);
    EXPECT_EQ(At(304, 204), kRed);
    EXPECT_EQ(font->Queue().count, 2) << "drawing keeps the queue";
    font->ClearQueue();
    // Without this clear the 'B' drawn before would still be on the screen, whether or not the
    // queue is empty.
    Clear();
    font->DrawQueue();
    EXPECT_EQ(At(304, 204), kBlack);
}

TEST_F(FontTest, TextStateIsRestoredAfterDrawing)
{
    Font* font = LoadFont("tinyfont.fnt");
    ASSERT_NE(font, nullptr) << log;
    // Known values go in before the text call, so a blend state or projection it leaves behind
    // shows up in the queries below.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(0.25f, 0, 0);
    font->PrintText(0, 0, 1, "A");
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // Element 12 of the column-major matrix is the x translation set above.
    EXPECT_FLOAT_EQ(m[12], 0.25f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(FontTest, BadFilesFailWithTheirMessage)
{
    // The character line stops after xadvance, without page, and is refused for that. The header
    // has no spacing field either, yet the expected message is about the character.
    WriteText("data/eight.fnt",
              std::string("info face=x size=1\ncommon lineHeight=1 base=1 scaleW=16 scaleH=16 "
                          "pages=1\nchar id=65 x=0 y=0 width=8 height=8 xoffset=0 "
                          "yoffset=0 xadvance=8\n"));
    WritePage("data/eight.tga");
    WritePage("data/nodesc.tga");
    struct Case
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"eight.fnt", "Failed to parse font character: data/eight.fnt\n"},
        {"nopage.fnt", "Failed to load font texture: nopage.tga\n"},
        {"nodesc.fnt", "Failed to load font: data/nodesc.fnt\n"},
    };
    for (const Case& c : cases)
    {
        log.clear();
        EXPECT_EQ(LoadFont(c.name), nullptr) << c.name;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log;
    }
}

TEST(FontDescriptor, ParsesTheFieldsItUsesAndChecksTheRest)
{
    // The first spacing value is added to xadvance and the second to lineHeight: 6 + 3 = 9, 4 + 3
    // = 7 and 10 + 5 = 15. The blanks in the quoted face name must not shift these fields.
    const std::string header = "info face=\"A B C\" size=1 bold=0 italic=0 charset=\"\" stretchH=1 smooth=0 "
                               "aa=0 padding=0,0,0,0 spacing=3,5\ncommon lineHeight=10 base=1 scaleW=64 "
                               "scaleH=32 pages=1\n";
    struct Case
    {
        std::string text;
        FontParse result;
        int id; // glyph to look at, -1 none
        int x, xoffset, xadvance;
    } cases[] = {
        {header + "char id=66 x=7 y=1 width=2 height=3 xoffset=-2 yoffset=1 xadvance=6 page=0\n",
         FontParse::Ok, 66, 7, -2, 9},
        // Runs of blanks and tabs between the values.
        {header + "char  id=67\tx=1   y=1 width=2 height=3 xoffset=0 yoffset=1 xadvance=4 page=0 chnl=15\n",
         FontParse::Ok, 67, 1, 0, 7},
        {header + "char id=66 x=7 y=1 width=2 height=3 xoffset=0 yoffset=1 xadvance=6\n",
         FontParse::BadCharacter, -1, 0, 0, 0},
        {header + "char\n", FontParse::BadCharacter, -1, 0, 0, 0},
        // Ids outside the table and huge counts change nothing.
        {header +
             "chars count=2000000000\nchar id=300 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 "
             "page=0\nchar id=-1 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0\n"
             "kernings count=99999999\n",
         FontParse::Ok, -1, 0, 0, 0},
        {"info face=x\ncommon lineHeight=10 base=1 scaleW=0 scaleH=32 pages=1\n", FontParse::BadHeader, -1, 0,
         0, 0},
        {"info face=x\n", FontParse::BadHeader, -1, 0, 0, 0},
        {"", FontParse::BadHeader, -1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        FontDescriptor d;
        EXPECT_EQ(ParseFontDescriptor(c.text.data(), c.text.size(), d), c.result) << c.text;
        if (c.result != FontParse::Ok)
            continue;
        EXPECT_EQ(d.lineAdvance, 15) << "quoted face name kept the spacing in place";
        EXPECT_EQ(d.scaleW, 64);
        // Counting over the whole table also catches a glyph stored under a wrong id; ids 300 and
        // -1 must leave the count at 0.
        int defined = 0;
        for (const FontDescriptor::Glyph& g : d.glyphs)
            defined += g.defined ? 1 : 0;
        EXPECT_EQ(defined, c.id >= 0 ? 1 : 0) << c.text;
        if (c.id >= 0)
        {
            EXPECT_EQ(d.glyphs[c.id].x, c.x);
            EXPECT_EQ(d.glyphs[c.id].xoffset, c.xoffset);
            EXPECT_EQ(d.glyphs[c.id].xadvance, c.xadvance);
        }
    }
}
