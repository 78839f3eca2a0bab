#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Vantor
{
// An image-file reader: decodes one file into pixels held bottom row first, the order OpenGL
// takes. Each reader decodes from a byte span; Load(path) reads the file and hands its bytes on.
// A failed load leaves Data() null.
class TextureFile
{
public:
    virtual ~TextureFile() = default;
    virtual bool Load(const std::string& path) = 0;
    // The decoded pixels, owned by the reader; null before a successful load.
    virtual const uint8_t* Data() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // 3 or 4 for byte images; 0 for a floating-point picture (three floats a pixel).
    virtual int BytesPerPixel() const = 0;
};

namespace detail
{
inline uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace detail
} // namespace Vantor
