/*
 * Checks decoding of Radiance RGBE images held in memory, from the header through run-length and
 * flat scanlines to float conversion. Files are put together as byte vectors: header text, a size
 * line, then pixel bytes. Decode runs the loader with stderr captured, so a test gets the success
 * flag and the exact message together. The good cases compare decoded quadruples, and the first
 * one floats too; the bad ones expect a message and no pixel data.
 */
#include "engine/render/HDR.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Vantor::HDR;

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The empty line at the end closes the header, so a size line can follow directly.
const std::string kHeader = "#?RADIANCE\nGAMMA=2.2\nEXPOSURE=0.5\nFORMAT=32-bit_rle_rgbe\n\n";

struct Result
{
    bool ok = false;
    std::string err;
};

Result Decode(HDR& hdr, const Bytes& file)
{
    // Capture starts before the load and is read right after it, since gtest allows one stderr
    // capture at a time.
    testing::internal::CaptureStderr();
    Result r;
    r.ok = hdr.LoadFromMemory(file.data(), file.size());
    r.err = testing::internal::GetCapturedStderr();
    return r;
}
} // namespace

TEST(HDR, RunLengthScanlineThenFlatScanline)
{
    // Row 0 is run-length coded per component: R one run, G literals, B two runs, E one run.
    // Row 1 does not start with 2, 2: it and the rest are flat quadruples.
    Bytes rle = {2, 2, 0, 8};
    // A count above 128 repeats the next byte count - 128 times, and a smaller one copies that
    // many bytes. So 136, 10 gives eight tens, and 8 is followed by the literals 0 to 7.
    rle = Cat(rle, {128 + 8, 10});
    rle = Cat(rle, {8, 0, 1, 2, 3, 4, 5, 6, 7});
    rle = Cat(rle, {128 + 4, 20, 128 + 4, 30});
    // Seven times 136, then a single literal 0 for the last pixel, which makes it black.
    rle = Cat(rle, {128 + 7, 136, 1, 0});
    Bytes flat;
    for (int x = 0; x < 8; ++x)
        flat = Cat(flat, {uint8_t(x), 1, 2, 137});
    HDR hdr;
    const Result r = Decode(hdr, Cat(Cat(Text(kHeader + "-Y 2 +X 8\n"), rle), flat));
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(hdr.ProgramType(), "RADIANCE");
    EXPECT_FLOAT_EQ(hdr.Gamma(), 2.2f);
    EXPECT_FLOAT_EQ(hdr.Exposure(), 0.5f);
    ASSERT_EQ(hdr.Width(), 8);
    ASSERT_EQ(hdr.Height(), 2);
    const uint8_t* q = hdr.Data();
    for (int x = 0; x < 8; ++x)
    {
        const Bytes row0(q + x * 4, q + x * 4 + 4);
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ(row0, (Bytes{10, uint8_t(x), uint8_t(x < 4 ? 20 : 30), uint8_t(x < 7 ? 136 : 0)})) << x;
        const Bytes row1(q + 32 + x * 4, q + 32 + x * 4 + 4);
        EXPECT_EQ(row1, (Bytes{uint8_t(x), 1, 2, 137})) << x;
    }

    // Exponent 136 scales by one, 137 by two, 0 means black.
    hdr.ToFloat();
    const float* f = hdr.Floats();
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f[3 * 3 + 0], 10.0f);
    EXPECT_FLOAT_EQ(f[3 * 3 + 1], 3.0f);
    EXPECT_FLOAT_EQ(f[3 * 3 + 2], 20.0f);
    EXPECT_FLOAT_EQ(f[7 * 3 + 0], 0.0f);
    // Row 1, pixel 5 holds 5, 1, 2 with exponent 137, so red is 5 * 2 = 10 and blue 2 * 2 = 4.
    EXPECT_FLOAT_EQ(f[(8 + 5) * 3 + 0], 10.0f);
    EXPECT_FLOAT_EQ(f[(8 + 5) * 3 + 2], 4.0f);
}

TEST(HDR, NarrowImagesAreFlat)
{
    // The first four bytes, 2, 2, 0, 2, look like a scanline marker for width 2, but in an image
    // this narrow they are an ordinary pixel.
    HDR hdr;
    const Result r =
        Decode(hdr, Cat(Text("FORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n"), {2, 2, 0, 2, 5, 6, 7, 8}));
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(Bytes(hdr.Data(), hdr.Data() + 8), (Bytes{2, 2, 0, 2, 5, 6, 7, 8}));
}

// Bad files print their message and hold nothing; sizes the bytes cannot back are refused before
// the image is allocated.
TEST(HDR, BadFilesAreRefusedWithTheirMessage)
{
    const std::string line8 = kHeader + "-Y 1 +X 8\n";
    struct Case
    {
        const char* what;
        Bytes file;
        std::string err;
    };
    // Data that ends early is a read error, while counts or sizes that cannot be right are format
    // errors. The scanlines are 8 wide: 128 + 9 repeats nine times and 9 copies nine bytes, one
    // too many; twelve flat bytes are three pixels out of eight.
    const Case cases[] = {
        {"empty first line", Text("\nFORMAT=32-bit_rle_rgbe\n"),
         "RGBE bad file format: no FORMAT specifier found\n"},
        {"blank before format", Text("#?RGBE\nGAMMA=1\n\nFORMAT=32-bit_rle_rgbe\n"),
         "RGBE bad file format: no FORMAT specifier found\n"},
        {"other format", Text("#?RGBE\nFORMAT=32-bit_rle_xyze\n\n"),
         "RGBE bad file format: no FORMAT specifier found\n"},
        {"no size line", Text(kHeader), "RGBE read error: Input/output error\n"},
        {"empty file", Bytes(), "RGBE read error: Input/output error\n"},
        {"huge size, no pixels", Text(kHeader + "-Y 65535 +X 65535\n"),
         "RGBE read error: Input/output error\n"},
        {"huge flat size", Text(kHeader + "-Y 2000000000 +X 2000000000\n1234"),
         "RGBE read error: Input/output error\n"},
        {"zero size", Text(kHeader + "-Y 0 +X 8\n"), "RGBE bad file format: bad image size\n"},
        {"negative size", Text(kHeader + "-Y 4 +X -8\n"), "RGBE bad file format: bad image size\n"},
        {"wrong scanline width",
         Cat(Text(line8), {2, 2, 0, 9, 128 + 8, 0, 128 + 8, 0, 128 + 8, 0, 128 + 8, 0}),
         "RGBE bad file format: wrong scanline width\n"},
        {"zero count", Cat(Text(line8), {2, 2, 0, 8, 0, 0, 128 + 8, 0, 128 + 8, 0, 128 + 8, 0}),
         "RGBE bad file format: bad scanline data\n"},
        {"run past the scanline",
         Cat(Text(line8), {2, 2, 0, 8, 128 + 9, 0, 128 + 8, 0, 128 + 8, 0, 128 + 8, 0}),
         "RGBE bad file format: bad scanline data\n"},
        {"literals past the scanline", Cat(Text(line8), {2, 2, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "RGBE bad file format: bad scanline data\n"},
        {"literals cut short", Cat(Text(line8), {2, 2, 0, 8, 128 + 4, 0, 4, 1, 2, 3}),
         "RGBE read error: Input/output error\n"},
        {"flat rest cut short", Cat(Text(line8), Bytes(12, 1)), "RGBE read error: Input/output error\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HDR hdr;
        const Result r = Decode(hdr, c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(hdr.Data(), nullptr);
        EXPECT_EQ(r.err, c.err);
    }

    HDR hdr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(hdr.Load("no_such_file.hdr"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file 'no_such_file.hdr'\n");
}
