/*
 * Decodes a Radiance RGBE picture from a file or from memory into byte quadruples and, on request,
 * into floats. Load reads the whole file and passes it to LoadFromMemory, which resets the object
 * and runs ReadHeader, then ReadPixels, over the same bytes. The read position goes from one to
 * the other, so the header has to stop exactly at the first pixel byte. A stage that fails prints
 * its message and returns false, and the pixels are then dropped. ToFloat is a separate later step
 * that frees the quadruples; Data returns whichever form is held.
 */
#include "engine/render/HDR.h"

#include "engine/render/SpanReader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace Vantor
{
namespace
{
constexpr size_t kLineChars = 128;

// One header line the way a 128-character fgets reads it: up to 127 characters, through the
// line end when it comes first. False when no byte is left.
bool ReadLine(const uint8_t* data, size_t size, size_t& pos, char (&line)[kLineChars])
{
    if (pos >= size)
        return false;
    size_t n = 0;
    // One place is kept for the terminator. The remainder of a longer line is not skipped but
    // comes back as the next line.
    while (n + 1 < kLineChars && pos < size)
    {
        const char c = char(data[pos++]);
        line[n++] = c;
        if (c == '\n')
            break;
    }
    line[n] = 0;
    return true;
}

bool ReadError()
{
    // Decoding from memory, a read fails only by running out of bytes.
    std::fprintf(stderr, "RGBE read error: %s\n", std::strerror(EIO));
    return false;
}

bool FormatError(const char* what)
{
    std::fprintf(stderr, "RGBE bad file format: %s\n", what);
    return false;
}
} // namespace

bool HDR::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!detail::ReadFileBytes(path, bytes))
    {
        *this = HDR();
        std::fprintf(stderr, "Error opening file '%s'\n", path.c_str());
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool HDR::LoadFromMemory(const uint8_t* bytes, size_t size)
{
    *this = HDR();
    // With size 0 a null pointer is not read from; the header then fails with a read error.
    if (!bytes)
        size = 0;
    size_t pos = 0;
    if (!ReadHeader(bytes, size, pos) || !ReadPixels(bytes, size, pos))
    {
        rgbe.clear();
        rgbe.shrink_to_fit();
        return false;
    }
    return true;
}

bool HDR::ReadHeader(const uint8_t* data, size_t size, size_t& pos)
{
    char line[kLineChars];
    if (!ReadLine(data, size, pos, line))
        return ReadError();
    if (line[0] == '#' && line[1] == '?')
    {
        // Takes at most 15 characters after the "#?", up to the first white space: "#?RADIANCE"
        // gives "RADIANCE".
        for (size_t i = 2; i < 2 + 15 && line[i] != 0 && !std::isspace(static_cast<unsigned char>(line[i]));
             ++i)
            programType.push_back(line[i]);
        if (!ReadLine(data, size, pos, line))
            return ReadError();
    }
    for (;;)
    {
        float value = 0;
        if (line[0] == 0 || line[0] == '\n')
            return FormatError("no FORMAT specifier found");
        // The comparison includes the line feed, so the line has to match to its last character. A
        // blank line before it ends the load with an error.
        if (std::strcmp(line, "FORMAT=32-bit_rle_rgbe\n") == 0)
            break;
        if (std::sscanf(line, "GAMMA=%g", &value) == 1)
            gamma = value;
        else if (std::sscanf(line, "EXPOSURE=%g", &value) == 1)
            exposure = value;
        if (!ReadLine(data, size, pos, line))
            return ReadError();
    }
    // Lines before the size line are skipped, blank ones too. "-Y 480 +X 640" sets height 480 and
    // width 640, and pos then stands on the first pixel byte.
    for (;;)
    {
        if (!ReadLine(data, size, pos, line))
            return ReadError();
        int h = 0, w = 0;
        if (std::sscanf(line, "-Y %d +X %d", &h, &w) == 2)
        {
            height = h;
            width = w;
            break;
        }
    }
    if (width <= 0 || height <= 0)
    {
        width = height = 0;
        return FormatError("bad image size");
    }
    return true;
}

bool HDR::ReadPixels(const uint8_t* data, size_t size, size_t pos)
{
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    // A run-length scanline stores its width in 15 bits, and the format uses that coding only from
    // 8 pixels up. Other widths are read as plain quadruples.
    const bool flatOnly = width < 8 || width > 0x7fff;
    // The least a scanline can take in the file; an image the bytes cannot fill fails here,
    // before its buffer is allocated.
    const size_t lineMin = flatOnly ? 4 * w : 4 + 4 * 2 * ((w + 126) / 127);
    const size_t left = size - pos;
    // A coded line needs a 4-byte head and, for each of its 4 channels, 2 bytes per started 127
    // pixels: width 512 gives 4 + 8 * 5 = 44. Dividing the bytes left avoids a product of h and
    // lineMin that could overflow.
    if (lineMin == 0 || h > left / lineMin)
    {
        width = height = 0;
        return ReadError();
    }
    try
    {
        rgbe.resize(w * h * 4);
    }
    catch (const std::bad_alloc&)
    {
        width = height = 0;
        return ReadError();
    }

    // Fills the picture from byte offset `from` to its end in one copy. Too few bytes is an error;
    // bytes after the last pixel are ignored.
    auto readFlat = [&](size_t from)
    {
        const size_t need = rgbe.size() - from;
        if (size - pos < need)
            return ReadError();
        std::memcpy(rgbe.data() + from, data + pos, need);
        pos += need;
        return true;
    };
    if (flatOnly)
        return readFlat(0);

    std::vector<uint8_t> line;
    try
    {
        line.resize(4 * w);
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "RGBE error: %s\n", "unable to allocate buffer space");
        return false;
    }
    for (size_t y = 0; y < h; ++y)
    {
        uint8_t* out = rgbe.data() + y * w * 4;
        if (size - pos < 4)
            return ReadError();
        const uint8_t* head = data + pos;
        pos += 4;
        if (head[0] != 2 || head[1] != 2 || (head[2] & 0x80))
        {
            // Not run-length coded: this and every later scanline are flat, and these four bytes
            // are the first pixel.
            std::memcpy(out, head, 4);
            return readFlat(y * w * 4 + 4);
        }
        if ((size_t(head[2]) << 8 | head[3]) != w)
            return FormatError("wrong scanline width");
        // The channels follow one another, each coded on its own. A run must not cross into the
        // next channel, so count is checked against what is left of this one.
        for (int c = 0; c < 4; ++c)
        {
            uint8_t* p = line.data() + c * w;
            uint8_t* const end = p + w;
            while (p < end)
            {
                if (size - pos < 2)
                    return ReadError();
                size_t count = data[pos];
                // Above 128 the byte is a run length plus 128: the bytes 131, 7 write three
                // sevens. From 1 to 128 it is the number of literal bytes that follow.
                if (count > 128)
                {
                    count -= 128;
                    if (count > size_t(end - p))
                        return FormatError("bad scanline data");
                    std::memset(p, data[pos + 1], count);
                    p += count;
                    pos += 2;
                }
                else
                {
                    if (count == 0 || count > size_t(end - p))
                        return FormatError("bad scanline data");
                    ++pos;
                    if (size - pos < count)
                        return ReadError();
                    std::memcpy(p, data + pos, count);
                    p += count;
                    pos += count;
                }
            }
        }
        // Turns the four channel rows into pixels: with w = 8, the green of pixel 2 goes from
        // line[10] to out[9].
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = line[c * w + x];
    }
    return true;
}

void HDR::ToFloat()
{
    // Covers a call before a load and a second call, when the quadruples are already gone.
    if (rgbe.empty())
        return;
    const size_t count = size_t(width) * size_t(height);
    floats.assign(count * 3, 0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* q = &rgbe[i * 4];
        if (q[3] == 0)
            continue;
        // 136 is the exponent bias of 128 plus 8 for the mantissa bits: mantissa 128 with exponent
        // 129 gives 128 * 2^-7 = 1.0.
        const float f = std::ldexp(1.0f, int(q[3]) - 136);
        floats[i * 3 + 0] = q[0] * f;
        floats[i * 3 + 1] = q[1] * f;
        floats[i * 3 + 2] = q[2] * f;
    }
    rgbe.clear();
    rgbe.shrink_to_fit();
}

// The pointer is into the object's own buffers, so it does not outlast the next load or the
// conversion to floats.
const uint8_t* HDR::Data() const
{
    if (!floats.empty())
        return reinterpret_cast<const uint8_t*>(floats.data());
    return rgbe.empty() ? nullptr : rgbe.data();
}
} // namespace Vantor
