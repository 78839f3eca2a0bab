// The application icon for desktops: a lit bomb on an amber tile, drawn anew at every size of
// the icon theme (not scaled down from the largest), so the small ones stay crisp. Written as PNG,
// which is what icon themes and software centres read.
#include "tools/baker/Bake.h"

#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace Bake
{
const char* const kIconName = "org.zarnok.Zarnok";

namespace
{
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

uint8_t Byte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// PNG lengths and checksums are big-endian, unlike every other format the baker writes.
void BigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    BigEndian32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    BigEndian32(out, uint32_t(crc32(0L, out.data() + start, uInt(out.size() - start))));
}
} // namespace

// 8-bit RGBA, no filtering: the icons are small and the bytes must not depend on a zlib build's
// heuristics beyond its fixed compression level.
bool SavePNG(const Image& img, const std::string& path)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(img.height) * (img.width * 4 + 1));
    for (int y = 0; y < img.height; ++y)
    {
        raw.push_back(0);
        for (int x = 0; x < img.width; ++x)
        {
            const Colour& c = img.At(x, y);
            raw.push_back(Byte(c.r));
            raw.push_back(Byte(c.g));
            raw.push_back(Byte(c.b));
            raw.push_back(Byte(c.a));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    BigEndian32(header, uint32_t(img.width));
    BigEndian32(header, uint32_t(img.height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});
    return WriteFile(path, file);
}

Image DrawIcon(int size)
{
    Image img(size, size);
    // Drawn on a 256-unit grid; every length goes through s.
    float s = size / 256.0f;
    const Colour rim{0.45f, 0.20f, 0.05f, 1};
    const Colour tile{0.98f, 0.63f, 0.17f, 1};
    const Colour tileLight{1.0f, 0.78f, 0.35f, 1};
    const Colour body{0.10f, 0.11f, 0.16f, 1};
    const Colour shine{1, 1, 1, 0.45f};
    const Colour metal{0.55f, 0.57f, 0.62f, 1};
    const Colour fuse{0.80f, 0.66f, 0.45f, 1};
    const Colour sparkOuter{1.0f, 0.45f, 0.05f, 1};
    const Colour sparkInner{1.0f, 0.97f, 0.75f, 1};

    // The outline sits on whole pixels and is at least a pixel and a quarter wide, or the
    // smallest sizes get a blurred, washed-out edge.
    float margin = std::floor(8 * s);
    float rimWidth = std::max(10 * s, 1.25f);
    img.FillRoundRect(margin, margin, size - margin, size - margin, 44 * s, rim);
    img.FillRoundRect(margin + rimWidth, margin + rimWidth, size - margin - rimWidth,
                      size - margin - rimWidth, 36 * s, tile);
    // A light band across the top reads as the arena floor's tiles at large sizes and as a
    // highlight at small ones.
    img.FillRoundRect(30 * s, 30 * s, 226 * s, 96 * s, 26 * s, tileLight);

    img.FillCircle(116 * s, 150 * s, 78 * s, body);
    img.FillCircle(92 * s, 124 * s, 22 * s, shine);
    img.FillPolygon({150 * s, 70 * s, 182 * s, 86 * s, 168 * s, 114 * s, 136 * s, 98 * s}, metal);
    // The fuse, bent in two strokes towards the top right corner.
    float fuseWidth = std::max(10 * s, 1.2f);
    img.Line(166 * s, 84 * s, 184 * s, 58 * s, fuseWidth, fuse);
    img.Line(184 * s, 58 * s, 200 * s, 50 * s, fuseWidth, fuse);
    img.FillCircle(204 * s, 46 * s, std::max(24 * s, 2.0f), sparkOuter);
    img.FillCircle(204 * s, 46 * s, std::max(11 * s, 1.0f), sparkInner);
    if (size >= 48)
        for (int ray = 0; ray < 8; ++ray)
        {
            float a = ray * kPi / 4;
            img.Line((204 + 28 * std::cos(a)) * s, (46 + 28 * std::sin(a)) * s, (204 + 40 * std::cos(a)) * s,
                     (46 + 40 * std::sin(a)) * s, 6 * s, sparkOuter);
        }
    return img;
}

void BakeIcons(Context& ctx, const std::string& folder)
{
    std::string root = folder;
    if (!root.empty() && root.back() != '/')
        root += '/';
    for (int size : kIconSizes)
    {
        std::string n = std::to_string(size);
        std::string path = root + n + "x" + n + "/apps/" + kIconName + ".png";
        ctx.Check(SavePNG(DrawIcon(size), path), path);
    }
}
} // namespace Bake
