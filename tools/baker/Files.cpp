/*
 * Shared helpers for the baker: colour mixing, file output that creates its folders, a repeatable
 * random generator and the failure count.
 */
#include "tools/baker/Bake.h"

#include <cstdio>
#include <sys/stat.h>

namespace Bake
{
Colour Mix(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

static void MakeParents(const std::string& path)
{
    // For "a/b/c.tga" this makes "a", then "a/b". Results are ignored because existing folders
    // also fail; a real problem shows up when the file is opened.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    MakeParents(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "baker: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that it runs even after a short write; it can also report buffered
    // data that failed to reach the disk.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "baker: short write to %s\n", path.c_str());
    return ok;
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

uint32_t Random::Next()
{
    // xorshift32: tiny, portable and the same everywhere.
    state ^= state << 13;
    // A state of 0 would stay 0 for ever, so seeds must be nonzero.
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void Context::Check(bool ok, const std::string& what)
{
    if (!ok)
    {
        ++failures;
        std::fprintf(stderr, "baker: failed to make %s\n", what.c_str());
    }
}
} // namespace Bake
