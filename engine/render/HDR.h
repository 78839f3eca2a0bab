#pragma once
#include "engine/render/TextureFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
// Radiance RGBE picture ("32-bit_rle_rgbe"), flat or with run-length scanlines. After loading the
// pixels are R, G, B, E byte quadruples in file row order; ToFloat turns them into three floats
// a pixel. Messages go to standard error.
class HDR : public TextureFile
{
public:
    bool Load(const std::string& path) override;
    // Decodes a whole file held in memory. On failure the reader holds no pixels.
    bool LoadFromMemory(const uint8_t* bytes, size_t size);
    // Replaces the quadruples by floats (R, G, B): value * 2^(E - 136), all zero when E is 0.
    void ToFloat();

    // The quadruples, or after ToFloat the floats' bytes; null before a successful load.
    const uint8_t* Data() const override;
    const float* Floats() const { return floats.empty() ? nullptr : floats.data(); }
    int Width() const override { return width; }
    int Height() const override { return height; }
    int BytesPerPixel() const override { return 0; }

    const std::string& ProgramType() const { return programType; }
    float Gamma() const { return gamma; }
    float Exposure() const { return exposure; }

private:
    bool ReadHeader(const uint8_t* data, size_t size, size_t& pos);
    bool ReadPixels(const uint8_t* data, size_t size, size_t pos);

    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgbe;
    std::vector<float> floats;
    std::string programType;
    float gamma = 1.0f;
    float exposure = 1.0f;
};
} // namespace Vantor
