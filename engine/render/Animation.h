#pragma once
#include "core/Array.h"
#include "engine/render/Resource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
struct RotationKey
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    int32_t time = 0;
};

struct PositionKey
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t time = 0;
};

// The keys of one bone. Key times ascend from 0; the last key's time is the loop length.
// An empty track holds no key blocks: files may hold many of them, 8 bytes each.
struct AnimationBoneTrack
{
    AnimationBoneTrack()
    {
        rotationKeys.ShrinkToFit();
        positionKeys.ShrinkToFit();
    }
    Array<RotationKey> rotationKeys;
    Array<PositionKey> positionKeys;
};

// An ".anm" file: track i animates bone i. Shared through the animation cache (root "data/").
class Animation : public Resource
{
public:
    // Fails without a message when the file cannot be opened; a malformed file logs why.
    bool Load(const std::string& path) override;

    // Decodes an ".anm" image. On failure logs "Bad animation file: ..." and leaves no tracks.
    bool Parse(const uint8_t* data, size_t size, const std::string& path);

    // 0 with at most one track; else the last rotation key time of the second track, or its
    // last position key time when it has no rotation keys, or 0.
    int Length() const;

    // The ".anm" image of tracks, for tools that make the game's animations.
    void Write(std::vector<uint8_t>& out) const;
    // False, with a log line, when the file cannot be written.
    bool Save(const std::string& path) const;

    Array<AnimationBoneTrack> tracks;
};

Animation* LoadAnimation(const std::string& name);
ResourceCache<Animation>& AnimationCache();
} // namespace Vantor
