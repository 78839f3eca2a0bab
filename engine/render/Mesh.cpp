/*
 * Loads, shares, skins and draws meshes through OpenGL vertex arrays. LoadMesh looks in a
 * process-wide cache: the first request parses a file into counted geometry, and later ones get
 * clones holding a share of it. Attaching a skeleton instance picks graphics-card or processor
 * skinning, and UpdateSkin then refreshes the bone matrices and, on the processor path, a private
 * copy of the positions. Mesh::Draw picks the shared or the skinned geometry and passes it to
 * DrawGeometry, which changes only the array state that differs from a static record.
 * BeginMeshBatch and EndMeshBatch bracket draws that may leave that state on for each other.
 */
#include "engine/render/Mesh.h"

#include "core/LoadCounts.h"
#include "core/Log.h"
#include "engine/render/Effect.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"
#include "engine/render/SpanReader.h"

#include <SDL2/SDL_opengl.h>
#include <vector>

namespace Vantor
{
namespace
{
// Texture-coordinate units a draw may hand out: tangent, binormal, weights, bones, uv1.
constexpr int kMaxCoordUnits = 5;

Effect* EffectOf(Material* material)
{
    return material ? material->GetEffect() : nullptr;
}

bool IsSkinnedEffect(Material* material)
{
    Effect* e = EffectOf(material);
    return e && e->Skinned();
}

// Entries are owned here until they are purged or everything is released; clones are never
// entered. The root is joined to names as plain text, so it has to end in its own separator.
struct MeshCache
{
    Array<Mesh*> entries;
    std::string root = "data/";
};

MeshCache& Cache()
{
    static MeshCache cache;
    return cache;
}

// Gives up one share: the last user deletes the geometry. The pointer is taken by reference and
// set to null, so the caller cannot release the same share twice.
void ReleaseShare(MeshGeometry*& g)
{
    if (g && --g->users <= 0)
        delete g;
    g = nullptr;
}

// One vertex attribute as a draw hands it over: its client data or buffer, and its size.
struct Attribute
{
    const void* data = nullptr;
    GLuint buffer = 0;
    int components = 0;
    bool present = false;
};

// An empty array counts as not present, so a draw leaves it off even when the vertex format asks
// for it.
template <typename T> Attribute AttributeOf(const Array<T>& a, GLuint buffer, int components)
{
    Attribute at;
    at.present = a.count > 0;
    at.data = a.items;
    at.buffer = buffer;
    at.components = components;
    return at;
}

// What the draws left switched on. Inside a batch (a render layer's draw) a draw from buffer
// objects switches off only what it does not use itself and leaves the rest for the next one;
// outside a batch, and whenever the record is not known, every array is switched off.
struct ArrayState
{
    bool batch = false;
    bool known = false;
    // Starts at -1 so that the first Arrays call sees a mismatch with any real context generation
    // and resets the record.
    int generation = -1;
    bool vertex = false;
    bool normal = false;
    bool colour = false;
    unsigned coordUnits = 0; // bit u: unit u's texture-coordinate array is on
    int clientUnit = -1;     // the client-active texture unit, -1 when not known
    GLuint arrayBuffer = 0;
    GLuint elementBuffer = 0;
    // The buffers and format the arrays point at: clones of one mesh draw one after another and
    // need nothing set up again.
    const MeshGeometry* pointedAt = nullptr;
    uint32_t pointedFormat = 0;
};

// Every user of the record comes through here, because a new GL context has none of the state
// remembered from the old one. On a generation change only the batch flag survives; known falls
// back to false, which makes the next draw switch everything off explicitly before relying on the
// record.
ArrayState& Arrays()
{
    static ArrayState state;
    if (state.generation != gl::ContextGeneration())
    {
        state = ArrayState{state.batch};
        state.generation = gl::ContextGeneration();
    }
    return state;
}

void SetClientState(GLenum array, bool on)
{
    on ? glEnableClientState(array) : glDisableClientState(array);
}

// Brings GL and the record to the same known state: no array on, no buffer bound. It calls GL
// whatever the record says, which is what lets it recover from an unknown state.
void SwitchArraysOff(ArrayState& st)
{
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (gl::ClientActiveTextureARB)
    {
        // The texture-coordinate switch belongs to the client-active unit, so each unit has to be
        // selected before its array can be disabled. Unit 0 is selected again at the end.
        for (int unit = 0; unit < kMaxCoordUnits; ++unit)
        {
            gl::ClientActiveTextureARB(GL_TEXTURE0 + unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        gl::ClientActiveTextureARB(GL_TEXTURE0);
        st.clientUnit = 0;
    }
    else
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if (gl::BindBuffer)
    {
        gl::BindBuffer(GL_ARRAY_BUFFER, 0);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    st.known = true;
    st.vertex = st.normal = st.colour = false;
    st.coordUnits = 0;
    st.arrayBuffer = st.elementBuffer = 0;
    // With the arrays off, the old pointers must not satisfy the shortcut in DrawGeometry.
    st.pointedAt = nullptr;
}

void BindArrayBuffer(ArrayState& st, GLuint buffer)
{
    if (st.arrayBuffer == buffer)
        return;
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    st.arrayBuffer = buffer;
}

// Points one array at its buffer (offset 0) or at client memory; stride is the element size.
const void* Source(ArrayState& st, const Attribute& a, bool buffers)
{
    if (buffers)
    {
        // The gl*Pointer calls take hold of whichever buffer is bound at that moment, so the bind
        // has to come before the pointer call that uses this result. The null result then means
        // byte 0 of that buffer.
        BindArrayBuffer(st, a.buffer);
        return nullptr;
    }
    return a.data;
}

// Draws the subset's indices with the arrays set up; outside a batch switches them off again.
int DrawRange(ArrayState& st, const MeshGeometry& g, const MeshSubset& s, bool buffers)
{
    if (buffers)
    {
        if (st.elementBuffer != g.indexBuffer)
        {
            gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
            st.elementBuffer = g.indexBuffer;
        }
        // With an index buffer bound, the last argument is a byte offset: indices are 4 bytes, so
        // firstIndex 6 starts at byte 24. A count of 0 draws nothing on this path.
        if (s.indexCount > 0)
            glDrawElements(GL_TRIANGLES, GLsizei(s.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(uintptr_t(s.firstIndex) * 4));
    }
    else
    {
        // From client memory a count of 0 means the rest of the index array.
        const uint64_t indexTotal = uint64_t(g.indices.count);
        // For example, 36 indices with firstIndex 30 and a count of 0 draw the last 6. The range
        // check in DrawGeometry has made sure that firstIndex is not past the total, so the
        // subtraction cannot wrap.
        uint64_t count = s.indexCount != 0 ? s.indexCount : indexTotal - s.firstIndex;
        if (count > 0)
            glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, g.indices.items + s.firstIndex);
    }
    if (!st.batch)
        SwitchArraysOff(st);
    return int(s.indexCount / 3);
}

// Returns 0 without touching GL when the range or the buffers do not allow a draw. Otherwise it
// sets up position, normal, colour and texture-coordinate arrays in turn, each compared with the
// record first, and leaves the draw call to DrawRange.
int DrawGeometry(const MeshGeometry& g, const MeshSubset& s, uint32_t format)
{
    // Never hand GL a range past the index array, or an index array whose entries were
    // not checked against the positions.
    const uint64_t indexTotal = uint64_t(g.indices.count);
    // The sum is made in 64 bits: in 32 bits a firstIndex of 4294967295 plus a count of 2 would
    // wrap to 1 and pass.
    if (uint64_t(s.firstIndex) + s.indexCount > indexTotal || g.positions.count == 0)
        return 0;
    // Buffer objects need all three: geometry stored that way, a position buffer, and the bind
    // function. Otherwise the draw reads the arrays in client memory.
    const bool buffers = g.storage == MeshGeometry::BufferObjects && g.positionBuffer != 0 && gl::BindBuffer;
    if (buffers && g.indexBuffer == 0)
        return 0;

    ArrayState& st = Arrays();
    // Client memory starts from nothing switched on and no buffer bound.
    if (!buffers || !st.batch || !st.known)
        SwitchArraysOff(st);
    // Same geometry and same format as the last buffer draw: all pointers still hold, so only the
    // index range differs. Both must match, since another format would need other arrays on.
    if (buffers && st.pointedAt == &g && st.pointedFormat == format)
        return DrawRange(st, g, s, true);

    if (!st.vertex)
        glEnableClientState(GL_VERTEX_ARRAY);
    st.vertex = true;
    glVertexPointer(3, GL_FLOAT, 12, Source(st, AttributeOf(g.positions, g.positionBuffer, 3), buffers));

    Attribute normal = AttributeOf(g.normals, g.normalBuffer, 3);
    // An array is used only if the format asks for it and the geometry has it. The enable call is
    // made just on a change, but the pointer is set whenever the array is in use, because the
    // geometry may be a different one.
    const bool useNormal = (format & kVertexNormal) && normal.present;
    if (useNormal != st.normal)
        SetClientState(GL_NORMAL_ARRAY, useNormal);
    st.normal = useNormal;
    if (useNormal)
        glNormalPointer(GL_FLOAT, 12, Source(st, normal, buffers));
    Attribute colour = AttributeOf(g.colours, g.colourBuffer, 4);
    const bool useColour = (format & kVertexColour) && colour.present;
    if (useColour != st.colour)
        SetClientState(GL_COLOR_ARRAY, useColour);
    st.colour = useColour;
    if (useColour)
        glColorPointer(4, GL_FLOAT, 16, Source(st, colour, buffers));

    // Texture-coordinate units in a fixed order, each taken only by an attribute in use.
    struct
    {
        uint32_t bit;
        Attribute a;
    } coords[] = {
        {kVertexTangent, AttributeOf(g.tangents, g.tangentBuffer, 3)},
        {kVertexBinormal, AttributeOf(g.binormals, g.binormalBuffer, 3)},
        {kVertexWeights, AttributeOf(g.weights, g.weightBuffer, 4)},
        {kVertexBones, AttributeOf(g.boneIndices, g.boneIndexBuffer, 4)},
        {kVertexUv1, AttributeOf(g.uv1, g.uv1Buffer, 2)},
    };
    const int maxUnits = gl::ClientActiveTextureARB ? kMaxCoordUnits : 1;
    const Attribute* unitAttribute[kMaxCoordUnits] = {};
    int units = 0;
    // Units are packed without gaps. With a format of tangent, binormal and weights on geometry
    // that has no binormals, tangents go to unit 0 and weights to unit 1. The order of the table
    // therefore decides which unit an effect finds its data on. Without the multitexture function
    // just the first attribute in use gets a unit.
    for (const auto& c : coords)
        if ((format & c.bit) && c.a.present && units < maxUnits)
            unitAttribute[units++] = &c.a;
    // Also visits units that this draw does not need, to switch off what an earlier draw left on:
    // with units 0 to 2 on and one attribute now, units 1 and 2 go off and the mask drops from 7
    // to 1.
    for (int unit = 0; unit < maxUnits; ++unit)
    {
        const bool on = unit < units;
        const bool wasOn = (st.coordUnits >> unit) & 1;
        if (!on && !wasOn)
            continue;
        if (gl::ClientActiveTextureARB && st.clientUnit != unit)
        {
            gl::ClientActiveTextureARB(GL_TEXTURE0 + unit);
            st.clientUnit = unit;
        }
        if (on != wasOn)
            SetClientState(GL_TEXTURE_COORD_ARRAY, on);
        if (on)
        {
            const Attribute& a = *unitAttribute[unit];
            glTexCoordPointer(a.components, GL_FLOAT, a.components * 4, Source(st, a, buffers));
            st.coordUnits |= 1u << unit;
        }
        else
        {
            st.coordUnits &= ~(1u << unit);
        }
    }
    // Everything else expects unit 0 to be the client-active one.
    if (gl::ClientActiveTextureARB && st.clientUnit != 0)
    {
        gl::ClientActiveTextureARB(GL_TEXTURE0);
        st.clientUnit = 0;
    }

    // Recorded before DrawRange, which clears it again outside a batch. Client-memory draws store
    // null, so a later buffer draw always sets its own pointers.
    st.pointedAt = buffers ? &g : nullptr;
    st.pointedFormat = format;
    return DrawRange(st, g, s, buffers);
}
} // namespace

Mesh::~Mesh()
{
    DropSkin();
    ReleaseShare(geometry);
}

// The skinned geometry belongs to this mesh alone and its users count is never raised, so it is
// deleted directly instead of through ReleaseShare. The attached instance is not owned and stays
// as it is; callers that detach it set the pointer themselves.
void Mesh::DropSkin()
{
    delete skinnedGeometry;
    skinnedGeometry = nullptr;
    delete[] boneMatrices;
    boneMatrices = nullptr;
    boneMatrixCount = 0;
}

void Mesh::SetGeometry(MeshGeometry* g)
{
    ReleaseShare(geometry);
    geometry = g;
    // A null geometry leaves boundsRadius at its previous value.
    if (geometry)
    {
        ++geometry->users;
        boundsRadius = geometry->boundsRadius;
    }
}

// One subset with a skinning effect decides for the whole mesh: SetSkeletonInstance then makes no
// processor copy, and UpdateSkin stops after the bone matrices.
bool Mesh::GpuSkinned() const
{
    for (const MeshSubset& s : subsets)
        if (IsSkinnedEffect(s.material))
            return true;
    return false;
}

// Everything is parsed into a fresh geometry first, so when the file cannot be read or is
// malformed the mesh keeps its old subsets, geometry and skin.
bool Mesh::Load(const std::string& path)
{
    CountLoad(LoadKind::kMesh);
    std::vector<uint8_t> bytes;
    if (!detail::ReadFileBytes(path, bytes))
    {
        WriteLog("Failed to open mesh file: %s", path.c_str());
        return false;
    }
    Array<MeshFileSubset> fileSubsets;
    MeshGeometry* g = new MeshGeometry();
    uint32_t storageWord = 0;
    if (!ParseMeshFile(bytes.data(), bytes.size(), path, fileSubsets, *g, storageWord))
    {
        delete g;
        return false;
    }

    subsets = Array<MeshSubset>();
    for (const MeshFileSubset& fs : fileSubsets)
    {
        MeshSubset s;
        s.firstIndex = fs.firstIndex;
        s.indexCount = fs.indexCount;
        s.reserved = fs.reserved;
        s.materialName = fs.material;
        if (!fs.material.empty())
            s.material = LoadMaterial(fs.material);
        subsets.Push(s);
    }

    // The storage word from the file decides: client memory keeps the arrays for drawing, and any
    // other value goes to Upload. This comes before SetGeometry, which copies the geometry's
    // radius into the mesh.
    if (storageWord == MeshGeometry::ClientMemory)
    {
        g->storage = MeshGeometry::ClientMemory;
        g->ComputeBounds();
    }
    else
    {
        g->Upload();
    }
    // The full path is the key by which LoadMesh recognises a cached mesh.
    g->name = path;
    // The old skin was sized and copied from the previous geometry and skeleton, so it goes before
    // the new geometry comes in. An instance has to be attached again after a load.
    DropSkin();
    skeletonInstance = nullptr;
    SetGeometry(g);
    boundsCentre = Vector3();
    return true;
}

bool Mesh::Save(const std::string& path)
{
    if (!geometry)
        return false;
    Array<MeshFileSubset> fileSubsets;
    for (const MeshSubset& s : subsets)
    {
        MeshFileSubset fs;
        fs.firstIndex = s.firstIndex;
        fs.indexCount = s.indexCount;
        fs.reserved = s.reserved;
        fs.material = s.materialName;
        fileSubsets.Push(fs);
    }
    std::vector<uint8_t> bytes;
    WriteMeshFile(fileSubsets, *geometry, geometry->storage, bytes);
    if (!detail::WriteFileBytes(path, bytes))
    {
        WriteLog("Failed to write mesh file: %s\n", path.c_str());
        return false;
    }
    return true;
}

Mesh* Mesh::Clone()
{
    Mesh* copy = new Mesh();
    copy->SetGeometry(geometry);
    copy->subsets = subsets;
    // Copied after SetGeometry, which has just set the radius from the geometry; this mesh's own
    // value wins if the two differ.
    copy->boundsRadius = boundsRadius;
    return copy;
}

void Mesh::SetTransform(const Matrix4& matrix)
{
    world = matrix;
    // Elements 12 to 14 hold the translation, so a matrix that moves by (5, 0, 2) puts the centre
    // at (5, 0, 2).
    boundsCentre = Vector3(matrix[12], matrix[13], matrix[14]);
}

// The skinning path is chosen here from the materials the subsets have now, so set the materials
// before attaching. The instance must outlive the attachment, as UpdateSkin and Draw go on using
// it.
void Mesh::SetSkeletonInstance(SkeletonInstance* instance)
{
    const bool gpuSkinned = GpuSkinned();
    DropSkin();
    skeletonInstance = instance;
    if (!instance)
        return;
    boneMatrixCount = instance->BoneCount();
    boneMatrices = new Matrix4[boneMatrixCount > 0 ? boneMatrixCount : 1];
    if (!gpuSkinned && geometry)
    {
        // The copy lives in client memory because its positions are rewritten at each UpdateSkin.
        // It has positions, indices and uv1 only; a draw that asks for normals or other arrays
        // finds them empty and leaves them off.
        skinnedGeometry = new MeshGeometry();
        skinnedGeometry->storage = MeshGeometry::ClientMemory;
        skinnedGeometry->positions.Reserve(geometry->positions.count);
        for (const Vector3& p : geometry->positions)
            skinnedGeometry->positions.Push(p);
        skinnedGeometry->indices = geometry->indices;
        skinnedGeometry->uv1 = geometry->uv1;
        skinnedGeometry->boundsRadius = geometry->boundsRadius;
        skinnedGeometry->name = geometry->name;
    }
    UpdateSkin();
}

void Mesh::UpdateSkin()
{
    if (!skeletonInstance)
        return;
    const Skeleton* skeleton = skeletonInstance->GetSkeleton();
    const int bones = skeletonInstance->BoneCount();
    // The instance may have been given another skeleton since it was attached.
    if (bones != boneMatrixCount)
    {
        delete[] boneMatrices;
        boneMatrixCount = bones;
        boneMatrices = new Matrix4[bones > 0 ? bones : 1];
    }
    const Array<Matrix4>& poses = skeletonInstance->Poses();
    // The product depends on its order: the bone's offset stands on the left, its pose on the
    // right. A bone beyond the end of the poses uses a default Matrix4 in place of one.
    for (int i = 0; i < bones; ++i)
        boneMatrices[i] = skeleton->bones[i].offset * (i < poses.count ? poses[i] : Matrix4());

    if (GpuSkinned() || !skinnedGeometry || !geometry)
        return;

    const MeshGeometry& g = *geometry;
    Array<Vector3>& out = skinnedGeometry->positions;
    // The smaller count is used because the geometry may have been replaced since the copy was
    // made.
    const int n = g.positions.count < out.count ? g.positions.count : out.count;
    // Weights and bone numbers must both cover every position; otherwise the source positions are
    // copied unchanged.
    const bool influences = g.weights.count >= g.positions.count && g.boneIndices.count >= g.positions.count;
    for (int v = 0; v < n; ++v)
    {
        const Vector3& p = g.positions[v];
        if (!influences)
        {
            out[v] = p;
            continue;
        }
        const float weight[4] = {g.weights[v].x, g.weights[v].y, g.weights[v].z, g.weights[v].w};
        const float bone[4] = {g.boneIndices[v].x, g.boneIndices[v].y, g.boneIndices[v].z,
                               g.boneIndices[v].w};
        // Starts from zero and adds up to four weighted positions. Weights 0.75 and 0.25 with
        // bones that put x at 4 and 8 give 3 + 2 = 5. The weights are not normalised, so a sum
        // below 1 pulls the vertex towards the origin.
        Vector3 sum;
        for (int k = 0; k < 4; ++k)
        {
            // Bone numbers are stored as floats; one outside the skeleton adds nothing.
            if (!(bone[k] >= 0.0f && bone[k] < float(bones)))
                continue;
            sum += boneMatrices[int(bone[k])].TransformPoint(p) * weight[k];
        }
        out[v] = sum;
    }
}

int Mesh::Draw(Material* material, int subsetIndex, uint32_t vertexFormat)
{
    // Runs before the checks below, so the callback is called even for a subset index that draws
    // nothing, and a change it makes to the subsets is seen by them.
    if (callback)
        callback->OnDraw(this, material, subsetIndex, vertexFormat);
    if (subsetIndex < 0 || subsetIndex >= subsets.count || !geometry)
        return 0;

    const MeshGeometry* g = geometry;
    // A skinning effect gets the matrices of the last UpdateSkin and draws the shared geometry;
    // any other effect draws the processor-skinned copy if there is one.
    if (skeletonInstance)
    {
        Effect* effect = EffectOf(material);
        if (effect && effect->Skinned())
            effect->SetBones(boneMatrices, boneMatrixCount);
        else if (skinnedGeometry)
            g = skinnedGeometry;
    }
    return DrawGeometry(*g, subsets[subsetIndex], vertexFormat);
}

// The key is root plus name: "data/" and "crate.mdl" give "data/crate.mdl". A clone takes the
// entry's subsets as they are now, including changes made since loading. A failed load is not
// cached, so the next request tries the file again.
Mesh* LoadMesh(const std::string& name)
{
    MeshCache& cache = Cache();
    const std::string key = cache.root + name;
    for (Mesh* entry : cache.entries)
        if (entry->Geometry() && entry->Geometry()->name == key)
            return entry->Clone();
    Mesh* mesh = new Mesh();
    if (!mesh->Load(key))
    {
        delete mesh;
        return nullptr;
    }
    cache.entries.Push(mesh);
    return mesh;
}

void ReleaseMesh(Mesh* mesh, bool purge)
{
    if (!mesh)
        return;
    MeshCache& cache = Cache();
    int at = cache.entries.Find(mesh);
    if (at >= 0)
    {
        if (!purge)
            return;
        // Taken out of the cache before the delete, so that no later lookup meets a freed mesh.
        // After a purge the next LoadMesh of that name reads the file again, even while clones
        // still hold the old geometry.
        cache.entries.RemoveAt(at);
    }
    delete mesh;
}

// Clones are not in the cache and are not freed here; each keeps its share of the geometry until
// it is released itself.
void ReleaseAllMeshes()
{
    MeshCache& cache = Cache();
    while (cache.entries.count > 0)
    {
        Mesh* m = cache.entries[0];
        cache.entries.RemoveAt(0);
        delete m;
    }
}

// Meshes already cached keep the key they were loaded under, so the same name under a new root is
// a separate entry.
void SetMeshRoot(const std::string& root)
{
    Cache().root = root;
}

const std::string& MeshRoot()
{
    return Cache().root;
}

// Other code may have changed GL's arrays since the last draw, so the record is marked unknown and
// the first draw starts by switching everything off. Batches do not nest: the flag is a single
// bool, and the first EndMeshBatch ends the batch.
void BeginMeshBatch()
{
    ArrayState& st = Arrays();
    st.batch = true;
    st.known = false;
}

void EndMeshBatch()
{
    ArrayState& st = Arrays();
    // If nothing was drawn the record is still unknown, the batch left nothing on, and no GL call
    // is needed.
    if (st.batch && st.known)
        SwitchArraysOff(st);
    st.batch = false;
    st.known = false;
}

int CachedMeshCount()
{
    return Cache().entries.count;
}
} // namespace Vantor
