#pragma once
// The ".mdl" mesh file: a subset chunk (id 31) and a geometry chunk (id 30), little-endian.
// Each chunk header is the id and a word readers skip; the writer stores there the file offset
// at which that word stands. The decoder works on a byte span and checks every count against
// the bytes present before it allocates, and refuses data a draw would read out of range.
#include "core/Array.h"
#include "engine/render/MeshGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
constexpr uint32_t kMeshSubsetChunk = 31;
constexpr uint32_t kMeshGeometryChunk = 30;
// A material name holds at most this many bytes, its terminating zero included.
constexpr uint32_t kMeshMaxNameLength = 256;

// A subset as the file holds it: a range of indices and the name of its material, relative to
// the material cache's root ("" = no material).
struct MeshFileSubset
{
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t reserved = 0;
    std::string material;
};

// Decodes a mesh file image into subsets and the client-side arrays of geometry (no upload).
// storageWord receives the file's storage word. On failure logs "Bad mesh file: %s (...)" and
// returns false; the outputs are then unspecified.
bool ParseMeshFile(const uint8_t* data, size_t size, const std::string& path, Array<MeshFileSubset>& subsets,
                   MeshGeometry& geometry, uint32_t& storageWord);

// The file image of subsets and the arrays of geometry, in the layout the decoder reads.
void WriteMeshFile(const Array<MeshFileSubset>& subsets, const MeshGeometry& geometry, uint32_t storageWord,
                   std::vector<uint8_t>& out);

// Empty when everything a draw reads is present: every per-vertex array empty or at least as
// long as positions, every index below the position count, every subset inside the index
// array, every material name shorter than kMeshMaxNameLength. Otherwise what is wrong.
std::string CheckMeshData(const Array<MeshFileSubset>& subsets, const MeshGeometry& geometry);

// Builds a mesh in memory and writes it as a ".mdl" file, for tools that make the game's
// meshes. Fill geometry's arrays (positions always; normals, colours, uv1, uv2, weights,
// boneIndices, tangents, binormals each empty or one entry per position; indices three per
// triangle), add a subset per material, then Save.
class MeshBuilder
{
public:
    // Appends a position and returns its index; push the vertex's other attributes onto the
    // matching arrays of geometry (each array for every vertex or for none).
    uint32_t AddVertex(const Vector3& position);
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // A subset drawing indexCount indices from firstIndex with the named material.
    void AddSubset(uint32_t firstIndex, uint32_t indexCount, const std::string& material);

    // The file image; empty with a log line when CheckMeshData finds a fault.
    std::vector<uint8_t> Bytes() const;
    // Checks, then writes the file; false (with a log line) on a fault or a write error.
    bool Save(const std::string& path) const;

    MeshGeometry geometry;
    Array<MeshFileSubset> subsets;
    // 2 keeps the mesh in client memory when loaded; anything else lets the loader choose.
    uint32_t storage = MeshGeometry::BufferObjects;
};
} // namespace Vantor
