/*
 * Draws shapes and text into an array of float colours and saves the result as a TGA file. Each
 * shape gives Coverage a bounding box and an inside test; Coverage samples the pixels and passes
 * the covered fraction to Blend. Glyphs and whole images end in Blend too, so clipping and
 * compositing live there, while Gradient and Noise write pixels directly. Text needs SetFontFolder
 * to be called first.
 */
#include <algorithm>
#include <cmath>
#include <ft2build.h>
#include <map>
#include FT_FREETYPE_H

#include "tools/baker/Bake.h"

namespace Bake
{
Image::Image(int w, int h, Colour fill) : width(w), height(h), px(size_t(w) * h, fill)
{
}

// Source-over blending with colours not premultiplied by alpha, which is why the sums are divided
// by outA. An opaque colour at coverage 0.5 over an empty pixel keeps its full colour and gets
// alpha 0.5. Pixels outside the image are ignored, so callers need not clip.
void Image::Blend(int x, int y, const Colour& c, float coverage)
{
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
        return;
    Colour& d = At(x, y);
    float a = c.a * std::min(coverage, 1.0f);
    float outA = a + d.a * (1 - a);
    // Both layers are fully transparent here, and going on would divide by zero.
    if (outA <= 0)
    {
        d = {0, 0, 0, 0};
        return;
    }
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

template <class F> void Image::Coverage(float x0, float y0, float x1, float y1, const Colour& c, F inside)
{
    int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    int ix1 = std::min(width - 1, int(std::ceil(x1))), iy1 = std::min(height - 1, int(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x)
        {
            int hits = 0;
            // Sixteen points per pixel, at offsets 0.125, 0.375, 0.625 and 0.875 on each axis,
            // smooth the edges: 8 hits give coverage 0.5.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
            Blend(x, y, c, hits / 16.0f);
        }
}

void Image::FillCircle(float cx, float cy, float r, const Colour& c)
{
    Coverage(cx - r, cy - r, cx + r, cy + r, c,
             [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

void Image::FillRing(float cx, float cy, float rIn, float rOut, const Colour& c)
{
    Coverage(cx - rOut, cy - rOut, cx + rOut, cy + rOut, c,
             [&](float x, float y)
             {
                 float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                 return d <= rOut * rOut && d >= rIn * rIn;
             });
}

void Image::FillRect(float x0, float y0, float x1, float y1, const Colour& c)
{
    // The far edges are excluded, so two rectangles sharing an edge never both claim a sample.
    Coverage(x0, y0, x1, y1, c, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

void Image::FillRoundRect(float x0, float y0, float x1, float y1, float r, const Colour& c)
{
    Coverage(x0, y0, x1, y1, c,
             [&](float x, float y)
             {
                 if (x < x0 || x >= x1 || y < y0 || y >= y1)
                     return false;
                 // The nearest point of the rectangle shrunk by r is found first; only near a
                 // corner do both axes differ from it, which rounds the corner. r must not exceed
                 // half of either side, since std::clamp needs its low bound no higher than its
                 // high one.
                 float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
                 return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
             });
}

void Image::FillPolygon(const std::vector<float>& xy, const Colour& c)
{
    // With no points the box stays inverted, so Coverage visits no pixel and the n - 1 below is
    // never used.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
    {
        x0 = std::min(x0, xy[i]), x1 = std::max(x1, xy[i]);
        y0 = std::min(y0, xy[i + 1]), y1 = std::max(y1, xy[i + 1]);
    }
    size_t n = xy.size() / 2;
    Coverage(x0, y0, x1, y1, c,
             [&](float x, float y)
             {
                 bool in = false; // even-odd rule
                 for (size_t i = 0, j = n - 1; i < n; j = i++)
                 {
                     float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                     // Counts the edges crossed to the right of the sample; an odd count means
                     // inside. The first test passes only when the ends lie on different sides of
                     // y, so yj - yi cannot be zero.
                     if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                         in = !in;
                 }
                 return in;
             });
}

void Image::Line(float x0, float y0, float x1, float y1, float t, const Colour& c)
{
    float r = t * 0.5f;
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    Coverage(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, c,
             [&](float x, float y)
             {
                 // f is the nearest position along the segment, held to 0..1, which gives round
                 // ends. A zero-length line becomes a dot of diameter t.
                 float f = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0;
                 float px = x0 + f * dx - x, py = y0 + f * dy - y;
                 return px * px + py * py <= r * r;
             });
}

void Image::Gradient(const Colour& top, const Colour& bottom)
{
    for (int y = 0; y < height; ++y)
    {
        Colour c = Mix(top, bottom, height > 1 ? float(y) / (height - 1) : 0);
        for (int x = 0; x < width; ++x)
            At(x, y) = c;
    }
}

void Image::Noise(float amount, uint32_t seed)
{
    Random rnd(seed);
    for (Colour& c : px)
    {
        // One offset for all three channels changes brightness and leaves alpha alone. Values may
        // leave 0..1 until ToByte clamps them on saving.
        float n = rnd.Range(-amount, amount);
        c.r += n, c.g += n, c.b += n;
    }
}

void Image::Draw(const Image& src, int x, int y)
{
    for (int j = 0; j < src.height; ++j)
        for (int i = 0; i < src.width; ++i)
            Blend(x + i, y + j, src.At(i, j), 1.0f);
}

static uint8_t ToByte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool Image::SaveTGA(const std::string& path, bool alpha) const
{
    std::vector<uint8_t> bytes;
    SpanWriter w(bytes);
    // The header is 18 bytes, and its 16-bit size fields limit each side to 65535.
    w.U8(0);
    w.U8(0);
    w.U8(2); // uncompressed true colour
    for (int i = 0; i < 5; ++i)
        w.U8(0);
    w.U16(0);
    w.U16(0);
    w.U16(uint16_t(width));
    w.U16(uint16_t(height));
    w.U8(alpha ? 32 : 24);
    w.U8(alpha ? 8 : 0); // bottom-left origin, 8 alpha bits
    // Row 0 is the top in memory, so rows go out last to first to match the bottom-left origin;
    // TGA stores blue before green and red.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
        {
            const Colour& c = At(x, y);
            w.U8(ToByte(c.b));
            w.U8(ToByte(c.g));
            w.U8(ToByte(c.r));
            if (alpha)
                w.U8(ToByte(c.a));
        }
    return WriteFile(path, bytes);
}

// ---------------------------------------------------------------- text
static std::string gFontFolder;

// Call this before any text: Face caches by file name alone, so a later change does not affect
// fonts already looked up.
void SetFontFolder(const std::string& dir)
{
    gFontFolder = dir;
}

const std::string& FontFolder()
{
    return gFontFolder;
}

static FT_Face Face(const std::string& file)
{
    static FT_Library lib = nullptr;
    static std::map<std::string, FT_Face> faces;
    if (!lib && FT_Init_FreeType(&lib))
        return nullptr;
    auto it = faces.find(file);
    if (it != faces.end())
        return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, (gFontFolder + "/" + file).c_str(), 0, &face))
    {
        std::fprintf(stderr, "baker: cannot open font %s/%s\n", gFontFolder.c_str(), file.c_str());
        face = nullptr;
    }
    // Failures are stored as null too, so a missing font is reported once and not for every
    // string.
    faces[file] = face;
    return face;
}

// Drawing and measuring share this loop so that their widths agree; a null img only measures. y is
// the baseline, and each byte of text is taken as one character code.
static float Run(Image* img, const std::string& fontFile, int size, float x, float y, const std::string& text,
                 const Colour& c)
{
    FT_Face face = Face(fontFile);
    if (!face)
        return 0;
    FT_Set_Pixel_Sizes(face, 0, size);
    float pen = x;
    for (unsigned char ch : text)
    {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot g = face->glyph;
        if (img)
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned q = 0; q < g->bitmap.width; ++q)
                {
                    float cov = g->bitmap.buffer[r * g->bitmap.pitch + q] / 255.0f;
                    // bitmap_top counts upwards from the baseline, hence the subtraction. Only the
                    // drawing position is cut to whole pixels; pen keeps its fraction.
                    img->Blend(int(pen) + g->bitmap_left + int(q), int(y) - g->bitmap_top + int(r), c, cov);
                }
        // FreeType gives advances in 1/64 pixel, so 1216 moves the pen by 19.
        pen += g->advance.x / 64.0f;
    }
    return pen - x;
}

float DrawText(Image& img, const std::string& fontFile, int pixelSize, float x, float y,
               const std::string& text, const Colour& c)
{
    return Run(&img, fontFile, pixelSize, x, y, text, c);
}

float MeasureText(const std::string& fontFile, int pixelSize, const std::string& text)
{
    return Run(nullptr, fontFile, pixelSize, 0, 0, text, {});
}
} // namespace Bake
