/*
 * Checks the DDS loader by building small files in memory, decoding them and comparing single
 * pixels with values worked out by hand. Each test fills a description of the header, turns it
 * into bytes together with a surface, and loads the result. Pixels are then read back through a
 * helper that undoes the loader's bottom-first row order. Header and surface are set
 * independently, so a header can promise sizes the surface does not have. The fixture gathers log
 * output in a string, which lets the failure cases check which message ended the load.
 */
#include "engine/render/DDS.h"

#include "core/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Vantor::DDS;

namespace
{
using Bytes = std::vector<uint8_t>;

// Stores v least significant byte first, overwriting in place, so b must already hold at least at
// + 4 bytes.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The first character lands in the lowest byte, so "DXT1" gives 0x31545844 and Put32 writes it
// back out in reading order. The last character is widened before its shift to keep it out of a
// signed int's top bit.
uint32_t Code(const char* s)
{
    return uint32_t(s[0]) | (s[1] << 8) | (s[2] << 16) | (uint32_t(s[3]) << 24);
}

// Header fields a test may vary. The defaults describe a 4 x 4 image, exactly one compressed
// block, with no flags set.
struct Desc
{
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t flags = 0;
    uint32_t linearSize = 0;
    uint32_t depth = 0;
    uint32_t pfFlags = 0;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
};

// Lays out the 4-byte magic and the 124-byte header, then appends the surface untouched. Offsets
// count from the start of the file, magic included. Nothing checks the surface against the header,
// which the size tests depend on.
Bytes Make(const Desc& d, const Bytes& surface)
{
    Bytes b(128, 0);
    b[0] = 'D';
    b[1] = 'D';
    b[2] = 'S';
    b[3] = ' ';
    Put32(b, 4, 124);
    Put32(b, 8, d.flags);
    // Height comes before width in the header.
    Put32(b, 12, d.height);
    Put32(b, 16, d.width);
    Put32(b, 20, d.linearSize);
    Put32(b, 24, d.depth);
    Put32(b, 76, 32);
    Put32(b, 80, d.pfFlags);
    Put32(b, 84, d.fourCC);
    Put32(b, 88, d.bitCount);
    for (int i = 0; i < 4; ++i)
        Put32(b, 92 + 4 * i, d.masks[i]);
    b.insert(b.end(), surface.begin(), surface.end());
    return b;
}

Desc Dxt(const char* code, uint32_t w = 4, uint32_t h = 4)
{
    Desc d;
    d.width = w;
    d.height = h;
    d.pfFlags = DDS::kFourCCFlag;
    d.fourCC = Code(code);
    return d;
}

// A colour block: c0, c1 and the 2-bit index of each of the 16 pixels.
Bytes ColourBlock(uint16_t c0, uint16_t c1, const std::vector<int>& indices)
{
    // Two bits per pixel, first pixel lowest: {3, 2, 1, 0} packs to 0x1B. Pixels left out of the
    // list keep index 0 and so take colour c0; more than 16 entries would shift past the word.
    uint32_t bits = 0;
    for (size_t k = 0; k < indices.size(); ++k)
        bits |= uint32_t(indices[k]) << (2 * k);
    return {uint8_t(c0),   uint8_t(c0 >> 8),   uint8_t(c1),         uint8_t(c1 >> 8),
            uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

// Takes a by value, so the caller's bytes stay unchanged. The block tests pass alpha first because
// the alpha half precedes the colour half in DXT2 to DXT5.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RGBA of source pixel (x, y), y counted from the top as the file stores it.
Bytes At(const DDS& dds, int x, int y)
{
    // Rows are held bottom first: in an image 2 high, y = 0 reads stored row 1. Needs a successful
    // load and coordinates inside the image, as nothing is range-checked. The result has 3 or 4
    // bytes, following the loaded format.
    const int bpp = dds.BytesPerPixel();
    const uint8_t* p = dds.Data() + (size_t(dds.Height() - 1 - y) * dds.Width() + x) * bpp;
    return Bytes(p, p + bpp);
}

class DDSTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetLogSink([this](const std::string& line) { log += line; });
    }
    // The sink captures this, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetLogSink(nullptr); }
    std::string log;
};
} // namespace

TEST_F(DDSTest, Dxt1ThreeColourModeHasTransparentIndexThree)
{
    // c0 = black <= c1 = white: colour 2 is the plain average, colour 3 transparent.
    DDS dds;
    const Bytes file = Make(Dxt("DXT1"), ColourBlock(0x0000, 0xFFFF, {3, 2, 1, 0}));
    ASSERT_TRUE(dds.LoadFromMemory(file.data(), file.size()));
    ASSERT_EQ(dds.BytesPerPixel(), 4);
    // Channels widen by shifting, so white is 248, 252, 248 rather than 255. Index 3 has alpha 0
    // but still carries the two-thirds colour: 2 * 248 / 3 gives 165.
    EXPECT_EQ(At(dds, 0, 0), (Bytes{165, 168, 165, 0}));
    EXPECT_EQ(At(dds, 1, 0), (Bytes{124, 126, 124, 255}));
    EXPECT_EQ(At(dds, 2, 0), (Bytes{248, 252, 248, 255}));
    EXPECT_EQ(At(dds, 3, 0), (Bytes{0, 0, 0, 255}));

    // c0 > c1: four opaque colours at thirds.
    const Bytes four = Make(Dxt("DXT1"), ColourBlock(0xFFFF, 0x0000, {3, 2}));
    ASSERT_TRUE(dds.LoadFromMemory(four.data(), four.size()));
    // Thirds are rounded to nearest: 248 / 3 = 82.67 becomes 83, while 496 / 3 = 165.33 becomes
    // 165.
    EXPECT_EQ(At(dds, 0, 0), (Bytes{83, 84, 83, 255}));
    EXPECT_EQ(At(dds, 1, 0), (Bytes{165, 168, 165, 255}));
}

TEST_F(DDSTest, Dxt3AndDxt5AlphaTables)
{
    const Bytes white = ColourBlock(0xFFFF, 0x0000, {});
    // Explicit alpha: row y is the u16 at byte 2y, pixel x its nibble x.
    const Bytes dxt3Alpha = {0x10, 0x32, 0xA5, 0xF0, 0, 0, 0, 0};
    DDS dds;
    Bytes file = Make(Dxt("DXT3"), Cat(dxt3Alpha, white));
    ASSERT_TRUE(dds.LoadFromMemory(file.data(), file.size()));
    // Each nibble is multiplied by 17 to span 0 to 255. Bytes 0xA5, 0xF0 form 0xF0A5, whose
    // nibbles from the low end are 5, A, 0, F.
    const uint8_t dxt3Expected[8] = {0x00, 0x11, 0x22, 0x33, 0x55, 0xAA, 0x00, 0xFF};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(At(dds, k % 4, k / 4)[3], dxt3Expected[k]) << "pixel " << k;

    // Interpolated alpha: pixel k uses index k for the first eight pixels.
    struct Case
    {
        uint8_t a0, a1;
        uint8_t expected[8];
    };
    // With a0 > a1 the six other entries are sevenths: index 2 is (6 * 200 + 100) / 7 = 186
    // rounded. Otherwise four entries are fifths, index 2 being (4 * 100 + 200) / 5 = 120, and
    // indices 6 and 7 are fixed at 0 and 255.
    const Case cases[] = {
        {200, 100, {200, 100, 186, 171, 157, 143, 129, 114}},
        {100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // Sixteen 3-bit indices fill 48 bits, stored as six bytes after the two endpoints. Pixels
        // 8 to 15 stay at index 0, so pixel (0, 3) must come out as a0.
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= uint64_t(k) << (3 * k);
        Bytes alpha = {c.a0, c.a1};
        for (int i = 0; i < 6; ++i)
            alpha.push_back(uint8_t(bits >> (8 * i)));
        file = Make(Dxt("DXT5"), Cat(alpha, white));
        ASSERT_TRUE(dds.LoadFromMemory(file.data(), file.size()));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(At(dds, k % 4, k / 4)[3], c.expected[k]) << "a0 " << int(c.a0) << " pixel " << k;
        EXPECT_EQ(At(dds, 0, 3)[3], c.a0);
    }
}

TEST_F(DDSTest, PremultipliedFormatsAreUnpremultiplied)
{
    // Alpha 0x88 = 136 everywhere; red 64 becomes 64 * 256 / 136, white saturates.
    const Bytes alpha(8, 0x88);
    // Red 8 in five bits widens to 64. White's 248 * 256 / 136 is 466, which must clamp to 255
    // instead of wrapping.
    const Bytes block = ColourBlock(uint16_t(8 << 11), 0xFFFF, {0, 1});
    DDS dds;
    const Bytes file = Make(Dxt("DXT2"), Cat(alpha, block));
    ASSERT_TRUE(dds.LoadFromMemory(file.data(), file.size()));
    EXPECT_EQ(At(dds, 0, 0), (Bytes{120, 0, 0, 136}));
    EXPECT_EQ(At(dds, 1, 0), (Bytes{255, 255, 255, 136}));
}

TEST_F(DDSTest, BlocksCoverImagesNotAMultipleOfFour)
{
    // 5 x 2: two blocks wide; pixels outside the image are skipped, rows end bottom first.
    DDS dds;
    // The second block contributes just its first column: its pixel 0 is (4, 0) and its pixel 4 is
    // (4, 1).
    const Bytes file = Make(Dxt("DXT1", 5, 2), Cat(ColourBlock(0xFFFF, 0, {0, 0, 0, 0, 1, 1, 1, 1}),
                                                   ColourBlock(0x001F, 0, {0, 0, 0, 0, 1})));
    ASSERT_TRUE(dds.LoadFromMemory(file.data(), file.size()));
    ASSERT_EQ(dds.Width(), 5);
    ASSERT_EQ(dds.Height(), 2);
    EXPECT_EQ(At(dds, 0, 0), (Bytes{248, 252, 248, 255}));
    EXPECT_EQ(At(dds, 0, 1), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(At(dds, 4, 0), (Bytes{0, 0, 248, 255}));
    EXPECT_EQ(At(dds, 4, 1), (Bytes{0, 0, 0, 255}));
}

TEST_F(DDSTest, UncompressedMasks)
{
    struct Case
    {
        const char* what;
        uint32_t pfFlags;
        uint32_t bitCount;
        uint32_t masks[4];
        Bytes pixel;
        Bytes expected;
    };
    // Alpha is scaled to the full range but colour is only shifted: in 0x8F00 alpha 8 becomes
    // 0x88, while red F becomes 240. Entries with pfFlags 0 expect three bytes per pixel.
    const Case cases[] = {
        {"A1R5G5B5 opaque", 1, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xFF, 0xFF}, {248, 248, 248, 255}},
        {"A1R5G5B5 clear", 1, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x00, 0x7C}, {248, 0, 0, 0}},
        {"A4R4G4B4", 1, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x00, 0x8F}, {240, 0, 0, 0x88}},
        {"A8R8G8B8",
         1,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x10, 0x20, 0x30, 0x40},
         {0x30, 0x20, 0x10, 0x40}},
        {"R8G8B8 no alpha", 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10}},
        {"R5G6B5 no alpha", 0, 16, {0xF800, 0x07E0, 0x001F, 0}, {0xFF, 0xFF}, {248, 252, 248}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Desc d;
        d.width = 1;
        d.height = 2;
        d.pfFlags = c.pfFlags;
        d.bitCount = c.bitCount;
        for (int i = 0; i < 4; ++i)
            d.masks[i] = c.masks[i];
        // Neither pitch nor linear-size flag: the computed size is read. The second row is zero.
        const Bytes file = Make(d, Cat(c.pixel, Bytes(c.pixel.size(), 0)));
        DDS dds;
        ASSERT_TRUE(dds.LoadFromMemory(file.data(), file.size()));
        EXPECT_EQ(dds.BytesPerPixel(), int(c.expected.size()));
        EXPECT_EQ(At(dds, 0, 0), c.expected);
        // A zero here shows that the two rows were not swapped or merged.
        EXPECT_EQ(At(dds, 0, 1)[0], 0);
    }
}

// Declared sizes that the bytes do not back fail with their message before anything is
// allocated or read past the file.
TEST_F(DDSTest, SizeLiesFailCleanly)
{
    // A well-formed 2 x 2 image of 24 bits, needing 12 bytes; the variants below each spoil some
    // of its fields.
    Desc rgb;
    rgb.width = 2;
    rgb.height = 2;
    rgb.bitCount = 24;
    rgb.masks[0] = 0xFF0000;
    rgb.masks[1] = 0xFF00;
    rgb.masks[2] = 0xFF;
    // The expected log tells at which stage the load has to stop, not merely that it fails.
    struct Case
    {
        const char* what;
        Desc desc;
        Bytes surface;
        std::string log;
    };
    Desc bigLinear = Dxt("DXT1");
    bigLinear.flags = DDS::kLinearSizeFlag;
    bigLinear.linearSize = 0x7FFFFFFF;
    // 64 x 64 in DXT5 needs 256 blocks of 16 bytes, 4096 in all. The declared 16 bytes are
    // present, so reading succeeds and the shortage shows up in decompression.
    Desc smallLinear = Dxt("DXT5", 64, 64);
    smallLinear.flags = DDS::kLinearSizeFlag;
    smallLinear.linearSize = 16;
    // The product of these three dimensions does not fit in 64 bits, so a size that wrapped could
    // look small enough to pass.
    Desc huge = Dxt("DXT1", 0xFFFFFFFF, 0xFFFFFFFF);
    huge.depth = 0xFFFFFFFF;
    Desc hugeRows = rgb;
    hugeRows.width = 0xFFFFFFFF;
    hugeRows.height = 0xFFFFFFFF;
    hugeRows.flags = DDS::kPitchFlag;
    // No surface bytes are needed at zero width, so the failure comes from creating the image
    // instead of from reading.
    Desc zeroWide = Dxt("DXT1", 0, 4);
    Desc pitchOnDxt = Dxt("DXT1");
    pitchOnDxt.flags = DDS::kPitchFlag;
    Desc noBits = rgb;
    noBits.bitCount = 0;
    Desc wideBits = rgb;
    wideBits.bitCount = 64;
    const Case cases[] = {
        {"linear size beyond the file", bigLinear, Bytes(8, 0), "\tread error\n"},
        {"linear size below the blocks", smallLinear, Bytes(16, 0), "\tdecompress error\n"},
        {"huge dimensions", huge, Bytes(8, 0), "\tread error\n"},
        {"huge rows", hugeRows, Bytes(12, 0), "\tread error\n"},
        {"surface cut short", Dxt("DXT3"), Bytes(15, 0), "\tread error\n"},
        {"zero width", zeroWide, {}, "\terror creating image\n"},
        {"pitch rows on a block format", pitchOnDxt, Bytes(8, 0), "\tdecompress error\n"},
        {"unknown code", Dxt("ATI2"), Bytes(16, 0), "\tunknown format\n"},
        {"zero bit count", noBits, Bytes(12, 0), "\tunknown format\n"},
        {"bit count past 32", wideBits, Bytes(32, 0), "\tunknown format\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The sink appends, so text from the previous case must go before the exact comparison
        // below.
        log.clear();
        const Bytes file = Make(c.desc, c.surface);
        DDS dds;
        EXPECT_FALSE(dds.LoadFromMemory(file.data(), file.size()));
        EXPECT_EQ(dds.Data(), nullptr);
        EXPECT_EQ(log, c.log);
    }
    DDS dds;
    // One byte short of the 128 that magic and header take up.
    const Bytes shortFile(127, 0);
    EXPECT_FALSE(dds.LoadFromMemory(shortFile.data(), shortFile.size()));
    EXPECT_FALSE(dds.Load("no_such_file.dds"));
}
