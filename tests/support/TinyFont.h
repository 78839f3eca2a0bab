#pragma once
// A tiny bitmap font for tests that draw text: a 16 x 16 page whose top-left 8 x 8 cell is white
// (glyph 'A') and top-right cell red (glyph 'B'), the rest transparent. Both glyphs advance by 10
// (8 + spacing 2); lines are 20 apart (16 + spacing 4).
#include "engine/render/TGA.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tinyfont
{
inline const char* Descriptor()
{
    return "info face=\"Tiny Test Face\" size=8 bold=0 italic=0 charset=\"\" stretchH=100 "
           "smooth=0 aa=1 padding=0,0,0,0 spacing=2,4\n"
           "common lineHeight=16 base=8 scaleW=16 scaleH=16 pages=1 packed=0\n"
           "page id=0 file=\"tiny.tga\"\n"
           "chars count=2\n"
           "char id=65   x=0     y=0     width=8     height=8     xoffset=0     yoffset=0    "
           "xadvance=8    page=0  chnl=15\n"
           "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
           "kernings count=1\n"
           "kerning first=65 second=66 amount=-1\n";
}

inline bool WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

inline bool WritePage(const std::string& path)
{
    // B, G, R, A rows, bottom row first.
    std::vector<uint8_t> px(16 * 16 * 4, 0);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
        {
            if (15 - row >= 8)
                continue;
            uint8_t* p = &px[(row * 16 + col) * 4];
            p[0] = col < 8 ? 255 : 0;
            p[1] = col < 8 ? 255 : 0;
            p[2] = 255;
            p[3] = 255;
        }
    return Vantor::TGA::Write(path, px.data(), 16, 16, 32);
}

// data/<base>.fnt and data/<base>.tga under the working directory.
inline bool Write(const std::string& base)
{
    mkdir("data", 0755);
    return WritePage("data/" + base + ".tga") && WriteText("data/" + base + ".fnt", Descriptor());
}
} // namespace tinyfont
