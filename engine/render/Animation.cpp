/*
 * Reads and writes ".anm" animations, a track count followed by the rotation and position keys of
 * each track. Load fetches the file and hands its bytes to Parse, which checks each count against
 * the bytes left before it reserves memory. Save does the reverse through Write, whose field order
 * must match Parse. Animations shared by name come from a single cache.
 */
#include "engine/render/Animation.h"

#include "core/Log.h"
#include "engine/render/SpanReader.h"

namespace Vantor
{
namespace
{
constexpr uint32_t kRotationKeySize = 20;
constexpr uint32_t kPositionKeySize = 16;
} // namespace

bool Animation::Load(const std::string& path)
{
    name = path;
    std::vector<uint8_t> bytes;
    // Parse is not reached, so the tracks from an earlier load remain, while the name is already
    // the new one.
    if (!detail::ReadFileBytes(path, bytes))
        return false;
    return Parse(bytes.data(), bytes.size(), path);
}

bool Animation::Parse(const uint8_t* data, size_t size, const std::string& path)
{
    tracks = Array<AnimationBoneTrack>();
    detail::SpanReader in(data, size);
    uint32_t count = in.U32();
    // Every track holds at least its two key counts.
    if (!in.Ok() || !in.Has(count, 8))
    {
        WriteLog("Bad animation file: %s (track count %u does not fit the file)\n", path.c_str(), count);
        return false;
    }
    // Built in place with room for exactly what the file holds: memory stays a small multiple of
    // the bytes present, however the file divides them into tracks.
    tracks.Reserve(int(count));
    auto fail = [&](const char* what, uint32_t t, uint32_t n)
    {
        WriteLog("Bad animation file: %s (track %u: %u %s keys do not fit)\n", path.c_str(), t, n, what);
        tracks = Array<AnimationBoneTrack>();
        return false;
    };
    for (uint32_t t = 0; t < count; ++t)
    {
        // Raising the count takes the next slot of the reserved storage, so the track is filled
        // where it stays.
        AnimationBoneTrack& track = tracks[tracks.count++];
        uint32_t r = in.U32();
        // Checked before Reserve, so a corrupt count cannot ask for a huge block: 3 rotation keys
        // need 60 bytes still unread.
        if (!in.Ok() || !in.Has(r, kRotationKeySize))
            return fail("rotation", t, r);
        track.rotationKeys.Reserve(int(r));
        for (uint32_t k = 0; k < r; ++k)
        {
            RotationKey key;
            key.x = in.F32();
            key.y = in.F32();
            key.z = in.F32();
            key.w = in.F32();
            key.time = in.I32();
            track.rotationKeys.Push(key);
        }
        uint32_t p = in.U32();
        if (!in.Ok() || !in.Has(p, kPositionKeySize))
            return fail("position", t, p);
        track.positionKeys.Reserve(int(p));
        for (uint32_t k = 0; k < p; ++k)
        {
            PositionKey key;
            key.x = in.F32();
            key.y = in.F32();
            key.z = in.F32();
            key.time = in.I32();
            track.positionKeys.Push(key);
        }
    }
    return true;
}

int Animation::Length() const
{
    if (tracks.count <= 1)
        return 0;
    const AnimationBoneTrack& second = tracks[1];
    // Key times ascend, so the last key has the greatest. Rotation wins even if positions run
    // longer: ends of 900 and 1200 give 900.
    if (second.rotationKeys.count > 0)
        return second.rotationKeys[second.rotationKeys.count - 1].time;
    if (second.positionKeys.count > 0)
        return second.positionKeys[second.positionKeys.count - 1].time;
    return 0;
}

void Animation::Write(std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    detail::SpanWriter out(bytes);
    // One track with 2 rotation keys and 1 position key takes 4 + 8 + 40 + 16 = 68 bytes.
    out.U32(uint32_t(tracks.count));
    for (const AnimationBoneTrack& track : tracks)
    {
        out.U32(uint32_t(track.rotationKeys.count));
        for (const RotationKey& k : track.rotationKeys)
        {
            out.F32(k.x);
            out.F32(k.y);
            out.F32(k.z);
            out.F32(k.w);
            out.I32(k.time);
        }
        out.U32(uint32_t(track.positionKeys.count));
        for (const PositionKey& k : track.positionKeys)
        {
            out.F32(k.x);
            out.F32(k.y);
            out.F32(k.z);
            out.I32(k.time);
        }
    }
}

bool Animation::Save(const std::string& path) const
{
    std::vector<uint8_t> bytes;
    Write(bytes);
    if (!detail::WriteFileBytes(path, bytes))
    {
        WriteLog("Failed to write animation file: %s\n", path.c_str());
        return false;
    }
    return true;
}

ResourceCache<Animation>& AnimationCache()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static ResourceCache<Animation> cache;
    return cache;
}

Animation* LoadAnimation(const std::string& name)
{
    return AnimationCache().Get(name);
}
} // namespace Vantor
