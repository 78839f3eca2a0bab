#pragma once
// Bitmap fonts in the BMFont text descriptor format with one TGA glyph page. Text is placed in the
// 800 x 600 virtual screen (origin top-left, y down). Each glyph is one display list that draws
// its quad and moves the pen on, so a string costs one call per character. Fonts are shared
// through LoadFont and live until the process ends. Main thread only, with a GL context current.
#include "core/Array.h"
#include "engine/render/Resource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantor
{
class Texture;

// What the descriptor says, before anything reaches GL.
struct FontDescriptor
{
    struct Glyph
    {
        bool defined = false;
        uint16_t x = 0, y = 0, width = 0, height = 0;
        // Signed: BMFont writes negative offsets for glyphs that overhang their cell.
        int16_t xoffset = 0, yoffset = 0;
        int16_t xadvance = 0; // the descriptor's xadvance plus the horizontal spacing
    };
    Glyph glyphs[256];
    int lineAdvance = 0; // line height plus the vertical spacing
    int scaleW = 0;
    int scaleH = 0;
};

enum class FontParse
{
    Ok,
    BadHeader,    // no usable page size in the "common" line
    BadCharacter, // a "char" line with fewer than nine values
};

// Reads a descriptor held in memory. Glyph ids outside 0 ... 255 are ignored; counts, pages and
// kerning pairs are skipped, so nothing is sized by the file.
FontParse ParseFontDescriptor(const char* text, size_t size, FontDescriptor& out);

class Font : public Resource
{
public:
    struct Glyph
    {
        uint16_t x = 0, y = 0, width = 0, height = 0;
        int16_t xoffset = 0, yoffset = 0;
        int16_t xadvance = 0;
        unsigned displayList = 0; // 0: nothing to draw, no advance
    };
    struct QueuedText
    {
        char text[256] = {0}; // cut to 255 characters
        float x = 0.0f, y = 0.0f, scale = 1.0f;
    };

    ~Font() override = default;
    // The page "<path after its first slash, extension tga>" through the texture cache, then the
    // descriptor. False, with a log line, when either fails.
    bool Load(const std::string& path) override;

    // Formats (C rules, 1024 characters at most) and draws at once. False only for a null format.
    bool PrintText(float x, float y, float scale, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Formats and appends to the queue, cut to 255 characters. False only for a null format.
    bool QueueText(float x, float y, float scale, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Draws every queued record in order; the queue is kept.
    void DrawQueue();
    void ClearQueue() { queue.count = 0; }

    // Text state: blending, the 800 x 600 projection, no depth test, the page on unit 0.
    void BeginText();
    // A line feed moves down by scale * lineAdvance and back to x.
    void DrawString(float x, float y, float scale, const char* text);
    // Restores what BeginText changed and resets texture units 7 ... 0.
    void EndText();

    const Array<QueuedText>& Queue() const { return queue; }
    const Glyph& GetGlyph(unsigned char c) const { return glyphs[c]; }
    int LineAdvance() const { return lineAdvance; }
    Texture* Page() const { return page; }

private:
    void CompileGlyph(Glyph& glyph);

    Texture* page = nullptr;
    Array<QueuedText> queue;
    Glyph glyphs[256];
    int lineAdvance = 0;
    int scaleW = 0;
    int scaleH = 0;
    int savedBlendSrc = 0;
    int savedBlendDst = 0;
    bool savedBlendEnabled = false;
};

// Cached font for "data/" + name; null when it does not load.
Font* LoadFont(const std::string& name);
// Deletes every cached font (not their display lists, which go with the context). For the end
// of the process and for tests.
void ReleaseFonts();
} // namespace Vantor
