#include "engine/render/TGA.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Vantor::TGA;

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Header(int type, int w, int h, int bits, int descriptor = 0, int idLength = 0)
{
    Bytes b(18, 0);
    b[0] = uint8_t(idLength);
    b[2] = uint8_t(type);
    b[12] = uint8_t(w & 0xFF);
    b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h & 0xFF);
    b[15] = uint8_t(h >> 8);
    b[16] = uint8_t(bits);
    b[17] = uint8_t(descriptor);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Result
{
    bool ok = false;
    std::string out;
    Bytes pixels;
};

Result Decode(const Bytes& file)
{
    TGA tga;
    testing::internal::CaptureStdout();
    Result r;
    r.ok = tga.LoadFromMemory(file.data(), file.size());
    r.out = testing::internal::GetCapturedStdout();
    if (tga.Data())
        r.pixels.assign(tga.Data(), tga.Data() + size_t(tga.Width()) * tga.Height() * tga.BytesPerPixel());
    return r;
}
} // namespace

// Rows in the file are B, G, R, A; memory holds R, G, B, A with the bottom row first whatever
// the file's origin.
TEST(TGA, TopLeftAndBottomLeftOriginsGiveTheSameImage)
{
    const Bytes bottomRow = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes topRow = {11, 12, 13, 14, 15, 16, 17, 18};
    const Result bottomLeft = Decode(Cat(Cat(Header(2, 2, 2, 32, 8), bottomRow), topRow));
    const Result topLeft = Decode(Cat(Cat(Header(2, 2, 2, 32, 8 | 32), topRow), bottomRow));
    ASSERT_TRUE(bottomLeft.ok);
    ASSERT_TRUE(topLeft.ok);
    const Bytes expected = {3, 2, 1, 4, 7, 6, 5, 8, 13, 12, 11, 14, 17, 16, 15, 18};
    EXPECT_EQ(bottomLeft.pixels, expected);
    EXPECT_EQ(topLeft.pixels, expected);

    // The same image run-length coded, top-left first: one run for the top row, raw for the bottom.
    const Bytes rle = Cat(Header(10, 2, 2, 32, 32), {129, 11, 12, 13, 14, 1, 1, 2, 3, 4, 5, 6, 7, 8});
    const Result r = Decode(rle);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 13, 12, 11, 14, 13, 12, 11, 14}));
}

// A packet that claims more pixels than the image has left stores exactly width x height.
TEST(TGA, RunLengthPacketsNeverWritePastTheImage)
{
    struct Case
    {
        const char* what;
        Bytes data;
        Bytes pixels;
        std::string out;
    };
    const Case cases[] = {
        {"run of 5 into 3", {128 + 4, 10, 20, 30}, {30, 20, 10, 30, 20, 10, 30, 20, 10}, ""},
        {"raw of 4 into 3 after one",
         {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {3, 2, 1, 6, 5, 4, 9, 8, 7},
         "ERROR! READ TO MANY PIXELS!\n"},
        {"overrunning raw packet need not be present in full",
         {5, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {3, 2, 1, 6, 5, 4, 9, 8, 7},
         "ERROR! READ TO MANY PIXELS!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Result r = Decode(Cat(Header(10, 3, 1, 24), c.data));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.pixels, c.pixels);
        EXPECT_EQ(r.out, c.out);
    }
}

// Every refusal prints its message, holds no pixels and allocates nothing for sizes the bytes
// cannot back (a 19-byte file claiming 65535 x 65535).
TEST(TGA, BadFilesAreRefusedWithTheirMessage)
{
    struct Case
    {
        const char* what;
        Bytes file;
        std::string out;
    };
    const Case cases[] = {
        {"16 bits", Cat(Header(2, 2, 2, 16), Bytes(8, 0)), "something wrong bpp: 16 width: 2 height: 2\n"},
        {"zero width", Header(2, 0, 2, 24), "something wrong bpp: 24 width: 0 height: 2\n"},
        {"zero height run-length", Header(10, 4, 0, 32), "something wrong bpp: 32 width: 4 height: 0\n"},
        {"short header", Bytes(17, 0), ""},
        {"raw short", Cat(Header(2, 65535, 65535, 32), {0}), "failed to from file (pixel)\n"},
        {"raw one byte short", Cat(Header(2, 2, 1, 24), Bytes(5, 0)), "failed to from file (pixel)\n"},
        {"rle no packet", Header(10, 65535, 65535, 32), "failed to from file (chunkHead)\n"},
        {"rle packets end early", Cat(Header(10, 4, 1, 24), {129, 1, 2, 3}),
         "failed to from file (chunkHead)\n"},
        {"rle run pixel cut", Cat(Header(10, 4, 1, 24), {130, 1, 2}),
         "failed to from file (pixel RLE)\nEND OF FILE!!\n"},
        {"rle raw pixel cut", Cat(Header(10, 4, 1, 24), {3, 1, 2, 3, 4}),
         "failed to from file (pixel RAW)\nEND OF FILE!!\n"},
        {"id field beyond the file", Cat(Header(2, 1, 1, 24, 0, 200), {1, 2, 3}),
         "failed to from file (pixel)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Result r = Decode(c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.pixels.empty());
        EXPECT_EQ(r.out, c.out);
    }
}

// Files from other tools may carry an image ID and a colour map before the pixels.
TEST(TGA, SkipsImageIdAndColourMap)
{
    Bytes withId = Cat(Header(2, 1, 1, 24, 0, 3), {'a', 'b', 'c', 10, 20, 30});
    Bytes withMap = Header(2, 1, 1, 24);
    withMap[1] = 1;
    withMap[5] = 2; // two entries of 24 bits
    withMap[7] = 24;
    withMap = Cat(withMap, {9, 9, 9, 9, 9, 9, 10, 20, 30});
    for (const Bytes& file : {withId, withMap})
    {
        const Result r = Decode(file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pixels, (Bytes{30, 20, 10}));
    }
}

TEST(TGA, WriteThenReadGivesThePixelsBack)
{
    // B, G, R, A from a frame-buffer read, bottom row first: 3 x 2.
    const Bytes bgra = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                        13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const std::string path = "tga_write_test.tga";
    ASSERT_TRUE(TGA::Write(path, bgra.data(), 3, 2, 32));

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes file(100);
    file.resize(std::fread(file.data(), 1, file.size(), f));
    std::fclose(f);
    ASSERT_EQ(file.size(), 18u + bgra.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), Header(2, 3, 2, 32));

    TGA tga;
    ASSERT_TRUE(tga.Load(path));
    ASSERT_EQ(tga.Width(), 3);
    ASSERT_EQ(tga.Height(), 2);
    ASSERT_EQ(tga.BytesPerPixel(), 4);
    Bytes rgba = bgra;
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    EXPECT_EQ(Bytes(tga.Data(), tga.Data() + rgba.size()), rgba);
    std::remove(path.c_str());

    // Sizes the 16-bit header cannot hold are refused rather than written wrong.
    EXPECT_FALSE(TGA::Write(path, bgra.data(), 0, 2, 32));
    EXPECT_FALSE(TGA::Write(path, bgra.data(), 70000, 1, 32));
    EXPECT_FALSE(TGA::Write("no_such_dir/x.tga", bgra.data(), 3, 2, 32));
    EXPECT_FALSE(TGA().Load("no_such_file.tga"));
    // An endless stream is not read without bound.
    EXPECT_FALSE(TGA().Load("/dev/zero"));
}
