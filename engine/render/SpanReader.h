#pragma once
// Little-endian reading from a byte span for the binary engine formats (meshes, skeletons,
// animations). Every read checks the bytes left; a failed read leaves the reader failed and
// later reads return zero, so a decoder can check once after a group of fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Vantor::detail
{
class SpanReader
{
public:
    SpanReader(const uint8_t* bytes, size_t length) : data(bytes), size(bytes ? length : 0) {}

    bool Ok() const { return ok; }
    size_t Left() const { return size - pos; }
    size_t Position() const { return pos; }

    // True when count records of recordSize bytes are still present; the check decoders make
    // before they allocate room for a count read from the file.
    bool Has(uint64_t count, uint64_t recordSize) const
    {
        if (!ok)
            return false;
        if (recordSize != 0 && count > Left() / recordSize)
            return false;
        return count * recordSize <= Left();
    }

    bool Skip(size_t n)
    {
        if (!ok || n > Left())
            return Fail();
        pos += n;
        return true;
    }

    uint32_t U32()
    {
        if (!ok || Left() < 4)
        {
            Fail();
            return 0;
        }
        const uint8_t* p = data + pos;
        pos += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void Floats(float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = F32();
    }
    const uint8_t* Bytes(size_t n)
    {
        if (!ok || n > Left())
        {
            Fail();
            return nullptr;
        }
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }

private:
    bool Fail()
    {
        ok = false;
        return false;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool ok = true;
};

// Appends little-endian fields for the writers of the same formats (and of the pictures and
// sounds the content baker makes).
class SpanWriter
{
public:
    explicit SpanWriter(std::vector<uint8_t>& target) : out(target) {}
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.insert(out.end(), b, b + 4);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Floats(const float* v, int n)
    {
        for (int i = 0; i < n; ++i)
            F32(v[i]);
    }
    void Bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    size_t Size() const { return out.size(); }

private:
    std::vector<uint8_t>& out;
};

// Far above any mesh, skeleton, animation or picture the game ships; a path naming a device or an
// endless stream stops here instead of taking all memory.
constexpr size_t kMaxEngineFileBytes = size_t(256) << 20;

enum class FileRead
{
    Ok,
    CannotOpen,
    TooLarge,
    Failed, // a read error
};

// The whole file as bytes, as long as it holds at most limit of them; out is empty unless Ok.
inline FileRead ReadFileLimited(const std::string& path, std::vector<uint8_t>& out, size_t limit)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return FileRead::CannotOpen;
    uint8_t chunk[65536];
    FileRead result = FileRead::Ok;
    for (;;)
    {
        size_t n = std::fread(chunk, 1, sizeof(chunk), f);
        if (out.size() + n > limit)
        {
            result = FileRead::TooLarge;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof(chunk))
        {
            if (std::ferror(f))
                result = FileRead::Failed;
            break;
        }
    }
    std::fclose(f);
    if (result != FileRead::Ok)
        out.clear();
    return result;
}

// The whole file as bytes; false when it cannot be opened or read, or is larger than limit.
inline bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out,
                          size_t limit = kMaxEngineFileBytes)
{
    return ReadFileLimited(path, out, limit) == FileRead::Ok;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool good = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    good = (std::fclose(f) == 0) && good;
    return good;
}
} // namespace Vantor::detail
