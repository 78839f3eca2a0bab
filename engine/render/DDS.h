#pragma once
#include "engine/render/TextureFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
// DirectDraw Surface reader: the top mip level of an uncompressed (bit masks) or DXT1-DXT5
// surface, decoded on the processor to 8-bit RGB (no alpha) or RGBA, bottom row first, slices
// one after the other. DXT2 and DXT4 come out un-premultiplied. Messages go to the log.
class DDS : public TextureFile
{
public:
    enum Format
    {
        kUncompressedAlpha = 0,
        kUncompressed = 1,
        kDXT1 = 2,
        kDXT2 = 3,
        kDXT3 = 4,
        kDXT4 = 5,
        kDXT5 = 6,
        kUnknown = 7
    };
    // Flag bits of the surface description and its pixel format.
    static constexpr uint32_t kPitchFlag = 0x8;
    static constexpr uint32_t kLinearSizeFlag = 0x80000;
    static constexpr uint32_t kAlphaPixelsFlag = 0x1;
    static constexpr uint32_t kFourCCFlag = 0x4;

    struct PixelFormat
    {
        uint32_t size = 0;
        uint32_t flags = 0;
        uint32_t fourCC = 0;
        uint32_t rgbBitCount = 0;
        uint32_t redMask = 0;
        uint32_t greenMask = 0;
        uint32_t blueMask = 0;
        uint32_t alphaMask = 0;
    };
    // The first 128 bytes of the file.
    struct Header
    {
        uint32_t magic = 0;
        uint32_t size = 0;
        uint32_t flags = 0;
        uint32_t height = 0;
        uint32_t width = 0;
        uint32_t pitchOrLinearSize = 0;
        uint32_t depth = 0;
        uint32_t mipMapCount = 0;
        uint32_t reserved1[11] = {};
        PixelFormat pixelFormat;
        uint32_t caps[4] = {};
        uint32_t reserved2 = 0;
    };
    static constexpr size_t kHeaderBytes = 128;

    bool Load(const std::string& path) override;
    // Decodes a whole file held in memory. On failure the reader holds no pixels.
    bool LoadFromMemory(const uint8_t* bytes, size_t size);

    const uint8_t* Data() const override { return pixels.empty() ? nullptr : pixels.data(); }
    int Width() const override { return int(width); }
    int Height() const override { return int(height); }
    int BytesPerPixel() const override { return bytesPerPixel; }
    int Depth() const { return int(depth); }
    Format GetFormat() const { return format; }
    const Header& GetHeader() const { return header; }

private:
    bool DecodeUncompressed();
    bool DecodeBlocks();
    void Unpremultiply();
    void Reset();

    Header header;
    // The surface bytes inside the span being decoded; only valid during LoadFromMemory.
    const uint8_t* source = nullptr;
    size_t sourceSize = 0;
    size_t sourceRowBytes = 0;
    Format format = kUnknown;
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint64_t computedSize = 0;
    size_t pixelsSize = 0;
    size_t sliceBytes = 0;
    int bytesPerPixel = 0;
    size_t rowBytes = 0;
};
} // namespace Vantor
