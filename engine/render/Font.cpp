/*
 * Loads a bitmap font from a text descriptor and a texture page, and draws formatted text with one
 * OpenGL display list per glyph. Load fetches the page, runs ParseFontDescriptor over the file's
 * bytes and compiles the glyphs. PrintText draws at once, while QueueText stores records that
 * DrawQueue draws together. Both ways go through BeginText, DrawString and EndText in that order;
 * the first saves the blend state and the last restores it. The pen position lives in the OpenGL
 * matrix, which each glyph's list moves on.
 */
#include "engine/render/Font.h"

#include "core/LoadCounts.h"
#include "core/Log.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/SpanReader.h"
#include "engine/render/Texture.h"

#include <SDL2/SDL_opengl.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Vantor
{
namespace
{
// Descriptors are a few kilobytes; even one with every kerning pair stays far below this.
constexpr size_t kMaxDescriptorBytes = 16u * 1024u * 1024u;
// The descriptor's lines are read 255 characters at a time, as a 256-byte line buffer would.
constexpr size_t kLineLimit = 255;

class Cursor
{
public:
    // Keeps a pointer to the caller's characters, which must outlive the cursor. No terminating
    // NUL is needed, as reads are bounded by size.
    Cursor(const char* t, size_t n) : text(t), size(n) {}

    // Up to and including the next line feed, at most kLineLimit characters.
    std::string Line()
    {
        // A longer line comes back in pieces: 300 characters give 255 now and the other 45 on the
        // next call.
        size_t start = pos;
        while (pos < size && pos - start < kLineLimit)
        {
            if (text[pos++] == '\n')
                break;
        }
        return std::string(text + start, pos - start);
    }

    // The next blank-separated word; empty at the end.
    std::string Word()
    {
        // The cast is needed because isspace is undefined for negative values, which bytes above
        // 127 have where char is signed.
        while (pos < size && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        size_t start = pos;
        while (pos < size && !std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        return std::string(text + start, pos - start);
    }

private:
    const char* text;
    size_t size;
    size_t pos = 0;
};

int ClampToInt(long long v)
{
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483647LL - 1)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

ResourceCache<Font>& FontCache()
{
    static ResourceCache<Font> cache;
    return cache;
}
} // namespace

FontParse ParseFontDescriptor(const char* text, size_t size, FontDescriptor& out)
{
    out = FontDescriptor();
    Cursor cursor(text, size);

    // A quoted face name may hold blanks; make it one word so the fields after it line up.
    std::string info = cursor.Line();
    bool quoted = false;
    // face="Two Words" becomes face="Two_Words", quotes included. With the blank left in, %255s
    // would stop early and "size=" would not match.
    for (char& c : info)
    {
        if (c == '"')
            quoted = !quoted;
        else if (quoted && c == ' ')
            c = '_';
    }
    char face[256] = {0}, charset[256] = {0};
    int sizeValue = 0, bold = 0, italic = 0, stretch = 0, smooth = 0, aa = 0;
    int padding[4] = {0, 0, 0, 0};
    int spacingX = 0, spacingY = 0;
    // sscanf stops at the first field that does not match, and the later ones stay 0. Of these
    // values only the two spacings are used below.
    std::sscanf(info.c_str(),
                "info face=%255s size=%i bold=%i italic=%i charset=%255s stretchH=%i smooth=%i aa=%i "
                "padding=%i,%i,%i,%i spacing=%i,%i",
                face, &sizeValue, &bold, &italic, charset, &stretch, &smooth, &aa, &padding[0], &padding[1],
                &padding[2], &padding[3], &spacingX, &spacingY);

    // The word "common" and its values.
    cursor.Word();
    std::string common = cursor.Line();
    int lineHeight = 0, base = 0, pages = 0;
    std::sscanf(common.c_str(), " lineHeight=%i base=%i scaleW=%i scaleH=%i pages=%i", &lineHeight, &base,
                &out.scaleW, &out.scaleH, &pages);
    // Texture coordinates are divided by the page size.
    if (out.scaleW <= 0 || out.scaleH <= 0)
        return FontParse::BadHeader;
    // Added in 64 bits to avoid signed overflow. A line height of 32 with a vertical spacing of 2
    // gives 34.
    out.lineAdvance = ClampToInt(static_cast<long long>(lineHeight) + spacingY);

    for (;;)
    {
        std::string word = cursor.Word();
        if (word.empty())
            return FontParse::Ok;
        // The word must match exactly, so "chars" and kerning entries are passed over word by
        // word.
        if (word != "char")
            continue;
        std::string line = cursor.Line();
        int id, x, y, w, h, xo, yo, xa, page;
        int n = std::sscanf(line.c_str(),
                            " id=%i x=%i y=%i width=%i height=%i xoffset=%i yoffset=%i xadvance=%i page=%i",
                            &id, &x, &y, &w, &h, &xo, &yo, &xa, &page);
        // The integers have no initial values and may be read only when all nine were filled. One
        // bad character line fails the whole descriptor.
        if (n < 9)
            return FontParse::BadCharacter;
        // DrawString looks glyphs up by byte, so higher ids could not be reached. A repeated id
        // overwrites the earlier entry.
        if (id < 0 || id > 255)
            continue;
        FontDescriptor::Glyph& g = out.glyphs[id];
        g.defined = true;
        g.x = static_cast<uint16_t>(x);
        g.y = static_cast<uint16_t>(y);
        g.width = static_cast<uint16_t>(w);
        g.height = static_cast<uint16_t>(h);
        g.xoffset = static_cast<int16_t>(xo);
        g.yoffset = static_cast<int16_t>(yo);
        // Horizontal spacing becomes part of the advance: xadvance 10 with spacing 1 gives 11.
        g.xadvance = static_cast<int16_t>(static_cast<long long>(xa) + spacingX);
    }
}

bool Font::Load(const std::string& path)
{
    CountLoad(LoadKind::kFont);
    name = path;

    // fonts/small.fnt gives small.tga: the part up to the first slash goes, then the last three
    // characters are replaced, so the extension must be three long. A backslash counts only if
    // there is no forward slash.
    size_t slash = path.find('/');
    if (slash == std::string::npos)
        slash = path.find('\\');
    std::string pageName = slash == std::string::npos ? path : path.substr(slash + 1);
    pageName = pageName.substr(0, pageName.size() >= 3 ? pageName.size() - 3 : 0) + "tga";
    page = LoadTexture(pageName, 0);
    if (!page)
    {
        WriteLog("Failed to load font texture: %s\n", pageName.c_str());
        return false;
    }

    std::vector<uint8_t> text;
    FontDescriptor descriptor;
    // A file that cannot be read is treated as BadHeader and gets the general load message.
    FontParse result =
        detail::ReadFileBytes(path, text, kMaxDescriptorBytes)
            ? ParseFontDescriptor(reinterpret_cast<const char*>(text.data()), text.size(), descriptor)
            : FontParse::BadHeader;
    if (result == FontParse::BadCharacter)
    {
        WriteLog("Failed to parse font character: %s\n", path.c_str());
        return false;
    }
    if (result != FontParse::Ok)
    {
        WriteLog("Failed to load font: %s\n", path.c_str());
        return false;
    }

    // The page size must be set before CompileGlyph divides by it; the parser has already refused
    // sizes of 0 or less.
    lineAdvance = descriptor.lineAdvance;
    scaleW = descriptor.scaleW;
    scaleH = descriptor.scaleH;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 256; ++i)
    {
        const FontDescriptor::Glyph& d = descriptor.glyphs[i];
        if (!d.defined)
            continue;
        Glyph& g = glyphs[i];
        g.x = d.x;
        g.y = d.y;
        g.width = d.width;
        g.height = d.height;
        g.xoffset = d.xoffset;
        g.yoffset = d.yoffset;
        g.xadvance = d.xadvance;
        CompileGlyph(g);
    }
    return true;
}

void Font::CompileGlyph(Glyph& g)
{
    // When no list can be had, displayList is 0 and DrawString passes over the glyph.
    g.displayList = glGenLists(1);
    if (g.displayList == 0)
        return;
    const float sw = static_cast<float>(scaleW);
    const float sh = static_cast<float>(scaleH);
    // The page is stored bottom row first.
    auto s = [sw](float px) { return px / sw; };
    // On a page 256 pixels high, y = 0 gives t = 1 and y = 64 gives t = 0.75.
    auto t = [sh](float py) { return 1.0f - py / sh; };
    const float x0 = g.x, y0 = g.y, x1 = g.x + g.width, y1 = g.y + g.height;
    const float left = g.xoffset, top = g.yoffset;
    const float right = left + g.width, bottom = top + g.height;

    glNewList(g.displayList, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(s(x0), t(y0));
    glVertex2f(left, top);
    glTexCoord2f(s(x0), t(y1));
    glVertex2f(left, bottom);
    glTexCoord2f(s(x1), t(y1));
    glVertex2f(right, bottom);
    glTexCoord2f(s(x1), t(y0));
    glVertex2f(right, top);
    glEnd();
    // Being part of the list, this leaves the matrix at the next glyph's origin. The text scale is
    // already in the matrix, so the advance scales with the quad.
    glTranslatef(static_cast<float>(g.xadvance), 0.0f, 0.0f);
    glEndList();
}

bool Font::PrintText(float x, float y, float scale, const char* format, ...)
{
    if (!format)
        return false;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Output beyond 1023 characters is cut, and the buffer still ends in a NUL.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    BeginText();
    DrawString(x, y, scale, buffer);
    EndText();
    return true;
}

bool Font::QueueText(float x, float y, float scale, const char* format, ...)
{
    if (!format)
        return false;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    QueuedText record;
    // A second cut, to what the record can hold. The text is copied, so the caller's arguments
    // need not last until DrawQueue.
    size_t length = std::strlen(buffer);
    if (length > sizeof(record.text) - 1)
        length = sizeof(record.text) - 1;
    std::memcpy(record.text, buffer, length);
    record.text[length] = '\0';
    record.x = x;
    record.y = y;
    record.scale = scale;
    queue.Push(record);
    return true;
}

void Font::DrawQueue()
{
    // One pair of BeginText and EndText serves all records, so the blend state is saved and
    // restored once.
    BeginText();
    for (const QueuedText& record : queue)
        DrawString(record.x, record.y, record.scale, record.text);
    EndText();
}

void Font::BeginText()
{
    // Read before the changes below. Each font has one set of saved values, so a second BeginText
    // before EndText would overwrite the caller's state.
    savedBlendEnabled = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC, &savedBlendSrc);
    glGetIntegerv(GL_BLEND_DST, &savedBlendDst);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    BeginScreenSpace();
    if (page)
        page->Bind(0);
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Font::DrawString(float x, float y, float scale, const char* text)
{
    // Starting from identity drops the advances of the string before. Vertices are scaled first
    // and moved last, so x and y are not scaled.
    glLoadIdentity();
    glTranslatef(x, y, 0.0f);
    glScalef(scale, scale, 1.0f);
    if (!text)
        return;
    // Unsigned bytes keep codes 128 to 255 valid as indexes. A character without a list takes up
    // no width.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    {
        if (*c == '\n')
        {
            // With scale 2 and lineAdvance 34, y grows by 68. Reloading the matrix takes the pen
            // back to x.
            y += scale * static_cast<float>(lineAdvance);
            glLoadIdentity();
            glTranslatef(x, y, 0.0f);
            glScalef(scale, scale, 1.0f);
        }
        else if (glyphs[*c].displayList)
        {
            glCallList(glyphs[*c].displayList);
        }
    }
}

void Font::EndText()
{
    EndScreenSpace();
    if (savedBlendEnabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // Restored even when blending was off, so the caller finds its own factors when it next
    // enables blending.
    glBlendFunc(static_cast<GLenum>(savedBlendSrc), static_cast<GLenum>(savedBlendDst));
    ResetTextureUnits();
}

Font* LoadFont(const std::string& name)
{
    return FontCache().Get(name);
}

void ReleaseFonts()
{
    FontCache().ReleaseAll();
}
} // namespace Vantor
