#pragma once
#include "engine/render/TextureFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
// Truevision TGA: uncompressed (any type but 10) and run-length (type 10) true colour of 24 or
// 32 bits. Pixels come out R, G, B[, A], bottom row first. Messages go to standard output.
class TGA : public TextureFile
{
public:
    struct Header
    {
        uint8_t idLength = 0;
        uint8_t colourMapType = 0;
        uint8_t imageType = 0;
        uint8_t colourMapSpec[5] = {};
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t bitsPerPixel = 0;
        uint8_t descriptor = 0;
    };

    bool Load(const std::string& path) override;
    // Decodes a whole file held in memory. On failure the reader holds no pixels.
    bool LoadFromMemory(const uint8_t* bytes, size_t size);

    const uint8_t* Data() const override { return pixels.empty() ? nullptr : pixels.data(); }
    int Width() const override { return header.width; }
    int Height() const override { return header.height; }
    int BytesPerPixel() const override { return header.bitsPerPixel / 8; }
    const Header& GetHeader() const { return header; }

    // Writes an uncompressed true-colour file with a bottom-left origin. The pixel bytes
    // (width * height * bits / 8, normally B, G, R, A from a frame-buffer read) are written
    // unchanged. False when the file cannot be written or the size does not fit the format.
    static bool Write(const std::string& path, const void* pixels, int width, int height, int bits);

private:
    bool ReadRaw(const uint8_t* data, size_t size);
    bool ReadRunLength(const uint8_t* data, size_t size);
    bool CheckSize() const;
    void FlipRows();

    Header header;
    std::vector<uint8_t> pixels;
};
} // namespace Vantor
