/*
 * Converts meshes between their file bytes and arrays in memory. A file is a subset chunk followed
 * by a geometry chunk: the storage word, then ten arrays, each a count followed by its elements.
 * ParseMeshFile and WriteMeshFile must go through the fields in the same order, since nothing in
 * the data names an array. CheckMeshData holds the rules that make a mesh drawable; ParseMeshFile
 * applies it after reading, and MeshBuilder, which assembles a mesh in memory, applies it before
 * writing.
 */
#include "engine/render/MeshFile.h"

#include "core/Log.h"
#include "engine/render/SpanReader.h"

#include <climits>

namespace Vantor
{
namespace
{
using detail::SpanReader;
using detail::SpanWriter;

// One overload per element type lets ReadArray pick by T. Values are read field by field, so
// struct padding never matters, but the bytes read must equal the elementSize passed to ReadArray:
// 4, 12, 8 and 16.
void ReadElement(SpanReader& in, uint32_t& v)
{
    v = in.U32();
}
void ReadElement(SpanReader& in, Vector3& v)
{
    v.x = in.F32();
    v.y = in.F32();
    v.z = in.F32();
}
void ReadElement(SpanReader& in, MeshGeometry::Float2& v)
{
    v.u = in.F32();
    v.v = in.F32();
}
void ReadElement(SpanReader& in, MeshGeometry::Float4& v)
{
    v.x = in.F32();
    v.y = in.F32();
    v.z = in.F32();
    v.w = in.F32();
}

// Each overload writes the fields in the order its ReadElement counterpart reads them.
void WriteElement(SpanWriter& out, uint32_t v)
{
    out.U32(v);
}
void WriteElement(SpanWriter& out, const Vector3& v)
{
    out.F32(v.x);
    out.F32(v.y);
    out.F32(v.z);
}
void WriteElement(SpanWriter& out, const MeshGeometry::Float2& v)
{
    out.F32(v.u);
    out.F32(v.v);
}
void WriteElement(SpanWriter& out, const MeshGeometry::Float4& v)
{
    out.F32(v.x);
    out.F32(v.y);
    out.F32(v.z);
    out.F32(v.w);
}

template <typename T>
bool ReadArray(SpanReader& in, Array<T>& array, uint32_t elementSize, const char* what,
               const std::string& path)
{
    array = Array<T>();
    uint32_t count = in.U32();
    // The count is checked against the bytes left before any memory is reserved: 1000 positions
    // need 12000 bytes. A damaged count thus fails here instead of causing a huge allocation. The
    // INT_MAX limit keeps the cast to int valid.
    if (!in.Ok() || count > uint32_t(INT_MAX) || !in.Has(count, elementSize))
    {
        WriteLog("Bad mesh file: %s (%u %s do not fit the file)\n", path.c_str(), count, what);
        return false;
    }
    array.Reserve(int(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        T v;
        ReadElement(in, v);
        array.Push(v);
    }
    return in.Ok();
}

template <typename T> void WriteArray(SpanWriter& out, const Array<T>& array)
{
    // An empty array still writes its count of 0, because the reader expects all ten counts.
    out.U32(uint32_t(array.count));
    for (const T& v : array)
        WriteElement(out, v);
}

void WriteChunkHeader(SpanWriter& out, uint32_t id)
{
    out.U32(id);
    // The second word is the output size with the id already written, so it depends on this order.
    // ParseMeshFile skips both words.
    out.U32(uint32_t(out.Size()));
}
} // namespace

// On failure it logs the reason and returns false, possibly with the output partly filled; the
// caller must discard it, as Mesh::Load does by deleting its geometry.
bool ParseMeshFile(const uint8_t* data, size_t size, const std::string& path, Array<MeshFileSubset>& subsets,
                   MeshGeometry& geometry, uint32_t& storageWord)
{
    SpanReader in(data, size);
    subsets = Array<MeshFileSubset>();
    in.Skip(8);
    uint32_t count = in.U32();
    // Each subset takes at least four 32-bit words, 16 bytes, before its name, so this is a lower
    // bound that stops absurd counts before Reserve.
    if (!in.Ok() || !in.Has(count, 16))
    {
        WriteLog("Bad mesh file: %s (%u subsets do not fit the file)\n", path.c_str(), count);
        return false;
    }
    subsets.Reserve(int(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        MeshFileSubset s;
        s.firstIndex = in.U32();
        s.indexCount = in.U32();
        s.reserved = in.U32();
        uint32_t nameLength = in.U32();
        // Checked before the name bytes are requested, so a damaged length is reported as such.
        if (nameLength > kMeshMaxNameLength)
        {
            WriteLog("Bad mesh file: %s (subset %u material name length %u)\n", path.c_str(), i, nameLength);
            return false;
        }
        const uint8_t* nameBytes = in.Bytes(nameLength);
        if (!in.Ok())
        {
            WriteLog("Bad mesh file: %s (subset %u cut short)\n", path.c_str(), i);
            return false;
        }
        // The name ends at the first zero byte or at the stored length, whichever comes first:
        // length 6 holding "crate" and a zero gives 5 characters. Length 0 gives an empty name,
        // meaning no material.
        size_t n = 0;
        while (n < nameLength && nameBytes[n] != 0)
            ++n;
        s.material.assign(reinterpret_cast<const char*>(nameBytes), n);
        subsets.Push(s);
    }

    in.Skip(8);
    storageWord = in.U32();
    if (!in.Ok())
    {
        WriteLog("Bad mesh file: %s (no geometry chunk)\n", path.c_str());
        return false;
    }
    // The order is the file's order, and && stops at the first array that fails, as the position
    // of all later ones is then unknown.
    bool ok = ReadArray(in, geometry.indices, 4, "indices", path) &&
              ReadArray(in, geometry.positions, 12, "positions", path) &&
              ReadArray(in, geometry.uv1, 8, "uv1 coordinates", path) &&
              ReadArray(in, geometry.uv2, 8, "uv2 coordinates", path) &&
              ReadArray(in, geometry.normals, 12, "normals", path) &&
              ReadArray(in, geometry.colours, 16, "colours", path) &&
              ReadArray(in, geometry.weights, 16, "weights", path) &&
              ReadArray(in, geometry.boneIndices, 16, "bone indices", path) &&
              ReadArray(in, geometry.tangents, 12, "tangents", path) &&
              ReadArray(in, geometry.binormals, 12, "binormals", path);
    if (!ok)
        return false;
    // Vertices without a bone are written as -1; they read as bone 0.
    for (MeshGeometry::Float4& b : geometry.boneIndices)
        for (float* c : {&b.x, &b.y, &b.z, &b.w})
            if (*c == -1.0f)
                *c = 0.0f;

    std::string why = CheckMeshData(subsets, geometry);
    if (!why.empty())
    {
        WriteLog("Bad mesh file: %s (%s)\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

// Replaces whatever bytes held. The data is not checked here; MeshBuilder::Bytes runs
// CheckMeshData first.
void WriteMeshFile(const Array<MeshFileSubset>& subsets, const MeshGeometry& g, uint32_t storageWord,
                   std::vector<uint8_t>& bytes)
{
    bytes.clear();
    SpanWriter out(bytes);
    WriteChunkHeader(out, kMeshSubsetChunk);
    out.U32(uint32_t(subsets.count));
    for (const MeshFileSubset& s : subsets)
    {
        out.U32(s.firstIndex);
        out.U32(s.indexCount);
        out.U32(s.reserved);
        if (s.material.empty())
        {
            out.U32(0);
            continue;
        }
        // The stored length includes the terminating zero: "crate" is written as 6 and six bytes.
        // An empty name is written as length 0 with no bytes at all.
        out.U32(uint32_t(s.material.size() + 1));
        out.Bytes(s.material.c_str(), s.material.size() + 1);
    }
    WriteChunkHeader(out, kMeshGeometryChunk);
    out.U32(storageWord);
    WriteArray(out, g.indices);
    WriteArray(out, g.positions);
    WriteArray(out, g.uv1);
    WriteArray(out, g.uv2);
    WriteArray(out, g.normals);
    WriteArray(out, g.colours);
    WriteArray(out, g.weights);
    WriteArray(out, g.boneIndices);
    WriteArray(out, g.tangents);
    WriteArray(out, g.binormals);
}

// Returns the first problem found as text for the log, or an empty string when the data fits
// together.
std::string CheckMeshData(const Array<MeshFileSubset>& subsets, const MeshGeometry& g)
{
    const int vertices = g.positions.count;
    // uv2 is kept but never bound to a draw, so its length cannot make one read too far.
    struct
    {
        const char* what;
        int count;
    } arrays[] = {{"uv1 coordinates", g.uv1.count},      {"normals", g.normals.count},
                  {"colours", g.colours.count},          {"weights", g.weights.count},
                  {"bone indices", g.boneIndices.count}, {"tangents", g.tangents.count},
                  {"binormals", g.binormals.count}};
    for (const auto& a : arrays)
        if (a.count != 0 && a.count < vertices)
            return std::to_string(a.count) + " " + a.what + " for " + std::to_string(vertices) + " positions";
    for (int i = 0; i < g.indices.count; ++i)
        if (g.indices[i] >= uint32_t(vertices))
            return "index " + std::to_string(i) + " is " + std::to_string(g.indices[i]) + ", past " +
                   std::to_string(vertices) + " positions";
    for (int i = 0; i < subsets.count; ++i)
    {
        const MeshFileSubset& s = subsets[i];
        // A subset without material and without indices is never drawn; where it starts does
        // not matter. Every draw checks its range again before handing it to GL.
        const bool neverDrawn = s.material.empty() && s.indexCount == 0;
        if (!neverDrawn && uint64_t(s.firstIndex) + s.indexCount > uint64_t(g.indices.count))
            return "subset " + std::to_string(i) + " runs past " + std::to_string(g.indices.count) +
                   " indices";
        // The extra 1 is the terminating zero that WriteMeshFile adds, so a name accepted here is
        // also within the limit that ParseMeshFile sets.
        if (s.material.size() + 1 > kMeshMaxNameLength)
            return "subset " + std::to_string(i) + " material name too long";
    }
    return std::string();
}

uint32_t MeshBuilder::AddVertex(const Vector3& position)
{
    return uint32_t(geometry.positions.Push(position));
}

// Indices are not checked until Bytes, so triangles may be added before their vertices. The corner
// order is kept as given.
void MeshBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    geometry.indices.Push(a);
    geometry.indices.Push(b);
    geometry.indices.Push(c);
}

// Both numbers count indices, not triangles: the second triangle alone is firstIndex 3, indexCount
// 3.
void MeshBuilder::AddSubset(uint32_t firstIndex, uint32_t indexCount, const std::string& material)
{
    MeshFileSubset s;
    s.firstIndex = firstIndex;
    s.indexCount = indexCount;
    s.material = material;
    subsets.Push(s);
}

// An empty result means the mesh was refused. A written mesh always has its chunk headers, so the
// two cannot be confused, and Save relies on that.
std::vector<uint8_t> MeshBuilder::Bytes() const
{
    std::vector<uint8_t> bytes;
    std::string why = CheckMeshData(subsets, geometry);
    if (!why.empty())
    {
        WriteLog("Mesh not written: %s\n", why.c_str());
        return bytes;
    }
    WriteMeshFile(subsets, geometry, storage, bytes);
    return bytes;
}

bool MeshBuilder::Save(const std::string& path) const
{
    std::vector<uint8_t> bytes = Bytes();
    // Bytes has already logged why, and the target file has not been touched.
    if (bytes.empty())
        return false;
    if (!detail::WriteFileBytes(path, bytes))
    {
        WriteLog("Failed to write mesh file: %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace Vantor
