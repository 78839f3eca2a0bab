#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"
#include "engine/render/MeshGeometry.h"

#include <cstdint>
#include <string>

namespace Vantor
{
class Material;
class SkeletonInstance;

// Bits of a pass's vertex format: which arrays a draw hands to the effect.
enum VertexFormatBits : uint32_t
{
    kVertexPosition = 1,
    kVertexNormal = 2,
    kVertexColour = 4,
    kVertexBinormal = 8,
    kVertexTangent = 16,
    kVertexWeights = 32,
    kVertexBones = 64,
    kVertexUv1 = 128,
    kVertexUv2 = 256,
};

// A range of the geometry's indices drawn with one material (null: never drawn). The material
// name is kept as the file gave it, so a saved mesh names the same materials.
struct MeshSubset
{
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t reserved = 0;
    Material* material = nullptr;
    std::string materialName;
};

// One visible instance: its own world transform over geometry shared with every mesh loaded
// from the same file. Drawn by a RenderLayer while added to it. Main thread only.
class Mesh
{
public:
    // Called by Draw just before a subset's arrays are set up, so the owner can set its own
    // effect values (a colour, an alpha, a time) for this object. Inside a render layer's draw
    // it sets them through the effect, never through GL itself: the layer keeps track of what
    // GL holds (Effect::BeginStateRun, BeginMeshBatch).
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void OnDraw(Mesh* mesh, Material* material, int subsetIndex, uint32_t vertexFormat) = 0;
    };

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // Frees the subsets, the skinned data and this mesh's share of the geometry (the geometry
    // itself goes with the last mesh that shares it).
    virtual ~Mesh();

    // Draws one subset with the arrays of vertexFormat that the geometry has; the effect's
    // pass must already be set. Returns indexCount / 3.
    virtual int Draw(Material* material, int subsetIndex, uint32_t vertexFormat);
    // Reads a ".mdl" file and uploads it (or keeps it in client memory). A missing file logs
    // "Failed to open mesh file: %s"; a malformed one logs why. Materials come from the
    // material cache; a failed one leaves its subset without material.
    virtual bool Load(const std::string& path);
    // Writes the subsets and the geometry's arrays back as a ".mdl" file.
    virtual bool Save(const std::string& path);
    // A new mesh sharing the geometry, with a copy of the subsets and the bounds radius,
    // identity world and no skeleton, callback or skinned data. Owned by the caller
    // (ReleaseMesh).
    virtual Mesh* Clone();

    // world := matrix; the bounds centre follows its translation.
    void SetTransform(const Matrix4& matrix);
    const Matrix4& World() const { return world; }

    // Attaches animation state (not owned; null detaches). Chooses the skinning path: bone
    // matrices to an effect with a "Bones" parameter, else processor skinning into a private
    // copy of the positions. Ends with UpdateSkin.
    void SetSkeletonInstance(SkeletonInstance* instance);
    // Bone palette from the instance's poses, and the processor-skinned positions when no
    // material's effect does the skinning. Nothing without an instance.
    void UpdateSkin();

    // A still mesh neither moves nor changes its look while it is in a layer (the board's
    // scenery and crates), so its picture can be kept from frame to frame. Set before the mesh
    // is added to a layer.
    void SetStill(bool on) { still = on; }
    bool Still() const { return still; }

    void SetCallback(Callback* c) { callback = c; }
    Callback* GetCallback() const { return callback; }

    MeshGeometry* Geometry() const { return geometry; }
    MeshGeometry* SkinnedGeometry() const { return skinnedGeometry; }
    SkeletonInstance* GetSkeletonInstance() const { return skeletonInstance; }
    const Matrix4* BoneMatrices() const { return boneMatrices; }
    int BoneMatrixCount() const { return boneMatrixCount; }
    int SubsetCount() const { return subsets.count; }
    MeshSubset& Subset(int i) { return subsets[i]; }
    float BoundsRadius() const { return boundsRadius; }
    const Vector3& BoundsCentre() const { return boundsCentre; }
    // Whether some subset's material has an effect that skins on the graphics card.
    bool GpuSkinned() const;

    // For code that builds a mesh in memory: drops the current share of geometry and takes one
    // of g (may be null). The bounds radius becomes g's.
    void SetGeometry(MeshGeometry* g);
    Array<MeshSubset> subsets;

protected:
    MeshGeometry* geometry = nullptr;
    Matrix4 world;
    uint32_t state = 0;
    float boundsRadius = 0.0f;
    Vector3 boundsCentre;
    SkeletonInstance* skeletonInstance = nullptr;
    MeshGeometry* skinnedGeometry = nullptr;
    Matrix4* boneMatrices = nullptr;
    int boneMatrixCount = 0;
    Callback* callback = nullptr;
    bool still = false;

private:
    void DropSkin();
};

// The mesh cache. First request of root + name: the loaded mesh itself (the cache entry);
// later ones: a clone sharing its geometry. Null, with a log line, when the file fails.
Mesh* LoadMesh(const std::string& name);
// A cache entry stays cached unless purge is set; then it leaves the cache and is freed (its
// geometry lives on while clones share it). A clone (or any other mesh) is freed.
void ReleaseMesh(Mesh* mesh, bool purge = false);
// At shutdown: frees every cached mesh with its geometry.
void ReleaseAllMeshes();
void SetMeshRoot(const std::string& root);
const std::string& MeshRoot();
// Number of meshes in the cache.
int CachedMeshCount();

// A run of mesh draws that share the vertex-array state: between the two calls a draw from
// buffer objects switches off only the arrays it does not use and leaves its own on for the
// next draw; EndMeshBatch switches everything off and unbinds the buffers again. Outside a
// batch every draw leaves no array on. The render layer's Draw is one batch.
void BeginMeshBatch();
void EndMeshBatch();
} // namespace Vantor
