// Bitmap fonts: glyphs 32..126 rasterised with FreeType into one page picture each, described in
// the BMFont text format the engine reads. The mouse-over font has the same metrics as the normal
// one (so text does not move when it lights up) but a warm fill and a glow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ft2build.h>
#include <vector>
#include FT_FREETYPE_H

#include "tools/baker/Bake.h"

namespace Bake
{
namespace
{
struct FontStyle
{
    const char* name;   // output base name: <name>.fnt and <name>.tga
    const char* ttf;    // font file in the font folder
    const char* face;   // face name written to the descriptor
    int size;           // pixel size
    int pad;            // outline / glow radius in pixels
    Colour top, bottom; // fill gradient from the top of the em box to the baseline
    Colour outline;     // outline or glow colour
    bool glow;          // soft glow instead of a hard outline
    int pageW, pageH;
};

struct Glyph
{
    int id, x, y, w, h, xoff, yoff, adv;
};

bool BakeFont(const std::string& out, const FontStyle& st)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return false;
    FT_Face face;
    if (FT_New_Face(lib, (FontFolder() + "/" + st.ttf).c_str(), 0, &face))
    {
        std::fprintf(stderr, "baker: cannot open font %s/%s\n", FontFolder().c_str(), st.ttf);
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, st.size);
    int ascender = int(face->size->metrics.ascender >> 6);
    int lineHeight = int(face->size->metrics.height >> 6) + st.pad;
    int base = ascender + st.pad;

    Image page(st.pageW, st.pageH);
    std::vector<Glyph> glyphs;
    int penX = 1, penY = 1, rowH = 0;
    bool ok = true;
    for (int ch = 32; ch < 127; ++ch)
    {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot g = face->glyph;
        int bw = int(g->bitmap.width), bh = int(g->bitmap.rows);
        Glyph gl{ch, 0, 0, 0, 0, 0, 0, int(g->advance.x >> 6)};
        if (bw > 0 && bh > 0)
        {
            int w = bw + 2 * st.pad, h = bh + 2 * st.pad;
            if (penX + w + 1 > st.pageW)
                penX = 1, penY += rowH + 1, rowH = 0;
            if (penY + h + 1 > st.pageH)
            {
                std::fprintf(stderr, "baker: font page of %s is full\n", st.name);
                ok = false;
                break;
            }
            // Coverage of the glyph, then the outline as the coverage grown by pad pixels.
            std::vector<float> cov(size_t(w) * h, 0), grown(size_t(w) * h, 0);
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x)
                    cov[size_t(y + st.pad) * w + x + st.pad] =
                        g->bitmap.buffer[y * g->bitmap.pitch + x] / 255.0f;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    float best = 0;
                    for (int dy = -st.pad; dy <= st.pad; ++dy)
                        for (int dx = -st.pad; dx <= st.pad; ++dx)
                        {
                            int sx = x + dx, sy = y + dy;
                            float d = std::sqrt(float(dx * dx + dy * dy));
                            if (sx < 0 || sy < 0 || sx >= w || sy >= h || d > st.pad + 0.5f)
                                continue;
                            float fall = st.glow ? 1.0f - d / (st.pad + 1.0f) : 1.0f;
                            best = std::max(best, cov[size_t(sy) * w + sx] * fall);
                        }
                    grown[size_t(y) * w + x] = best;
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    int py = penY + y;
                    // Fill gradient by height above the baseline.
                    float t =
                        std::clamp(float(y - st.pad + (ascender - g->bitmap_top)) / ascender, 0.0f, 1.0f);
                    Colour fill = Mix(st.top, st.bottom, t);
                    page.Blend(penX + x, py, st.outline,
                               grown[size_t(y) * w + x] * (st.pad > 0 ? 1.0f : 0.0f));
                    page.Blend(penX + x, py, fill, cov[size_t(y) * w + x]);
                }
            gl.x = penX, gl.y = penY, gl.w = w, gl.h = h;
            gl.xoff = g->bitmap_left - st.pad;
            gl.yoff = base - g->bitmap_top - st.pad;
            penX += w + 1;
            rowH = std::max(rowH, h);
        }
        glyphs.push_back(gl);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!ok)
        return false;

    std::string text;
    char line[512];
    std::snprintf(line, sizeof line,
                  "info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" stretchH=100 smooth=1 aa=1 "
                  "padding=%d,%d,%d,%d spacing=0,0\n",
                  st.face, st.size, st.pad, st.pad, st.pad, st.pad);
    text += line;
    std::snprintf(line, sizeof line, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1\n", lineHeight,
                  base, st.pageW, st.pageH);
    text += line;
    std::snprintf(line, sizeof line, "page id=0 file=\"%s.tga\"\n", st.name);
    text += line;
    std::snprintf(line, sizeof line, "chars count=%d\n", int(glyphs.size()));
    text += line;
    for (const Glyph& g : glyphs)
    {
        std::snprintf(
            line, sizeof line,
            "char id=%-4d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d xadvance=%-5d "
            "page=0  chnl=15\n",
            g.id, g.x, g.y, g.w, g.h, g.xoff, g.yoff, g.adv);
        text += line;
    }
    return WriteText(out + st.name + ".fnt", text) && page.SaveTGA(out + st.name + ".tga");
}
} // namespace

void BakeFonts(Context& ctx)
{
    const FontStyle styles[] = {
        // The in-game clock and statistics: plain white with a thin dark rim for any background.
        {"arial",
         "DejaVuSans.ttf",
         "DejaVu Sans",
         30,
         1,
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {0, 0, 0, 0.85f},
         false,
         512,
         256},
        // Menu text: chunky, light, with a dark outline. At this size the longest label of the
        // menu's right-hand column ("Map Selection") fits its 250-unit buttons at full scale.
        {"five_cents",
         "DejaVuSans-Bold.ttf",
         "DejaVu Sans Bold",
         30,
         2,
         {1, 1, 1, 1},
         {0.78f, 0.82f, 0.9f, 1},
         {0.08f, 0.08f, 0.12f, 1},
         false,
         512,
         256},
        // The same under the mouse: golden fill in an orange glow.
        {"five_cents_mouseover",
         "DejaVuSans-Bold.ttf",
         "DejaVu Sans Bold",
         30,
         2,
         {1, 1, 0.55f, 1},
         {1, 0.6f, 0.05f, 1},
         {1, 0.35f, 0.0f, 0.9f},
         true,
         512,
         256},
    };
    for (const FontStyle& st : styles)
        ctx.Check(BakeFont(ctx.out, st), std::string(st.name) + ".fnt");
}
} // namespace Bake
