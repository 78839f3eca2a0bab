/*
 * Decodes true-colour TGA images into R, G, B[, A] bytes and writes uncompressed ones. Load passes
 * the file's bytes to LoadFromMemory, which fills the header, finds the pixel data, lets
 * ReadRunLength or ReadRaw decode it and flips the rows if needed. Both readers call CheckSize
 * before they rely on the header's sizes. After a failed decode the header may still hold the
 * file's values, so Data, not Width or Height, tells whether there is an image.
 */
#include "engine/render/TGA.h"

#include "engine/render/SpanReader.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace Vantor
{
namespace
{
constexpr size_t kHeaderBytes = 18;

// Stores one file pixel (B, G, R[, A]) as R, G, B[, A].
inline void StorePixel(uint8_t* dst, const uint8_t* src, int d)
{
    // The two pixels must not share memory: in place, this store would overwrite the blue byte
    // that dst[2] still needs.
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    for (int i = 3; i < d; ++i)
        dst[i] = src[i];
}
} // namespace

bool TGA::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!detail::ReadFileBytes(path, bytes))
        return false;
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool TGA::LoadFromMemory(const uint8_t* bytes, size_t size)
{
    pixels.clear();
    header = Header();
    if (!bytes || size < kHeaderBytes)
        return false;
    header.idLength = bytes[0];
    header.colourMapType = bytes[1];
    header.imageType = bytes[2];
    for (int i = 0; i < 5; ++i)
        header.colourMapSpec[i] = bytes[3 + i];
    header.xOrigin = detail::ReadU16(bytes + 8);
    header.yOrigin = detail::ReadU16(bytes + 10);
    header.width = detail::ReadU16(bytes + 12);
    header.height = detail::ReadU16(bytes + 14);
    header.bitsPerPixel = bytes[16];
    header.descriptor = bytes[17];

    // The image ID and any colour map sit between the header and the pixels; skipping them keeps
    // files from other tools from being read shifted.
    size_t offset = kHeaderBytes + header.idLength;
    if (header.colourMapType == 1)
    {
        // The colour map's entry count is in bytes 2 and 3 of the specification and the bits per
        // entry in byte 4. Bits are rounded up to whole bytes, so 256 entries of 15 bits take 256
        // * 2 = 512 bytes.
        size_t entries = detail::ReadU16(header.colourMapSpec + 2);
        size_t entryBytes = (header.colourMapSpec[4] + 7u) / 8u;
        offset += entries * entryBytes;
    }
    // An offset past the end becomes an empty span, so the subtraction cannot wrap and the readers
    // fail in their usual way.
    const uint8_t* data = offset <= size ? bytes + offset : bytes + size;
    size_t left = offset <= size ? size - offset : 0;

    bool ok = header.imageType == 10 ? ReadRunLength(data, left) : ReadRaw(data, left);
    if (!ok)
    {
        pixels.clear();
        pixels.shrink_to_fit();
        return false;
    }
    // Bit 5 of the descriptor marks a file stored top row first; flipping it gives the
    // bottom-first order callers expect.
    if (header.descriptor & 32)
        FlipRows();
    return true;
}

bool TGA::CheckSize() const
{
    // At least 24 bits means at least 3 bytes per pixel, which StorePixel reads and which keeps
    // the readers from dividing by zero. The height must not be 0 for FlipRows either.
    if (header.width == 0 || header.height == 0 || header.bitsPerPixel < 24)
    {
        std::printf("something wrong bpp: %i width: %i height: %i\n", header.bitsPerPixel, header.width,
                    header.height);
        return false;
    }
    return true;
}

bool TGA::ReadRaw(const uint8_t* data, size_t size)
{
    if (!CheckSize())
        return false;
    const int d = header.bitsPerPixel / 8;
    // The cast widens the product: 65535 x 65535 does not fit in an int.
    const size_t count = size_t(header.width) * header.height;
    // Checked before allocating, so a short file claiming a huge image costs nothing.
    if (size / size_t(d) < count)
    {
        std::printf("failed to from file (pixel)\n");
        return false;
    }
    try
    {
        pixels.resize(count * d);
    }
    catch (const std::bad_alloc&)
    {
        std::printf("failed to alloc mem of size: %i bytes\n", int(count * d));
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        StorePixel(&pixels[i * d], data + i * d, d);
    return true;
}

bool TGA::ReadRunLength(const uint8_t* data, size_t size)
{
    if (!CheckSize())
        return false;
    const int d = header.bitsPerPixel / 8;
    const size_t count = size_t(header.width) * header.height;

    // Two walks over the packets: the first only checks that the bytes present fill the image, so
    // nothing is allocated for a file that cannot; the second stores.
    for (int pass = 0; pass < 2; ++pass)
    {
        uint8_t* out = nullptr;
        if (pass == 1)
        {
            try
            {
                pixels.resize(count * d);
            }
            catch (const std::bad_alloc&)
            {
                std::printf("failed to alloc mem\n");
                return false;
            }
            out = pixels.data();
        }
        // Both passes start from the same state and take the same path, so the second meets none
        // of the cut-short exits once the first has got through.
        size_t pos = 0;
        size_t stored = 0;
        while (stored < count)
        {
            if (pos >= size)
            {
                std::printf("failed to from file (chunkHead)\n");
                return false;
            }
            const uint8_t head = data[pos++];
            // The top bit of the packet head marks a run, one stored pixel to be repeated; without
            // it that many separate pixels follow.
            if (head >= 128)
            {
                // Every advance of pos is checked against the bytes left, so pos never passes size
                // and this subtraction cannot wrap.
                if (size - pos < size_t(d))
                {
                    std::printf("failed to from file (pixel RLE)\n");
                    std::printf("END OF FILE!!\n");
                    return false;
                }
                // A head of 128 means 1 pixel and 255 means 128. A run reaching past the image is
                // cut to the pixels still missing, which keeps the second pass inside the buffer.
                size_t run = head - 127;
                if (run > count - stored)
                    run = count - stored;
                if (out)
                    for (size_t i = 0; i < run; ++i)
                        StorePixel(out + (stored + i) * d, data + pos, d);
                stored += run;
                pos += d;
            }
            else
            {
                const size_t run = size_t(head) + 1;
                for (size_t i = 0; i < run; ++i)
                {
                    // Surplus pixels in the last packet are ignored and the image still counts as
                    // read. The message waits for the storing pass so that it appears once.
                    if (stored >= count)
                    {
                        if (out)
                            std::printf("ERROR! READ TO MANY PIXELS!\n");
                        break;
                    }
                    if (size - pos < size_t(d))
                    {
                        std::printf("failed to from file (pixel RAW)\n");
                        std::printf("END OF FILE!!\n");
                        return false;
                    }
                    if (out)
                        StorePixel(out + stored * d, data + pos, d);
                    ++stored;
                    pos += d;
                }
            }
        }
    }
    return true;
}

void TGA::FlipRows()
{
    const size_t row = size_t(header.width) * (header.bitsPerPixel / 8);
    std::vector<uint8_t> tmp(row);
    // The indices meet in the middle: with 5 rows, 0 and 4 then 1 and 3 are swapped and row 2
    // stays.
    for (size_t top = 0, bottom = header.height - 1u; top < bottom; ++top, --bottom)
    {
        uint8_t* a = &pixels[top * row];
        uint8_t* b = &pixels[bottom * row];
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
}

bool TGA::Write(const std::string& path, const void* pixels, int width, int height, int bits)
{
    // The header holds 16-bit sizes; anything else would write a file that reads back wrong.
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535 || bits <= 0 || bits > 32 ||
        bits % 8 != 0)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    uint8_t head[kHeaderBytes] = {};
    // Type 2 is uncompressed true colour. The bytes left at zero mean no image ID, no colour map
    // and a bottom-left origin.
    head[2] = 2;
    head[12] = uint8_t(width & 0xFF);
    // Sizes are stored low byte first: a width of 1920 (0x780) becomes 0x80, 0x07.
    head[13] = uint8_t(width >> 8);
    head[14] = uint8_t(height & 0xFF);
    head[15] = uint8_t(height >> 8);
    head[16] = uint8_t(bits);
    const size_t bytes = size_t(width) * size_t(height) * size_t(bits / 8);
    bool ok = std::fwrite(head, 1, sizeof(head), f) == sizeof(head);
    ok = ok && std::fwrite(pixels, 1, bytes, f) == bytes;
    // fclose stands first so the file is closed even after a failed write. Its result counts
    // because buffered bytes may reach the disk only then.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
} // namespace Vantor
