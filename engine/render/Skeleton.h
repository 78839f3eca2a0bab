#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "engine/render/Resource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
// One bone of a ".skl" file. Only parent, name and offset are used; the other fields are kept
// as read so a file can be written back unchanged.
struct Bone
{
    // Index of the parent bone; a bone that names itself is a root.
    int32_t parent = 0;
    uint32_t reserved3[3] = {};
    uint32_t reserved6[6] = {};
    Matrix4 matrixA;
    Matrix4 matrixB;
    // Maps a mesh-space vertex into the bone's space (the inverse of its bind pose).
    Matrix4 offset;
    std::string name;
};

// A bone hierarchy shared through the skeleton cache (root "data/"). Parents come before
// their children; every parent index names a bone of the same skeleton.
class Skeleton : public Resource
{
public:
    // Fails without a message when the file cannot be opened; a malformed file logs why.
    bool Load(const std::string& path) override;

    // Decodes a ".skl" image. On failure logs "Bad skeleton file: ..." and leaves bones empty.
    bool Parse(const uint8_t* data, size_t size, const std::string& path);

    // The ".skl" image of bones, for tools that make the game's skeletons. False (with a log
    // line, nothing written) when a name does not fit in 255 bytes or a parent is not a bone.
    bool Write(std::vector<uint8_t>& out) const;
    bool Save(const std::string& path) const;

    int BoneCount() const { return bones.count; }

    Array<Bone> bones;
};

// The skeleton cache: name relative to its root, shared object or null.
Skeleton* LoadSkeleton(const std::string& name);
ResourceCache<Skeleton>& SkeletonCache();
} // namespace Vantor
