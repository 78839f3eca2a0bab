// Mesh file decoder on arbitrary bytes; a decoded mesh is written back and decoded again.
#include "core/Log.h"
#include "engine/render/MeshFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Input the parser refuses ends the run normally, but once a mesh is accepted, its written copy
// must parse too and keep the same subset and index counts, or the process aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogSink([](const std::string&) {});
    Array<Vantor::MeshFileSubset> subsets;
    Vantor::MeshGeometry geometry;
    uint32_t storage = 0;
    if (!Vantor::ParseMeshFile(data, size, "fuzz.mdl", subsets, geometry, storage))
        return 0;
    std::vector<uint8_t> again;
    // Reuses the storage value that the first parse reported.
    Vantor::WriteMeshFile(subsets, geometry, storage, again);
    Array<Vantor::MeshFileSubset> subsets2;
    Vantor::MeshGeometry geometry2;
    uint32_t storage2 = 0;
    // The parse stands first in the condition, so the counts are read only after it succeeds;
    // vertex data and index values are not compared.
    if (!Vantor::ParseMeshFile(again.data(), again.size(), "again.mdl", subsets2, geometry2, storage2) ||
        subsets2.count != subsets.count || geometry2.indices.count != geometry.indices.count)
        std::abort();
    return 0;
}
