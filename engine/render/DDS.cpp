/*
 * Decodes a DDS image, block-compressed or uncompressed, into plain 8-bit RGB or RGBA pixels
 * stored bottom row first. LoadFromMemory reads the header, picks the format, and proves that the
 * source holds all the bytes the decoder will walk before it allocates the output. DecodeBlocks or
 * DecodeUncompressed then fills the pixels without bounds checks of its own, so those size checks
 * must come first. The source pointer borrows the caller's buffer and is valid only during the
 * load.
 */
#include "engine/render/DDS.h"

#include "core/Log.h"
#include "engine/render/SpanReader.h"

#include <algorithm>
#include <new>

namespace Vantor
{
namespace
{
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    // The first character lands in the low byte, as in a little-endian read of the file: DXT1 is
    // 0x31545844. Going through uint8_t keeps a negative char from spreading its sign bits.
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// a * b, or false when the product does not fit 64 bits.
inline bool Mul(uint64_t a, uint64_t b, uint64_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

// Pulls one colour channel out of a packed pixel and scales it up to 8 bits. The mask 0xF800 gives
// shift 11 and 5 bits, so loss 3, and a full channel reads 31 << 3 = 248. A zero mask keeps shift
// 32, which makes Extract return 0.
struct Channel
{
    int shift = 32;
    int loss = 8;
    uint32_t mask = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (m == 0)
            return;
        shift = __builtin_ctz(m);
        int ones = 0;
        // The bound stops a mask that reaches bit 31, such as 0xFF000000, from being shifted by
        // 32, which is undefined.
        while (shift + ones < 32 && (m >> (shift + ones)) & 1u)
            ++ones;
        loss = std::max(0, 8 - ones);
    }
    uint8_t Extract(uint32_t pixel) const
    {
        if (shift >= 32)
            return 0;
        return uint8_t(((pixel & mask) >> shift) << loss);
    }
};

struct Colour
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// The missing low bits stay zero, so full white 0xFFFF becomes (248, 252, 248), not 255 in each
// channel.
Colour Expand565(uint16_t c)
{
    Colour out;
    out.r = uint8_t((c >> 11) << 3);
    out.g = uint8_t(((c >> 5) & 63) << 2);
    out.b = uint8_t((c & 31) << 3);
    return out;
}

// The four colours of a colour block. DXT1 switches to three colours plus transparency when
// c0 <= c1; the other block kinds always use four.
void DecodeColourTable(const uint8_t* block, bool dxt1, Colour table[4])
{
    const uint16_t c0 = detail::ReadU16(block);
    const uint16_t c1 = detail::ReadU16(block + 2);
    table[0] = Expand565(c0);
    table[1] = Expand565(c1);
    const Colour& a = table[0];
    const Colour& b = table[1];
    if (!dxt1 || c0 > c1)
    {
        // Thirds between the endpoints, with 1 added for rounding: reds of 248 and 0 give 165 and
        // 83.
        table[2] = {uint8_t((2 * a.r + b.r + 1) / 3), uint8_t((2 * a.g + b.g + 1) / 3),
                    uint8_t((2 * a.b + b.b + 1) / 3), 255};
        table[3] = {uint8_t((a.r + 2 * b.r + 1) / 3), uint8_t((a.g + 2 * b.g + 1) / 3),
                    uint8_t((a.b + 2 * b.b + 1) / 3), 255};
    }
    else
    {
        // Entry 2 is the plain average; entry 3 is the transparent one, with alpha 0 although it
        // still carries a colour.
        table[2] = {uint8_t((a.r + b.r) / 2), uint8_t((a.g + b.g) / 2), uint8_t((a.b + b.b) / 2), 255};
        table[3] = {uint8_t((a.r + 2 * b.r + 1) / 3), uint8_t((a.g + 2 * b.g + 1) / 3),
                    uint8_t((a.b + 2 * b.b + 1) / 3), 0};
    }
}

// Fills the eight alphas that a block's 3-bit indices choose from. Endpoints 255 and 0 give six
// steps between them, from 219 down to 36. Endpoints 0 and 255, not being in descending order,
// give four, 51 to 204, plus fixed 0 and 255. Equal endpoints take the second form.
void DecodeAlphaTable(uint8_t a0, uint8_t a1, uint8_t table[8])
{
    table[0] = a0;
    table[1] = a1;
    if (a0 > a1)
    {
        for (int i = 1; i <= 6; ++i)
            table[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    }
    else
    {
        for (int i = 1; i <= 4; ++i)
            table[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        table[6] = 0;
        table[7] = 255;
    }
}
} // namespace

// Runs at the start of each load, so the object can be reused and a failed load shows nothing of
// the image before it. The shrink asks for the old pixel memory to be released as well.
void DDS::Reset()
{
    header = Header();
    source = nullptr;
    sourceSize = 0;
    sourceRowBytes = 0;
    format = kUnknown;
    pixels.clear();
    pixels.shrink_to_fit();
    width = height = 0;
    depth = 1;
    computedSize = 0;
    pixelsSize = sliceBytes = rowBytes = 0;
    bytesPerPixel = 0;
}

bool DDS::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!detail::ReadFileBytes(path, bytes))
    {
        Reset();
        return false;
    }
    WriteLog("Loading texture: %s\n", path.c_str());
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool DDS::LoadFromMemory(const uint8_t* bytes, size_t size)
{
    Reset();
    if (!bytes || size < kHeaderBytes)
        return false;

    uint32_t words[32];
    for (int i = 0; i < 32; ++i)
        words[i] = detail::ReadU32(bytes + 4 * i);
    header.magic = words[0];
    header.size = words[1];
    header.flags = words[2];
    header.height = words[3];
    header.width = words[4];
    header.pitchOrLinearSize = words[5];
    header.depth = words[6];
    header.mipMapCount = words[7];
    for (int i = 0; i < 11; ++i)
        header.reserved1[i] = words[8 + i];
    PixelFormat& pf = header.pixelFormat;
    pf.size = words[19];
    pf.flags = words[20];
    pf.fourCC = words[21];
    pf.rgbBitCount = words[22];
    pf.redMask = words[23];
    pf.greenMask = words[24];
    pf.blueMask = words[25];
    pf.alphaMask = words[26];
    for (int i = 0; i < 4; ++i)
        header.caps[i] = words[27 + i];
    header.reserved2 = words[31];

    width = header.width;
    height = header.height;
    // A flat image may store depth 0; left so, it would turn each size product below into zero.
    depth = header.depth == 0 ? 1 : header.depth;
    if (header.depth == 0)
        header.depth = 1;

    // Rounds up to whole 4-pixel blocks: width 5 needs 2. The widening to 64 bits keeps the + 3
    // from wrapping for widths near the 32-bit limit.
    const uint64_t blocksX = (uint64_t(width) + 3) / 4;
    const uint64_t blocksY = (uint64_t(height) + 3) / 4;
    const uint32_t sourcePixelBytes = pf.rgbBitCount / 8;
    // Sizes that overflow can never be present in a file; saturating keeps them failing the checks.
    auto product = [](std::initializer_list<uint64_t> factors)
    {
        uint64_t v = 1;
        for (uint64_t f : factors)
            if (!Mul(v, f, v))
                return UINT64_MAX;
        return v;
    };
    size_t blockBytes = 0;
    if (pf.flags & kFourCCFlag)
    {
        const uint64_t blocks = product({blocksX, blocksY, (uint64_t(depth) + 3) / 4});
        switch (pf.fourCC)
        {
        case FourCC('D', 'X', 'T', '1'):
            format = kDXT1;
            blockBytes = 8;
            break;
        case FourCC('D', 'X', 'T', '2'):
            format = kDXT2;
            blockBytes = 16;
            break;
        case FourCC('D', 'X', 'T', '3'):
            format = kDXT3;
            blockBytes = 16;
            break;
        case FourCC('D', 'X', 'T', '4'):
            format = kDXT4;
            blockBytes = 16;
            break;
        case FourCC('D', 'X', 'T', '5'):
            format = kDXT5;
            blockBytes = 16;
            break;
        default:
            format = kUnknown;
        }
        computedSize = product({blocks, blockBytes});
    }
    else
    {
        format = (pf.flags & kAlphaPixelsFlag) ? kUncompressedAlpha : kUncompressed;
        computedSize = product({height, sourcePixelBytes, depth, width});
        // A pixel is read as one 32-bit value; other widths have no meaning for the masks.
        if (sourcePixelBytes < 1 || sourcePixelBytes > 4)
            format = kUnknown;
    }
    if (format == kUnknown)
    {
        WriteLog("\tunknown format\n");
        return false;
    }

    uint64_t linearSize = header.pitchOrLinearSize;
    // With neither size flag set, the computed size stands in for the declared one. The header
    // field is capped at 32 bits, while linearSize keeps the full value for the check.
    if (!(header.flags & (kPitchFlag | kLinearSizeFlag)))
    {
        header.flags |= kLinearSizeFlag;
        linearSize = computedSize;
        header.pitchOrLinearSize = uint32_t(std::min<uint64_t>(computedSize, UINT32_MAX));
    }

    const uint64_t available = size - kHeaderBytes;
    uint64_t wanted = 0;
    sourceRowBytes = size_t(std::min<uint64_t>(uint64_t(width) * sourcePixelBytes, SIZE_MAX));
    // With only the pitch flag set the size follows from the dimensions, since the decoder reads
    // rows packed without padding.
    if (header.flags & kLinearSizeFlag)
        wanted = linearSize;
    else
        wanted = product({height, depth, width, sourcePixelBytes});
    if (wanted > available)
    {
        WriteLog("\tread error\n");
        return false;
    }
    source = bytes + kHeaderBytes;
    sourceSize = size_t(wanted);

    // The declared sizes may not match what the decoder walks; it must stay inside the source.
    const uint64_t needed = (format == kUncompressed || format == kUncompressedAlpha)
                                ? product({width, height, depth, sourcePixelBytes})
                                : product({blocksX, blocksY, depth, blockBytes});
    // An 8 x 8 DXT1 image needs 2 * 2 * 8 = 32 bytes. A header that declares 16 passes the check
    // above if they are present, and is refused here.
    if (needed > sourceSize)
    {
        WriteLog("\tdecompress error\n");
        source = nullptr;
        return false;
    }

    // DXT1 gets an alpha byte too, because its blocks can hold transparent pixels.
    bytesPerPixel = format == kUncompressed ? 3 : 4;
    rowBytes = size_t(width) * bytesPerPixel;
    sliceBytes = rowBytes * height;
    pixelsSize = sliceBytes * depth;
    // A zero width or height ends here as a failure instead of an empty image.
    bool created = pixelsSize > 0;
    if (created)
    {
        try
        {
            pixels.resize(pixelsSize);
        }
        catch (const std::bad_alloc&)
        {
            created = false;
        }
    }
    if (!created)
    {
        WriteLog("\terror creating image\n");
        source = nullptr;
        pixels.clear();
        return false;
    }

    const bool decoded =
        (format == kUncompressed || format == kUncompressedAlpha) ? DecodeUncompressed() : DecodeBlocks();
    // Load's byte vector goes away when it returns, so the pointer must not outlive the decoding.
    source = nullptr;
    if (!decoded)
    {
        WriteLog("\tdecompress error\n");
        pixels.clear();
        return false;
    }
    // These two formats store colours already multiplied by alpha; the others are left as decoded.
    if (format == kDXT2 || format == kDXT4)
        Unpremultiply();
    return true;
}

bool DDS::DecodeUncompressed()
{
    const PixelFormat& pf = header.pixelFormat;
    const Channel red(pf.redMask), green(pf.greenMask), blue(pf.blueMask), alpha(pf.alphaMask);
    const uint32_t inBytes = pf.rgbBitCount / 8;
    const uint8_t* src = source;
    for (uint32_t s = 0; s < depth; ++s)
    {
        uint8_t* slice = pixels.data() + size_t(s) * sliceBytes;
        for (uint32_t y = 0; y < height; ++y)
        {
            // Source rows run top to bottom and the output bottom to top: of 4 rows, the first is
            // written to row 3.
            uint8_t* out = slice + size_t(height - 1 - y) * rowBytes;
            for (uint32_t x = 0; x < width; ++x, src += inBytes)
            {
                uint32_t v = 0;
                for (uint32_t i = 0; i < inBytes; ++i)
                    v |= uint32_t(src[i]) << (8 * i);
                out[0] = red.Extract(v);
                out[1] = green.Extract(v);
                out[2] = blue.Extract(v);
                if (bytesPerPixel == 4)
                {
                    uint8_t a = alpha.Extract(v);
                    // Stretches short alphas so that opaque reaches 255. One bit (loss 7) reads
                    // 128 when set and becomes 255; four bits (loss 4) read at most 240, and 240 |
                    // 15 is 255.
                    if (alpha.loss > 6)
                        a = a ? 255 : 0;
                    else if (alpha.loss >= 4)
                        a = uint8_t(a | (a >> 4));
                    out[3] = a;
                }
                out += bytesPerPixel;
            }
        }
    }
    return true;
}

bool DDS::DecodeBlocks()
{
    const bool dxt1 = format == kDXT1;
    const bool explicitAlpha = format == kDXT2 || format == kDXT3;
    const size_t blockBytes = dxt1 ? 8 : 16;
    const uint32_t blocksX = (width + 3) / 4;
    const uint32_t blocksY = (height + 3) / 4;
    const uint8_t* block = source;
    // The block pointer runs on across rows and slices without being reset, so the loops must
    // visit blocks in file order.
    for (uint32_t s = 0; s < depth; ++s)
    {
        uint8_t* slice = pixels.data() + size_t(s) * sliceBytes;
        for (uint32_t by = 0; by < blocksY; ++by)
        {
            for (uint32_t bx = 0; bx < blocksX; ++bx, block += blockBytes)
            {
                // DXT1 blocks are colour only; in the others 8 bytes of alpha come first.
                const uint8_t* colourBlock = dxt1 ? block : block + 8;
                Colour table[4];
                DecodeColourTable(colourBlock, dxt1, table);
                const uint32_t indices = detail::ReadU32(colourBlock + 4);
                uint8_t alphaTable[8];
                uint64_t alphaBits = 0;
                // Two endpoint bytes, then 48 bits that hold sixteen 3-bit indices, gathered into
                // one integer because an index can straddle two bytes.
                if (!dxt1 && !explicitAlpha)
                {
                    DecodeAlphaTable(block[0], block[1], alphaTable);
                    for (int i = 0; i < 6; ++i)
                        alphaBits |= uint64_t(block[2 + i]) << (8 * i);
                }
                for (uint32_t py = 0; py < 4; ++py)
                {
                    const uint32_t y = by * 4 + py;
                    // Edge blocks reach past the image when a side is not a multiple of 4: at
                    // width 5 the second block supplies column 4 only.
                    if (y >= height)
                        break;
                    uint8_t* row = slice + size_t(height - 1 - y) * rowBytes;
                    for (uint32_t px = 0; px < 4; ++px)
                    {
                        const uint32_t x = bx * 4 + px;
                        if (x >= width)
                            break;
                        // Pixels are numbered row by row: px 2, py 1 is pixel 6, with its colour
                        // index at bits 12 and 13 and its alpha index at bits 18 to 20.
                        const int k = int(4 * py + px);
                        Colour c = table[(indices >> (2 * k)) & 3];
                        if (explicitAlpha)
                        {
                            // Each block row has 16 bits of alpha, 4 per pixel. Repeating the
                            // nibble fills the byte: 10 becomes 170 and 15 becomes 255.
                            const uint16_t rowAlpha = detail::ReadU16(block + 2 * py);
                            const uint8_t a = (rowAlpha >> (4 * px)) & 15;
                            c.a = uint8_t(a | (a << 4));
                        }
                        else if (!dxt1)
                        {
                            c.a = alphaTable[(alphaBits >> (3 * k)) & 7];
                        }
                        uint8_t* out = row + size_t(x) * 4;
                        out[0] = c.r;
                        out[1] = c.g;
                        out[2] = c.b;
                        out[3] = c.a;
                    }
                }
            }
        }
    }
    return true;
}

// Divides the colours by their alpha in place. It steps 4 bytes at a time, so it is only for the
// formats with an alpha byte.
void DDS::Unpremultiply()
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        const unsigned a = pixels[i + 3];
        // Nothing can be recovered at alpha 0, and the division below would be by zero.
        if (a == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = uint8_t(std::min(255u, pixels[i + c] * 256u / a));
    }
}
} // namespace Vantor
