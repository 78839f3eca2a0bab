/*
 * Decodes ".skl" images into bone arrays and encodes them again. Load reads the whole file and
 * hands it to Parse, which fills a local array and gives it to bones only once every record has
 * passed. Save goes the other way, through Write into memory and then to disk. Parse and Write
 * must keep the same field order, so a change to one needs the same change in the other and in
 * kBoneTailSize.
 */
#include "engine/render/Skeleton.h"

#include "core/Log.h"
#include "engine/render/SpanReader.h"

namespace Vantor
{
namespace
{
// A name may hold at most this many bytes, its terminating zero included.
constexpr uint32_t kMaxNameLength = 256;
// Parent, 3 + 6 words and three matrices.
constexpr uint32_t kBoneTailSize = 4 + 12 + 24 + 3 * 64;
} // namespace

bool Skeleton::Load(const std::string& path)
{
    name = path;
    std::vector<uint8_t> bytes;
    if (!detail::ReadFileBytes(path, bytes))
        return false;
    return Parse(bytes.data(), bytes.size(), path);
}

bool Skeleton::Parse(const uint8_t* data, size_t size, const std::string& path)
{
    // Cleared first, so each early return below leaves bones empty even if this object held a
    // skeleton before.
    bones = Array<Bone>();
    detail::SpanReader in(data, size);
    // A record takes at least 4 + 232 = 236 bytes. In a 1000-byte file 996 are left after the
    // count, room for 4 records, so a count of 5 is refused before Reserve sees it.
    uint32_t count = in.U32();
    // The smallest bone record is an empty name's length word and the fixed tail.
    if (!in.Ok() || !in.Has(count, 4 + kBoneTailSize))
    {
        WriteLog("Bad skeleton file: %s (bone count %u does not fit the file)\n", path.c_str(), count);
        return false;
    }
    Array<Bone> read;
    read.Reserve(int(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        Bone bone;
        uint32_t nameLength = in.U32();
        if (nameLength > kMaxNameLength)
        {
            WriteLog("Bad skeleton file: %s (bone %u name length %u)\n", path.c_str(), i, nameLength);
            return false;
        }
        const uint8_t* nameBytes = in.Bytes(nameLength);
        // Has(1, kBoneTailSize) covers all the fixed fields, so the reads after the name cannot
        // run out and need no check of their own.
        if (!in.Ok() || !in.Has(1, kBoneTailSize))
        {
            WriteLog("Bad skeleton file: %s (bone %u cut short)\n", path.c_str(), i);
            return false;
        }
        // The name ends at the first zero or at the stored length: a length of 5 holding "hip" and
        // two zeros gives three characters.
        size_t n = 0;
        while (n < nameLength && nameBytes[n] != 0)
            ++n;
        bone.name.assign(reinterpret_cast<const char*>(nameBytes), n);
        bone.parent = in.I32();
        for (uint32_t& w : bone.reserved3)
            w = in.U32();
        for (uint32_t& w : bone.reserved6)
            w = in.U32();
        in.Floats(bone.matrixA.m, 16);
        in.Floats(bone.matrixB.m, 16);
        in.Floats(bone.offset.m, 16);
        // Poses are composed through the parent index, so it must name a bone of this file.
        if (bone.parent < 0 || uint32_t(bone.parent) >= count)
        {
            WriteLog("Bad skeleton file: %s (bone %u parent %d)\n", path.c_str(), i, bone.parent);
            return false;
        }
        read.Push(bone);
    }
    bones = read;
    return true;
}

bool Skeleton::Write(std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    // All bones are checked before the first byte goes out, so a refusal leaves the vector empty.
    for (int i = 0; i < bones.count; ++i)
    {
        if (bones[i].name.size() + 1 > kMaxNameLength || bones[i].parent < 0 ||
            bones[i].parent >= bones.count)
        {
            WriteLog("Skeleton not written: bone %d (%s) has a bad name or parent\n", i,
                     bones[i].name.c_str());
            return false;
        }
    }
    detail::SpanWriter out(bytes);
    out.U32(uint32_t(bones.count));
    for (const Bone& bone : bones)
    {
        // The stored length counts the terminating zero that c_str() supplies: "hip" is written as
        // 4 and then four bytes.
        out.U32(uint32_t(bone.name.size() + 1));
        out.Bytes(bone.name.c_str(), bone.name.size() + 1);
        out.I32(bone.parent);
        for (uint32_t w : bone.reserved3)
            out.U32(w);
        for (uint32_t w : bone.reserved6)
            out.U32(w);
        out.Floats(bone.matrixA.m, 16);
        out.Floats(bone.matrixB.m, 16);
        out.Floats(bone.offset.m, 16);
    }
    return true;
}

bool Skeleton::Save(const std::string& path) const
{
    std::vector<uint8_t> bytes;
    if (!Write(bytes))
        return false;
    if (!detail::WriteFileBytes(path, bytes))
    {
        WriteLog("Failed to write skeleton file: %s\n", path.c_str());
        return false;
    }
    return true;
}

ResourceCache<Skeleton>& SkeletonCache()
{
    // Built on the first call, so it does not depend on the order in which globals of other files
    // are constructed.
    static ResourceCache<Skeleton> cache;
    return cache;
}

Skeleton* LoadSkeleton(const std::string& name)
{
    return SkeletonCache().Get(name);
}
} // namespace Vantor
